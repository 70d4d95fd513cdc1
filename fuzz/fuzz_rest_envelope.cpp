// The envelope of a central-service answer: any body (JSON or not) becomes an array, and the
// result text and the validity check read any such array without fault.
#include <boost/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "central/rest_envelope.h"
#include "central/rest_padrao.h"
#include "core/app_folder.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::central;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The validity check logs refused answers; a folder that cannot be created makes those lines
  // go nowhere instead of filling a disk.
  SetApplicationFolder("/dev/null/");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);

  const boost::json::array envelope = EnvelopeResposta(body);
  if (body.empty()) Check(envelope.empty());
  TRestPadrao::GetResult(envelope);
  TRestPadrao::IsValidResponse(envelope);

  const boost::json::array text = EnvelopeTexto(body);
  Check(text.size() == 1 && text[0].is_object() && text[0].get_object().size() == 1 &&
        text[0].get_object().begin()->key() == "result" &&
        text[0].get_object().begin()->value().is_string());
  TRestPadrao::GetResult(text);
  TRestPadrao::IsValidResponse(text);
  return 0;
}
