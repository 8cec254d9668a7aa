#pragma once
// The image-information log setting ([DEBUG] ImageInfoLog of Veltrane.ini beside the driver
// library, or the test override of SetImageInfoIniPath), shared by the frame logs and the raw
// block dumps. "DMP" and "TEXT" switch logs on; anything else leaves them off.
// Thread-safe: the ini file is checked for a change at every call (one stat while it is
// unchanged, nothing allocated), so an edit takes effect at the next frame.
#include <string_view>

namespace zq::driver::frame {

// Whether the setting (its value, "" without the file or key) is exactly `setting`.
bool ImageInfoLogIs(std::string_view setting);

}  // namespace zq::driver::frame
