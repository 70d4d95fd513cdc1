/*
 * Swaps the buffers of std::cout and std::cerr for ones that convert UTF-8 to UTF-16 and hand it
 * to WriteConsoleW. Text gathers in a ConsoleBuffer until it is full or the stream is flushed, and
 * both paths end in Write. A ConsoleStream installs the buffer when its handle is a console and
 * restores the previous one when ConsoleText is destroyed.
 */
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <string>

#include "service/console_text.h"
#include "util/windows_text.h"

namespace velmora::service {

namespace {

// UTF-8 in, UTF-16 out to one console handle. A character split between two writes waits in
// the buffer for its other bytes.
class ConsoleBuffer : public std::streambuf {
 public:
  explicit ConsoleBuffer(HANDLE console) : console_(console) {
    setp(buffer_, buffer_ + sizeof buffer_);
  }
  ConsoleBuffer(const ConsoleBuffer&) = delete;
  ConsoleBuffer& operator=(const ConsoleBuffer&) = delete;

 protected:
  int_type overflow(int_type c) override {
    // Write leaves at most three bytes behind, so there is room for `c` afterwards. On failure `c`
    // is not stored and eof is returned.
    if (!Write()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }

  int sync() override { return Write() ? 0 : -1; }

 private:
  bool Write() {
    const std::string_view pending(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    const std::size_t complete = CompleteUtf8Prefix(pending);
    bool ok = true;
    if (complete > 0) {
      const std::wstring wide = util::Utf16(pending.substr(0, complete));
      const wchar_t* next = wide.data();
      std::size_t left = wide.size();
      // WriteConsoleW may take less than it was offered, so the loop advances by `written`; a call
      // that takes nothing ends it.
      while (ok && left > 0) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(left, 16 * 1024));
        ok = ::WriteConsoleW(console_, next, chunk, &written, nullptr) != 0 && written > 0;
        next += written;
        left -= written;
      }
    }
    // The unfinished character moves to the front: 4096 bytes ending in 0xC3 send 4095 and keep
    // one. A failed write drops the complete bytes too, so the buffer cannot stay full.
    const std::size_t rest = pending.size() - complete;
    std::memmove(buffer_, buffer_ + complete, rest);
    setp(buffer_, buffer_ + sizeof buffer_);
    pbump(static_cast<int>(rest));
    return ok;
  }

  HANDLE console_;
  char buffer_[4096];
};

// The stream's buffer replaced by a ConsoleBuffer while `handle` is a console; put back at the
// end, after the last flush.
class ConsoleStream {
 public:
  ConsoleStream(std::ostream& stream, DWORD which) : stream_(stream) {
    HANDLE handle = ::GetStdHandle(which);
    DWORD mode = 0;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode)) {
      return;
    }
    // Bytes already in the old buffer go out first, or they would appear after later text.
    stream_.flush();
    buffer_ = std::make_unique<ConsoleBuffer>(handle);
    previous_ = stream_.rdbuf(buffer_.get());
  }
  ~ConsoleStream() {
    if (!buffer_) return;
    stream_.flush();
    stream_.rdbuf(previous_);
  }
  ConsoleStream(const ConsoleStream&) = delete;
  ConsoleStream& operator=(const ConsoleStream&) = delete;

 private:
  std::ostream& stream_;
  std::unique_ptr<ConsoleBuffer> buffer_;
  std::streambuf* previous_ = nullptr;
};

}  // namespace

struct ConsoleText::Streams {
  ConsoleStream out{std::cout, STD_OUTPUT_HANDLE};
  ConsoleStream err{std::cerr, STD_ERROR_HANDLE};
};

ConsoleText::ConsoleText() : streams_(std::make_unique<Streams>()) {}

ConsoleText::~ConsoleText() = default;

}  // namespace velmora::service
