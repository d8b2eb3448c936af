// A host program as a user would write one: it loads both libraries by name,
// finds the exports by name and runs a fixed set of merges and rescales,
// cancellations included, writing every input, result and progress report to
// a folder. The same source is built for Linux and for Windows, so the two
// folders can be compared bit for bit (compare mode).
//
//   host_calls run <merge library> <rescale library> <folder>
//   host_calls compare <folder> <folder>
//
// Besides the files, run checks what a host can see for itself (the worked
// example of the merge, an exact copy, cancellations, the shared file
// handle) and exits with 1 when one of them fails.
//
// Every result file named in <folder>/manifest.txt is compared; files ending
// in .f32 hold floats (a NaN equals any NaN, everything else bit for bit).
// <folder>/cases.txt lists the plain calls again, with their inputs in
// <folder>/inputs, so that the language bindings can repeat them.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/simd.h"
#include "host_compare.h"
#include "host_files.h"
#include "host_inputs.h"
#include "host_platform.h"
#include "quorvel/apply_response.h"
#include "quorvel/rescale.h"
#include "tools/library/library_loader.h"

namespace {

// The export types a host needs, as the sample host declares them; this
// program loads the libraries by the names it is given instead.
using quorvel_hdr::RescaleByteFunction;
using quorvel_hdr::RescaleSingleFunction;
using quorvel_hdr::RunFunction;
using Exports = quorvel_hdr::QuorvelExports;

using host::BitsOf;
using host::EdgeImage;
using host::ExampleSeries;
using host::ExampleVariant;
using host::FileExists;
using host::FileSize;
using host::FromBits;
using host::ImageCount;
using host::PhotoSeries;
using host::ReadWholeFile;
using host::Series;
using host::SpecialRadiance;
using host::SpecialSeries;
using host::WriteWholeFile;

int g_failures = 0;

void Fail(const std::string& what) {
  std::fprintf(stderr, "FAILED: %s\n", what.c_str());
  ++g_failures;
}

// ---------------------------------------------------------------- progress

// What the progress callback does in the current call. A C callback has no
// context argument, so the script is a global, set before each call.
struct ProgressScript {
  std::FILE* log = nullptr;
  int calls = 0;
  int cancelAtCall = -1;       // report number (from 0) that asks to stop
  const char* sharePath = nullptr;
  int openAtCall = -1;          // open a second handle on sharePath here
  int closeAtCall = -1;         // and close it again here
  host::SecondHandle handle{};
  bool opened = false;
  bool openFailed = false;
};

ProgressScript g_script;

uint8_t QUORVEL_CALL Report(int32_t step, int32_t total) {
  ProgressScript& s = g_script;
  std::fprintf(s.log, "  %" PRId32 " %" PRId32 "\n", step, total);
  const int call = s.calls++;
  if (s.sharePath != nullptr && call == s.openAtCall) {
    s.handle = host::OpenSecondHandle(s.sharePath);
    if (s.handle) {
      s.opened = true;
    } else {
      s.openFailed = true;
    }
  }
  if (s.opened && call == s.closeAtCall) {
    host::CloseSecondHandle(s.handle);
    s.opened = false;
    std::fprintf(s.log, "  second handle closed\n");
  }
  return call == s.cancelAtCall ? 1 : 0;
}

// For calls off the main thread, which must not touch the script.
uint8_t QUORVEL_CALL NeverStop(int32_t, int32_t) { return 0; }

void BeginCall(std::FILE* log, const std::string& title) {
  g_script = ProgressScript();
  g_script.log = log;
  std::fprintf(log, "%s\n", title.c_str());
}

void EndCall(const std::string& title) {
  std::fprintf(g_script.log, "  %d reports\n", g_script.calls);
  if (g_script.opened) {
    host::CloseSecondHandle(g_script.handle);
    Fail(title + ": second handle still open at the end");
  }
  if (g_script.openFailed) {
    std::fprintf(g_script.log, "  second handle refused\n");
    Fail(title + ": a second handle on the output was refused");
  }
}

// ---------------------------------------------------------------- run mode

struct Runner {
  Exports exports;
  std::string folder;
  std::FILE* log = nullptr;
  std::FILE* cases = nullptr;
  std::vector<std::string> manifest;

  std::string Path(const std::string& name) const { return folder + "/" + name; }

