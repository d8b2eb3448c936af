#include "quorvel/rescale.h"

extern "C" void RunRescale_Byte(float, const uint8_t*, uint8_t*, int32_t,
                                int32_t, int32_t, int32_t, ProgressCallback) {}
extern "C" void RunRescale_Single(float, const char*, float*, int32_t, int32_t,
                                  int32_t, int32_t, ProgressCallback) {}
