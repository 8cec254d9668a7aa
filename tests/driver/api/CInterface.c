/* A C11 program that uses the driver only through its public header: it enumerates the
 * simulated cameras, reads the error pair, and checks a refusal and the layout of a record.
 * Run by the test command; exits 0 when every check holds, else prints the failed ones.
 *
 * Threads: one. */
#define _POSIX_C_SOURCE 200112L

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "driver/CamApi.h"

_Static_assert(sizeof(tagCAM_ERROR) == 4, "error codes are 32 bits");
_Static_assert(sizeof(tagCAM_CALLBACK_ID) == 4, "callback ids are 32 bits");
_Static_assert(sizeof(tagCAM_LV_BINNING_MODE) == 4, "open enumerations are 32 bits");
_Static_assert(sizeof(CAM_IMAGE_INFO) == 172, "the frame information keeps its size");

static int failures = 0;

#define CHECK(condition) \
  do { \
    if (!(condition)) { \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
      ++failures; \
    } \
  } while (0)

/* The simulated boards: a ZQ10 head on the first, the default simulated head on the rest. */
static int UseSimulator(void) {
  const char* path = "CInterface.ini";
  FILE* file = fopen(path, "w");
  if (file == NULL) return 0;
  fputs("[VirtualCamera]\nEnumMode=2\nName0=CCameraBoardZQSimulator:ZQ10\n", file);
  fclose(file);
  return setenv("ZQ_VELTRANE_INI", path, 1) == 0;
}

static void ReadGlobalPair(tagCAM_ERROR* error, tagCAM_ERROR* detail) {
  *error = kCAM_API_INTERNAL_ERROR;
  *detail = kCAM_API_INTERNAL_ERROR;
  CHECK(CAM_EST_GetDetailErrorEx(NULL, 1, error, detail) == 1);
}

int main(void) {
  enum { kCount = 2, kSize = 33 };
  char storage[kCount][kSize];
  char* names[kCount];
  tagCAM_ERROR error;
  tagCAM_ERROR detail;
  int i;

  CHECK(UseSimulator());
  for (i = 0; i < kCount; ++i) {
    memset(storage[i], 0, kSize);
    names[i] = storage[i];
  }

  CHECK(CAM_EnumCameraEx(1, names, kCount, kSize) == 1);
  CHECK(strcmp(names[0], "ZQ10:1") == 0);
  CHECK(strcmp(names[1], "ZQ11:2") == 0);
  for (i = 0; i < kCount && names[i][0] != '\0'; ++i) printf("camera %d: %s\n", i, names[i]);

  /* The probes left no error (a warning at most). */
  ReadGlobalPair(&error, &detail);
  CHECK(error == kCAM_NO_ERROR || error >= kCAM_CANNOT_READ_DEFAULT_LUT);
  CHECK(detail == kCAM_NO_DETAIL_ERROR);

  /* A refusal: mode 0 is not allowed, and the reason is in the global pair. */
  CHECK(CAM_EnumCameraEx(0, names, kCount, kSize) == 0);
  error = kCAM_NO_ERROR;
  CHECK(CAM_GetLastErrorEx(NULL, 1, &error) == 1);
  CHECK(error == kCAM_WRONG_SYNCHRONIZED_MODE);

  /* No camera exists: a handle addresses nothing. */
  CHECK(CAM_IsCameraObjectValidEx(NULL) == 0);
  CHECK(CAM_CreateCameraEx("NOSUCH:1", 1) == NULL);
  ReadGlobalPair(&error, &detail);
  CHECK(error == kCAM_INVALID_CAMERA_ID);

  if (failures != 0) fprintf(stderr, "%d checks failed\n", failures);
  return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
