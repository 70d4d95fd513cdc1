#include "util/identity.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cctype>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "util/device_token.h"

using namespace velmora::util;

namespace {

// Packs a text into registers, four bytes each from the least significant (zero-filled).
template <size_t N>
std::array<uint32_t, N> Registers(const std::string& text) {
  std::array<uint32_t, N> regs{};
  for (size_t i = 0; i < N * 4 && i < text.size(); ++i)
    regs[i / 4] |= static_cast<uint32_t>(static_cast<unsigned char>(text[i])) << (8 * (i % 4));
  return regs;
}

std::string Hex(uint32_t v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, v);
  return buf;
}

uint32_t Crc(const std::string& s) {
  return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(s.data()),
                                     static_cast<uInt>(s.size())));
}

CpuIdValues SampleCpu() {
  CpuIdValues cpu;
  cpu.vendor = Registers<3>("GenuineIntel");
  // Leading spaces and trailing zero bytes, as processors report the brand.
  cpu.brand = Registers<12>("      Intel(R) Xeon(R) CPU E5-2680 v4 @ 2.40GHz");
  cpu.eax1 = 0x000906EA;
  cpu.ebx1 = 0x02100805;  // brand index 5 in the low byte
  cpu.ecx1 = 0x7FFAFBFF;
  cpu.edx1 = 0xBFEBFBFF;  // top bit set: a negative signed value
  return cpu;
}

TEST(DeviceToken, TextsFromFixedRegisterValues) {
  const CpuIdValues cpu = SampleCpu();
  EXPECT_EQ(DeviceTokenTextA(cpu, 8),
            "GenuineIntel8Intel(R) Xeon(R) CPU E5-2680 v4 @ 2.40GHz5591594-1075053569");
  EXPECT_EQ(DeviceTokenTextB(cpu), "000906EABFEBFBFF7FFAFBFF");
}

TEST(DeviceToken, ComposedFromTheCrcsOfBothTexts) {
  const std::string a = "GenuineIntel8Intel(R) Xeon(R) CPU E5-2680 v4 @ 2.40GHz5591594-1075053569";
  const std::string b = "000906EABFEBFBFF7FFAFBFF";
  const std::string s = Hex(Crc(a) & 0xFFFF, 4) + Hex(Crc(b), 8);
  const std::string expected =
      s.substr(0, 4) + "-" + s.substr(4, 4) + "-" + s.substr(8, 4) + "-" + Hex(Crc(s) & 0xFFFF, 4);
  EXPECT_EQ(ComposeDeviceToken(SampleCpu(), 8), expected);
  // The processor count is part of the identity.
  EXPECT_NE(ComposeDeviceToken(SampleCpu(), 16), expected);
}

TEST(DeviceToken, UnusableVendorOrBrand) {
  CpuIdValues cpu = SampleCpu();
  cpu.vendor = Registers<3>("AuthenticAM");  // a zero byte before the twelfth character
  cpu.brand = Registers<12>("  Processor\x01Name  ");
  EXPECT_EQ(DeviceTokenTextA(cpu, 2), "Unknown2unknown5591594-1075053569");
  cpu.brand = {};  // nothing but zero bytes: trimmed to empty
  EXPECT_EQ(DeviceTokenTextA(cpu, 2), "Unknown25591594-1075053569");
}

TEST(DeviceToken, ShapeAndStability) {
  std::string token;
  try {
    token = TokenDispositivo();
  } catch (const std::runtime_error& e) {
    GTEST_SKIP() << "no processor identification here: " << e.what();
  }
  ASSERT_EQ(token.size(), 19u) << token;
  for (size_t i = 0; i < token.size(); ++i) {
    if (i == 4 || i == 9 || i == 14)
      EXPECT_EQ(token[i], '-') << token;
    else
      EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(token[i])) ||
                  (token[i] >= 'A' && token[i] <= 'F'))
          << token;
  }
  EXPECT_EQ(TokenDispositivo(), token);
}

TEST(NomeComputador, NetBiosLikeName) {
  const std::string name = NomeComputador();
  EXPECT_LE(name.size(), 15u);
  EXPECT_EQ(name.find('.'), std::string::npos);
  for (char c : name) EXPECT_FALSE(c >= 'a' && c <= 'z') << name;
}

}  // namespace
