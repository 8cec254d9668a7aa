/*
 * Reads the encoder settings from section [MPEG-1] of an INI file in the current working
 * directory. CMPEGParameter builds the path and section once. GetParam reads one key by index and
 * hands the key's default to the profile reader. MpegEncoderSettings::Read turns the raw values
 * into the settings that Open applies.
 */
#include <unistd.h>

#include <cstdio>

#include "platform/Ini.h"
#include "services/MpegCoder.h"

namespace {

struct KeyDefault {
  const char* key;
  int32_t value;
};

// The keys of section [MPEG-1], by index.
constexpr KeyDefault kKeys[CMPEGParameter::kKeyCount] = {
    {"CODEC_FLAGS", 1},
    {"CODEC_TYPE", 1},
    {"CODEC_ID", 1},
    {"CODEC_QMAX", 5},
    {"CODEC_FRAME_RATE", 600000},
    {"CODEC_GOP_SIZE", 1},
    {"CODEC_BIT_RATE_LOW", 5000000},
    {"CODEC_BIT_RATE_MID", 12000000},
    {"CODEC_BIT_RATE_HIGH", 30000000},
};

// CODEC_FLAGS 1 stands for these flag bits.
constexpr uint32_t kDefaultFlagBits = 0x10200;

}  // namespace

CMPEGParameter::CMPEGParameter() {
  char folder[kVideoPathChars];
  if (::getcwd(folder, sizeof folder) != nullptr) {
    const int length = std::snprintf(m_path, sizeof m_path, "%s/Veltrane.ini", folder);
    // A path that would be cut short is dropped, which leaves every key at its default.
    if (length < 0 || static_cast<size_t>(length) >= sizeof m_path) m_path[0] = '\0';
  }
  std::snprintf(m_section, sizeof m_section, "%s", "MPEG-1");
}

CMPEGParameter::~CMPEGParameter() = default;

BOOL CMPEGParameter::GetParam(uint32_t index, uint32_t* out) const {
  if (index >= kKeyCount || out == nullptr) return FALSE;
  const KeyDefault& key = kKeys[index];
  // Without a path (the current directory could not be read) every key has its default.
  *out = m_path[0] != '\0' ? zq::platform::GetPrivateProfileInt(m_section, key.key, key.value, m_path)
                           : static_cast<uint32_t>(key.value);
  return TRUE;
}

MpegEncoderSettings MpegEncoderSettings::Read(const CMPEGParameter& parameter) {
  MpegEncoderSettings settings;
  uint32_t value = 0;
  parameter.GetParam(CMPEGParameter::kCodecFlags, &value);
  // A flags value of 1 is shorthand for kDefaultFlagBits; any other value is used as the bit set
  // itself, so 0 adds no flags.
  settings.flags = value == 1 ? kDefaultFlagBits : value;
  parameter.GetParam(CMPEGParameter::kCodecType, &value);
  // Type and id only become true-or-false settings here; Open makes an MPEG-1 video encoder
  // without reading them.
  settings.videoType = value == 1;
  parameter.GetParam(CMPEGParameter::kCodecId, &value);
  settings.mpeg1Id = value == 1;
  parameter.GetParam(CMPEGParameter::kCodecQMax, &value);
  settings.qmax = value;
  parameter.GetParam(CMPEGParameter::kCodecGopSize, &value);
  settings.gopSize = value;
  return settings;
}
