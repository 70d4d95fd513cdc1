#include "util/process_info.h"

#include <limits>

#include "util/text.h"
#include "version.h"

namespace velmora::util {

std::string FormatFileVersion(unsigned major, unsigned minor, unsigned release, unsigned build) {
  return std::to_string(major) + std::to_string(minor) + std::to_string(release) +
         std::to_string(build);
}

std::string VersaoArquivo() {
  return FormatFileVersion(VELMORA_VERSION_MAJOR, VELMORA_VERSION_MINOR, VELMORA_VERSION_RELEASE,
                           VELMORA_VERSION_BUILD);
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

}  // namespace velmora::util
