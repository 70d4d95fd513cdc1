#include "test_certificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

using namespace velmora::util;
using namespace velmora::logging;

namespace {

void AddExtension(X509* x509, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, x509, x509, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) throw std::runtime_error("certificate extension refused");
  X509_add_ext(x509, ext, -1);
  X509_EXTENSION_free(ext);
}

template <typename Writer>
void WritePem(const std::string& path, Writer write) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!f || !write(f.get())) throw std::runtime_error("cannot write " + path);
}

}  // namespace

TestCertificate::TestCertificate(const std::vector<std::string>& hosts)
    : cert_(folder_.str() + "cert.pem"), key_(folder_.str() + "key.pem") {
  if (hosts.empty()) throw std::runtime_error("a test certificate names at least one host");
  std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> pkey(EVP_EC_gen("P-256"), &EVP_PKEY_free);
  std::unique_ptr<X509, void (*)(X509*)> x509(X509_new(), &X509_free);
  if (!pkey || !x509) throw std::runtime_error("cannot create the test certificate");
  X509* c = x509.get();
  X509_set_version(c, 2);  // v3: extensions
  ASN1_INTEGER_set(X509_get_serialNumber(c), 1);
  X509_gmtime_adj(X509_getm_notBefore(c), -60);
  X509_gmtime_adj(X509_getm_notAfter(c), 24 * 3600);
  X509_set_pubkey(c, pkey.get());
  X509_NAME* name = X509_get_subject_name(c);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(hosts.front().c_str()), -1, -1,
                             0);
  X509_set_issuer_name(c, name);
  AddExtension(c, NID_basic_constraints, "critical,CA:TRUE");
  std::string names;
  for (const auto& host : hosts) {
    const std::unique_ptr<ASN1_OCTET_STRING, void (*)(ASN1_OCTET_STRING*)> ip(
        a2i_IPADDRESS(host.c_str()), &ASN1_OCTET_STRING_free);
    names += (names.empty() ? "" : ",") + std::string(ip ? "IP:" : "DNS:") + host;
  }
  AddExtension(c, NID_subject_alt_name, names.c_str());
  if (X509_sign(c, pkey.get(), EVP_sha256()) == 0)
    throw std::runtime_error("cannot sign the test certificate");
  WritePem(cert_, [&](FILE* f) { return PEM_write_X509(f, c) == 1; });
  WritePem(key_, [&](FILE* f) {
    return PEM_write_PrivateKey(f, pkey.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
  });
}
