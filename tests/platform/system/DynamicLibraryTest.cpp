/*
 * Checks DynamicLibrary, which opens a shared library by file path, by Windows-style path or by
 * soname, and looks up symbols. After each failure it keeps the loader's message in LastError. The
 * platform library's own path, found from the address of NewGuid, gives a library that is known to
 * be present.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/DynamicLibrary.h"
#include "platform/Path.h"
#include "platform/Types.h"

namespace zq::platform {
namespace {

std::string PlatformLibraryPath() { return ModulePathOf(reinterpret_cast<const void*>(&NewGuid)); }

TEST(DynamicLibrary, OpensByWindowsFormPathAndFindsTheSameFunction) {
  // Adding a drive prefix and turning slashes into backslashes gives a Windows form of the same
  // file, which Open must map back.
  std::string windowsForm = "C:" + PlatformLibraryPath();
  for (char& c : windowsForm) {
    if (c == '/') c = '\\';
  }
  DynamicLibrary library;
  ASSERT_TRUE(library.Open(windowsForm)) << library.LastError();
  EXPECT_TRUE(library.IsOpen());
  // The mangled C++ name of NewGuid must resolve to the same address as the NewGuid this test
  // links against.
  EXPECT_EQ(library.Symbol("_ZN2zq8platform7NewGuidEv"), reinterpret_cast<void*>(&NewGuid));
}

TEST(DynamicLibrary, OpensBySonameAndCallsASymbol) {
  DynamicLibrary library;
  ASSERT_TRUE(library.Open("libm.so.6")) << library.LastError();
  auto* cosine = reinterpret_cast<double (*)(double)>(library.Symbol("cos"));
  ASSERT_NE(cosine, nullptr) << library.LastError();
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
}

TEST(DynamicLibrary, FailuresGiveAClearResultAndTheLoadersMessage) {
  DynamicLibrary library;
  EXPECT_FALSE(library.Open("/no/such/libnothing.so"));
  EXPECT_FALSE(library.IsOpen());
  EXPECT_NE(library.LastError().find("libnothing.so"), std::string::npos) << library.LastError();

  EXPECT_FALSE(library.Open(""));
  EXPECT_FALSE(library.LastError().empty());
  EXPECT_EQ(library.Symbol("cos"), nullptr);  // not open
  EXPECT_FALSE(library.LastError().empty());

  ASSERT_TRUE(library.Open("libm.so.6"));
  // A successful Open clears the message left by the earlier failures.
  EXPECT_TRUE(library.LastError().empty());
  EXPECT_EQ(library.Symbol("no_such_symbol_here"), nullptr);
  EXPECT_NE(library.LastError().find("no_such_symbol_here"), std::string::npos) << library.LastError();
  EXPECT_EQ(library.Symbol(nullptr), nullptr);
  library.Close();
  library.Close();  // twice is harmless
  EXPECT_FALSE(library.IsOpen());
}

TEST(DynamicLibrary, MoveHandsOverTheHandle) {
  DynamicLibrary first;
  ASSERT_TRUE(first.Open("libm.so.6"));
  DynamicLibrary second(std::move(first));
  // The moved-from object no longer holds the handle.
  EXPECT_FALSE(first.IsOpen());
  EXPECT_NE(second.Symbol("cos"), nullptr);
  DynamicLibrary third;
  ASSERT_TRUE(third.Open(PlatformLibraryPath()));
  // Move assignment over an open library leaves third holding the libm handle and second closed.
  third = std::move(second);
  EXPECT_FALSE(second.IsOpen());
  EXPECT_NE(third.Symbol("cos"), nullptr);
}

}  // namespace
}  // namespace zq::platform
