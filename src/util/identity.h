#pragma once
// Machine identity: the device token the central service knows this installation by, and the
// computer name.
#include <string>

namespace velmora::util {
std::string TokenDispositivo();  // throws std::runtime_error when CPUID cannot answer
std::string NomeComputador();

}  // namespace velmora::util
