#include "quorvel/apply_response.h"

extern "C" void Run(const float*, const float* const*, int32_t, int32_t,
                    int32_t, const float*, const char*, int32_t,
                    const uint8_t* const*, ProgressCallback) {}
