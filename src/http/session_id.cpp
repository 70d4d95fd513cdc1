#include "http/session_id.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>
#else
#include <openssl/rand.h>
#endif

#include <stdexcept>

namespace {

// Bytes from the system's cryptographic generator; false when it fails.
bool RandomBytes(unsigned char* bytes, size_t count) {
#ifdef _WIN32
  return BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, bytes, static_cast<ULONG>(count),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG));
#else
  return RAND_bytes(bytes, static_cast<int>(count)) == 1;
#endif
}

}  // namespace

std::string NewSessionName() {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  unsigned char bytes[18];
  if (!RandomBytes(bytes, sizeof bytes)) {
    throw std::runtime_error("random generator failed");
  }
  std::string name;
  name.reserve(24);
  for (size_t i = 0; i < sizeof bytes; i += 3) {
    const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    name.push_back(kAlphabet[(v >> 18) & 63]);
    name.push_back(kAlphabet[(v >> 12) & 63]);
    name.push_back(kAlphabet[(v >> 6) & 63]);
    name.push_back(kAlphabet[v & 63]);
  }
  return name;
}
