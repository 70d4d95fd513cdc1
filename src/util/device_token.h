#pragma once
// The device token's composition from processor identification values, kept apart from the
// instruction itself so it can be checked with fixed register values.
#include <array>
#include <cstdint>
#include <string>

namespace velmora::util {
struct CpuIdValues {
  // Leaf 0: EBX, EDX, ECX (the vendor text, in that order).
  std::array<uint32_t, 3> vendor{};
  // Leaves 0x80000002..0x80000004: EAX, EBX, ECX, EDX of each (the 48-byte brand text).
  std::array<uint32_t, 12> brand{};
  // Leaf 1.
  uint32_t eax1 = 0, ebx1 = 0, ecx1 = 0, edx1 = 0;
};

// Text A: vendor, logical processor count, trimmed brand, brand index, signature, features.
std::string DeviceTokenTextA(const CpuIdValues& cpu, unsigned processorCount);
// Text B: EAX, EDX and ECX of leaf 1 as eight upper-case hexadecimal digits each.
std::string DeviceTokenTextB(const CpuIdValues& cpu);
// "XXXX-XXXX-XXXX-XXXX" from texts A and B.
std::string ComposeDeviceToken(const CpuIdValues& cpu, unsigned processorCount);

// Reads the values with the CPUID instruction; throws std::runtime_error with
// "Cannot acquire CPU information (CPUID not supported)" or
// "CPUID: execution level not supported".
CpuIdValues ReadCpuIdValues();

}  // namespace velmora::util
