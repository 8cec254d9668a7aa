#pragma once
// CPrivateProfileIni: a small reader and writer of one ini file over the platform's
// private-profile functions, bound to Lumbrel.ini by SetPath. Results are HRESULTs; section and
// key names are UTF-8. The readers leave their defaults in place whenever they fail, so a caller
// that ignores the result still has usable values. Conversions do not depend on the locale.
//
// Threads: no lock; reading from several threads is safe once the path is set (the platform
// serialises the file).
#include <cstdint>
#include <string>

#include "platform/Types.h"

namespace lumbrel {

class CPrivateProfileIni {
 public:
  CPrivateProfileIni() = default;
  CPrivateProfileIni(const CPrivateProfileIni&) = delete;
  CPrivateProfileIni& operator=(const CPrivateProfileIni&) = delete;
  virtual ~CPrivateProfileIni() = default;

  // Binds the wrapper to Lumbrel.ini (LumbrelIni.h). E_INVALIDARG, path left empty, when the
  // library's own path cannot be found.
  HRESULT SetPath();
  bool HasPath() const { return !path_.empty(); }
  const std::string& Path() const { return path_; }

  // count comma-separated integers (decimal, 0x hex, leading-0 octal, a minus sign negating),
  // each converted as a 32-bit unsigned long that saturates; an empty field is 0. The defaults
  // stay (E_FAIL) when the text is empty or holds another number of fields.
  virtual HRESULT ReadIntList(const char* section, const char* key, const int32_t* defaults, int32_t* out,
                              uint32_t count);
  virtual HRESULT ReadDouble(const char* section, const char* key, double defaultValue, double* out);
  virtual HRESULT ReadInt(const char* section, const char* key, int32_t defaultValue, int32_t* out);
  // The same reader a second time.
  virtual HRESULT ReadInt2(const char* section, const char* key, int32_t defaultValue, int32_t* out);
  // size is in characters, the terminator included; the text is truncated to fit.
  virtual HRESULT ReadString(const char* section, const char* key, const char* defaultValue, char* out, int32_t size);
  virtual HRESULT WriteDouble(const char* section, const char* key, double value);
  virtual HRESULT WriteInt(const char* section, const char* key, int32_t value);
  virtual HRESULT WriteString(const char* section, const char* key, const char* text);
  // An operation without a name that always fails.
  virtual HRESULT Unnamed();

 private:
  std::string path_;
};

}  // namespace lumbrel
