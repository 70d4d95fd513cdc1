// The process's memory on Linux (glibc's allocator, /proc).
// The guard keeps this file empty in a build that compiles every source of the folder.
#ifndef _WIN32

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "util/process_info.h"

uint64_t ResidentMemoryBytes() {
  // statm: total and resident size in pages.
  std::ifstream statm("/proc/self/statm");
  unsigned long long size = 0, resident = 0;
  if (!(statm >> size >> resident)) return 0;
  const long page = ::sysconf(_SC_PAGESIZE);
  return page > 0 ? resident * static_cast<unsigned long long>(page) : 0;
}

void LiberaMemoria() { ::malloc_trim(0); }

void LimitaArenasMemoria() {
  if (std::getenv("MALLOC_ARENA_MAX")) return;  // the operator's choice
  const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
  ::mallopt(M_ARENA_MAX, static_cast<int>(std::max(2L, cores)));
}

#endif  // !_WIN32
