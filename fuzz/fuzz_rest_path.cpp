// The request address as the transport reads it: the path after the REST prefix split into
// class, method and URL parameters (percent-decoded, UTF-8 checked), the method quoting, and the
// query string read into name/value pairs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "http/rest_path.h"
#include "util/utf8.h"

using namespace velmora::util;
using namespace velmora::http;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

size_t Count(std::string_view s, char c) {
  size_t n = 0;
  for (char x : s) n += x == c;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view target(reinterpret_cast<const char*>(data), size);
  static const std::string prefix = RestPrefix("", "datasnap/", "rest/");

  std::vector<std::string> segments;
  const PathStatus status = SplitRestPath(target, prefix, segments);
  if (status != PathStatus::Ok) {
    Check(segments.empty());
  } else {
    // One segment per '/' of the raw path after the prefix (escaped slashes stay inside their
    // segment), less one trailing empty segment; every segment is UTF-8.
    const std::string_view path = target.substr(0, target.find('?')).substr(prefix.size());
    const size_t raw = Count(path, '/') + 1;
    Check(segments.size() == raw || (segments.size() == raw - 1 && path.back() == '/'));
    for (const std::string& s : segments) Check(IsValidUtf8(s));

    // What the pipeline makes of them: Class.<verb prefix>Method and the URL parameters.
    std::string method = segments.size() > 1 ? segments[1] : std::string();
    const std::string before = method;
    if (UnquoteMethod(method)) {
      Check(method.size() + 2 == before.size() && before.front() == '"' && before.back() == '"');
    } else {
      Check(method == before);
    }
    for (std::string_view verb : {"GET", "POST", "PUT", "DELETE"}) {
      const std::string name = segments[0] + "." + std::string(VerbPrefix(verb)) + method;
      Check(name.size() > method.size());
    }
  }

  std::vector<QueryParam> query;
  if (ParseQueryString(target, query)) {
    // One pair per '&' of a non-empty query.
    const size_t q = target.find('?');
    const std::string_view raw =
        q == std::string_view::npos ? std::string_view() : target.substr(q + 1);
    Check(raw.empty() ? query.empty() : query.size() == Count(raw, '&') + 1);
  }
  return 0;
}
