/*
 * A host program in plain C, for C runtimes that have no C++ runtime to run
 * host_calls or the GoogleTest suite (musl on Debian): it loads both
 * libraries by name, as host_calls does, and
 *
 *   host_cases repeat <merge library> <rescale library> <results> <scratch>
 *     repeats the plain calls that host_calls listed in <results>/cases.txt,
 *     from its inputs, and compares every result with host_calls' own, bit
 *     for bit; exits with 1 when one differs;
 *   host_cases bad <merge library> <rescale library> <scratch>
 *     runs a table of calls outside the exports' contract and prints what
 *     each did (reports, the output file, the target);
 *   host_cases seeds <merge library> <rescale library> <scratch> <corpus>
 *     runs every file of the fuzz corpora (<corpus>/merge, rescale_byte,
 *     rescale_single) through the export it was made for and prints what
 *     each call did.
 *
 * bad and seeds judge nothing themselves: the same source built against
 * glibc prints the listing that the suite's own checks stand behind
 * (BadInput, fuzz.*_seeds), and the two listings must be the same.
 */
#include <dirent.h>
#include <dlfcn.h>
#include <inttypes.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "quorvel/quorvel_common.h"

/* Repeats calls into two dynamically loaded libraries through three function pointers that Load
   fills before a mode runs. Around each call, StartReports resets the shared report state, Record
   (passed as the progress callback) counts and digests the reports, and the result is read back
   from the output file or the target buffer. Repeat compares those bytes with stored ones, while
   Bad and Seeds print them as one line per call. The report state is global, so a call's line has
   to be printed before the next StartReports. */
typedef void (*RunFunction)(const float*, const float* const*, int32_t, int32_t,
                            int32_t, const float*, const char*, int32_t,
                            const uint8_t* const*, ProgressCallback);
typedef void (*RescaleByteFunction)(float, const uint8_t*, uint8_t*, int32_t,
                                    int32_t, int32_t, int32_t, ProgressCallback);
/* Unlike the byte export, which takes its source pixels in memory, this one is given the path of a
   file and reads the source from there. The target is still a buffer of the caller's. */
typedef void (*RescaleSingleFunction)(float, const char*, float*, int32_t,
                                      int32_t, int32_t, int32_t,
                                      ProgressCallback);

/* Set once by Load and called without a check afterwards, so no mode may run until Load has
   returned 1. */
static RunFunction g_run;
static RescaleByteFunction g_rescaleByte;
static RescaleSingleFunction g_rescaleSingle;

/* ------------------------------------------------------------- progress */

/* The reports of the current call: how many, a digest of their arguments,
 * and the report (from 0) that asks to stop, -1 for none. */
static long g_reports;
static uint64_t g_reportDigest;
static long g_cancelAt;

/* Takes the running digest and returns the new one, so that several pieces can be chained. The
   order of the bytes counts: the same reports in another order give another digest. */
static uint64_t Digest(uint64_t digest, const void* data, size_t bytes) {
  const unsigned char* p = (const unsigned char*)data;
  for (size_t i = 0; i < bytes; ++i) {
    digest = (digest ^ p[i]) * 1099511628211u; /* FNV-1a, 64 bits */
  }
  return digest;
}

/* The digest of no bytes at all is this value itself, which is what a call without reports or an
   empty output file shows in the listings. */
static const uint64_t kDigestStart = 14695981039346656037u;

/* The callback handed to the libraries. The step and total enter the digest as eight bytes in the
   machine's own byte order, so listings compare only between machines that share it. */
static uint8_t Record(int32_t step, int32_t total) {
  const int32_t pair[2] = {step, total};
  g_reportDigest = Digest(g_reportDigest, pair, sizeof pair);
  /* The count is compared before it goes up, so cancelAt 2 answers 1 to the third report. With -1
     the comparison never holds and the call runs to its end. The report that asks to stop is
     itself counted and digested. */
  return g_reports++ == g_cancelAt ? 1 : 0;
}

/* Needed before each library call; without it the counts and digest of the previous call would run
   on into this one. */
static void StartReports(long cancelAt) {
  g_reports = 0;
  g_reportDigest = kDigestStart;
  g_cancelAt = cancelAt;
}

/* ---------------------------------------------------------------- files */

/* The whole file at path in a new block (NULL if it cannot be read). */
static unsigned char* ReadFile(const char* path, size_t* size) {
  FILE* file = fopen(path, "rb");
  if (file == NULL) return NULL;
  size_t capacity = 1 << 16, used = 0;
  unsigned char* data = malloc(capacity);
  size_t got;
  while (data != NULL && (got = fread(data + used, 1, capacity - used, file)) > 0) {
    used += got;
    /* Growing as soon as the block is full keeps the next fread from asking for 0 bytes, which
       would return 0 and end the loop as if the file were over. A file of exactly 65536 bytes
       therefore grows the block to 131072 before its end is seen. */
    if (used == capacity) {
      unsigned char* grown = realloc(data, capacity *= 2);
      /* A failed realloc leaves the old block allocated, so it is freed here. The NULL then ends
         the loop and becomes the result. */
      if (grown == NULL) free(data);
      data = grown;
    }
  }
  fclose(file);
  *size = used;
  return data;
}

