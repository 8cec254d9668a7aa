// The sensor and scale tables of the converter models.
#include "converter/ConverterGeometry.h"

#include <iterator>

namespace zq::parts {
namespace {

// ZQ40, ZQ10, ZQ11 and ZQ12: a 1360 x 1024 sensor.
constexpr int32_t kHeights1360[] = {1024, 512, 256, 128};
constexpr LiveViewScale kScales1360[] = {
    {0, 0.5},    // 680 x 512 (also every size not listed)
    {1, 1.0},    // 1360 x 1024
    {2, 0.125},  // 170 x 128
    {3, 0.25},   // 340 x 256
};
constexpr StillImageSize kStills1360[] = {
    {0, 340, 256, 0.25},  {1, 680, 512, 0.5},   {2, 1360, 1024, 1.0}, {3, 2040, 1536, 1.5},
    {4, 4080, 3072, 3.0}, {5, 2070, 1548, 1.5}, {6, 4140, 3096, 3.0}, {7, 170, 128, 0.125},
};

// ZQ13: a 1600 x 1200 sensor.
constexpr int32_t kHeights1600[] = {1200, 600, 300, 150};
constexpr LiveViewScale kScales1600[] = {
    {4, 0.5},  // 800 x 600 (also every size not listed)
    {5, 1.0},  // 1600 x 1200
};
constexpr StillImageSize kStills1600[] = {
    {8, 800, 600, 0.5}, {9, 1600, 1200, 1.0}, {10, 2400, 1800, 1.5}, {11, 3200, 2400, 2.0}, {12, 4800, 3600, 3.0},
};

// ZQ20: a 1360 x 1024 sensor read at binning 0 to 2, with trimmed windows 6 to 8.
constexpr int32_t kHeightsZQ20[] = {1024, 512, 256};
constexpr LiveViewScale kScalesZQ20[] = {
    {1, 1.0},  {6, 1.0},   // 1360 x 1024, window 1216 x 912
    {0, 0.5},  {7, 0.5},   // 680 x 512, window 608 x 456
    {3, 0.25}, {8, 0.25},  // 340 x 256, window 304 x 228 (and every size not listed)
};
constexpr StillImageSize kStillsZQ20[] = {
    {1, 680, 512, 0.5},   {14, 680, 512, 0.5},   {2, 1360, 1024, 1.0}, {13, 1360, 1024, 1.0},
    {3, 2040, 1536, 1.5}, {16, 2040, 1536, 1.5}, {4, 4080, 3072, 3.0}, {17, 4080, 3072, 3.0},
};

constexpr int32_t Count(const auto& array) { return static_cast<int32_t>(std::size(array)); }

}  // namespace

const ConverterGeometry kGeometryZQ40 = {
    1360,        kHeights1360,       Count(kHeights1360), kScales1360, Count(kScales1360), 0.5,
    kStills1360, Count(kStills1360), kStills1360[0],      2,           ZoomUse::kScaled,   true,
};

const ConverterGeometry kGeometryZQ10 = {
    1360,        kHeights1360,       Count(kHeights1360), kScales1360, Count(kScales1360), 0.5,
    kStills1360, Count(kStills1360), kStills1360[0],      2,           ZoomUse::kScaled,   false,
};

const ConverterGeometry kGeometryZQ13 = {
    1600,        kHeights1600,       Count(kHeights1600), kScales1600, Count(kScales1600),    0.5,
    kStills1600, Count(kStills1600), kStills1600[0],      9,           ZoomUse::kTrimIgnored, false,
};

const ConverterGeometry kGeometryZQ20 = {
    1360,        kHeightsZQ20,       Count(kHeightsZQ20), kScalesZQ20, Count(kScalesZQ20), 0.25,
    kStillsZQ20, Count(kStillsZQ20), {0, 340, 256, 0.25}, 2,           ZoomUse::kIgnored,  false,
};

}  // namespace zq::parts
