#include "http/request_line.h"

#include "util/text.h"

namespace velmora::http {

using namespace velmora::util;

namespace {

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsRaw(unsigned char c) { return c == ' ' || c >= 0x80; }

// " HTTP/d.d" at the end of the line: its position, or npos.
size_t VersionStart(std::string_view line) {
  constexpr std::string_view kVersion = " HTTP/";
  if (line.size() < kVersion.size() + 3) return std::string_view::npos;
  const size_t at = line.size() - (kVersion.size() + 3);
  const std::string_view tail = line.substr(at);
  if (!tail.starts_with(kVersion)) return std::string_view::npos;
  const char major = tail[6], dot = tail[7], minor = tail[8];
  if (major < '0' || major > '9' || dot != '.' || minor < '0' || minor > '9')
    return std::string_view::npos;
  return at;
}

// The origin form of an absolute target ("http://host:port/p?q" -> "/p?q"); the target itself
// when it is not absolute. `absolute` tells which.
std::string_view OriginForm(std::string_view target, bool& absolute) {
  absolute = false;
  size_t skip = 0;
  if (StartsWithIgnoreCase(target, "http://")) {
    skip = 7;
  } else if (StartsWithIgnoreCase(target, "https://")) {
    skip = 8;
  } else {
    return target;
  }
  absolute = true;
  const size_t path = target.find_first_of("/?", skip);
  return path == std::string_view::npos ? std::string_view() : target.substr(path);
}

}  // namespace

bool NormalizeRequestLine(std::string_view line, std::string& out) {
  const size_t methodEnd = line.find(' ');
  if (methodEnd == 0 || methodEnd == std::string_view::npos) return false;
  const size_t version = VersionStart(line);
  if (version == std::string_view::npos || version <= methodEnd + 1) return false;
  const std::string_view rawTarget = line.substr(methodEnd + 1, version - methodEnd - 1);
  if (rawTarget[0] == '/' && rawTarget.find(' ') == std::string_view::npos) {
    // The usual line: only a scan for bytes of 0x80 and above.
    bool raw = false;
    for (const char c : rawTarget) raw |= static_cast<unsigned char>(c) >= 0x80;
    if (!raw) return false;
  }

  bool absolute = false;
  const std::string_view target = OriginForm(rawTarget, absolute);
  bool raw = false;
  for (const char c : target) raw |= IsRaw(static_cast<unsigned char>(c));
  if (!raw && !absolute) return false;

  static constexpr char kHex[] = "0123456789ABCDEF";
  out.clear();
  out.reserve(line.size() + 2 * target.size() + 1);
  out.append(line.substr(0, methodEnd + 1));
  if (target.empty() || target[0] == '?') out.push_back('/');
  for (size_t i = 0; i < target.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(target[i]);
    const bool strayPercent =
        raw && c == '%' && !(i + 2 < target.size() && IsHex(target[i + 1]) && IsHex(target[i + 2]));
    if (IsRaw(c) || strayPercent) {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  out.append(line.substr(version));
  return true;
}

}  // namespace velmora::http
