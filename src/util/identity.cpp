#include "util/identity.h"

#include <unistd.h>

#include <climits>

#include "util/text.h"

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
