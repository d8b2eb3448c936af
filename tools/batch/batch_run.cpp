#include "batch/batch_run.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "batch/child_process.h"
#include "pictures/picture_files.h"
#include "support/messages.h"
#include "support/tool_error.h"
#include "support/worker_threads.h"

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace quorvel_hdr {
namespace {

// Bytes per pixel beside the frames' own three: a merge holds the
// library's float radiance, its copy read back, the half-float EXR, the
// RGBE file and the preview (about 64); a fusion per frame its float
// weights and its Laplacian and weight pyramids (about 32), and the blend.
constexpr std::int64_t kMergeBytesPerPixel = 64;
constexpr std::int64_t kFuseBytesPerFramePixel = 32;
constexpr std::int64_t kFuseBytesPerPixel = 32;
// The process, its libraries and its threads' stacks.
constexpr std::int64_t kProcessMegabytes = 24;
// How often the batch looks at its running brackets, in milliseconds.
constexpr int kPollMilliseconds = 20;

void Pause() {
#ifdef _WIN32
  Sleep(kPollMilliseconds);
#else
  usleep(kPollMilliseconds * 1000);
#endif
}

enum class Status { kWaiting, kRunning, kDone, kFailed, kSkipped, kCancelled };

struct Job {
  std::vector<std::string> files;
  std::string output;                // the prefix (merge) or the picture (fuse)
  std::vector<std::string> outputs;  // the files it writes, any of which means done
  int width = 0, height = 0;
  std::int64_t megabytes = 0;
  Status status = Status::kWaiting;
  ChildProcess child;
  std::chrono::steady_clock::time_point started;
  double seconds = 0.0;
  std::string message;  // why it failed
};

volatile std::sig_atomic_t interrupted = 0;
extern "C" void OnBatchInterrupt(int) {
  interrupted = 1;
  std::signal(SIGINT, OnBatchInterrupt);
}

std::string StemOf(const std::string& path) {
  return std::filesystem::path(path).stem().string();
}

std::string ReadLog(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string LastLine(const std::string& text) {
  const std::size_t end = text.find_last_not_of("\r\n ");
  if (end == std::string::npos) return "";
  const std::size_t newline = text.rfind('\n', end);
  const std::size_t begin = newline == std::string::npos ? 0 : newline + 1;
  return text.substr(begin, end + 1 - begin);
}

const char* StatusWord(const Job& job, BatchAction action) {
  switch (job.status) {
    case Status::kDone: return action == BatchAction::kMerge ? "merged" : "fused";
    case Status::kFailed: return "FAILED";
    case Status::kSkipped: return "skipped (exists)";
    case Status::kCancelled: return "cancelled";
    default: return "not started";
  }
}

std::vector<Job> PlanJobs(const std::vector<std::vector<std::string>>& brackets,
                          const BatchSettings& settings) {
  std::vector<Job> jobs;
  std::set<std::string> stems;
  for (const auto& files : brackets) {
    Job job;
    job.files = files;
    std::string stem = StemOf(files.front());
    for (int n = 2; !stems.insert(stem).second; ++n) {
      stem = StemOf(files.front()) + "-" + std::to_string(n);
    }
    const std::string prefix = (std::filesystem::path(settings.outputDir) / stem).string();
    if (settings.action == BatchAction::kMerge) {
      job.output = prefix;
      job.outputs = settings.mergeOutputs(prefix);
    } else {
      job.output = prefix + ".png";
      job.outputs = {job.output};
    }
    // The first frame gives the size; a frame that cannot be read is the
    // bracket's own command's to report.
    try {
      const RgbImage first = LoadRgb8(files.front(), DamagedPictures::kRead);
      job.width = first.width;
      job.height = first.height;
    } catch (const std::exception&) {
    }
    job.megabytes = BracketMegabytes(settings.action, static_cast<int>(files.size()), job.width,
                                     job.height);
    jobs.push_back(std::move(job));
  }
  return jobs;
}

int FrameCount(const Job& job) { return static_cast<int>(job.files.size()); }

bool AnyExists(const std::vector<std::string>& paths) {
  std::error_code error;
  for (const std::string& path : paths) {
    if (std::filesystem::exists(path, error)) return true;
  }
  return false;
}

std::string LogPath(int index) {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  if (error) folder = ".";
#ifdef _WIN32
  const long id = static_cast<long>(_getpid());
#else
  const long id = static_cast<long>(getpid());
#endif
  return (folder / ("quorvel-batch-" + std::to_string(id) + "-" + std::to_string(index) + ".log"))
      .string();
}

}  // namespace

std::int64_t BracketMegabytes(BatchAction action, int frameCount, int width, int height) {
  const std::int64_t pixels = static_cast<std::int64_t>(width) * height;
  const std::int64_t bytes =
      action == BatchAction::kMerge
          ? pixels * (3 * frameCount + kMergeBytesPerPixel)
          : pixels * ((3 + kFuseBytesPerFramePixel) * frameCount + kFuseBytesPerPixel);
  return kProcessMegabytes + (bytes + (1 << 20) - 1) / (1 << 20);
}

int RunBatch(const std::vector<std::vector<std::string>>& brackets,
             const BatchSettings& settings) {
  std::vector<Job> jobs = PlanJobs(brackets, settings);
  const int total = static_cast<int>(jobs.size());
  const char* verb = settings.action == BatchAction::kMerge ? "merge" : "fuse";
  if (settings.list) {
    for (int i = 0; i < total; ++i) {
      std::printf("bracket %d: %d frames -> %s\n", i + 1, FrameCount(jobs[i]),
                  jobs[i].output.c_str());
      for (const std::string& file : jobs[i].files) std::printf("  %s\n", file.c_str());
    }
    return 0;
  }
  std::error_code error;
  std::filesystem::create_directories(settings.outputDir, error);
  if (error) Fail("batch: cannot create " + settings.outputDir + ": " + error.message());
  // Each bracket's process shares the CPUs with the others running.
  if (std::getenv("QUORVEL_HDR_THREADS") == nullptr) {
    const std::string threads = std::to_string(std::max(1, WorkerCount() / settings.jobs));
#ifdef _WIN32
    _putenv_s("QUORVEL_HDR_THREADS", threads.c_str());
#else
    setenv("QUORVEL_HDR_THREADS", threads.c_str(), 1);
#endif
  }
  interrupted = 0;
  std::signal(SIGINT, OnBatchInterrupt);
  const std::string program = ThisProgram();
  const auto batchStart = std::chrono::steady_clock::now();
  int next = 0, finished = 0, failed = 0;
  int running = 0;
  std::int64_t usedMegabytes = 0;
  bool stopping = false;
  for (;;) {
    if (interrupted && !stopping) {
      stopping = true;
      Warn("batch: Ctrl-C: stopping the running brackets; their outputs are left as they were");
      for (Job& job : jobs) {
        if (job.status == Status::kRunning) InterruptChild(job.child);
      }
    }
    // Start what fits, in order: a bracket larger than the whole budget
    // runs alone.
    while (!stopping && next < total && running < settings.jobs) {
      Job& job = jobs[next];
      if (!settings.force && AnyExists(job.outputs)) {
        job.status = Status::kSkipped;
        ++finished;
        Note("[%d/%d] bracket %d skipped: %s exists (--force to redo it)\n", finished, total,
             next + 1, job.output.c_str());
        ++next;
        continue;
      }
      if (running > 0 && usedMegabytes + job.megabytes > settings.memoryMegabytes) break;
      if (job.megabytes > settings.memoryMegabytes) {
        Warn("batch: bracket " + std::to_string(next + 1) + " may take " +
             std::to_string(job.megabytes) + " MB, more than --memory " +
             std::to_string(settings.memoryMegabytes) + "; it runs alone");
      }
      std::vector<std::string> args = {program, verb};
      args.insert(args.end(), job.files.begin(), job.files.end());
      args.push_back("-o");
      args.push_back(job.output);
      args.insert(args.end(), settings.commandOptions.begin(), settings.commandOptions.end());
      args.insert(args.end(), settings.commonOptions.begin(), settings.commonOptions.end());
      if (settings.force) args.push_back("--force");
      job.started = std::chrono::steady_clock::now();
      try {
        job.child = StartChild(program, args, LogPath(next));
      } catch (const ToolError& failure) {
        job.status = Status::kFailed;
        job.message = failure.what();
        ++finished;
        ++failed;
        ++next;
        continue;
      }
      job.status = Status::kRunning;
      ++running;
      usedMegabytes += job.megabytes;
      Note("[%d/%d] bracket %d started: %d frames, %dx%d, about %lld MB (running %d, %lld MB "
           "of %lld)\n",
           finished, total, next + 1, FrameCount(job), job.width, job.height,
           static_cast<long long>(job.megabytes), running,
           static_cast<long long>(usedMegabytes),
           static_cast<long long>(settings.memoryMegabytes));
      ++next;
    }
    if (running == 0 && (stopping || next >= total)) break;
    Pause();
    for (int i = 0; i < total; ++i) {
      Job& job = jobs[i];
      int exitCode = 0;
      if (job.status != Status::kRunning || !ChildEnded(job.child, exitCode)) continue;
      --running;
      usedMegabytes -= job.megabytes;
      ++finished;
      job.seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - job.started).count();
      const std::string log = job.child.log.empty() ? "" : ReadLog(job.child.log);
      if (!job.child.log.empty()) std::filesystem::remove(job.child.log, error);
      if (exitCode == 0) {
        job.status = Status::kDone;
        Note("[%d/%d] bracket %d %s in %.2f s: %s\n", finished, total, i + 1,
             StatusWord(job, settings.action), job.seconds, job.output.c_str());
      } else if (stopping || exitCode == 130) {
        job.status = Status::kCancelled;
      } else {
        job.status = Status::kFailed;
        ++failed;
        job.message = LastLine(log);
        const std::string own = "quorvel-hdr: ";
        if (job.message.compare(0, own.size(), own) == 0) job.message.erase(0, own.size());
        if (job.message.empty()) job.message = "exit status " + std::to_string(exitCode);
        Warn("batch: bracket " + std::to_string(i + 1) + " (" + job.files.front() + ", " +
             std::to_string(job.files.size()) + " frames) failed: " + job.message);
      }
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - batchStart).count();
  int done = 0, skipped = 0;
  for (const Job& job : jobs) {
    done += job.status == Status::kDone;
    skipped += job.status == Status::kSkipped;
  }
  Note("\nSummary: %d brackets: %d %s, %d skipped, %d failed%s, in %.2f s\n", total, done,
       settings.action == BatchAction::kMerge ? "merged" : "fused", skipped, failed,
       stopping ? ", the rest cancelled" : "", seconds);
  Note("  %-7s  %6s  %-32s  %8s  %s\n", "bracket", "frames", "output", "time", "status");
  for (int i = 0; i < total; ++i) {
    const Job& job = jobs[i];
    char time[32] = "-";
    if (job.status == Status::kDone || job.status == Status::kFailed) {
      std::snprintf(time, sizeof time, "%.2f s", job.seconds);
    }
    std::string status = StatusWord(job, settings.action);
    if (job.status == Status::kFailed) status += ": " + job.message;
    Note("  %-7d  %6d  %-32s  %8s  %s\n", i + 1, FrameCount(job), job.output.c_str(), time,
         status.c_str());
  }
  if (stopping) return 130;
  return failed > 0 ? 1 : 0;
}

}  // namespace quorvel_hdr
