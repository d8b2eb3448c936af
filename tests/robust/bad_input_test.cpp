// Arguments and paths outside the contract of the three exports, each with
// the outcome the libraries promise for it: one table per export. The
// rescales' tables also run through the plain forms, which settle the same.
// Symlinks, named pipes and file-size limits are POSIX matters; on Windows
// the rows that need them are left out (tests/windows has its own cases).
#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support/progress_recorder.h"
#include "quorvel/apply_response.h"
#include "quorvel/rescale.h"
#include "rescale/rescale.h"
#include "support/float_compare.h"
#include "support/temp_dir.h"
#include "support/test_inputs.h"

namespace quorvel_test {
namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
// What a path holds before a call. DescribeBytes looks for exactly this text, which tells a file
// left alone from one that was truncated or rewritten.
const std::string kOldContents = "old contents\n";

std::string DescribeReports(const std::vector<Report>& got,
                            const std::vector<Report>& usual) {
  // The checks go from special to general: a silent call reads "no reports" whatever the valid
  // call did, and only a proper prefix of the usual sequence counts as a stop. Stopping at the
  // second of four reports gives "2 reports then stop".
  if (got.empty()) return "no reports";
  if (got == usual) return "usual reports";
  if (got.size() < usual.size() &&
      std::equal(got.begin(), got.end(), usual.begin())) {
    return std::to_string(got.size()) + " reports then stop";
  }
  return "unexpected reports";
}

std::string DescribeBytes(const std::vector<std::uint8_t>& bytes,
                          const std::vector<std::uint8_t>& complete) {
  // Emptiness is checked first, so a file of no bytes reads "empty" even where the complete file
  // has none either.
  if (bytes.empty()) return "empty";
  if (bytes == complete) return "complete";
  if (std::string(bytes.begin(), bytes.end()) == kOldContents)
    return "old contents";
  return std::to_string(bytes.size()) + " other bytes";
}

// What is at `path` now, in words.
std::string DescribePath(const std::string& path,
                         const std::vector<std::uint8_t>& complete) {
  namespace fs = std::filesystem;
  std::error_code error;
  // symlink_status looks at the path itself, so a link is told from the file it leads to. A failed
  // lookup gives type none, which is counted as absent along with not_found.
  const fs::file_type type = fs::symlink_status(path, error).type();
  if (type == fs::file_type::not_found || type == fs::file_type::none) {
    return "absent";
  }
  if (type == fs::file_type::symlink) {
    if (!fs::exists(fs::status(path, error))) return "dangling link";
    return "link to " + DescribeBytes(ReadWholeFile(path), complete) + " file";
  }
  if (type == fs::file_type::directory) return "directory";
  if (type == fs::file_type::fifo) return "fifo";
  if (type == fs::file_type::regular) {
    return DescribeBytes(ReadWholeFile(path), complete);
  }
  return "something else";
}

void WriteOldContents(const std::string& path) {
  WriteWholeFile(path, kOldContents.data(), kOldContents.size());
}

// ---- Run -------------------------------------------------------------------

// The arguments of one Run call, starting from a valid 4x3 series of two
// images; each row of the table spoils some of them.
struct RunCall {
  // The size that the series in `in` was made for. Rows spoil `width` and `height` only, so
  // ReferenceOf can still build the valid call from these two.
  std::int32_t baseWidth, baseHeight;
  MergeSeries in;
  std::int32_t width, height, imageCount = 2;
  bool nullWeights = false, nullCurves = false, nullInverse = false,
       nullImages = false;
  // One flag for each table and image, so that a row can spoil a single entry while the outer
  // array stays valid.
  bool nullCurve[3] = {false, false, false};
  bool nullImage[2] = {false, false};
  ProgressCallback progress = RecordProgress;
  // Where to stop; a negative value lets the call run through. In the tables below, stopping at n
  // leaves n + 1 reports, since the report that is answered with the stop is recorded too.
  std::int64_t cancelAt = -1;

