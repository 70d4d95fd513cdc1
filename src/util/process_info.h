#pragma once
// Process information: the executable's file version and the process's memory.
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::util {
std::string VersaoArquivo();  // "1001" for 1.0.0.1
// The four version numbers in decimal, one after the other: 1.7.1.1 -> "1711".
std::string FormatFileVersion(unsigned major, unsigned minor, unsigned release, unsigned build);
// Resident memory of the process that carries `title` (this service answers to its product
// name "Velmora01"); 0 for any other title. unit "KB", "MB" (any case) or bytes.
uint32_t MemoriaProcesso(std::string_view title, std::string_view unit);
// Hands the allocator's free memory back to the system (malloc_trim; _heapmin on Windows).
void LiberaMemoria();
// Bounds the allocator to one arena per processor the process may run on (two to four), unless
// MALLOC_ARENA_MAX says otherwise. With glibc's default (eight per core) every worker that builds
// a large reply keeps the memory it freed in an arena of its own, and a burst of large replies
// leaves the process at several times its idle size even after trimming (measured by
// bench_memory_burst). Call before starting threads.
// Nothing to do on Windows, whose heap has no arenas per thread.
void LimitaArenasMemoria();
// The process's resident memory in bytes (0 when it cannot be read): the resident set on Linux,
// the working set on Windows.
uint64_t ResidentMemoryBytes();

// The product name the memory guard asks for.
inline constexpr const char* kNomeProduto = "Velmora01";

}  // namespace velmora::util
