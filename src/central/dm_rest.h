#pragma once
// The process's central-service module: the service's composition root creates one TDMRest
// (DMRest) and hands it to what calls the central service. It adds nothing to TRestPadrao.
#include "central/rest_padrao.h"

namespace velmora::central {
class TDMRest final : public TRestPadrao {
 public:
  using TRestPadrao::TRestPadrao;
};

}  // namespace velmora::central
