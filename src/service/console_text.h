#pragma once
// The program's standard output and error written to a Windows console as UTF-16
// (WriteConsoleW). The C runtime reads the bytes written to a console in the ANSI code page
// whatever the console's own code page, so the program's UTF-8 showed as "demonstraÃ§Ã£o";
// pipes and files still get the UTF-8 bytes as written. Off Windows, and for a handle that is
// no console, it does nothing.
#include <cstddef>
#include <memory>
#include <string_view>

namespace velmora::service {

// The length of the longest prefix of `bytes` that does not end inside a UTF-8 sequence: the
// rest (at most three bytes) is the start of a character whose other bytes are still to come.
// Invalid bytes count as complete, for the converter to turn into U+FFFD.
std::size_t CompleteUtf8Prefix(std::string_view bytes);

// While it lives, std::cout and std::cerr go to the console as UTF-16 when they are one.
class ConsoleText {
 public:
  ConsoleText();
  ~ConsoleText();
  ConsoleText(const ConsoleText&) = delete;
  ConsoleText& operator=(const ConsoleText&) = delete;

  struct Streams;

 private:
  std::unique_ptr<Streams> streams_;
};

}  // namespace velmora::service