  // The last two arguments of MakeMergeSeries are fixed, because the comparison with ReferenceOf
  // counts on calls of equal size getting equal input. Only two images exist, so a row may lower
  // imageCount or make it negative but not raise it above 2.
  explicit RunCall(std::int32_t w = 4, std::int32_t h = 3)
      : baseWidth(w), baseHeight(h), in(MakeMergeSeries(w, h, 2, 11)),
        width(w), height(h) {}

  std::vector<Report> Call(const char* path) const {
    const float* curves[3];
    for (int c = 0; c < 3; ++c) {
      curves[c] = nullCurve[c] ? nullptr : in.curvePointers[c];
    }
    const std::uint8_t* images[2];
    for (int m = 0; m < 2; ++m) {
      images[m] = nullImage[m] ? nullptr : in.imagePointers[m];
    }
    // Must come before Run: it starts a new record and sets the stop. With a null `progress`
    // nothing is recorded, and the returned list is empty.
    StartReports(cancelAt);
    Run(nullWeights ? nullptr : in.weights.data(), nullCurves ? nullptr : curves,
        256, width, height,
        nullInverse ? nullptr : in.inverseExposures.data(), path, imageCount,
        nullImages ? nullptr : images, progress);
    return RecordedReports();
  }
};

// What one row works on: a folder, an output path in it and a call that is still valid. `dir` must
// be declared before `out`, whose initializer uses it.
struct RunScene {
  TempDir dir;
  std::string out = dir.File("out.rad");
  RunCall call;
};

// The file and reports of the unspoilt call.
struct RunReference {
  std::vector<std::uint8_t> file;
  std::vector<Report> reports;
};

// Runs a valid call of the same base size in a folder of its own, so its file does not show up in
// the scene's listing. A count of zero images is carried over, as that is a valid call with a
// result of its own; a negative count becomes 2. Spoilt sizes and null flags are not carried over.
RunReference ReferenceOf(const RunCall& spoilt) {
  TempDir dir;
  RunCall valid(spoilt.baseWidth, spoilt.baseHeight);
  valid.imageCount = spoilt.imageCount >= 0 ? spoilt.imageCount : 2;
  RunReference ref;
  ref.reports = valid.Call(dir.File("ref.rad").c_str());
  ref.file = ReadWholeFile(dir.File("ref.rad"));
  return ref;
}

// Calls Run and sums up what happened at `observed` and in the folder.
std::string RunOutcome(RunScene& s, const std::string& path,
                       const std::string& observed) {
  const RunReference ref = ReferenceOf(s.call);
  // An empty `path` stands for a null outputPath.
  const auto reports = s.call.Call(path.empty() ? nullptr : path.c_str());
  std::string text = DescribeReports(reports, ref.reports) + "; " +
                     DescribePath(observed, ref.file);
  // Nothing else in the folder may have appeared or gone.
  const auto names = ListFolder(s.dir.path());
  for (const auto& name : names) {
    // Only `observed` and "kept", the link target in the symlink rows, are expected. Any other
    // name is added to the text, so a leftover file makes the comparison with the row's outcome
    // fail.
    if (s.dir.File(name) != observed && name != "kept") text += "; +" + name;
  }
  return text;
}

std::string RunAt(RunScene& s) { return RunOutcome(s, s.out, s.out); }

// The same over a file that already holds something.
std::string RunOverOld(RunScene& s) {
  WriteOldContents(s.out);
  return RunAt(s);
}

#if !defined(_WIN32)

// A write that fails for lack of room: a file-size limit in a forked child
// (the limit belongs to the whole process), with SIGXFSZ ignored so that the
// write reports the failure instead of killing the process.
std::string RunUnderFileSizeLimit(RunScene& s, rlim_t limit) {
  // Made before the fork, so that the reference is written without the limit.
  const RunReference ref = ReferenceOf(s.call);
  int channel[2];
  if (pipe(channel) != 0) return "pipe failed";
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    signal(SIGXFSZ, SIG_IGN);
    const rlimit cap{limit, limit};
    setrlimit(RLIMIT_FSIZE, &cap);
    const auto reports = s.call.Call(s.out.c_str());
    // The child's record lives in its own copy of the memory, so the parent learns of the reports
    // only through the pipe.
    const std::string text = DescribeReports(reports, ref.reports);
    // _exit ends the child on the spot: it neither returns into the test loop nor flushes output
    // buffers copied from the parent.
    if (write(channel[1], text.data(), text.size()) < 0) _exit(1);
    _exit(0);
  }
  // While the parent holds a write end, read would not see the end of the data and the loop below
  // would wait forever.
  close(channel[1]);
  std::string text;
  char chunk[256];
  ssize_t got;
  while ((got = read(channel[0], chunk, sizeof chunk)) > 0) text.append(chunk, got);
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // DescribeReports gives some text in each case, so an empty one means that the child ended
  // before it could report.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty()) {
    return "child failed";
  }
  return text + "; " + DescribePath(s.out, ref.file);
}