static int WriteFile(const char* path, const void* data, size_t bytes) {
  FILE* file = fopen(path, "wb");
  if (file == NULL) return 0;
  const int written = fwrite(data, 1, bytes, file) == bytes;
  /* Buffered bytes may reach the file only at fclose, so its result counts as well as fwrite's. It
     comes first in the condition so that the file is closed even after a short write. */
  return fclose(file) == 0 && written;
}

static void PathOf(char* path, size_t room, const char* folder, const char* name) {
  /* snprintf returns the length it needed without the terminator, so a result equal to room
     already means a cut path. Ending here keeps a call from touching some other file. */
  if (snprintf(path, room, "%s/%s", folder, name) >= (int)room) {
    fprintf(stderr, "path too long: %s/%s\n", folder, name);
    exit(2);
  }
}

/* What is at path now, for the listings. */
static void DescribePath(const char* path, char* words, size_t room) {
  struct stat info;
  /* lstat does not follow links, so a link left in place is listed as a link and not as the file
     behind it. */
  if (lstat(path, &info) != 0) {
    snprintf(words, room, "absent");
  } else if (S_ISDIR(info.st_mode)) {
    snprintf(words, room, "directory");
  } else if (S_ISLNK(info.st_mode)) {
    snprintf(words, room, "link");
  } else {
    size_t size = 0;
    unsigned char* data = ReadFile(path, &size);
    /* The size and digest stand in for the contents, so two listings can be compared as text. A
       file that cannot be read gets the digest 0. */
    snprintf(words, room, "%zu bytes %016" PRIx64, size,
             data ? Digest(kDigestStart, data, size) : 0);
    free(data);
  }
}

/* Ends with a message when an allocation fails: a test driver, not a
 * library. */
static void* Need(void* block) {
  if (block == NULL) {
    fprintf(stderr, "out of memory\n");
    exit(2);
  }
  return block;
}

/* --------------------------------------------------------------- repeat */

static int SameBytes(const char* name, const unsigned char* got, size_t gotSize,
                     const char* expectedPath) {
  size_t size = 0;
  unsigned char* expected = ReadFile(expectedPath, &size);
  /* The sizes are compared before memcmp, which would otherwise read past the shorter block. An
     unreadable expected file counts as a difference, not as an error that ends the run. */
  int same = expected != NULL && size == gotSize && memcmp(expected, got, size) == 0;
  if (!same) {
    fprintf(stderr, "%s: %zu bytes, host_calls wrote %zu%s\n", name, gotSize,
            size, expected ? " (or other bytes)" : " (unreadable)");
  }
  free(expected);
  return same;
}

/* <results>/<name>, exactly `bytes` long, into a new block. */
static void* Input(const char* results, const char* name, size_t bytes) {
  char path[4096];
  PathOf(path, sizeof path, results, name);
  size_t size = 0;
  unsigned char* data = ReadFile(path, &size);
  /* A short file ends the program, because the library would read past the end of the block. A
     longer one is accepted, and the caller uses only the bytes it asked for. */
  if (data == NULL || size < bytes) {
    fprintf(stderr, "%s: %zu bytes, %zu wanted\n", path, size, bytes);
    exit(2);
  }
  return data;
}

/* Loads the series from the inputs folder, runs the merge into scratch under the result's own
   name, and compares that file with the one in results. Returns 1 when they are the same; an
   output that cannot be read counts as different. */
static int RepeatMerge(const char* results, const char* scratch, const char* result,
                       const char* series, int32_t w, int32_t h, int32_t images,
                       int32_t weightCount) {
  /* Tables have at least 256 entries even when weightCount is smaller or negative: weightCount 10
     still loads 1024 bytes per table, weightCount 300 loads 1200. */
  const size_t entries = weightCount > 256 ? (size_t)weightCount : 256;
  /* Both sides are widened before the product, which could overflow int32_t. A zero or negative
     side gives no pixels, and the picture files may then be empty. */
  const size_t pixels = w > 0 && h > 0 ? (size_t)w * (size_t)h : 0;
  char name[512];
  snprintf(name, sizeof name, "inputs/%s.weights.f32", series);
  float* weights = Input(results, name, entries * 4);
  float* curves[3];
  for (int c = 0; c < 3; ++c) {
    snprintf(name, sizeof name, "inputs/%s.response%d.f32", series, c);
    curves[c] = Input(results, name, entries * 4);
  }
  snprintf(name, sizeof name, "inputs/%s.inverse.f32", series);
  float* inverse = Input(results, name, (size_t)images * 4);
  /* At least one element is requested because calloc may return NULL for none, which Need would
     take for a lack of memory. */
  uint8_t** pictures = Need(calloc(images > 0 ? images : 1, sizeof *pictures));
  for (int32_t m = 0; m < images; ++m) {
    snprintf(name, sizeof name, "inputs/%s.image%d.u8", series, m);
    pictures[m] = Input(results, name, pixels * 3);
  }
  char out[4096], expected[4096];
  PathOf(out, sizeof out, scratch, result);
  PathOf(expected, sizeof expected, results, result);
  StartReports(-1);
  g_run(weights, (const float* const*)curves, weightCount, w, h, inverse, out,
        images, (const uint8_t* const*)pictures, Record);
  size_t size = 0;
  unsigned char* written = ReadFile(out, &size);
  const int same = written != NULL && SameBytes(result, written, size, expected);
  free(written);
  for (int32_t m = 0; m < images; ++m) free(pictures[m]);
  free(pictures);
  free(inverse);
  for (int c = 0; c < 3; ++c) free(curves[c]);
  free(weights);
  return same;
}

