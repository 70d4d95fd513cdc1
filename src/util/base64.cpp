#include "util/base64.h"

#include <array>
#include <boost/beast/core/detail/base64.hpp>
#include <cstdint>

#include "util/utf8.h"

namespace velmora::util {

namespace {

// Bytes of the text: UTF-8 as it is, or one byte per UTF-16 code unit ('?' above 255).
std::string TextBytes(std::string_view text, bool utf8) {
  if (utf8) return std::string(text);
  const std::u16string units = Utf8ToUtf16(text);
  std::string bytes;
  bytes.reserve(units.size());
  for (char16_t u : units) bytes += u < 256 ? static_cast<char>(u) : '?';
  return bytes;
}

constexpr int8_t kPad = -2;
constexpr int8_t kSkip = -1;

constexpr std::array<int8_t, 256> MakeDecodeTable() {
  std::array<int8_t, 256> t{};
  for (auto& v : t) v = kSkip;
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
  t['='] = kPad;
  return t;
}

constexpr std::array<int8_t, 256> kDecode = MakeDecodeTable();

}  // namespace

namespace b64 = boost::beast::detail::base64;

std::string EncodeBase64(std::string_view bytes) {
  if (bytes.empty()) return {};
  std::string out(b64::encoded_size(bytes.size()), '\0');
  out.resize(b64::encode(out.data(), bytes.data(), bytes.size()));
  return out;
}

// Hand-written: the library decoder stops at the first character outside the alphabet and
// decodes an incomplete trailing group, while this decoder must skip such characters and drop
// that group, as MIME decoders do.
std::string DecodeBase64Lenient(std::string_view encoded) {
  std::string bytes;
  bytes.reserve(encoded.size() / 4 * 3);
  int8_t group[4];
  int filled = 0;
  for (char ch : encoded) {
    const int8_t v = kDecode[static_cast<unsigned char>(ch)];
    if (v == kSkip) continue;
    group[filled++] = v;
    if (filled < 4) continue;
    filled = 0;
    if (group[0] == kPad || group[1] == kPad) break;
    const uint32_t triple = (static_cast<uint32_t>(group[0]) << 18) |
                            (static_cast<uint32_t>(group[1]) << 12) |
                            (group[2] == kPad ? 0u : static_cast<uint32_t>(group[2]) << 6) |
                            (group[3] == kPad ? 0u : static_cast<uint32_t>(group[3]));
    bytes += static_cast<char>((triple >> 16) & 0xFF);
    if (group[2] == kPad) break;  // "xx==" (or "xx=y", taken as one byte)
    bytes += static_cast<char>((triple >> 8) & 0xFF);
    if (group[3] == kPad) break;  // "xxx="
    bytes += static_cast<char>(triple & 0xFF);
  }
  return bytes;
}

bool DecodeBase64Strict(std::string_view encoded, std::string& bytes) {
  bytes.clear();
  if (encoded.size() % 4 != 0) return false;
  if (encoded.empty()) return true;
  // The library decoder stops quietly at the first character outside the alphabet and reads a
  // short last group without its padding, so the text is checked first: whole groups of the
  // alphabet, "=" only as the padding of the last group, then nothing but line breaks.
  std::string_view groups = encoded;
  while (!groups.empty() && (groups.back() == '\r' || groups.back() == '\n'))
    groups.remove_suffix(1);
  if (groups.empty() || groups.size() % 4 != 0) return false;
  const size_t padding = groups.back() != '=' ? 0 : groups[groups.size() - 2] == '=' ? 2 : 1;
  for (size_t i = 0; i < groups.size() - padding; ++i) {
    if (kDecode[static_cast<unsigned char>(groups[i])] < 0) return false;
  }
  bytes.resize(b64::decoded_size(groups.size()));
  // It stops at the padding, having written only the bytes the last group carries.
  const auto [written, read] = b64::decode(bytes.data(), groups.data(), groups.size());
  if (read != groups.size() - padding) return false;
  bytes.resize(written);
  return true;
}

std::string CodificaBase64(std::string_view text, bool utf8) {
  return EncodeBase64(TextBytes(text, utf8));
}

std::string DecodificaBase64(std::string_view text, bool utf8) {
  const std::string bytes = DecodeBase64Lenient(text);
  if (utf8) return Utf16ToUtf8(Utf8ToUtf16(bytes));  // invalid sequences become U+FFFD
  std::u16string units;
  units.reserve(bytes.size());
  for (const char b : bytes) units += static_cast<char16_t>(static_cast<unsigned char>(b));
  return Utf16ToUtf8(units);
}

}  // namespace velmora::util