// A named pipe as output: its read end is opened first (without blocking),
// and the whole output stays below the pipe's capacity.
std::string RunIntoFifo(RunScene& s) {
  if (mkfifo(s.out.c_str(), 0600) != 0) return "mkfifo failed";
  // Opening a pipe for writing waits for a reader, and the same thread does the writing later;
  // O_NONBLOCK lets the read end open first without waiting for a writer in turn. The open reader
  // also keeps the bytes available after Run has closed its end.
  const int reader = open(s.out.c_str(), O_RDONLY | O_NONBLOCK);
  if (reader < 0) return "open of the read end failed";
  const RunReference ref = ReferenceOf(s.call);
  std::string text = RunAt(s);
  std::vector<std::uint8_t> received(1 << 16);
  const ssize_t got = read(reader, received.data(), received.size());
  // A failed read gives -1 and one at the end of the data 0; both leave `received` empty, and it
  // is compared as such.
  received.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  close(reader);
  if (s.call.cancelAt < 0) {
    text += received == ref.file ? ", received complete" : ", received other";
  }
  return text;
}

#endif

// `run` spoils the scene and picks how the call is made. `outcome` is the exact text to expect
// from it: the reports, then the state of the path, then any unexpected names.
struct RunRow {
  const char* name;
  std::function<std::string(RunScene&)> run;
  const char* outcome;
};

