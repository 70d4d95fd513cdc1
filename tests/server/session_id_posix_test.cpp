#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "http/session_id.h"

using namespace velmora::http;

namespace {

// Session names come from per-thread reserves of random bytes: names drawn on several threads
// at once never repeat.
TEST(SessionId, NamesOfConcurrentThreadsNeverRepeat) {
  std::vector<std::vector<std::string>> drawn(4);
  std::vector<std::thread> threads;
  for (auto& names : drawn)
    threads.emplace_back([&names] {
      for (int i = 0; i < 2000; ++i) names.push_back(NewSessionName());
    });
  for (auto& t : threads) t.join();
  std::set<std::string> all;
  for (const auto& names : drawn) all.insert(names.begin(), names.end());
  EXPECT_EQ(all.size(), 8000u);
}

// A forked child does not hand out the names its parent's reserve still holds.
TEST(SessionId, AForkedChildDrawsNamesOfItsOwn) {
  NewSessionName();  // the reserve is filled
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    std::string names;
    for (int i = 0; i < 5; ++i) names += NewSessionName() + "\n";
    const bool ok =
        ::write(fds[1], names.data(), names.size()) == static_cast<ssize_t>(names.size());
    ::_exit(ok ? 0 : 1);
  }
  ::close(fds[1]);
  std::set<std::string> parent;
  for (int i = 0; i < 5; ++i) parent.insert(NewSessionName());
  std::string text;
  char buf[512];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
    text.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  size_t lines = 0;
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    ++lines;
    EXPECT_EQ(parent.count(text.substr(start, end - start)), 0u) << "repeated in the child";
  }
  EXPECT_EQ(lines, 5u);
}

}  // namespace
