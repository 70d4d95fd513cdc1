// The process's memory on Linux (glibc's allocator, /proc).
// The guard keeps this file empty in a build that compiles every source of the folder.
#ifndef _WIN32

#include <malloc.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "util/process_info.h"

namespace velmora::util {

uint64_t ResidentMemoryBytes() {
  // statm: total and resident size in pages.
  std::ifstream statm("/proc/self/statm");
  unsigned long long size = 0, resident = 0;
  if (!(statm >> size >> resident)) return 0;
  const long page = ::sysconf(_SC_PAGESIZE);
  return page > 0 ? resident * static_cast<unsigned long long>(page) : 0;
}

void LiberaMemoria() { ::malloc_trim(0); }

namespace {

int ProcessadoresDisponiveis() {
  // The processors this process may run on (a cpuset or taskset may give it fewer than the
  // machine has): no more of its threads than that run at once.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

}  // namespace

void LimitaArenasMemoria() {
  if (std::getenv("MALLOC_ARENA_MAX")) return;  // the operator's choice
  // Measured with bench_memory_burst on 15 processors: 15 arenas left the process at 2 to 3
  // times its idle size after the burst, 4 at 1.1 times and 2 at 1.0, every count serving as
  // many answers.
  ::mallopt(M_ARENA_MAX, std::clamp(ProcessadoresDisponiveis(), 2, 4));
}

}  // namespace velmora::util

#endif  // !_WIN32
