/* Links both installed libraries and checks that they work: merges a known
 * two-pixel series into a radiance file, resizes that file and an 8-bit
 * image to their own size (exact copies), and compares the bits.
 *
 *   quorvel_consumer <scratch folder>
 */
#include <quorvel/apply_response.h>
#include <quorvel/rescale.h>

#include <stdio.h>
#include <string.h>

static uint8_t QUORVEL_CALL KeepGoing(int32_t step, int32_t total) {
  (void)step;
  (void)total;
  return 0;
}

int main(int argc, char** argv) {
  char path[4096];
  float weights[256] = {0}, response[256];
  const float* curves[3] = {response, response, response};
  const float inverseExposures[2] = {0.5f, 2.0f};
  const uint8_t image0[6] = {200, 100, 50, 255, 255, 255};
  const uint8_t image1[6] = {60, 30, 10, 255, 255, 255};
  const uint8_t* images[2] = {image0, image1};
  const uint32_t expected[6] = {0x3F911111u, 0x3F088889u, 0x3E800000u,
                                0x3E19999Au, 0x3E19999Au, 0x3E19999Au};
  float radiance[6];
  uint8_t copy[6];
  int code;

  if (argc != 2) {
    fprintf(stderr, "usage: quorvel_consumer <scratch folder>\n");
    return 2;
  }
  snprintf(path, sizeof path, "%s/consumer.rad", argv[1]);
  weights[30] = 0.5f;
  weights[50] = 0.75f;
  weights[60] = 0.5f;
  weights[100] = 1.0f;
  weights[200] = 0.25f;
  for (code = 0; code < 256; ++code) response[code] = (float)code / 100.0f;

  Run(weights, curves, 256, 2, 1, inverseExposures, path, 2, images, KeepGoing);
  memset(radiance, 0, sizeof radiance);
  RunRescale_Single(-0.5f, path, radiance, 2, 1, 2, 1, KeepGoing);
  if (memcmp(radiance, expected, sizeof expected) != 0) {
    fprintf(stderr, "the merged and resized radiance is wrong\n");
    return 1;
  }
  RunRescale_Byte(-0.5f, image0, copy, 2, 1, 2, 1, KeepGoing);
  if (memcmp(copy, image0, sizeof copy) != 0) {
    fprintf(stderr, "the 8-bit copy is wrong\n");
    return 1;
  }
  remove(path);
  printf("Quorvel works: merged, resized and read back\n");
  return 0;
}