/* Copies the bits instead of converting the number, so 0x3f000000 becomes 0.5 exactly. A factor
   printed in decimal could come back rounded and spoil a comparison bit for bit. */
static float FloatOfBits(uint32_t bits) {
  float value;
  memcpy(&value, &bits, sizeof value);
  return value;
}

/* Runs one rescale of either kind and compares the whole target, including whatever the call left
   untouched. That is why the target has a known fill before the call. */
static int RepeatRescale(const char* results, const char* kind, const char* result,
                         const char* source, int32_t sw, int32_t sh, int32_t tw,
                         int32_t th, uint32_t aBits) {
  const size_t elements = tw > 0 && th > 0 ? (size_t)tw * (size_t)th * 3 : 0;
  char expected[4096];
  PathOf(expected, sizeof expected, results, result);
  int same;
  StartReports(-1);
  if (strcmp(kind, "byte") == 0) {
    const size_t sourceBytes = sw > 0 && sh > 0 ? (size_t)sw * (size_t)sh * 3 : 0;
    uint8_t* pixels = Input(results, source, sourceBytes);
    uint8_t* target = Need(malloc(elements ? elements : 1));
    memset(target, 0xA5, elements); /* as host_calls fills it */
    g_rescaleByte(FloatOfBits(aBits), pixels, target, sw, sh, tw, th, Record);
    same = SameBytes(result, target, elements, expected);
    free(target);
    free(pixels);
  } else {
    char path[4096];
    /* The export opens the file itself, so only the path is built here and the source is not
       checked by Input. */
    PathOf(path, sizeof path, results, source);
    float* target = Need(malloc(elements ? elements * 4 : 1));
    for (size_t i = 0; i < elements; ++i) target[i] = 1234.5f;
    g_rescaleSingle(FloatOfBits(aBits), path, target, sw, sh, tw, th, Record);
    same = SameBytes(result, (const unsigned char*)target, elements * 4, expected);
    free(target);
  }
  return same;
}

/* Reads cases.txt line by line and repeats each call. Differences are counted and the run goes on,
   while a line that cannot be read ends it with 2, so that status 1 keeps to results that differ
   or an empty list. */
static int Repeat(const char* results, const char* scratch) {
  char path[4096];
  PathOf(path, sizeof path, results, "cases.txt");
  FILE* cases = fopen(path, "r");
  if (cases == NULL) {
    fprintf(stderr, "cannot read %s\n", path);
    return 2;
  }
  char line[1024], kind[16], result[256], source[256];
  int calls = 0, differ = 0;
  while (fgets(line, sizeof line, cases) != NULL) {
    int32_t a, b, c, d;
    uint32_t bits;
    int same;
    /* The four numbers are width, height, images and weightCount for a merge, but source and
       target sizes for a rescale. The widths of 255 leave room for the terminator in the 256-byte
       arrays. */
    if (sscanf(line, "merge %255s %255s %d %d %d %d", result, source, &a, &b,
               &c, &d) == 6) {
      same = RepeatMerge(results, scratch, result, source, a, b, c, d);
    } else if (sscanf(line, "%15s %255s %255s %d %d %d %d 0x%" SCNx32, kind,
                      result, source, &a, &b, &c, &d, &bits) == 8 &&
               (strcmp(kind, "byte") == 0 || strcmp(kind, "single") == 0)) {
      same = RepeatRescale(results, kind, result, source, a, b, c, d, bits);
    } else {
      fprintf(stderr, "cases.txt: cannot read \"%s\"\n", line);
      fclose(cases);
      return 2;
    }
    ++calls;
    differ += !same;
  }
  fclose(cases);
  printf("%d calls repeated, %d differ from host_calls' results\n", calls, differ);
  /* A list without calls gives 1 too, so an empty cases.txt cannot pass for a successful run. */
  return calls > 0 && differ == 0 ? 0 : 1;
}

/* ------------------------------------------------------------ bad input */

/* A valid merge of two 4 x 3 exposures, which each row of the table
 * spoils in one way. */
enum OutputKind { kNewFile, kNoPath, kMissingFolder, kDirectory, kLinkToOld,
                  kDanglingLink, kOldFile };

/* One row of the merge table. A null flag of 1 passes NULL for that argument; nullCurve and
   nullImage spoil only the second element of their arrays. cancelAt has the meaning it has in
   StartReports. */
typedef struct {
  const char* name;
  int32_t width, height, imageCount;
  int nullWeights, nullCurves, nullCurve, nullInverse, nullImages, nullImage;
  int noProgress;
  enum OutputKind output;
  long cancelAt;
} RunRow;

/* The inputs keep their 4 x 3 size whatever a row claims. A row such as 46341 x 46341, which is
   2147488281 pixels and more than int32_t holds, therefore relies on the export refusing it before
   it reads the images. The names are printed, so changing one changes the listing. */