const RunRow kRunRows[] = {
    {"negative imageCount leaves a new path alone",
     [](RunScene& s) { s.call.imageCount = -1; return RunAt(s); },
     "no reports; absent"},
    {"negative imageCount does not truncate",
     [](RunScene& s) { s.call.imageCount = -1; return RunOverOld(s); },
     "no reports; old contents"},
    {"negative width is an empty image",
     [](RunScene& s) { s.call.width = -1; return RunOverOld(s); },
     "no reports; empty"},
    {"negative height is an empty image",
     [](RunScene& s) { s.call.height = -5; return RunAt(s); },
     "no reports; empty"},
    {"both negative (positive product) is an empty image",
     [](RunScene& s) { s.call.width = -3; s.call.height = -3; return RunAt(s); },
     "no reports; empty"},
    {"most negative width is an empty image",
     [](RunScene& s) { s.call.width = kMin; s.call.height = 2; return RunAt(s); },
     "no reports; empty"},
    {"product 2^32 (zero in 32 bits) does nothing",
     [](RunScene& s) {
       // 65536 * 65536 = 2^32 wraps to 0 in 32 bits. Taken for an image without pixels, it would
       // empty the file; the old contents show that it is refused instead.
       s.call.width = 65536;
       s.call.height = 65536;
       return RunOverOld(s);
     },
     "no reports; old contents"},
    {"product just past 2^31 does nothing",
     [](RunScene& s) {
       // 46341 squared is 2,147,488,281, past the 32-bit limit of 2,147,483,647; 46340 squared,
       // used further down, is 2,147,395,600 and fits.
       s.call.width = 46341;
       s.call.height = 46341;
       return RunOverOld(s);
     },
     "no reports; old contents"},
    {"null progress runs to the end",
     [](RunScene& s) { s.call.progress = nullptr; return RunAt(s); },
     "no reports; complete"},
    {"most negative imageCount does nothing",
     [](RunScene& s) { s.call.imageCount = kMin; return RunOverOld(s); },
     "no reports; old contents"},
    {"negative imageCount is refused before the null tables are read",
     [](RunScene& s) {
       s.call.imageCount = -5;
       s.call.nullWeights = true;
       s.call.nullImages = true;
       return RunOverOld(s);
     },
     "no reports; old contents"},
    {"negative width with the largest height is an empty image",
     [](RunScene& s) { s.call.width = -1; s.call.height = kMax; return RunOverOld(s); },
     "no reports; empty"},
    {"product exactly 2^31 does nothing",
     [](RunScene& s) {
       // 65536 * 32768 is 2^31, one more than the largest signed 32-bit value.
       s.call.width = 65536;
       s.call.height = 32768;
       return RunOverOld(s);
     },
     "no reports; old contents"},
    {"largest product that fits, with null images, does nothing",
     [](RunScene& s) {
       // The size passes here, so it is the null images that stop the call. The row needs them:
       // the real buffers hold 4x3 pixels, far fewer than a merge of this size would read.
       s.call.width = 46340;
       s.call.height = 46340;
       s.call.nullImages = true;
       return RunOverOld(s);
     },
     "no reports; old contents"},
    {"null weights does nothing",
     [](RunScene& s) { WriteOldContents(s.out); s.call.nullWeights = true; return RunAt(s); },
     "no reports; old contents"},
    {"null weights does nothing even without images",
     [](RunScene& s) { s.call.nullWeights = true; s.call.imageCount = 0; return RunAt(s); },
     "no reports; absent"},
    {"null weights does nothing even without pixels",
     [](RunScene& s) {
       // Null weights are refused ahead of the empty-image case. With null images instead, the
       // same zero width empties the file, as a row below shows.
       s.call.nullWeights = true;
       s.call.width = 0;
       return RunOverOld(s);
     },
     "no reports; old contents"},
    {"null responseCurves does nothing",
     [](RunScene& s) { s.call.nullCurves = true; return RunAt(s); },
     "no reports; absent"},
    {"null response table of channel 1 does nothing",
     [](RunScene& s) { s.call.nullCurve[1] = true; return RunOverOld(s); },
     "no reports; old contents"},
    {"null response table of channel 2 does nothing",
     [](RunScene& s) { s.call.nullCurve[2] = true; return RunAt(s); },
     "no reports; absent"},
    {"null response table of channel 0 does nothing without images",
     [](RunScene& s) {
       // The curves are required even when there is no image to merge, unlike inverseExposures,
       // which may then be null.
       s.call.nullCurve[0] = true;
       s.call.imageCount = 0;
       return RunAt(s);
     },
     "no reports; absent"},
    {"null inverseExposures does nothing",
     [](RunScene& s) { s.call.nullInverse = true; return RunAt(s); },
     "no reports; absent"},
    {"null inverseExposures is never read without images",
     [](RunScene& s) {
       // ReferenceOf keeps the count of 0, so "complete" here means equal to the valid file made
       // from no images.
       s.call.nullInverse = true;
       s.call.imageCount = 0;
       return RunAt(s);
     },
     "usual reports; complete"},
    {"null images does nothing",
     [](RunScene& s) { s.call.nullImages = true; return RunAt(s); },
     "no reports; absent"},
    {"null second image does nothing",
     [](RunScene& s) { s.call.nullImage[1] = true; return RunAt(s); },
     "no reports; absent"},
    {"null images are never read for an empty image",
     [](RunScene& s) { s.call.nullImages = true; s.call.width = 0; return RunAt(s); },
     "no reports; empty"},
    {"null images are never read for an image of no rows",
     [](RunScene& s) {
       s.call.nullImages = true;
       s.call.height = 0;
       return RunOverOld(s);
     },
     "no reports; empty"},
    {"a null image is never read for an image of negative width",
     [](RunScene& s) {
       s.call.nullImage[1] = true;
       s.call.width = -4;
       return RunOverOld(s);
     },
     "no reports; empty"},
    {"null outputPath merges nothing",
     [](RunScene& s) { return RunOutcome(s, "", s.out); },
     "no reports; absent"},
    {"missing parent folder: runs, creates nothing",
     [](RunScene& s) {
       // The folder is observed, not the file in it: if the call created the folder, the outcome
       // would read "directory".
       return RunOutcome(s, s.dir.File("missing/out.rad"), s.dir.File("missing"));
     },
     "usual reports; absent"},
    {"missing parent folder: cancel is honoured, nothing removed",
     [](RunScene& s) {
       s.call.cancelAt = 1;
       return RunOutcome(s, s.dir.File("missing/out.rad"), s.dir.File("missing"));
     },
     "2 reports then stop; absent"},
    {"directory as output survives the end",
     [](RunScene& s) { std::filesystem::create_directory(s.out); return RunAt(s); },
     "usual reports; directory"},
    {"empty directory as output survives a cancel",
     [](RunScene& s) {
       // Being empty, it could be deleted by a clean-up that calls remove after the cancel; a
       // directory with files in it could not.
       std::filesystem::create_directory(s.out);
       s.call.cancelAt = 0;
       return RunAt(s);
     },
     "1 reports then stop; directory"},
#if !defined(_WIN32)
    {"symlink as output: written through",
     [](RunScene& s) {
       // The link's target must have the name "kept", the one extra name that RunOutcome accepts.
       WriteOldContents(s.dir.File("kept"));
       symlink(s.dir.File("kept").c_str(), s.out.c_str());
       return RunAt(s);
     },
     "usual reports; link to complete file"},
    {"symlink as output: cancel keeps the link, empties the file",
     [](RunScene& s) {
       WriteOldContents(s.dir.File("kept"));
       symlink(s.dir.File("kept").c_str(), s.out.c_str());
       s.call.cancelAt = 2;
       return RunAt(s);
     },
     "3 reports then stop; link to empty file"},
    {"dangling symlink: cancel keeps the link and the emptied new file",
     [](RunScene& s) {
       // No file "kept" exists before the call; opening the output through the link creates it,
       // and it is left there with no bytes.
       symlink(s.dir.File("kept").c_str(), s.out.c_str());
       s.call.cancelAt = 0;
       return RunAt(s);
     },
     "1 reports then stop; link to empty file"},
    {"named pipe as output receives the records",
     [](RunScene& s) { return RunIntoFifo(s); },
     "usual reports; fifo, received complete"},
    {"named pipe as output survives a cancel",
     [](RunScene& s) { s.call.cancelAt = 3; return RunIntoFifo(s); },
     "4 reports then stop; fifo"},
    {"file-size limit fails the final flush: file removed",
     [](RunScene& s) { return RunUnderFileSizeLimit(s, 100); },
     "usual reports; absent"},
    {"file-size limit fails a write midway: file removed",
     [](RunScene& s) {
       // A whole new RunCall, not just new sizes, so that the base size grows too and both the
       // series and the reference fit. At 20,000 pixels the output passes the limit before the
       // end, whereas the small call above fails only at the final flush.
       s.call = RunCall(160, 125);
       return RunUnderFileSizeLimit(s, 65536);
     },
     "usual reports; absent"},
#endif
};

