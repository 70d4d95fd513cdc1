/*
 * Masks credentials inside JSON text by parsing it, overwriting matching members in place and
 * writing the result back.
 */
#include "logging/credential_mask.h"

#include <boost/json.hpp>

#include "util/text.h"

namespace velmora::logging {

using namespace velmora::util;

namespace json = boost::json;

namespace {

bool MaskValue(json::value& v) {
  bool changed = false;
  if (auto* o = v.if_object()) {
    for (auto& member : *o) {
      if (IsCredentialName(member.key())) {
        member.value() = kCredentialMask;
        changed = true;
      } else {
        // The |= does not short-circuit, so members after a masked one are still visited.
        changed |= MaskValue(member.value());
      }
    }
  } else if (auto* a = v.if_array()) {
    for (auto& element : *a) changed |= MaskValue(element);
  }
  return changed;
}

}  // namespace

bool IsCredentialName(std::string_view name) {
  return EqualsIgnoreCase(name, "password") || EqualsIgnoreCase(name, "senha");
}

std::string MaskCredentials(const std::string& value) {
  if (value.find_first_of("{[") == std::string::npos) return value;
  boost::system::error_code ec;
  json::value parsed = json::parse(value, ec);
  // Text in which nothing was masked goes back as received; only a masked one is serialized anew,
  // which drops its original spacing.
  if (ec || !MaskValue(parsed)) return value;
  return json::serialize(parsed);
}

}  // namespace velmora::logging