static const RunRow kRunRows[] = {
    {"valid", 4, 3, 2, 0, 0, 0, 0, 0, 0, 0, kNewFile, -1},
    {"no progress callback", 4, 3, 2, 0, 0, 0, 0, 0, 0, 1, kNewFile, -1},
    {"cancel at the first report", 4, 3, 2, 0, 0, 0, 0, 0, 0, 0, kNewFile, 0},
    {"cancel at the third report", 4, 3, 2, 0, 0, 0, 0, 0, 0, 0, kNewFile, 2},
    {"negative imageCount", 4, 3, -1, 0, 0, 0, 0, 0, 0, 0, kNewFile, -1},
    {"no images", 4, 3, 0, 0, 0, 0, 0, 0, 0, 0, kNewFile, -1},
    {"width x height past 2^31", 46341, 46341, 2, 0, 0, 0, 0, 0, 0, 0, kNewFile, -1},
    {"negative width", -4, 3, 2, 0, 0, 0, 0, 0, 0, 0, kNewFile, -1},
    {"no rows", 4, 0, 2, 0, 0, 0, 0, 0, 0, 0, kNewFile, -1},
    {"null weights", 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, kNewFile, -1},
    {"null curves", 4, 3, 2, 0, 1, 0, 0, 0, 0, 0, kNewFile, -1},
    {"null second curve", 4, 3, 2, 0, 0, 1, 0, 0, 0, 0, kNewFile, -1},
    {"null inverse exposures", 4, 3, 2, 0, 0, 0, 1, 0, 0, 0, kNewFile, -1},
    {"null images", 4, 3, 2, 0, 0, 0, 0, 1, 0, 0, kNewFile, -1},
    {"null second image", 4, 3, 2, 0, 0, 0, 0, 0, 1, 0, kNewFile, -1},
    {"null images, empty image", 0, 3, 2, 0, 0, 0, 0, 1, 0, 0, kNewFile, -1},
    {"null images, no rows, over an old file", 4, 0, 2, 0, 0, 0, 0, 1, 0, 0, kOldFile, -1},
    {"null path", 4, 3, 2, 0, 0, 0, 0, 0, 0, 0, kNoPath, -1},
    {"missing parent folder", 4, 3, 2, 0, 0, 0, 0, 0, 0, 0, kMissingFolder, -1},
    {"missing parent folder, cancel", 4, 3, 2, 0, 0, 0, 0, 0, 0, 0, kMissingFolder, 1},
    {"directory as output", 4, 3, 2, 0, 0, 0, 0, 0, 0, 0, kDirectory, -1},
    {"directory as output, cancel", 4, 3, 2, 0, 0, 0, 0, 0, 0, 0, kDirectory, 0},
    {"link as output", 4, 3, 2, 0, 0, 0, 0, 0, 0, 0, kLinkToOld, -1},
    {"link as output, cancel", 4, 3, 2, 0, 0, 0, 0, 0, 0, 0, kLinkToOld, 2},
    {"dangling link, cancel", 4, 3, 2, 0, 0, 0, 0, 0, 0, 0, kDanglingLink, 0},
    {"longer old file", 4, 3, 2, 0, 0, 0, 0, 0, 0, 0, kOldFile, -1},
    {"old file, cancel", 4, 3, 2, 0, 0, 0, 0, 0, 0, 0, kOldFile, 0},
};

/* Written without its terminator, as 46 bytes. After a call, the size and digest tell whether
   these contents survived, were replaced, or left a tail behind a shorter new file. */
static const char kOldContents[] = "old contents, longer than the merge's records\n";

/* The inputs every row starts from: tables, exposures and two images. */
static float g_weights[256], g_curves[3][256], g_inverse[2] = {4.0f, 1.0f};
static uint8_t g_images[2][4 * 3 * 3];

/* Has to run before the first RunBadRow, since until then the weights, curves and images are all
   zero. */
static void MakeBaseSeries(void) {
  for (int i = 0; i < 256; ++i) {
    /* The weights rise from 0 to 127/128 at entry 127, keep that value at 128 and fall back to 0
       at 255, so entries i and 255 - i are equal. */
    g_weights[i] = i < 128 ? (float)i / 128.0f : (float)(255 - i) / 128.0f;
    /* Each channel gets its own slope, so mixed-up curves change the result: entry 100 is 1, 2 and
       3 in the three curves. */
    for (int c = 0; c < 3; ++c) g_curves[c][i] = (float)(i * (c + 1)) / 100.0f;
  }
  for (int m = 0; m < 2; ++m) {
    /* The cast wraps modulo 256: byte 7 of the first image is 259 - 256 = 3, and of the second 360
       - 256 = 104. */
    for (int i = 0; i < 4 * 3 * 3; ++i) g_images[m][i] = (uint8_t)(i * 37 + m * 101);
  }
}

/* Runs a shell command on one folder, or ends the program. */
static void FolderCommand(const char* format, const char* folder) {
  char command[3 * 4096];
  /* The format has to take the folder exactly twice. The command has room for two paths of up to
     4095 characters and the words around them; a cut command is never run. */
  if (snprintf(command, sizeof command, format, folder, folder) >= (int)sizeof command ||
      system(command) != 0) {
    fprintf(stderr, "cannot make %s\n", folder);
    exit(2);
  }
}

/* A new empty folder for one call. */
static void FreshFolder(char* folder, size_t room, const char* scratch, const char* name) {
  PathOf(folder, room, scratch, name);
  /* Removing comes first, so that nothing from an earlier run shows up in the listing or gets in
     the way of mkdir and symlink. */
  FolderCommand("rm -rf '%s' && mkdir -p '%s'", folder);
}

/* Prepares what the row wants at the output path, makes the call with the chosen arguments set to
   NULL, and prints what is there afterwards. The index serves only to name the folder. */
