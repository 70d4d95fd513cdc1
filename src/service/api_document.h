#pragma once
// The OpenAPI description `velmora01 openapi` prints: every server class the service offers
// (before an installation's "[DROPCLASS]" withdraws any) at the default address layout
// (/datasnap/rest/). The running service's monitoring listener serves the same description of
// what it offers now, at its configured layout (/openapi.json).
#include <string>

namespace velmora::service {

std::string ServiceApiDocument();

}  // namespace velmora::service
