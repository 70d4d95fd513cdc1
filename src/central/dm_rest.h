#pragma once
// The process's central-service module: the start-up code creates one TDMRest (DMRest) and
// makes it reachable as ServerInfo.REST. It adds nothing to TRestPadrao.
#include "central/rest_padrao.h"

namespace velmora::central {
class TDMRest final : public TRestPadrao {
 public:
  using TRestPadrao::TRestPadrao;
};

}  // namespace velmora::central