static void RunBadRow(const RunRow* row, const char* scratch, int index) {
  char folder[4096], out[4096], kept[4096], words[256];
  char name[32];
  snprintf(name, sizeof name, "run%d", index);
  FreshFolder(folder, sizeof folder, scratch, name);
  PathOf(out, sizeof out, folder, "out.rad");
  PathOf(kept, sizeof kept, folder, "kept");
  const char* path = out;
  /* What gets described is not always what was passed. With a null path out.rad is still looked
     at, to show whether a file appeared, and with a missing parent it is that parent, to show
     whether the call created it. */
  const char* watched = out;
  char missingOut[4096], missing[4096];
  switch (row->output) {
    case kNoPath: path = NULL; break;
    case kMissingFolder:
      PathOf(missingOut, sizeof missingOut, folder, "missing/out.rad");
      PathOf(missing, sizeof missing, folder, "missing");
      path = missingOut;
      watched = missing;
      break;
    case kDirectory: mkdir(out, 0700); break;
    case kLinkToOld:
      /* Writes the file behind the link and then falls through to make the link. The dangling case
         enters below this line, so its link has no file to lead to. */
      WriteFile(kept, kOldContents, sizeof kOldContents - 1);
      /* fall through */
    case kDanglingLink:
      if (symlink(kept, out) != 0) { fprintf(stderr, "cannot link\n"); exit(2); }
      break;
    case kOldFile: WriteFile(out, kOldContents, sizeof kOldContents - 1); break;
    default: break;
  }
  const float* curves[3] = {g_curves[0], row->nullCurve ? NULL : g_curves[1], g_curves[2]};
  const uint8_t* images[2] = {g_images[0], row->nullImage ? NULL : g_images[1]};
  StartReports(row->cancelAt);
  g_run(row->nullWeights ? NULL : g_weights, row->nullCurves ? NULL : curves, 256,
        row->width, row->height, row->nullInverse ? NULL : g_inverse, path,
        row->imageCount, row->nullImages ? NULL : images,
        row->noProgress ? NULL : Record);
  DescribePath(watched, words, sizeof words);
  printf("Run, %s: %ld reports %016" PRIx64 "; output %s", row->name, g_reports,
         g_reportDigest, words);
  /* The first description only says whether the link itself is still there. The second shows
     whether the call wrote through it, or created the file that a dangling link names. */
  if (row->output == kLinkToOld || row->output == kDanglingLink) {
    DescribePath(kept, words, sizeof words);
    printf("; linked file %s", words);
  }
  printf("\n");
}

/* One row of the rescale table, used for both exports. As in RunRow, a flag of 1 replaces the
   argument with NULL. */
typedef struct {
  const char* name;
  int32_t sourceWidth, sourceHeight, targetWidth, targetHeight;
  int nullSource, nullTarget, noProgress;
  long cancelAt;
} RescaleRow;

/* The buffers are fixed at 5 x 4 source and 7 x 4 target pixels, so the rows with larger sides
   count on being refused before any access. The two sums, 2147483647 + 1 and 2 + 2147483646, are
   both 2^31, one more than int32_t holds. */
static const RescaleRow kRescaleRows[] = {
    {"valid", 5, 4, 7, 4, 0, 0, 0, -1},
    {"negative sourceWidth", -5, 4, 7, 4, 0, 0, 0, -1},
    {"negative sourceHeight", 5, -1, 7, 4, 0, 0, 0, -1},
    {"negative targetWidth", 5, 4, INT32_MIN, 4, 0, 0, 0, -1},
    {"negative targetHeight", 5, 4, 7, -3, 0, 0, 0, -1},
    {"null source", 5, 4, 7, 4, 1, 0, 0, -1},
    {"null target", 5, 4, 7, 4, 0, 1, 0, -1},
    {"no progress callback", 5, 4, 7, 4, 0, 0, 1, -1},
    {"sourceWidth + sourceHeight past 2^31", INT32_MAX, 1, 7, 4, 0, 0, 0, -1},
    {"sourceHeight + targetWidth past 2^31", 5, 2, INT32_MAX - 1, 4, 0, 0, 0, -1},
    {"largest sourceHeight", 1, INT32_MAX, 7, 4, 0, 0, 0, -1},
    {"largest targetWidth", 5, 1, INT32_MAX, 4, 0, 0, 0, -1},
    {"zero target", 5, 4, 0, 0, 0, 0, 0, -1},
    {"cancel in the row pass", 5, 4, 7, 4, 0, 0, 0, 1},
    {"cancel in the column pass", 5, 4, 7, 4, 0, 0, 0, 6},
};

enum { kTargetValues = 7 * 4 * 3 };

/* One line of the listing for a rescale just made into target. */
static void PrintRescale(const char* export, const char* name, const void* target,
                         size_t bytes) {
  /* The whole buffer is digested, so a value the call should have left alone shows as much as one
     it should have written. */
  printf("%s, %s: %ld reports %016" PRIx64 "; target %016" PRIx64 "\n", export, name,
         g_reports, g_reportDigest, Digest(kDigestStart, target, bytes));
}

/* A float target as the calls find it: every value -7.25. */
static void FillFloatTarget(float* target) {
  for (int i = 0; i < kTargetValues; ++i) target[i] = -7.25f;
}

/* Makes the same spoilt call twice, first to the byte export and then to the single one, each with
   a fresh fill and fresh reports, and prints a line for each. */
