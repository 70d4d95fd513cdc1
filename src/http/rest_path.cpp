#include "http/rest_path.h"

#include <openssl/evp.h>

#include <boost/url/encoding_opts.hpp>
#include <boost/url/parse_query.hpp>
#include <boost/url/pct_string_view.hpp>

#include "util/ascii_case.h"

namespace {

void AppendPart(std::string& out, std::string_view part) {
  while (!part.empty() && part.front() == '/') part.remove_prefix(1);
  while (!part.empty() && part.back() == '/') part.remove_suffix(1);
  if (part.empty()) return;
  out.append(part);
  out.push_back('/');
}

bool DecodeComponent(std::string_view raw, std::string& out, bool plusAsSpace) {
  auto pct = boost::urls::make_pct_string_view(raw);
  if (!pct) return false;
  boost::urls::encoding_opts opts;
  opts.space_as_plus = plusAsSpace;
  out = pct->decode(opts);
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string RestPrefix(std::string_view mount, std::string_view dsContext, std::string_view restContext) {
  std::string prefix = "/";
  AppendPart(prefix, mount);
  AppendPart(prefix, dsContext);
  AppendPart(prefix, restContext);
  return prefix;
}

bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
        cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += len;
  }
  return true;
}

PathStatus SplitRestPath(std::string_view target, std::string_view prefix,
                         std::vector<std::string>& segments) {
  segments.clear();
  std::string_view path = target.substr(0, target.find('?'));
  if (!StartsWithIgnoreCase(path, prefix)) return PathStatus::NotFound;
  path.remove_prefix(prefix.size());
  if (path.empty()) return PathStatus::NotFound;

  size_t start = 0;
  while (true) {
    const size_t slash = path.find('/', start);
    const std::string_view raw =
        path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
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
    std::string_view item = Trim(pragma.substr(0, comma));
    const size_t eq = item.find('=');
    if (eq != std::string_view::npos && EqualsIgnoreCase(Trim(item.substr(0, eq)), "dssession")) {
      return Trim(item.substr(eq + 1));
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
  header = Trim(header);
  if (!StartsWithIgnoreCase(header, "Basic") ||
      (header.size() > 5 && header[5] != ' ' && header[5] != '\t')) {
    return true;
  }
  present = true;
  const std::string_view encoded = Trim(header.substr(5));
  if (encoded.size() % 4 != 0) return false;
  if (encoded.empty()) return true;
  std::string decoded(encoded.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                                reinterpret_cast<const unsigned char*>(encoded.data()),
                                static_cast<int>(encoded.size()));
  if (n < 0) return false;
  size_t len = static_cast<size_t>(n);
  // EVP_DecodeBlock counts the bytes that padding stands for; take them back.
  if (encoded.back() == '=') --len;
  if (encoded.size() >= 2 && encoded[encoded.size() - 2] == '=') --len;
  decoded.resize(len);
  const size_t colon = decoded.find(':');
  if (colon == std::string::npos) {
    user = std::move(decoded);
  } else {
    user = decoded.substr(0, colon);
    password = decoded.substr(colon + 1);
  }
  return true;
}
