#include "util/device_token.h"

#include <zlib.h>

#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

// GCC's, also in mingw-w64.
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define VELMORA_HAS_CPUID 1
#endif

#include "util/identity.h"

namespace velmora::util {

namespace {

// Four characters of a register: its bytes from the least significant.
void AppendRegister(std::string& out, uint32_t r) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((r >> (8 * i)) & 0xFF);
}

std::string Hex(uint32_t v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, static_cast<unsigned>(v));
  return buf;
}

uint32_t Crc32(std::string_view bytes) {
  uLong c = crc32(0L, Z_NULL, 0);
  c = crc32(c, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
  return static_cast<uint32_t>(c);
}

std::string VendorText(const CpuIdValues& cpu) {
  std::string v;
  for (uint32_t r : cpu.vendor) AppendRegister(v, r);
  // A zero byte ends the text; anything shorter than the full 12 characters is not a vendor.
  const size_t nul = v.find('\0');
  if (nul != std::string::npos) v.resize(nul);
  return v.size() < 12 ? std::string("Unknown") : v;
}

std::string BrandText(const CpuIdValues& cpu) {
  std::string b;
  for (uint32_t r : cpu.brand) AppendRegister(b, r);
  auto low = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  size_t first = 0, last = b.size();
  while (first < last && low(b[first])) ++first;
  while (last > first && low(b[last - 1])) --last;
  b = b.substr(first, last - first);
  for (char c : b)
    if (static_cast<unsigned char>(c) < 32) return "unknown";
  return b;
}

unsigned LogicalProcessorCount() {
  unsigned n = std::thread::hardware_concurrency();
  if (n == 0) {
#ifdef _WIN32
    const long s = static_cast<long>(::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
#else
    const long s = ::sysconf(_SC_NPROCESSORS_ONLN);
#endif
    n = s > 0 ? static_cast<unsigned>(s) : 1;
  }
  return n;
}

}  // namespace

std::string DeviceTokenTextA(const CpuIdValues& cpu, unsigned processorCount) {
  std::string a = VendorText(cpu);
  a += std::to_string(processorCount);
  a += BrandText(cpu);
  a += std::to_string(cpu.ebx1 & 0xFF);
  a += std::to_string(static_cast<int32_t>(cpu.eax1));
  a += std::to_string(static_cast<int32_t>(cpu.edx1));
  return a;
}

std::string DeviceTokenTextB(const CpuIdValues& cpu) {
  return Hex(cpu.eax1, 8) + Hex(cpu.edx1, 8) + Hex(cpu.ecx1, 8);
}

std::string ComposeDeviceToken(const CpuIdValues& cpu, unsigned processorCount) {
  const uint32_t c = Crc32(DeviceTokenTextA(cpu, processorCount));
  const uint32_t d = Crc32(DeviceTokenTextB(cpu));
  const std::string s = Hex(c & 0xFFFF, 4) + Hex(d, 8);
  const std::string e = Hex(Crc32(s) & 0xFFFF, 4);
  return s.substr(0, 4) + "-" + s.substr(4, 4) + "-" + s.substr(8, 4) + "-" + e;
}

CpuIdValues ReadCpuIdValues() {
#ifdef VELMORA_HAS_CPUID
  const auto maxStandard = static_cast<unsigned>(__get_cpuid_max(0, nullptr));
  if (maxStandard == 0)
    throw std::runtime_error("Cannot acquire CPU information (CPUID not supported)");
  const auto maxExtended = static_cast<unsigned>(__get_cpuid_max(0x80000000u, nullptr));
  auto leaf = [&](unsigned n, unsigned& a, unsigned& b, unsigned& c, unsigned& d) {
    if (n > maxStandard && n > maxExtended)
      throw std::runtime_error("CPUID: execution level not supported");
    __cpuid_count(n, 0, a, b, c, d);
  };
  CpuIdValues v;
  unsigned a, b, c, d;
  leaf(0, a, b, c, d);
  v.vendor = {b, d, c};
  leaf(1, a, b, c, d);
  v.eax1 = a;
  v.ebx1 = b;
  v.ecx1 = c;
  v.edx1 = d;
  for (unsigned i = 0; i < 3; ++i) {
    leaf(0x80000002u + i, a, b, c, d);
    v.brand[i * 4 + 0] = a;
    v.brand[i * 4 + 1] = b;
    v.brand[i * 4 + 2] = c;
    v.brand[i * 4 + 3] = d;
  }
  return v;
#else
  throw std::runtime_error("Cannot acquire CPU information (CPUID not supported)");
#endif
}

std::string TokenDispositivo() {
  return ComposeDeviceToken(ReadCpuIdValues(), LogicalProcessorCount());
}

}  // namespace velmora::util