TEST(BadInput, Run) {
#if !defined(_WIN32)
  // SIGPIPE would end the test if a pipe's reader went away.
  signal(SIGPIPE, SIG_IGN);
#endif
  for (const RunRow& row : kRunRows) {
    // A new scene for each row, so no file or spoilt argument carries over to the next.
    RunScene scene;
    EXPECT_EQ(row.run(scene), row.outcome) << row.name;
  }
}

// ---- RunRescale_Byte and RunRescale_Single -----------------------------------

// Arguments of one rescale call; valid unless a row spoils them.
struct RescaleCall {
  float a = -0.5f;
  // ByteOutcome and SingleOutcome make their buffers for exactly these sizes, so changing them
  // means changing the literals 5, 4, 7, 4 there and kTargetValues too.
  std::int32_t sourceWidth = 5, sourceHeight = 4, targetWidth = 7,
               targetHeight = 4;
  ProgressCallback progress = RecordProgress;
  bool nullSource = false;  // source buffer or path
  bool nullTarget = false;
  std::int64_t cancelAt = -1;
};

constexpr std::uint8_t kByteSentinel = 0xA5;
// Negative, and a rescale stores 0.0 in place of negative samples, so no stored result can equal
// it.
constexpr float kFloatSentinel = -7.25f;