static void RescaleBadRow(const RescaleRow* row, const char* source) {
  uint8_t pixels[5 * 4 * 3], bytes[kTargetValues];
  for (int i = 0; i < 5 * 4 * 3; ++i) pixels[i] = (uint8_t)(i * 53 + 7);
  /* With a null target the call never sees this buffer, and the line shows the digest of the plain
     fill. */
  memset(bytes, 0xA5, sizeof bytes);
  ProgressCallback progress = row->noProgress ? NULL : Record;
  StartReports(row->cancelAt);
  g_rescaleByte(-0.5f, row->nullSource ? NULL : pixels, row->nullTarget ? NULL : bytes,
                row->sourceWidth, row->sourceHeight, row->targetWidth,
                row->targetHeight, progress);
  PrintRescale("RunRescale_Byte", row->name, bytes, sizeof bytes);
  float floats[kTargetValues];
  FillFloatTarget(floats);
  StartReports(row->cancelAt);
  g_rescaleSingle(-0.5f, row->nullSource ? NULL : source, row->nullTarget ? NULL : floats,
                  row->sourceWidth, row->sourceHeight, row->targetWidth,
                  row->targetHeight, progress);
  PrintRescale("RunRescale_Single", row->name, floats, sizeof floats);
}

/* Radiance sources that are not a complete file of 5 x 4 pixels: how many
 * bytes of it are written (-1: none, -2: a folder). */
typedef struct {
  const char* name;
  long bytes;
} SourceRow;

/* A complete file is 5 x 4 pixels of 12 bytes, 240 in all. The cut ones have 228, 226 and 120
   bytes; 226 is 56 whole floats and two bytes of the next. The longer one has 252. */
static const SourceRow kSourceRows[] = {
    {"missing file", -1},        {"directory as source", -2},
    {"empty file", 0},           {"one pixel short", 5 * 4 * 12 - 12},
    {"a value cut in half", 5 * 4 * 12 - 14}, {"half the rows", 5 * 4 * 6},
    {"longer file", 5 * 4 * 12 + 12},
};

/* Prints the merge rows, then the rescale rows, then the source rows. It returns 0 whatever the
   calls did, because the listing is the result. */
static int Bad(const char* scratch) {
  MakeBaseSeries();
  for (size_t i = 0; i < sizeof kRunRows / sizeof kRunRows[0]; ++i) {
    RunBadRow(&kRunRows[i], scratch, (int)i);
  }
  char folder[4096], source[4096];
  FreshFolder(folder, sizeof folder, scratch, "rescale");
  PathOf(source, sizeof source, folder, "source.rad");
  /* The three values beyond the 60 of a complete source are there for the longer file, which is
     one pixel larger. */
  float values[5 * 4 * 3 + 3];
  for (int i = 0; i < 5 * 4 * 3 + 3; ++i) values[i] = (float)((i * 29) % 17) - 3.5f;
  WriteFile(source, values, 5 * 4 * 12);
  for (size_t i = 0; i < sizeof kRescaleRows / sizeof kRescaleRows[0]; ++i) {
    RescaleBadRow(&kRescaleRows[i], source);
  }
  for (size_t i = 0; i < sizeof kSourceRows / sizeof kSourceRows[0]; ++i) {
    const SourceRow* row = &kSourceRows[i];
    char path[4096], name[32];
    snprintf(name, sizeof name, "source%zu.rad", i);
    PathOf(path, sizeof path, folder, name);
    if (row->bytes == -2) mkdir(path, 0700);
    /* With -1 neither this line nor the one before makes anything, and the path stays missing. */
    if (row->bytes >= 0) WriteFile(path, values, (size_t)row->bytes);
    float floats[kTargetValues];
    FillFloatTarget(floats);
    StartReports(-1);
    g_rescaleSingle(-0.5f, path, floats, 5, 4, 7, 4, Record);
    PrintRescale("RunRescale_Single", row->name, floats, sizeof floats);
  }
  return 0;
}

/* ---------------------------------------------------------------- seeds */

/* The seed's bytes as arguments; zeros once they run out. */
typedef struct {
  const unsigned char* data;
  size_t size, offset;
} SeedBytes;

static unsigned Byte(SeedBytes* in) {
  /* The offset stops at size and never passes it, so the subtraction size - offset in RescaleSeed
     cannot wrap around. */
  return in->offset < in->size ? in->data[in->offset++] : 0;
}

/* Takes two bytes of the seed and maps them into the range, both ends included. For -2 to 24 there
   are 27 values: a raw 30 leaves 3 and gives 1. */
static int32_t Range(SeedBytes* in, int32_t lowest, int32_t highest) {
  const uint32_t raw = Byte(in) | Byte(in) << 8;
  return lowest + (int32_t)(raw % (uint32_t)(highest - lowest + 1));
}

/* The first byte is the lowest. Any bit pattern can come out, infinities and NaNs included. */
static float AnyFloat(SeedBytes* in) {
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= (uint32_t)Byte(in) << (8 * i);
  return FloatOfBits(bits);
}

static void Fill(SeedBytes* in, void* target, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) ((unsigned char*)target)[i] = (unsigned char)Byte(in);
}

/* Fills a table in one of three ways: one constant, a ramp from 0 to 1 that starts again every 256
   entries, or a separate float from the seed for each entry. */
