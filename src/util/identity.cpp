#include "util/identity.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>

#include <climits>
#endif

#include "util/text.h"
#ifdef _WIN32
#include "util/utf8.h"
#endif

namespace velmora::util {

namespace {

// The host name as the system gives it; empty when it cannot tell.
std::string HostName() {
#ifdef _WIN32
  // The DNS host name, as gethostname gives it elsewhere (without needing Winsock started).
  wchar_t buf[256] = {};
  DWORD size = static_cast<DWORD>(std::size(buf));
  if (!::GetComputerNameExW(ComputerNamePhysicalDnsHostname, buf, &size)) return {};
  return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(buf), size));
#else
  char buf[HOST_NAME_MAX + 1] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return {};
  return buf;
#endif
}

}  // namespace

std::string NomeComputador() {
  std::string name = HostName();
  // Like a NetBIOS name: the host name's first label, at most 15 characters, upper case.
  const size_t dot = name.find('.');
  if (dot != std::string::npos) name.resize(dot);
  if (name.size() > 15) name.resize(15);
  return UpperText(name);
}

}  // namespace velmora::util
