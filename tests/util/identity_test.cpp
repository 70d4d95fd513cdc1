#include "util/identity.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cctype>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "util/device_token.h"
#include "version.h"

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
  return static_cast<uint32_t>(
      crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(s.data()),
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
  const std::string expected = s.substr(0, 4) + "-" + s.substr(4, 4) + "-" + s.substr(8, 4) +
                               "-" + Hex(Crc(s) & 0xFFFF, 4);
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

TEST(VersaoArquivo, FourNumbersWithoutSeparator) {
  EXPECT_EQ(FormatFileVersion(1, 7, 1, 1), "1711");
  EXPECT_EQ(FormatFileVersion(2, 10, 0, 3), "21003");
  EXPECT_EQ(VersaoArquivo(), FormatFileVersion(VELMORA_VERSION_MAJOR, VELMORA_VERSION_MINOR,
                                               VELMORA_VERSION_RELEASE, VELMORA_VERSION_BUILD));
}

TEST(NomeComputador, NetBiosLikeName) {
  const std::string name = NomeComputador();
  EXPECT_LE(name.size(), 15u);
  EXPECT_EQ(name.find('.'), std::string::npos);
  for (char c : name) EXPECT_FALSE(c >= 'a' && c <= 'z') << name;
}

TEST(MemoriaProcesso, UnitsAndTitle) {
  const uint64_t bytes = ResidentMemoryBytes();
  ASSERT_GT(bytes, 1024u * 1024u);
  // The figure moves a little between calls; 8 MB of slack covers that.
  const double slack = 8.0 * 1024 * 1024;
  EXPECT_NEAR(MemoriaProcesso(kNomeProduto, "GB"), static_cast<double>(bytes), slack);  // bytes
  EXPECT_NEAR(MemoriaProcesso(kNomeProduto, ""), static_cast<double>(bytes), slack);
  EXPECT_NEAR(MemoriaProcesso(kNomeProduto, "kb") * 1024.0, static_cast<double>(bytes), slack);
  EXPECT_NEAR(MemoriaProcesso(kNomeProduto, "mb") * 1048576.0, static_cast<double>(bytes), slack);
  EXPECT_NEAR(MemoriaProcesso(kNomeProduto, "MB"), MemoriaProcesso(kNomeProduto, "mb"), 8);
  EXPECT_EQ(MemoriaProcesso("Outra janela", "MB"), 0u);
  EXPECT_EQ(MemoriaProcesso("velmora01", "MB"), 0u);  // the title is compared exactly
  LiberaMemoria();
  EXPECT_GT(MemoriaProcesso(kNomeProduto, "KB"), 0u);
}

TEST(SoNumeros, KeepsDigitsOnly) {
  EXPECT_EQ(SoNumeros("12.345.678/0001-90"), "12345678000190");
  EXPECT_EQ(SoNumeros("192.168.0.15"), "192168015");
  EXPECT_EQ(SoNumeros(""), "");
  EXPECT_EQ(SoNumeros("sem dígitos"), "");
}

TEST(ContaOcorrencias, CountsWithoutOverlap) {
  struct Case {
    const char* part;
    const char* text;
    int expected;
  } cases[] = {
      {"aa", "aaaa", 2}, {"aa", "aaa", 1},  {"aa", "", 0},
      {"", "abc", 0},    {"A", "aaa", 0},   {"erro", "erro; ERRO; erro", 2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ContaOcorrencias(c.part, c.text), c.expected) << c.part << " in " << c.text;
}

}  // namespace
