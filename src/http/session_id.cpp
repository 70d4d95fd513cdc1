#include "http/session_id.h"

#include <openssl/rand.h>

#include <stdexcept>

std::string NewSessionName() {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  unsigned char bytes[18];
  if (RAND_bytes(bytes, sizeof bytes) != 1) {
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
