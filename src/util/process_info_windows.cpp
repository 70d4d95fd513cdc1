// The process's memory on Windows (the C runtime's heap, the working set).
// The guard keeps this file empty in a build that compiles every source of the folder.
#ifdef _WIN32

#include <windows.h>
// After windows.h, which it needs.
#include <malloc.h>
#include <psapi.h>

#include "util/process_info.h"

namespace velmora::util {

uint64_t ResidentMemoryBytes() {
  // The working set is what Windows keeps resident for the process. The K32 form is kernel32's
  // own, so no psapi.dll is needed.
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!::K32GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return counters.WorkingSetSize;
}

// The runtime's heap gives its free blocks back to the system (what malloc_trim does for glibc).
void LiberaMemoria() { ::_heapmin(); }

// The Windows heap keeps no arena per thread (its low-fragmentation front end shares free blocks
// between threads), so there is nothing to bound.
void LimitaArenasMemoria() {}

}  // namespace velmora::util

#endif  // _WIN32
