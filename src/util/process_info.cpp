#include "util/process_info.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <limits>

#include "util/text.h"
#include "version.h"

std::string FormatFileVersion(unsigned major, unsigned minor, unsigned release, unsigned build) {
  return std::to_string(major) + std::to_string(minor) + std::to_string(release) +
         std::to_string(build);
}

std::string VersaoArquivo() {
  return FormatFileVersion(VELMORA_VERSION_MAJOR, VELMORA_VERSION_MINOR, VELMORA_VERSION_RELEASE,
                           VELMORA_VERSION_BUILD);
}

uint64_t ResidentMemoryBytes() {
  // statm: total and resident size in pages.
  std::ifstream statm("/proc/self/statm");
  unsigned long long size = 0, resident = 0;
  if (!(statm >> size >> resident)) return 0;
  const long page = ::sysconf(_SC_PAGESIZE);
  return page > 0 ? resident * static_cast<unsigned long long>(page) : 0;
}

uint32_t MemoriaProcesso(std::string_view title, std::string_view unit) {
  // Only this process answers to a title: the product name.
  if (title != kNomeProduto) return 0;
  uint64_t amount = ResidentMemoryBytes();
  const std::string u = UpperText(unit);
  if (u == "KB")
    amount /= 1024;
  else if (u == "MB")
    amount /= 1024 * 1024;
  // A figure beyond 32 bits saturates instead of wrapping to a small amount.
  return amount > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                       : static_cast<uint32_t>(amount);
}

void LiberaMemoria() { ::malloc_trim(0); }

void LimitaArenasMemoria() {
  if (std::getenv("MALLOC_ARENA_MAX")) return;  // the operator's choice
  const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
  ::mallopt(M_ARENA_MAX, static_cast<int>(std::max(2L, cores)));
}