static void Table(SeedBytes* in, float* table, size_t entries) {
  const unsigned mode = Byte(in) % 3;
  /* Read in every mode, even where it is not used. The first two modes therefore take 5 bytes of
     the seed, and the third takes 5 + 4 x 256 = 1029 for a table of 256 entries. */
  const float constant = AnyFloat(in);
  for (size_t i = 0; i < entries; ++i) {
    table[i] = mode == 0 ? constant : mode == 1 ? (float)(i % 256) / 255.0f : AnyFloat(in);
  }
}

/* Turns a seed into one merge call. The order of the reads gives each byte its meaning, so moving
   or adding one changes what the existing seeds test. */
static void MergeSeed(SeedBytes* in, const char* folder) {
  const int32_t w = Range(in, -2, 24), h = Range(in, -2, 24);
  const int32_t count = Range(in, -1, 6), weightCount = Range(in, -3, 300);
  /* Values 1 to 5 of spoil each replace one argument with NULL, and 0, 6 and 7 leave them all in
     place. For output, 0 is a new file, 1 a null path, 2 a missing parent folder and 3 a
     directory. */
  const unsigned spoil = Byte(in) % 8, output = Byte(in) % 4;
  const long cancelAt = Range(in, -1, 700);
  const size_t entries = weightCount > 256 ? (size_t)weightCount : 256;
  const size_t pixels = w > 0 && h > 0 ? (size_t)w * (size_t)h : 0;
  float* weights = Need(malloc(entries * 4));
  float* curves[3];
  Table(in, weights, entries);
  for (int c = 0; c < 3; ++c) Table(in, curves[c] = Need(malloc(entries * 4)), entries);
  /* Six elements here and in images match the highest count that Range can give above. A count of
     -1 or 0 leaves both arrays unfilled. */
  float inverse[6];
  uint8_t* images[6];
  const int powers = Byte(in) % 2;
  for (int32_t m = 0; m < count; ++m) {
    /* With powers set the values are 1, 1/2 and so on down to 1/64; otherwise they are arbitrary
       floats. */
    inverse[m] = powers ? 1.0f / (float)(1 << Range(in, 0, 6)) : AnyFloat(in);
  }
  for (int32_t m = 0; m < count; ++m) {
    /* The extra byte keeps the request above zero for an image without pixels, where malloc could
       return NULL and Need would end the program. */
    Fill(in, images[m] = Need(malloc(pixels * 3 + 1)), pixels * 3);
  }
  char out[4096], words[256];
  PathOf(out, sizeof out, folder, output == 2 ? "missing/out.rad" : "out.rad");
  if (output == 3) mkdir(out, 0700);
  StartReports(cancelAt);
  g_run(spoil == 1 ? NULL : weights, spoil == 2 ? NULL : (const float* const*)curves,
        weightCount, w, h, spoil == 3 ? NULL : inverse, output == 1 ? NULL : out, count,
        spoil == 4 ? NULL : (const uint8_t* const*)images, spoil == 5 ? NULL : Record);
  DescribePath(out, words, sizeof words);
  printf("%ld reports %016" PRIx64 "; output %s\n", g_reports, g_reportDigest, words);
  for (int32_t m = 0; m < count; ++m) free(images[m]);
  for (int c = 0; c < 3; ++c) free(curves[c]);
  free(weights);
}

/* Turns a seed into one rescale call, to the single export when radiance is set and to the byte
   export otherwise. Both share the opening reads and differ in where the source comes from. */
static void RescaleSeed(SeedBytes* in, const char* folder, int radiance) {
  /* Gives factors from -2 to 1.984375 in steps of 1/64; a byte of 96 becomes -0.5. */
  const float a = ((float)Byte(in) - 128.0f) / 64.0f;
  int32_t sw = Range(in, 1, 40), sh = Range(in, 1, 40);
  const int32_t tw = Range(in, 1, 80), th = Range(in, 1, 80);
  const long cancelAt = Range(in, -1, 300);
  /* The seeds were made for the fuzzers' own reading of the bytes, which
   * puts one value at this place in many of them: the last byte picks the
   * spoilt argument instead. */
  const unsigned spoil = in->size > 0 ? in->data[in->size - 1] % 16 : 0;
  /* The sizes are spoilt before the source buffer is measured, so a negative width or zero height
     leaves it at one byte. */
  if (spoil == 1) sw = -sw;
  if (spoil == 2) sh = 0;
  const size_t elements = tw > 0 && th > 0 ? (size_t)tw * (size_t)th * 3 : 0;
  uint64_t digest;
  StartReports(cancelAt);
  if (!radiance) {
    const size_t sourceBytes = sw > 0 && sh > 0 ? (size_t)sw * (size_t)sh * 3 : 0;
    uint8_t* source = Need(malloc(sourceBytes + 1));
    uint8_t* target = Need(malloc(elements + 1));
    Fill(in, source, sourceBytes);
    memset(target, 0xA5, elements);
    g_rescaleByte(a, spoil == 3 ? NULL : source, spoil == 4 ? NULL : target, sw, sh,
                  tw, th, spoil == 5 ? NULL : Record);
    digest = Digest(kDigestStart, target, elements);
    free(target);
    free(source);
  } else {
    /* The rest of the seed is the file, whatever its length. */
    char path[4096];
    PathOf(path, sizeof path, folder, "source.rad");
    WriteFile(path, in->data + in->offset, in->size - in->offset);
    float* target = Need(malloc(elements * 4 + 4));
    /* Values that the call does not write keep this number and enter the digest with it, so a
       stopped or refused call gives the same line each time. */
    for (size_t i = 0; i < elements; ++i) target[i] = 1234.5f;
    g_rescaleSingle(a, spoil == 3 ? NULL : path, spoil == 4 ? NULL : target, sw, sh,
                    tw, th, spoil == 5 ? NULL : Record);
    digest = Digest(kDigestStart, target, elements * 4);
    free(target);
  }
  printf("%ld reports %016" PRIx64 "; target %016" PRIx64 "\n", g_reports,
         g_reportDigest, digest);
}

