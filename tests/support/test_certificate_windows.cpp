#include "test_certificate.h"

#include <stdexcept>

using namespace velmora::util;
using namespace velmora::logging;

// The Windows build has no TLS; its HTTPS cases skip before making a certificate.
TestCertificate::TestCertificate(const std::vector<std::string>&) {
  throw std::runtime_error("this build has no TLS");
}
