#pragma once
// Machine identity and process information: device token, computer name, version, memory,
// and two text helpers.
#include <cstdint>
#include <string>
#include <string_view>

std::string TokenDispositivo();  // throws std::runtime_error when CPUID cannot answer
std::string NomeComputador();
std::string VersaoArquivo();  // "1001" for 1.0.0.1
// The four version numbers in decimal, one after the other: 1.7.1.1 -> "1711".
std::string FormatFileVersion(unsigned major, unsigned minor, unsigned release, unsigned build);
// Resident memory of the process that carries `title` (this service answers to its product
// name "Velmora01"); 0 for any other title. unit "KB", "MB" (any case) or bytes.
uint32_t MemoriaProcesso(std::string_view title, std::string_view unit);
void LiberaMemoria();
// The process's resident memory in bytes (0 when it cannot be read).
uint64_t ResidentMemoryBytes();

std::string SoNumeros(std::string_view text);
int ContaOcorrencias(std::string_view part, std::string_view text);

// The product name the memory guard asks for.
inline constexpr const char* kNomeProduto = "Velmora01";
