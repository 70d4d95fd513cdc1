#pragma once
// A self-signed certificate and its key (PEM files in a temporary folder, removed at scope end)
// for HTTPS tests. The certificate names localhost and 127.0.0.1, so a client that trusts the
// certificate file (as its own authority) also passes host verification.
#include <string>

#include "scoped_temp_folder.h"

class TestCertificate {
 public:
  TestCertificate();
  const std::string& cert() const { return cert_; }  // also the authority that verifies it
  const std::string& key() const { return key_; }

 private:
  ScopedTempFolder folder_;
  std::string cert_, key_;
};
