#pragma once
// The image-information log setting ([DEBUG] ImageInfoLog of Veltrane.ini beside the driver
// library, or the test override of SetImageInfoIniPath), shared by the frame logs and the raw
// block dumps. "DMP" and "TEXT" switch logs on; anything else leaves them off.
// Thread-safe: the ini file is read at every call.
#include <string>

namespace zq::driver::frame {

std::string ImageInfoLogSetting();

}  // namespace zq::driver::frame
