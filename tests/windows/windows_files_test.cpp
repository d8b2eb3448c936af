// The libraries' files as Windows sees them: narrow paths in the ANSI code
// page (with spaces and characters beyond ASCII), an output that is
// read-only, and other handles on the output and on the radiance source
// while a call has them open.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <share.h>
#include <string>
#include <vector>

#include "quorvel/apply_response.h"
#include "quorvel/rescale.h"
#include "support/progress_recorder.h"
#include "support/temp_dir.h"
#include "support/test_inputs.h"

namespace quorvel_test {
namespace {

constexpr std::int32_t kWidth = 20, kHeight = 10;  // a report every 2 pixels

const MergeSeries& Inputs() {
  static const MergeSeries inputs = MakeMergeSeries(kWidth, kHeight, 2, 5);
  return inputs;
}

void Merge(const std::string& path, ProgressCallback progress) {
  const MergeSeries& in = Inputs();
  Run(in.weights.data(), in.curvePointers, 256, in.width, in.height,
      in.inverseExposures.data(), path.c_str(), in.imageCount,
      in.imagePointers.data(), progress);
}

// What the merge writes to an ordinary path, to compare the others with.
const std::vector<std::uint8_t>& ReferenceFile() {
  static const std::vector<std::uint8_t> bytes = [] {
    TempDir dir;
    Merge(dir.File("reference.rad"), nullptr);
    return ReadWholeFile(dir.File("reference.rad"));
  }();
  return bytes;
}

std::vector<float> RescaleFile(const std::string& path) {
  std::vector<float> target(7 * 4 * 3, -1.0f);
  RunRescale_Single(-0.5f, path.c_str(), target.data(), kWidth, kHeight, 7, 4,
                    nullptr);
  return target;
}

// The ANSI code page's bytes for `wide`, or "" when the code page cannot
// spell it.
std::string ToAnsi(const std::wstring& wide) {
  BOOL lossy = FALSE;
  const UINT page = GetACP();
  // CP_UTF8 takes neither WC_NO_BEST_FIT_CHARS nor the lossy flag.
  const bool utf8 = page == CP_UTF8;
  const int length = WideCharToMultiByte(
      CP_ACP, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, nullptr, 0,
      nullptr, utf8 ? nullptr : &lossy);
  if (length <= 0 || lossy) return "";
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, wide.c_str(),
                      -1, &narrow[0], length, nullptr,
                      utf8 ? nullptr : &lossy);
  narrow.resize(static_cast<std::size_t>(length - 1));
  return narrow;
}

std::wstring ToWide(const std::string& ansi) {
  const int length = MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, &wide[0], length);
  wide.resize(static_cast<std::size_t>(length - 1));
  return wide;
}

// Read through the wide API, so that the bytes come from the file whose
// name the ANSI path meant, not from a second reading of the same bytes.
std::vector<std::uint8_t> ReadWide(const std::wstring& path) {
  std::vector<std::uint8_t> bytes;
  std::FILE* file = _wfopen(path.c_str(), L"rb");
  if (file == nullptr) return bytes;
  int c;
  while ((c = std::fgetc(file)) != EOF) bytes.push_back(static_cast<std::uint8_t>(c));
  std::fclose(file);
  return bytes;
}

struct PathCase {
  const char* name;
  const wchar_t* folder;
  const wchar_t* file;
};

// Each folder and file name is made with the wide API, the libraries get its
// ANSI spelling, and the merged file is read back both ways.
TEST(WindowsPaths, SpacesAndCodePageCharacters) {
  const PathCase cases[] = {
      {"spaces", L"with spaces", L"merged file .rad"},
      {"Latin-1 letters", L"Gr\u00fc\u00dfe \u00e9t\u00e9", L"\u00c5ngstr\u00f6m.rad"},
      {"symbols of Windows-1252", L"\u20ac \u00a7 \u00bd", L"\u00e6\u00f8.rad"},
  };
  TempDir dir;
  const std::string reference = dir.File("reference.rad");
  WriteWholeFile(reference, ReferenceFile().data(), ReferenceFile().size());
  for (const PathCase& c : cases) {
    const std::string folder = ToAnsi(c.folder), file = ToAnsi(c.file);
    if (folder.empty() || file.empty()) {
      std::printf("code page %u cannot spell the %s case: skipped\n", GetACP(),
                  c.name);
      continue;
    }
    const std::wstring wideFolder = ToWide(dir.path()) + L"\\" + c.folder;
    ASSERT_TRUE(CreateDirectoryW(wideFolder.c_str(), nullptr)) << c.name;
    const std::string path = dir.path() + "\\" + folder + "\\" + file;
    Merge(path, nullptr);
    EXPECT_EQ(ReadWide(wideFolder + L"\\" + c.file), ReferenceFile()) << c.name;
    EXPECT_EQ(RescaleFile(path), RescaleFile(reference)) << c.name;
  }
}

