#include "http/rest_path.h"

#include <boost/url/encoding_opts.hpp>
#include <boost/url/parse_query.hpp>
#include <boost/url/pct_string_view.hpp>

#include "util/base64.h"
#include "util/text.h"
#include "util/utf8.h"

namespace velmora::http {

using namespace velmora::util;

namespace {

void AppendPart(std::string& out, std::string_view part) {
  while (!part.empty() && part.front() == '/') part.remove_prefix(1);
  while (!part.empty() && part.back() == '/') part.remove_suffix(1);
  if (part.empty()) return;
  out.append(part);
  out.push_back('/');
}

bool DecodeComponent(std::string_view raw, std::string& out, bool plusAsSpace) {
  if (raw.find('%') == std::string_view::npos &&
      (!plusAsSpace || raw.find('+') == std::string_view::npos)) {
    out.assign(raw);  // nothing to decode
    return true;
  }
  auto pct = boost::urls::make_pct_string_view(raw);
  if (!pct) return false;
  boost::urls::encoding_opts opts;
  opts.space_as_plus = plusAsSpace;
  out = pct->decode(opts);
  return true;
}

// Optional white space around header values and list items.
std::string_view TrimOws(std::string_view s) { return Trim(s, " \t"); }

}  // namespace

std::string RestPrefix(std::string_view mount, std::string_view dsContext,
                       std::string_view restContext) {
  std::string prefix = "/";
  AppendPart(prefix, mount);
  AppendPart(prefix, dsContext);
  AppendPart(prefix, restContext);
  return prefix;
}

PathStatus SplitRestPath(std::string_view target, std::string_view prefix,
                         std::vector<std::string>& segments) {
  segments.clear();
  segments.reserve(4);  // class, method and usually a parameter or two
  std::string_view path = target.substr(0, target.find('?'));
  if (!StartsWithIgnoreCase(path, prefix)) return PathStatus::NotFound;
  path.remove_prefix(prefix.size());
  if (path.empty()) return PathStatus::NotFound;

  size_t start = 0;
  while (true) {
    const size_t slash = path.find('/', start);
    const std::string_view raw = path.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    std::string decoded;
    if (!DecodeComponent(raw, decoded, false) || !IsValidUtf8(decoded)) {
      segments.clear();
      return PathStatus::Malformed;
    }
    segments.push_back(std::move(decoded));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (segments.size() > 1 && segments.back().empty()) segments.pop_back();
  return PathStatus::Ok;
}

bool ParseQueryString(std::string_view target, std::vector<QueryParam>& out) {
  out.clear();
  const size_t q = target.find('?');
  if (q == std::string_view::npos || q + 1 == target.size()) return true;
  // Boost.URL 1.81 measures the query with strlen: hand it a terminated copy.
  const std::string query(target.substr(q + 1));
  auto params = boost::urls::parse_query(query);
  if (!params) return false;
  for (const auto& p : *params) {
    QueryParam param;
    if (!DecodeComponent(p.key, param.name, true)) return false;
    if (p.has_value && !DecodeComponent(p.value, param.value, true)) return false;
    out.push_back(std::move(param));
  }
  return true;
}

std::string_view VerbPrefix(std::string_view verb) {
  if (verb == "POST") return "update";
  if (verb == "PUT") return "accept";
  if (verb == "DELETE") return "cancel";
  return "";
}

bool UnquoteMethod(std::string& method) {
  if (method.size() >= 2 && method.front() == '"' && method.back() == '"') {
    method = method.substr(1, method.size() - 2);
    return true;
  }
  return false;
}

std::string_view PragmaSession(std::string_view pragma) {
  while (!pragma.empty()) {
    const size_t comma = pragma.find(',');
    std::string_view item = TrimOws(pragma.substr(0, comma));
    const size_t eq = item.find('=');
    if (eq != std::string_view::npos &&
        EqualsIgnoreCase(TrimOws(item.substr(0, eq)), "dssession")) {
      return TrimOws(item.substr(eq + 1));
    }
    if (comma == std::string_view::npos) break;
    pragma.remove_prefix(comma + 1);
  }
  return {};
}

bool ParseBasicAuthorization(std::string_view header, std::string& user, std::string& password,
                             bool& present) {
  user.clear();
  password.clear();
  present = false;
  header = TrimOws(header);
  if (!StartsWithIgnoreCase(header, "Basic") ||
      (header.size() > 5 && header[5] != ' ' && header[5] != '\t')) {
    return true;
  }
  present = true;
  const std::string_view encoded = TrimOws(header.substr(5));
  std::string decoded;
  if (!DecodeBase64Strict(encoded, decoded)) return false;
  const size_t colon = decoded.find(':');
  if (colon == std::string::npos) {
    user = std::move(decoded);
  } else {
    user = decoded.substr(0, colon);
    password = decoded.substr(colon + 1);
  }
  return true;
}

}  // namespace velmora::http