  void WriteSeriesInputs(const Series& s) {
    const std::string base = "inputs/" + s.name;
    WriteWholeFile(Path(base + ".weights.f32"), s.weights.data(),
                   s.weights.size() * 4);
    for (int c = 0; c < 3; ++c) {
      WriteWholeFile(Path(base + ".response" + std::to_string(c) + ".f32"),
                     s.responses[c].data(), s.responses[c].size() * 4);
    }
    WriteWholeFile(Path(base + ".inverse.f32"), s.inverseExposures.data(),
                   s.inverseExposures.size() * 4);
    for (size_t m = 0; m < s.images.size(); ++m) {
      WriteWholeFile(Path(base + ".image" + std::to_string(m) + ".u8"),
                     s.images[m].data(), s.images[m].size());
    }
  }

  void CallRun(const Series& s, const char* outputPath) {
    std::vector<const float*> curves = {s.responses[0].data(),
                                        s.responses[1].data(),
                                        s.responses[2].data()};
    std::vector<const uint8_t*> images;
    for (const auto& image : s.images) images.push_back(image.data());
    exports.run(s.weights.data(), curves.data(), s.weightCount, s.width,
                s.height, s.inverseExposures.data(), outputPath, ImageCount(s),
                images.data(), Report);
  }

  // A plain merge whose file is a result; listed for the bindings too.
  void Merge(const Series& s, const std::string& result) {
    WriteSeriesInputs(s);
    BeginCall(log, "merge " + s.name + " -> " + result);
    CallRun(s, Path(result).c_str());
    EndCall(result);
    manifest.push_back(result);
    std::fprintf(cases, "merge %s %s %d %d %d %d\n", result.c_str(),
                 s.name.c_str(), s.width, s.height, ImageCount(s),
                 s.weightCount);
  }

  void RescaleByte(const std::string& result, const std::string& sourceName,
                   const std::vector<uint8_t>& source, int32_t sw, int32_t sh,
                   int32_t tw, int32_t th, float a) {
    std::vector<uint8_t> target(static_cast<size_t>(tw) * th * 3, 0xA5);
    BeginCall(log, "rescale bytes " + sourceName + " -> " + result);
    exports.rescaleByte(a, source.data(), target.data(), sw, sh, tw, th, Report);
    EndCall(result);
    WriteWholeFile(Path(result), target.data(), target.size());
    manifest.push_back(result);
    std::fprintf(cases, "byte %s %s %d %d %d %d 0x%08" PRIX32 "\n",
                 result.c_str(), sourceName.c_str(), sw, sh, tw, th, BitsOf(a));
  }

  std::vector<float> RescaleSingle(const std::string& result,
                                   const std::string& sourceName, int32_t sw,
                                   int32_t sh, int32_t tw, int32_t th, float a,
                                   bool listed = true) {
    std::vector<float> target(static_cast<size_t>(tw) * th * 3, 1234.5f);
    BeginCall(log, "rescale radiance " + sourceName + " -> " + result);
    exports.rescaleSingle(a, Path(sourceName).c_str(), target.data(), sw, sh,
                          tw, th, Report);
    EndCall(result);
    WriteWholeFile(Path(result), target.data(), target.size() * 4);
    manifest.push_back(result);
    if (!listed) return target;
    std::fprintf(cases, "single %s %s %d %d %d %d 0x%08" PRIX32 "\n",
                 result.c_str(), sourceName.c_str(), sw, sh, tw, th, BitsOf(a));
    return target;
  }

  void LogFileState(const std::string& path) {
    const long size = FileSize(path);
    if (size < 0) {
      std::fprintf(log, "  file absent\n");
    } else {
      std::fprintf(log, "  file of %ld bytes\n", size);
    }
  }

