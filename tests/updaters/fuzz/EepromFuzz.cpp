// Fuzz target of the EEPROM data reader: any bytes as a file; every pair it reports can be read
// and nothing beyond them.
#include <cstdint>
#include <cstdlib>

#include "updaters/HeadData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const CCamaraHeadData headData = CCamaraHeadData::Parse({data, size});
  uint16_t address = 0;
  uint16_t value = 0;
  for (int i = 0; i < headData.Count(); ++i) {
    if (!headData.GetAt(i, &address, &value)) std::abort();
  }
  if (headData.GetAt(headData.Count(), &address, &value)) std::abort();
  return 0;
}
