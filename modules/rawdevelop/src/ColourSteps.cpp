// The colour steps of the Bayer pipeline: colour matrix with six-sector hue and saturation
// correction (step 5) and gamma (step 6). Parallel loops over samples, static schedule.
#include <cstdlib>
#include <vector>

#include "ColourKernels.h"
#include "DevelopKernels.h"
#include "DevelopParams.h"
#include "RawDevelopVarnBase.h"

namespace keddrin {

// Each of the four colour planes must be non-empty and the area nonzero before anything is
// fetched. The twelve matrix entries and six hue and saturation entries are copied into the job.
// Each OpenMP thread then takes its own contiguous block of the sample count from ThreadRows and
// runs the kernel on it, so no two threads write the same sample.
HRESULT CQelRawDevelopVarnBase::ColorMatrix(DevelopRun& run) {
  for (const auto& plane : run.colour) {
    if (plane.empty()) return E_INVALIDARG;
  }
  if (run.area.width == 0 || run.area.height == 0) return E_INVALIDARG;
  if (run.param == nullptr) return E_FAIL;
  std::vector<short> matrix, hue, sat;
  HRESULT hr = FetchColourCorrection(run.param, &matrix, &hue, &sat);
  if (FAILED(hr)) return hr;
  ColourMatrixJob job;
  for (int n = 0; n < 12; ++n) job.m[n] = matrix[n];
  for (int n = 0; n < 6; ++n) {
    job.hue[n] = hue[n];
    job.sat[n] = sat[n];
  }
  job.p0 = run.colour[0].data();
  job.p1 = run.colour[1].data();
  job.p2 = run.colour[2].data();
  job.p3 = run.colour[3].data();
  const int64_t count = static_cast<int64_t>(run.AreaSamples());
#pragma omp parallel
  {
    int64_t begin = 0, end = 0;
    ThreadRows(count, &begin, &end);
    ColourMatrixSamples(job, begin, end);
  }
  return S_OK;
}

// Only planes 0, 1 and 3 are mapped. Plane 2 is left as it is.
HRESULT CQelRawDevelopVarnBase::Gamma(DevelopRun& run) {
  if (run.colour[0].empty() || run.colour[1].empty() || run.colour[3].empty() || run.AreaSamples() == 0) {
    return E_INVALIDARG;
  }
  if (run.param == nullptr) return E_FAIL;
  IQelArray<unsigned short>* tables[3] = {};
  HRESULT hr = run.param->GetGammaTable(&tables[0], &tables[1], &tables[2]);
  // A call that succeeds but yields a null table, a null pointer or an empty table still fails.
  // Every table obtained is then released before returning.
  if (SUCCEEDED(hr)) {
    for (auto* table : tables) {
      if (table == nullptr || table->GetPointer() == nullptr || table->GetCount() == 0) hr = E_FAIL;
    }
  }
  if (FAILED(hr)) {
    for (auto* table : tables) {
      if (table != nullptr) table->Release();
    }
    return hr;
  }
  short* planes[3] = {run.colour[0].data(), run.colour[1].data(), run.colour[3].data()};
  const int64_t count = static_cast<int64_t>(run.AreaSamples());
  for (int c = 0; c < 3; ++c) {
    const unsigned short* table = tables[c]->GetPointer();
    // The count is at least 1 here, so subtracting 1 cannot wrap. It is capped at INT32_MAX so
    // that it can be compared with the 32-bit magnitude.
    const int32_t last = static_cast<int32_t>(std::min<uint64_t>(tables[c]->GetCount() - 1, INT32_MAX));
    short* plane = planes[c];
#pragma omp parallel for schedule(static)
    for (int64_t n = 0; n < count; ++n) {
      const int32_t v = plane[n];
      // The table is indexed by magnitude and the sign is put back afterwards. For example, v = -5
      // with table[5] = 40 gives -40. A magnitude past last reads the last entry. Negating -32768
      // is done in 32 bits, so it does not overflow.
      const int32_t magnitude = table[std::min(v < 0 ? -v : v, last)];
      plane[n] = static_cast<short>(v < 0 ? -magnitude : magnitude);
    }
  }
  // The tables are released only after all three planes are written, because the loops read
  // through their pointers.
  for (auto* table : tables) table->Release();
  return S_OK;
}

}  // namespace keddrin
