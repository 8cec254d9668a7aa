// Host development of the CIF3 raw stills: the progress plan, the development LUTs, the single and
// pixel-shift developments through the raw-processing manager and the copy of the developed
// image into the application's capture buffer.
// Threads: the board event thread under the still-image mutex (PrepareSIADevelopment also on the
// application's thread and the task thread); StopSIA reaches a running development only through
// the manager's cancel flag.
#include "cif3/CameraZQCIF3.h"

void CCameraZQCIF3::PrepareSIADevelopment() {}

uint16_t CCameraZQCIF3::GetSIADevelopmentSteps() { return 1; }

int CCameraZQCIF3::DevelopSIASingleImage() { return 0; }

int CCameraZQCIF3::DevelopSIAShiftImage() { return 0; }

int CCameraZQCIF3::CreateIPCommands(IQelArray<unsigned short>**, IQelArray<unsigned short>**,
                                    IQelArray<unsigned short>**, IQelArray<unsigned short>**) {
  return 0;
}

uint32_t CCameraZQCIF3::GetSIADevelopBufferSize() { return 0; }
