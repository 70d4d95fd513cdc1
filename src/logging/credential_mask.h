#pragma once
// Credentials never reach a log line: request parameters are masked before they are written.
#include <string>
#include <string_view>

namespace velmora::logging {
inline constexpr const char* kCredentialMask = "*****";

// A parameter value with the values of JSON members named password or senha (any case, at any
// depth) replaced by asterisks; other texts unchanged.
std::string MaskCredentials(const std::string& value);
// True for the names whose values are masked in logs.
bool IsCredentialName(std::string_view name);

}  // namespace velmora::logging