// Target size of the valid call; spoilt sizes never reach the buffers.
constexpr std::size_t kTargetValues = 7 * 4 * 3;

// The forms every rescale row runs through.
struct ByteForm {
  const char* name;
  ByteRescale rescale;
};
const ByteForm kByteForms[] = {{"export", &ExportedRescaleBytes},
                               {"plain form", &quorvel::RescaleBytesPlain}};
struct RadianceForm {
  const char* name;
  RadianceRescale rescale;
};
const RadianceForm kRadianceForms[] = {
    {"export", &ExportedRescaleRadiance},
    {"plain form", &quorvel::RescaleRadiancePlain}};

// Runs the same form twice, first with valid arguments and then with those of `call`, and puts the
// difference into words. Each form is thus measured against itself, not against the other form.
std::string ByteOutcome(const RescaleCall& call, ByteRescale rescale) {
  const auto source = MakePackedImage(5, 4, 21);
  std::vector<std::uint8_t> reference(kTargetValues, kByteSentinel);
  StartReports();
  rescale(-0.5f, source.data(), reference.data(), 5, 4, 7, 4, RecordProgress);
  // Copied out before the next StartReports, which begins the record anew.
  const auto usual = RecordedReports();
  std::vector<std::uint8_t> target(kTargetValues, kByteSentinel);
  StartReports(call.cancelAt);
  rescale(call.a, call.nullSource ? nullptr : source.data(),
                  call.nullTarget ? nullptr : target.data(), call.sourceWidth,
                  call.sourceHeight, call.targetWidth, call.targetHeight,
                  call.progress);
  std::string text = DescribeReports(RecordedReports(), usual) + "; target ";
  // With a null target this vector is not passed at all, so "untouched" is certain, and the
  // missing reports are what such a row proves.
  if (target == std::vector<std::uint8_t>(kTargetValues, kByteSentinel)) {
    text += "untouched";
  } else if (target == reference) {
    text += "complete";
  } else {
    // A partly written target ends up here, and no row expects it.
    text += "changed";
  }
  return text;
}

bool AllSame(const std::vector<float>& values, float wanted) {
  for (float value : values) {
    if (!SameFloat(wanted, value)) return false;
  }
  return true;
}

// A folder as the radiance source: Linux opens it and reads no bytes, so
// every value is missing; Windows refuses to open it, which makes it a
// source that cannot be opened.
#if defined(_WIN32)
const char* const kFolderAsSource = "no reports; target untouched";
#else
const char* const kFolderAsSource = "usual reports; target zeros";
#endif

// The source file for the radiance rescale: 5x4 pixels written into `dir`;
// `prepare` may replace it by something else.
std::string SingleOutcome(
    const RescaleCall& call, RadianceRescale rescale,
    const std::function<std::string(const TempDir&, const std::vector<float>&)>&
        prepare = nullptr,
    const std::vector<float>* expected = nullptr) {
  TempDir dir;
  const auto values = MakeRadiance(5, 4, 23);
  const std::string valid = dir.File("valid.rad");
  WriteWholeFile(valid, values.data(), values.size() * sizeof(float));
  std::vector<float> reference(kTargetValues, kFloatSentinel);
  StartReports();
  rescale(-0.5f, valid.c_str(), reference.data(), 5, 4, 7, 4, RecordProgress);
  const auto usual = RecordedReports();
  // Comes after the reference run, which needs the valid file. What `prepare` returns is the path
  // given to the rescale under test.
  const std::string path = prepare ? prepare(dir, values) : valid;
  std::vector<float> target(kTargetValues, kFloatSentinel);
  StartReports(call.cancelAt);
  rescale(call.a, call.nullSource ? nullptr : path.c_str(),
                    call.nullTarget ? nullptr : target.data(), call.sourceWidth,
                    call.sourceHeight, call.targetWidth, call.targetHeight,
                    call.progress);
  std::string text = DescribeReports(RecordedReports(), usual) + "; target ";
  // The sentinel is looked for first, so a call that stored nothing reads "untouched" whatever was
  // expected.
  if (AllSame(target, kFloatSentinel)) {
    text += "untouched";
  } else if (expected != nullptr &&
             SameFloats(expected->data(), target.data(), target.size())) {
    // Checked first: also the case where the spoilt source must give
    // something other than the complete file does.
    text += SameFloats(reference.data(), target.data(), target.size())
                ? "as expected, but no different from complete"
                : "as expected";
  } else if (SameFloats(reference.data(), target.data(), target.size())) {
    text += "complete";
  } else if (AllSame(target, 0.0f)) {
    text += "zeros";
  } else {
    text += "changed";
  }
  return text;
}

