#include "util/identity.h"

#include <malloc.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <limits>

#include "util/json_values.h"
#include "version.h"

std::string NomeComputador() {
  char buf[HOST_NAME_MAX + 1] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return {};
  // Like a NetBIOS name: the host name's first label, at most 15 characters, upper case.
  std::string name(buf);
  const size_t dot = name.find('.');
  if (dot != std::string::npos) name.resize(dot);
  if (name.size() > 15) name.resize(15);
  return UpperText(name);
}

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

std::string SoNumeros(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c >= '0' && c <= '9') out += c;
  return out;
}

int ContaOcorrencias(std::string_view part, std::string_view text) {
  if (part.empty()) return 0;
  int count = 0;
  for (size_t pos = text.find(part); pos != std::string_view::npos;
       pos = text.find(part, pos + part.size()))
    ++count;
  return count;
}