  void Merges() {
    const Series example = ExampleSeries();
    Merge(example, "merge_example.f32");
    std::vector<unsigned char> bytes;
    ReadWholeFile(Path("merge_example.f32"), &bytes);
    const uint32_t expected[6] = {0x3F911111u, 0x3F088889u, 0x3E800000u,
                                  0x3E19999Au, 0x3E19999Au, 0x3E19999Au};
    if (bytes.size() != sizeof expected ||
        std::memcmp(bytes.data(), expected, sizeof expected) != 0) {
      Fail("the worked example of the merge");
    }

    const Series photo = PhotoSeries();
    Merge(photo, "merge_photo.f32");
    Merge(SpecialSeries(), "merge_specials.f32");
    // The last exposure is NaN and the others lie below 1e6: every channel
    // without weight falls back to the table's last usable code.
    const float nan = FromBits(0x7FC00000u);
    Merge(ExampleVariant("nan_last", 16, 9, {2.0f, 0.5f, nan}, 12345u),
          "merge_nan_last.f32");
    Merge(ExampleVariant("no_images", 10, 10, {}, 1u), "merge_no_images.f32");
    Merge(ExampleVariant("zero_width", 0, 1, {0.5f, 2.0f}, 1u),
          "merge_zero_width.f32");

    // A second handle on the output, opened while the merge writes it and
    // closed again before the merge ends.
    {
      const std::string path = Path("merge_photo_shared.f32");
      BeginCall(log, "merge photo, a second handle open meanwhile");
      g_script.sharePath = path.c_str();
      g_script.openAtCall = 1;
      g_script.closeAtCall = 40;
      CallRun(photo, path.c_str());
      EndCall("shared merge");
      manifest.push_back("merge_photo_shared.f32");
      std::vector<unsigned char> shared, plain;
      ReadWholeFile(path, &shared);
      ReadWholeFile(Path("merge_photo.f32"), &plain);
      if (shared != plain || plain.empty()) {
        Fail("the merge with a second handle open differs from the plain one");
      }
    }

    // Cancellations: at the first report, and later with a second handle
    // that the callback closes just before it asks to stop, so the file can
    // be deleted.
    struct Cancel {
      const char* name;
      int cancelAt, openAt;
    };
    const Cancel cancels[] = {{"merge_cancel_first.f32", 0, -1},
                              {"merge_cancel_shared.f32", 7, 2}};
    for (const Cancel& cancel : cancels) {
      const std::string path = Path(cancel.name);
      BeginCall(log, std::string("merge photo, cancelled: ") + cancel.name);
      g_script.cancelAtCall = cancel.cancelAt;
      g_script.sharePath = path.c_str();
      g_script.openAtCall = cancel.openAt;
      g_script.closeAtCall = cancel.cancelAt;
      CallRun(photo, path.c_str());
      EndCall(cancel.name);
      LogFileState(path);
      if (FileExists(path)) Fail(std::string(cancel.name) + " was left behind");
    }

    // An output that cannot be opened: the merge still reports, and still
    // honours a cancel.
    {
      const std::string path = Path("no-such-folder/merge.f32");
      BeginCall(log, "merge example into a folder that does not exist");
      g_script.cancelAtCall = 1;
      CallRun(example, path.c_str());
      EndCall("unopenable output");
      if (g_script.calls != 2) Fail("merge into a missing folder: reports");
    }

    // No path: nothing is opened and nothing reported.
    {
      BeginCall(log, "merge example without a path");
      CallRun(example, nullptr);
      EndCall("null path");
      if (g_script.calls != 0) Fail("merge without a path reported progress");
    }

    // An existing longer file is truncated.
    {
      const std::string path = Path("merge_truncated.f32");
      const std::vector<unsigned char> junk(100000, 0x5A);
      WriteWholeFile(path, junk.data(), junk.size());
      BeginCall(log, "merge example over a longer file");
      CallRun(example, path.c_str());
      EndCall("truncation");
      LogFileState(path);
      if (FileSize(path) != 24) Fail("an existing file was not truncated");
      manifest.push_back("merge_truncated.f32");
    }
  }