struct RescaleRow {
  const char* name;
  std::function<void(RescaleCall&)> spoil;
  const char* outcome;
};

// Both rescales promise the same for these.
const RescaleRow kRescaleRows[] = {
    {"negative sourceWidth", [](RescaleCall& c) { c.sourceWidth = -5; },
     "no reports; target untouched"},
    {"negative sourceHeight", [](RescaleCall& c) { c.sourceHeight = -1; },
     "no reports; target untouched"},
    {"negative targetWidth", [](RescaleCall& c) { c.targetWidth = kMin; },
     "no reports; target untouched"},
    {"negative targetHeight", [](RescaleCall& c) { c.targetHeight = -3; },
     "no reports; target untouched"},
    {"null source", [](RescaleCall& c) { c.nullSource = true; },
     "no reports; target untouched"},
    {"null target", [](RescaleCall& c) { c.nullTarget = true; },
     "no reports; target untouched"},
    {"null progress", [](RescaleCall& c) { c.progress = nullptr; },
     "no reports; target complete"},
    {"sourceWidth + sourceHeight past 2^31",
     [](RescaleCall& c) { c.sourceWidth = kMax; c.sourceHeight = 1; },
     "no reports; target untouched"},
    {"sourceHeight + targetWidth past 2^31",
     [](RescaleCall& c) { c.sourceHeight = 2; c.targetWidth = kMax - 1; },
     "no reports; target untouched"},
    {"sourceWidth + sourceHeight just past 2^31",
     [](RescaleCall& c) { c.sourceWidth = kMax - 3; c.sourceHeight = 4; c.targetWidth = 1; },
     "no reports; target untouched"},
    {"sourceHeight + targetWidth just past 2^31",
     [](RescaleCall& c) { c.sourceHeight = kMax - 3; c.targetWidth = 4; c.targetHeight = 1; },
     "no reports; target untouched"},
    {"largest sourceHeight", [](RescaleCall& c) { c.sourceWidth = 1; c.sourceHeight = kMax; },
     "no reports; target untouched"},
    {"largest targetWidth", [](RescaleCall& c) { c.sourceHeight = 1; c.targetWidth = kMax; },
     "no reports; target untouched"},
    {"cancel in the row pass",
     [](RescaleCall& c) { c.cancelAt = 1; },
     "2 reports then stop; target untouched"},
};

// The sums in the table meet the limit exactly: kMax - 3 + 4 and kMax - 1 + 2 are both 2^31, one
// past the largest step number that fits. The buffers are far smaller than those sizes, so the
// call must be refused before it reads or writes. The cancel row stops at the second of the 4
// source rows, before anything reaches the target.
TEST(BadInput, RescaleByte) {
  for (const ByteForm& form : kByteForms) {
    for (const RescaleRow& row : kRescaleRows) {
      RescaleCall call;
      row.spoil(call);
      EXPECT_EQ(ByteOutcome(call, form.rescale), row.outcome)
          << form.name << ": " << row.name;
    }
  }
}

TEST(BadInput, RescaleSingle) {
  for (const RadianceForm& form : kRadianceForms) {
    for (const RescaleRow& row : kRescaleRows) {
      RescaleCall call;
      row.spoil(call);
      EXPECT_EQ(SingleOutcome(call, form.rescale), row.outcome)
          << form.name << ": " << row.name;
    }
  }
}

// Radiance sources that are not a complete regular file.
struct SourceRow {
  const char* name;
  std::function<std::string(const TempDir&, const std::vector<float>&)> prepare;
  // Values of the file as the rescale should see them; empty: not compared.
  std::function<std::vector<float>(const std::vector<float>&)> seen;
  const char* outcome;
};