static int CompareNames(const void* a, const void* b) {
  /* qsort passes pointers to the elements, which are themselves char pointers. strcmp orders by
     bytes and ignores the locale, so two builds sort alike. */
  return strcmp(*(char* const*)a, *(char* const*)b);
}

/* Runs the seeds of the three corpora in a fixed order and prints a line for each. A folder or
   seed that cannot be read ends the run with 2. */
static int Seeds(const char* scratch, const char* corpus) {
  static const char* const kTargets[] = {"merge", "rescale_byte", "rescale_single"};
  int seeds = 0;
  for (int t = 0; t < 3; ++t) {
    char folder[4096];
    PathOf(folder, sizeof folder, corpus, kTargets[t]);
    DIR* listing = opendir(folder);
    if (listing == NULL) {
      fprintf(stderr, "cannot list %s\n", folder);
      return 2;
    }
    char* names[4096];
    int count = 0;
    struct dirent* entry;
    while ((entry = readdir(listing)) != NULL && count < 4096) {
      /* Leaves out the entries "." and ".." as well as hidden files. The name is copied because
         readdir may reuse its entry. */
      if (entry->d_name[0] != '.') names[count++] = Need(strdup(entry->d_name));
    }
    closedir(listing);
    /* readdir promises no order, and without sorting two listings of the same corpus could differ
       in their lines alone. */
    qsort(names, (size_t)count, sizeof names[0], CompareNames);
    for (int i = 0; i < count; ++i) {
      char path[4096], work[4096];
      PathOf(path, sizeof path, folder, names[i]);
      size_t size = 0;
      unsigned char* data = ReadFile(path, &size);
      if (data == NULL) {
        fprintf(stderr, "cannot read %s\n", path);
        return 2;
      }
      /* All seeds share one folder, emptied each time, so that the output or source file of one
         seed cannot affect the next. */
      FreshFolder(work, sizeof work, scratch, "seed");
      SeedBytes in = {data, size, 0};
      printf("%s/%s: ", kTargets[t], names[i]);
      /* Puts the seed's name out before the call, so that if the library crashes the listing ends
         with the seed that did it. */
      fflush(stdout);
      if (t == 0) MergeSeed(&in, work);
      else RescaleSeed(&in, work, t == 2);
      free(data);
      free(names[i]);
      ++seeds;
    }
  }
  /* The total goes to stderr, which keeps it out of the listing on stdout. */
  fprintf(stderr, "%d seeds run\n", seeds);
  return 0;
}

/* ----------------------------------------------------------------- main */

static int Load(const char* mergeLibrary, const char* rescaleLibrary) {
  /* RTLD_NOW resolves the library's symbols here, so one that the C runtime lacks fails the load
     and not some later call. The handles stay open because the function pointers are used until
     the program ends. */
  void* merge = dlopen(mergeLibrary, RTLD_NOW | RTLD_LOCAL);
  void* rescale = dlopen(rescaleLibrary, RTLD_NOW | RTLD_LOCAL);
  if (merge == NULL || rescale == NULL) {
    fprintf(stderr, "cannot load the libraries: %s\n", dlerror());
    return 0;
  }
  /* POSIX lets a function pointer pass through void*. */
  *(void**)&g_run = dlsym(merge, "Run");
  *(void**)&g_rescaleByte = dlsym(rescale, "RunRescale_Byte");
  *(void**)&g_rescaleSingle = dlsym(rescale, "RunRescale_Single");
  if (g_run == NULL || g_rescaleByte == NULL || g_rescaleSingle == NULL) {
    fprintf(stderr, "an export is missing\n");
    return 0;
  }
  return 1;
}

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "";
  /* The counts include the program's name and the mode, and exact ones are required, so the argv
     indexes below always exist. */
  const int known = (strcmp(mode, "repeat") == 0 && argc == 6) ||
                    (strcmp(mode, "bad") == 0 && argc == 5) ||
                    (strcmp(mode, "seeds") == 0 && argc == 6);
  if (!known) {
    fprintf(stderr,
            "usage: host_cases repeat <merge library> <rescale library> <results> <scratch>\n"
            "       host_cases bad <merge library> <rescale library> <scratch>\n"
            "       host_cases seeds <merge library> <rescale library> <scratch> <corpus>\n");
    return 2;
  }
  if (!Load(argv[2], argv[3])) return 2;
  /* The scratch folder is argument 5 for repeat and 4 for the other two. The first letter is
     enough to tell them apart, since the full name has been checked above. */
  FolderCommand("mkdir -p '%s' && test -d '%s'", argv[mode[0] == 'r' ? 5 : 4]);
  if (mode[0] == 'r') return Repeat(argv[4], argv[5]);
  if (mode[0] == 'b') return Bad(argv[4]);
  return Seeds(argv[4], argv[5]);
}