// An existing output that cannot be opened for writing, because it is
// read-only or because another handle holds it without sharing writes: the
// merge runs to its end with every write lost, and neither the end nor a
// cancel may remove or change a file that the merge did not create.
struct Unwritable {
  const char* name;
  // Makes `path` unwritable; returns the handle to close afterwards, or
  // INVALID_HANDLE_VALUE.
  HANDLE (*lock)(const std::string& path);
};

HANDLE SetReadOnly(const std::string& path) {
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
  return INVALID_HANDLE_VALUE;
}

HANDLE HoldWithoutWriteSharing(const std::string& path) {
  return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool OpensForWriting(const std::string& path) {
  HANDLE probe = CreateFileA(path.c_str(), GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return false;
  CloseHandle(probe);
  return true;
}

TEST(WindowsPaths, UnwritableOutputIsNeitherWrittenNorRemoved) {
  const Unwritable cases[] = {
      {"read-only attribute", SetReadOnly},
      {"held open without write sharing", HoldWithoutWriteSharing},
  };
  const std::string old = "old contents";
  for (const Unwritable& c : cases) {
    for (std::int64_t cancelAt : {-1, 3}) {
      TempDir dir;
      const std::string path = dir.File("unwritable.rad");
      WriteWholeFile(path, old.data(), old.size());
      HANDLE holder = c.lock(path);
      // Wine maps the read-only attribute onto the Unix write permissions,
      // which do not bind root: there the file is writable after all.
      if (OpensForWriting(path)) {
        std::printf("%s: not enforced here (Wine run as root?), skipped\n", c.name);
      } else {
        StartReports(cancelAt);
        Merge(path, RecordProgress);
        EXPECT_EQ(RecordedReports().size(),
                  cancelAt < 0 ? std::size_t{100} : std::size_t(cancelAt + 1))
            << c.name << ", cancel at " << cancelAt;
      }
      if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
      SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      EXPECT_EQ(ReadWholeFile(path), std::vector<std::uint8_t>(old.begin(), old.end()))
          << c.name << ", cancel at " << cancelAt;
    }
  }
}

// ---- other handles during a call ---------------------------------------------

// What the callback found when it opened the file with a second handle.
struct SecondLook {
  std::string path;
  bool openedShared = false;     // CreateFile: read and write, sharing both
  bool openedByCrt = false;      // _fsopen for reading, denying nothing
  std::vector<std::uint8_t> seen;  // bytes read through the CRT handle
  std::int32_t atStep = -1;
};

SecondLook& Look() {
  static SecondLook look;
  return look;
}

std::uint8_t QUORVEL_CALL LookAtTheFile(std::int32_t step, std::int32_t) {
  SecondLook& look = Look();
  if (look.atStep >= 0) return 0;  // once is enough
  look.atStep = step;
  HANDLE handle = CreateFileA(look.path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  look.openedShared = handle != INVALID_HANDLE_VALUE;
  if (look.openedShared) CloseHandle(handle);
  std::FILE* file = _fsopen(look.path.c_str(), "rb", _SH_DENYNO);
  look.openedByCrt = file != nullptr;
  if (file != nullptr) {
    int c;
    while ((c = std::fgetc(file)) != EOF) look.seen.push_back(static_cast<std::uint8_t>(c));
    std::fclose(file);
  }
  return 0;
}

// The merge's output, opened while the merge writes it: by the time of a
// report the file holds exactly the pixels up to the reported one.
TEST(WindowsSharing, OutputIsReadableDuringTheMerge) {
  TempDir dir;
  Look() = SecondLook();
  Look().path = dir.File("out.rad");
  Merge(Look().path, LookAtTheFile);
  EXPECT_TRUE(Look().openedShared);
  ASSERT_TRUE(Look().openedByCrt);
  const std::size_t bytes = static_cast<std::size_t>(Look().atStep + 1) * 12;
  EXPECT_EQ(Look().seen, std::vector<std::uint8_t>(ReferenceFile().begin(),
                                                   ReferenceFile().begin() + bytes));
  EXPECT_EQ(ReadWholeFile(Look().path), ReferenceFile());
}

// The radiance source, opened while the rescale reads it; the rescale still
// reads every value.
TEST(WindowsSharing, RadianceSourceIsOpenableDuringTheRescale) {
  TempDir dir;
  Look() = SecondLook();
  Look().path = dir.File("source.rad");
  WriteWholeFile(Look().path, ReferenceFile().data(), ReferenceFile().size());
  const std::vector<float> alone = RescaleFile(Look().path);
  std::vector<float> target(7 * 4 * 3, -1.0f);
  RunRescale_Single(-0.5f, Look().path.c_str(), target.data(), kWidth, kHeight,
                    7, 4, LookAtTheFile);
  EXPECT_GE(Look().atStep, 0);
  EXPECT_TRUE(Look().openedShared);
  EXPECT_TRUE(Look().openedByCrt);
  EXPECT_EQ(Look().seen, ReferenceFile());
  EXPECT_EQ(target, alone);
}

}  // namespace
}  // namespace quorvel_test