  void ByteRescales() {
    const int32_t w = 203, h = 151;
    const std::vector<uint8_t> edges = EdgeImage(w, h);
    WriteWholeFile(Path("inputs/edges.u8"), edges.data(), edges.size());
    const Series photo = PhotoSeries();
    WriteWholeFile(Path("inputs/photo.image1.u8"), photo.images[1].data(),
                   photo.images[1].size());
    const float minusHalf = -0.5f;

    RescaleByte("byte_edges_copy.u8", "inputs/edges.u8", edges, w, h, w, h,
                minusHalf);
    std::vector<unsigned char> copy;
    ReadWholeFile(Path("byte_edges_copy.u8"), &copy);
    if (copy.size() != edges.size() ||
        std::memcmp(copy.data(), edges.data(), copy.size()) != 0) {
      Fail("a rescale to the same size is not an exact copy");
    }

    struct Case {
      const char* result;
      int32_t tw, th;
      float a;
    };
    const Case rescales[] = {
        {"byte_edges_517x233.u8", 517, 233, -0.5f},
        {"byte_edges_64x40.u8", 64, 40, -0.75f},
        {"byte_edges_131x300.u8", 131, 300, -1.0f},
        {"byte_edges_same_a-0.6.u8", w, h, -0.6f},
        {"byte_edges_250x170_a0.3.u8", 250, 170, 0.3f},
        {"byte_edges_0x20.u8", 0, 20, -0.5f},
        {"byte_edges_20x0.u8", 20, 0, -0.5f},
    };
    for (const Case& c : rescales) {
      RescaleByte(c.result, "inputs/edges.u8", edges, w, h, c.tw, c.th, c.a);
    }
    RescaleByte("byte_photo_262x134.u8", "inputs/photo.image1.u8",
                photo.images[1], photo.width, photo.height, 262, 134, minusHalf);
    RescaleByte("byte_photo_65x33.u8", "inputs/photo.image1.u8",
                photo.images[1], photo.width, photo.height, 65, 33, minusHalf);
    RescaleByte("byte_empty_source.u8", "inputs/edges.u8", edges, 0, 10, 7, 5,
                minusHalf);

    // The same rescale on several threads at once, each with its own target:
    // the calls share nothing, so each gives the single-threaded bytes.
    {
      struct Job {
        RescaleByteFunction rescale;
        const std::vector<uint8_t>* source;
        std::vector<uint8_t> target;
      };
      Job jobs[4];
      void* args[4];
      for (int i = 0; i < 4; ++i) {
        jobs[i] = {exports.rescaleByte, &edges,
                   std::vector<uint8_t>(517u * 233u * 3u, 0)};
        args[i] = &jobs[i];
      }
      const bool ran = host::RunOnThreads(
          [](void* arg) {
            Job* job = static_cast<Job*>(arg);
            job->rescale(-0.5f, job->source->data(), job->target.data(), 203,
                        151, 517, 233, NeverStop);
          },
          args, 4);
      std::vector<unsigned char> single;
      ReadWholeFile(Path("byte_edges_517x233.u8"), &single);
      bool same = ran;
      for (const Job& job : jobs) {
        same = same && single.size() == job.target.size() &&
               std::memcmp(single.data(), job.target.data(), single.size()) == 0;
      }
      if (!same) Fail("rescales on four threads at once differ from one alone");
    }

    // Cancelled in the row pass (target untouched) and in the column pass
    // (the columns done so far are complete).
    const int cancelAt[] = {3, 60};
    for (int at : cancelAt) {
      const std::string result = "byte_edges_cancel_" + std::to_string(at) + ".u8";
      std::vector<uint8_t> target(517u * 233u * 3u, 0xA5);
      BeginCall(log, "rescale bytes edges, cancelled -> " + result);
      g_script.cancelAtCall = at;
      exports.rescaleByte(minusHalf, edges.data(), target.data(), w, h, 517,
                          233, Report);
      EndCall(result);
      WriteWholeFile(Path(result), target.data(), target.size());
      manifest.push_back(result);
      if (at == 3) {
        for (uint8_t value : target) {
          if (value != 0xA5) {
            Fail("a cancel in the row pass wrote to the target");
            break;
          }
        }
      }
    }
  }

