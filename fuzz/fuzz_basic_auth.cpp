// The Basic credentials of the Authorization header and the session named in the Pragma header.
// Any header either decodes or is refused; decoded credentials encode back to the same pair.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "http/rest_path.h"
#include "util/base64.h"

using namespace velmora::util;
using namespace velmora::http;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view header(reinterpret_cast<const char*>(data), size);

  std::string user = "left", password = "over";
  bool present = true;
  const bool decoded = ParseBasicAuthorization(header, user, password, present);
  if (!present) {
    // Another scheme or none: an anonymous caller, never a refusal.
    Check(decoded && user.empty() && password.empty());
  } else if (decoded) {
    // The user name ends at the first colon; the pair written back reads the same.
    Check(user.find(':') == std::string::npos);
    std::string user2, password2;
    bool present2 = false;
    Check(ParseBasicAuthorization("Basic " + EncodeBase64(user + ":" + password), user2, password2,
                                  present2));
    Check(present2 && user2 == user && password2 == password);
  } else {
    Check(user.empty() && password.empty());
  }

  const std::string_view session = PragmaSession(header);
  Check(session.empty() || (session.data() >= header.data() &&
                            session.data() + session.size() <= header.data() + header.size()));
  return 0;
}
