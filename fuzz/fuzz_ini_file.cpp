// The INI reader behind the settings file and the registry file. Any file content is read
// without fault; a section and value written at the top of the file are found whatever follows
// (the first match wins, names compare without regard to letter case).
#include <fuzzer/FuzzedDataProvider.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "util/ini_file.h"
#include "util/text.h"

using namespace velmora::util;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::string g_path;

// A name that any INI reader takes as it is: letters, digits, '_' and '\\' (key paths).
std::string PlainName(const std::string& raw, std::string_view fallback) {
  std::string out;
  for (char c : raw) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
        c == '\\')
      out += c;
  }
  return out.empty() ? std::string(fallback) : out;
}

void WriteFile(const std::string& content) {
  const int fd = ::open(g_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  Check(fd >= 0);
  size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    Check(n > 0);
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A private folder for the one file the target rewrites at every input.
  std::string folder = (getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp");
  folder += "/velmora-fuzz-ini-XXXXXX";
  Check(::mkdtemp(folder.data()) != nullptr);
  g_path = folder + "/registry.ini";
  static const std::string kFolder = folder;
  std::atexit([] {
    ::unlink(g_path.c_str());
    ::rmdir(kFolder.c_str());
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string section =
      PlainName(in.ConsumeRandomLengthString(24), "SOFTWARE\\QN\\Velmora01");
  const std::string name = PlainName(in.ConsumeRandomLengthString(16), "Porta");
  const std::string value = PlainName(in.ConsumeRandomLengthString(16), "8080");
  const std::string rest = in.ConsumeRemainingBytesAsString();

  WriteFile("[" + section + "]\n" + name + "=" + value + "\n" + rest);
  // Every write is within the last second, so every lookup parses the file again.
  const IniLookup mine = FindIniValue(g_path, UpperText(section), AsciiLowerCopy(name));
  Check(mine.fileRead && mine.sectionFound && mine.value == value);

  // Names the content may hold, as the service looks them up.
  for (std::string_view s : {"", "CONFIG", "HTTP", "DATABASE", "SOFTWARE\\Palvo"}) {
    const IniLookup other = FindIniValue(g_path, s, "Porta");
    Check(other.fileRead);
    if (other.value) Check(other.value->find('\n') == std::string::npos);
  }
  return 0;
}