  void RadianceRescales() {
    const int32_t sw = 97, sh = 45;
    const std::vector<float> specials = SpecialRadiance(sw, sh);
    WriteWholeFile(Path("inputs/specials.f32"), specials.data(),
                   specials.size() * 4);
    const Series photo = PhotoSeries();
    const int32_t pw = photo.width, ph = photo.height;
    RescaleSingle("single_photo_300x150.f32", "merge_photo.f32", pw, ph, 300,
                  150, -0.5f);
    RescaleSingle("single_photo_copy.f32", "merge_photo.f32", pw, ph, pw, ph,
                  -0.5f);
    RescaleSingle("single_photo_50x31.f32", "merge_photo.f32", pw, ph, 50, 31,
                  -0.75f);
    RescaleSingle("single_specials_200x90.f32", "inputs/specials.f32", sw, sh,
                  200, 90, -0.5f);
    RescaleSingle("single_specials_same_a-1.f32", "inputs/specials.f32", sw,
                  sh, sw, sh, -1.0f);
    RescaleSingle("single_specials_33x20.f32", "inputs/specials.f32", sw, sh,
                  33, 20, -0.5f);
    RescaleSingle("single_specials_0x20.f32", "inputs/specials.f32", sw, sh, 0,
                  20, -0.5f);
    const std::vector<float> missing = RescaleSingle(
        "single_missing.f32", "no-such-file.f32", sw, sh, 20, 10, -0.5f,
        false);
    for (float value : missing) {
      if (BitsOf(value) != BitsOf(1234.5f)) {
        Fail("a missing radiance file changed the target");
        break;
      }
    }

    // The reader shares the file too: a second handle with write access is
    // opened on it during the row pass and closed again in the column pass.
    {
      const std::string source = Path("inputs/specials.f32");
      std::vector<float> shared(200u * 90u * 3u, 1234.5f);
      BeginCall(log, "rescale radiance specials, a second handle open meanwhile");
      g_script.sharePath = source.c_str();
      g_script.openAtCall = 1;
      g_script.closeAtCall = 60;
      exports.rescaleSingle(-0.5f, source.c_str(), shared.data(), sw, sh, 200,
                            90, Report);
      EndCall("shared radiance rescale");
      std::vector<unsigned char> plain;
      ReadWholeFile(Path("single_specials_200x90.f32"), &plain);
      if (plain.size() != shared.size() * 4 ||
          std::memcmp(plain.data(), shared.data(), plain.size()) != 0) {
        Fail("the rescale with a second handle open differs from the plain one");
      }
    }

    const std::string result = "single_specials_cancel.f32";
    std::vector<float> target(200u * 90u * 3u, 1234.5f);
    BeginCall(log, "rescale radiance specials, cancelled -> " + result);
    g_script.cancelAtCall = 60;
    exports.rescaleSingle(-0.5f, Path("inputs/specials.f32").c_str(),
                          target.data(), sw, sh, 200, 90, Report);
    EndCall(result);
    WriteWholeFile(Path(result), target.data(), target.size() * 4);
    manifest.push_back(result);
  }
};

const char* LevelName(quorvel::SimdLevel level) {
  switch (level) {
    case quorvel::SimdLevel::kAvx2: return "avx2";
    case quorvel::SimdLevel::kSse2: return "sse2";
    case quorvel::SimdLevel::kNeon: return "neon";
    default: return "scalar";
  }
}

int RunAll(const char* mergeLibrary, const char* rescaleLibrary,
           const std::string& folder) {
  host::LibraryHandle merge = host::LoadLibraryByName(mergeLibrary);
  host::LibraryHandle rescale = host::LoadLibraryByName(rescaleLibrary);
  if (!merge || !rescale) {
    std::fprintf(stderr, "cannot load %s or %s\n", mergeLibrary, rescaleLibrary);
    return 2;
  }
  Runner runner;
  runner.exports.run =
      reinterpret_cast<RunFunction>(host::FindExport(merge, "Run"));
  runner.exports.rescaleByte = reinterpret_cast<RescaleByteFunction>(
      host::FindExport(rescale, "RunRescale_Byte"));
  runner.exports.rescaleSingle = reinterpret_cast<RescaleSingleFunction>(
      host::FindExport(rescale, "RunRescale_Single"));
  if (!runner.exports.run || !runner.exports.rescaleByte ||
      !runner.exports.rescaleSingle) {
    std::fprintf(stderr, "an export is missing\n");
    return 2;
  }
  runner.folder = folder;
  std::error_code ignored;
  std::filesystem::create_directories(runner.Path("inputs"), ignored);
  runner.log = std::fopen(runner.Path("progress.log").c_str(), "wb");
  runner.cases = std::fopen(runner.Path("cases.txt").c_str(), "wb");
  if (!runner.log || !runner.cases) {
    std::fprintf(stderr, "cannot write into %s\n", folder.c_str());
    return 2;
  }
  std::printf("vector level: %s\n", LevelName(quorvel::DetectSimdLevel()));

  runner.Merges();
  runner.ByteRescales();
  runner.RadianceRescales();

  runner.manifest.push_back("progress.log");
  runner.manifest.push_back("cases.txt");
  std::fclose(runner.log);
  std::fclose(runner.cases);
  std::string list;
  for (const auto& name : runner.manifest) list += name + "\n";
  WriteWholeFile(runner.Path("manifest.txt"), list.data(), list.size());

  host::UnloadLibrary(merge);
  host::UnloadLibrary(rescale);
  std::printf("%zu results, %d failed checks\n", runner.manifest.size(),
              g_failures);
  return g_failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "run") == 0) {
    return RunAll(argv[2], argv[3], argv[4]);
  }
  if (argc == 4 && std::strcmp(argv[1], "compare") == 0) {
    return host::CompareFolders(argv[2], argv[3]);
  }
  std::fprintf(stderr,
               "usage: host_calls run <merge library> <rescale library> <folder>\n"
               "       host_calls compare <folder> <folder>\n");
  return 2;
}
