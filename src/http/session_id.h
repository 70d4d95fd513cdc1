#pragma once
#include <string>

namespace velmora::http {
// A fresh session name: 144 bits from the system's cryptographic generator, written with the
// URL-safe Base64 alphabet [A-Za-z0-9_-] (24 characters). Throws std::runtime_error when the
// generator fails.
std::string NewSessionName();

}  // namespace velmora::http
