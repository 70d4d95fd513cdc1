#pragma once
// A self-signed certificate and its key (PEM files in a temporary folder, removed at scope end)
// for HTTPS tests. The certificate names the hosts given (by default localhost, 127.0.0.1 and
// ::1), so a client that trusts the certificate file (as its own authority) also passes host
// verification for them, and only for them.
#include <string>
#include <vector>

#include "scoped_temp_folder.h"

using namespace velmora::util;
using namespace velmora::logging;

// HTTPS cases begin with this: a build without TLS (the Windows build leaves HTTPS to a
// reverse proxy) skips them.
#ifdef VELMORA_NO_TLS
#define VELMORA_SKIP_WITHOUT_TLS() GTEST_SKIP() << "this build has no TLS"
#else
#define VELMORA_SKIP_WITHOUT_TLS() (void)0
#endif

class TestCertificate {
 public:
  // Each host is a DNS name or an IP address.
  explicit TestCertificate(const std::vector<std::string>& hosts = {"localhost", "127.0.0.1",
                                                                    "::1"});
  const std::string& cert() const { return cert_; }  // also the authority that verifies it
  const std::string& key() const { return key_; }

 private:
  ScopedTempFolder folder_;
  std::string cert_, key_;
};