std::vector<float> ZeroFrom(std::vector<float> values, std::size_t first) {
  for (std::size_t i = first; i < values.size(); ++i) values[i] = 0.0f;
  return values;
}

std::string WriteShort(const TempDir& dir, const std::vector<float>& values,
                       std::size_t missingBytes) {
  const std::string path = dir.File("short.rad");
  // Cuts bytes off the end. The whole file is 5 * 4 * 3 = 60 floats or 240 bytes: 12 bytes less
  // leaves 57 values, 14 less leaves 56 and half of another, so four count as missing.
  // `missingBytes` must not exceed the size, or the unsigned subtraction wraps.
  WriteWholeFile(path, values.data(), values.size() * sizeof(float) - missingBytes);
  return path;
}

const SourceRow kSourceRows[] = {
    {"missing file",
     [](const TempDir& dir, const std::vector<float>&) { return dir.File("none.rad"); },
     nullptr, "no reports; target untouched"},
    {"missing parent folder",
     [](const TempDir& dir, const std::vector<float>&) {
       return dir.File("none/in.rad");
     },
     nullptr, "no reports; target untouched"},
    {"empty file: every value missing",
     [](const TempDir& dir, const std::vector<float>& v) { return WriteShort(dir, v, v.size() * 4); },
     nullptr, "usual reports; target zeros"},
    {"directory as source",
     [](const TempDir& dir, const std::vector<float>&) {
       std::filesystem::create_directory(dir.File("folder"));
       return dir.File("folder");
     },
     nullptr, kFolderAsSource},
    {"one pixel short: its values are 0.0",
     [](const TempDir& dir, const std::vector<float>& v) { return WriteShort(dir, v, 12); },
     [](const std::vector<float>& v) { return ZeroFrom(v, v.size() - 3); },
     "usual reports; target as expected"},
    {"a value cut in half counts as missing",
     [](const TempDir& dir, const std::vector<float>& v) { return WriteShort(dir, v, 14); },
     [](const std::vector<float>& v) { return ZeroFrom(v, v.size() - 4); },
     "usual reports; target as expected"},
    {"only half the rows present",
     [](const TempDir& dir, const std::vector<float>& v) {
       // In bytes: 60 * 2 = 120 of 240, which leaves 30 values, two of the four rows.
       return WriteShort(dir, v, v.size() * 2);
     },
     [](const std::vector<float>& v) { return ZeroFrom(v, v.size() / 2); },
     "usual reports; target as expected"},
    {"longer file: read only up to its size",
     [](const TempDir& dir, const std::vector<float>& v) {
       std::vector<float> longer = v;
       // One more pixel, with values unlike the rest, beyond the 60 that the size calls for.
       longer.insert(longer.end(), {1e30f, -1.0f, 5.0f});
       const std::string path = dir.File("long.rad");
       WriteWholeFile(path, longer.data(), longer.size() * sizeof(float));
       return path;
     },
     nullptr, "usual reports; target complete"},
};

TEST(BadInput, RadianceSources) {
  for (const RadianceForm& form : kRadianceForms) {
    for (const SourceRow& row : kSourceRows) {
      std::vector<float> expected;
      // A row that gives nullptr for `seen` has an empty function, which tests false; its outcome
      // is then worded without an expected target.
      if (row.seen) {
        // The rescale of the file as it should be seen, written out in full.
        TempDir dir;
        // The arguments must match those in SingleOutcome, or the two files would start from
        // different values.
        const auto values = row.seen(MakeRadiance(5, 4, 23));
        const std::string path = dir.File("seen.rad");
        WriteWholeFile(path, values.data(), values.size() * sizeof(float));
        // If this rescale stored nothing, the sentinels would stay and the row would fail.
        expected.assign(kTargetValues, kFloatSentinel);
        form.rescale(-0.5f, path.c_str(), expected.data(), 5, 4, 7, 4, nullptr);
      }
      EXPECT_EQ(SingleOutcome(RescaleCall(), form.rescale, row.prepare,
                              row.seen ? &expected : nullptr),
                row.outcome)
          << form.name << ": " << row.name;
    }
  }
}

}  // namespace
}  // namespace quorvel_test
