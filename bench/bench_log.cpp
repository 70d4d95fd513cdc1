// Lines per second of GravaLog (a request-logging detail line with LogExtenso on) with
// 1 and 4 threads, next to the floor: a bare write(2) of the same stamped line to a file kept open
// (O_APPEND), from as many threads. A third figure shows what a stat(2) of the file's path costs
// on top of each bare write (the price of checking on every line whether the file was moved).
// Each measurement runs for a fixed time in a fresh temporary application folder.
//
//   bench_log [--seconds S]   (default 2 s per measurement)
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench_installation.h"
#include "core/app_folder.h"
#include "core/clock.h"
#include "core/server_info.h"
#include "logging/log.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;

namespace {

const char* kMessage =
    "REQUEST(127.0.0.1): TFacadePadrao.EchoString/ONLINE/";  // what the request hook writes

// Runs `line` in `threads` threads for `seconds`; lines per second over all threads.
double Rate(int threads, double seconds, const std::function<void()>& line) {
  std::atomic<bool> stop{false};
  std::atomic<long> total{0};
  std::vector<std::thread> pool;
  const auto start = std::chrono::steady_clock::now();
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      long n = 0;
      while (!stop.load(std::memory_order_relaxed)) {
        for (int i = 0; i < 256; ++i) line();
        n += 256;
      }
      total += n;
    });
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (auto& th : pool) th.join();
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return static_cast<double>(total.load()) / elapsed;
}

std::string MakeHome() {
  std::string home = (std::filesystem::temp_directory_path() / "velmora-bench-log-XXXXXX").string();
  if (!::mkdtemp(home.data())) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  return home + "/";
}

void WriteLine(int fd, const std::string& line) {
  if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    std::perror("write");
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 2;
  for (int i = 1; i + 1 < argc; i += 2)
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::strtod(argv[i + 1], nullptr);

  SetExecutableName("bench_log");
  BenchInstallation instalacao_;
  instalacao_.LogExtenso = true;
  instalacao_.LogThreshold = 0;
  instalacao_.Weblog = false;
  instalacao_.LogDisp = false;
  const std::string line = "15/12/24 08:03:07 - " + std::string(kMessage) + "\r\n";

  std::printf("one line: %zu bytes; %.1f s per measurement; %u cores\n", line.size(), seconds,
              std::thread::hardware_concurrency());
  std::printf("%-9s %16s %16s %16s %14s\n", "threads", "GravaLog", "write(2) floor", "write+stat",
              "GravaLog/floor");
  for (int threads : {1, 4}) {
    const std::string home = MakeHome();
    SetApplicationFolder(home);
    const double logged = Rate(threads, seconds, [] { GravaLog(kMessage, true); });

    // As deep as the day's log, so that the path lookup of stat(2) costs the same.
    const std::string dir = home + "bench_log/Logs/000000/";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "floor.log";
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
      std::perror("open");
      return 1;
    }
    const double floor = Rate(threads, seconds, [&] { WriteLine(fd, line); });
    const double checked = Rate(threads, seconds, [&] {
      struct stat st;
      ::stat(path.c_str(), &st);
      WriteLine(fd, line);
    });
    ::close(fd);
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    std::printf("%-9d %12.0f l/s %12.0f l/s %12.0f l/s %14.2f\n", threads, logged, floor, checked,
                logged / floor);
  }
  return 0;
}
