/*
 * Drives SessionManager directly, without HTTP, through opening, finding, expiring and ending
 * sessions and through the current session of a thread. An ended session leaves the manager, but
 * the pointer a test holds still reaches it, so Terminated can be checked afterwards. The expiry
 * tests use a time-out of 1 ms on the real clock and poll Expired up to a deadline, so they depend
 * on no fixed sleep.
 */
#include "http/session_manager.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <thread>

using namespace velmora::util;
using namespace velmora::http;

namespace {

TEST(SessionManager, ListsInCreationOrderAndTerminates) {
  SessionManager sessions;
  auto a = sessions.Open("a");
  auto b = sessions.Open("b", {"admin"});
  auto c = sessions.Open("c");
  ASSERT_EQ(sessions.Count(), 3u);
  auto list = sessions.List();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], a);
  EXPECT_EQ(list[1], b);
  EXPECT_EQ(list[2], c);
  EXPECT_LT(a->Id(), b->Id());
  EXPECT_TRUE(b->HasRole("ADMIN"));

  EXPECT_EQ(sessions.Find(b->Name()), b);
  // Only the first call ends the session and returns true; the name is then unknown, so repeating
  // it returns false. That leaves two of the three for TerminateAll.
  EXPECT_TRUE(sessions.Terminate(b->Name()));
  EXPECT_TRUE(b->Terminated());
  EXPECT_EQ(sessions.Find(b->Name()), nullptr);
  EXPECT_FALSE(sessions.Terminate(b->Name()));
  EXPECT_EQ(sessions.Count(), 2u);

  EXPECT_EQ(sessions.TerminateAll(), 2u);
  EXPECT_EQ(sessions.Count(), 0u);
  EXPECT_TRUE(a->Terminated());
  EXPECT_TRUE(c->Terminated());
}

TEST(SessionManager, NamesAreLongRandomAndUrlSafe) {
  SessionManager sessions;
  std::set<std::string> names;
  const std::regex alphabet("[A-Za-z0-9._-]{22,}");
  for (int i = 0; i < 500; ++i) {
    auto s = sessions.NewSession("u");
    EXPECT_TRUE(std::regex_match(s->Name(), alphabet)) << s->Name();
    names.insert(s->Name());
  }
  EXPECT_EQ(names.size(), 500u);
}

TEST(SessionManager, ExpiresIdleSessionsButNeverBusyOnes) {
  SessionManager sessions;
  sessions.SetTimeout(std::chrono::milliseconds(1));
  auto idle = sessions.Open("idle");
  auto busy = sessions.Open("busy");
  // Marks a request as running on the session for as long as the scope lives; this alone keeps it
  // from expiring.
  SessionRequestScope running(busy.get());
  // Both are older than the time-out once a few milliseconds have passed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!sessions.Expired(*idle) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  ASSERT_TRUE(sessions.Expired(*idle));
  EXPECT_FALSE(sessions.Expired(*busy));
  EXPECT_EQ(sessions.MillisecondsLeft(*idle), 0);

  // Returns how many sessions it ended: just the idle one.
  EXPECT_EQ(sessions.SweepExpired(), 1u);
  EXPECT_TRUE(idle->Terminated());
  EXPECT_EQ(sessions.Find(busy->Name()), busy);
  EXPECT_EQ(sessions.Count(), 1u);
}

TEST(SessionManager, LookupEndsAnExpiredSession) {
  SessionManager sessions;
  sessions.SetTimeout(std::chrono::milliseconds(1));
  auto s = sessions.Open("u");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!sessions.Expired(*s) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  // No sweep has run: the lookup itself notices the expiry, ends the session and removes it.
  EXPECT_EQ(sessions.Find(s->Name()), nullptr);
  EXPECT_TRUE(s->Terminated());
  EXPECT_EQ(sessions.Count(), 0u);
}

TEST(SessionManager, ZeroTimeoutNeverExpires) {
  SessionManager sessions;
  // Zero means no time limit, not immediate expiry, and the time left still reads as positive.
  sessions.SetTimeout(std::chrono::milliseconds(0));
  auto s = sessions.Open("u");
  EXPECT_FALSE(sessions.Expired(*s));
  EXPECT_EQ(sessions.SweepExpired(), 0u);
  EXPECT_GT(sessions.MillisecondsLeft(*s), 0);
}

TEST(Session, ValuesAndObjectsByNameIgnoringCase) {
  SessionManager sessions;
  auto s = sessions.Open("u");
  s->SetData("RemoteIP", "10.0.0.1");
  EXPECT_EQ(s->GetData("remoteip"), "10.0.0.1");
  // A name that differs only in case replaces the value and does not add a second one.
  s->SetData("REMOTEIP", "10.0.0.2");
  EXPECT_EQ(s->GetData("RemoteIP"), "10.0.0.2");
  EXPECT_EQ(s->GetData("missing"), "");
  // GetData returns an empty string for a missing name, so only FindData can tell missing from
  // empty.
  EXPECT_FALSE(s->FindData("missing").has_value());
  EXPECT_TRUE(s->RemoveData("remoteIP"));
  EXPECT_FALSE(s->FindData("RemoteIP").has_value());

  int server = 7;
  s->SetObject("DSServer", &server);
  // The cast must name exactly the stored type, int*; any other throws std::bad_any_cast. Just the
  // pointer is stored, so removing it leaves the variable alone.
  EXPECT_EQ(std::any_cast<int*>(s->GetObject("dsserver")), &server);
  EXPECT_TRUE(s->RemoveObject("DSServer"));
  EXPECT_FALSE(s->GetObject("DSServer").has_value());
}

TEST(SessionManager, CurrentSessionIsPerThreadAndScoped) {
  SessionManager sessions;
  auto outer = sessions.Open("outer");
  auto inner = sessions.Open("inner");
  EXPECT_EQ(SessionManager::Current(), nullptr);
  {
    SessionManager::CurrentScope a(outer);
    EXPECT_EQ(SessionManager::Current(), outer);
    // A new thread starts without a current session, even while this one has outer.
    std::thread([] { EXPECT_EQ(SessionManager::Current(), nullptr); }).join();
    {
      // Scopes nest: when this one ends, outer is current again, not null.
      SessionManager::CurrentScope b(inner);
      EXPECT_EQ(SessionManager::Current(), inner);
    }
    EXPECT_EQ(SessionManager::Current(), outer);
  }
  EXPECT_EQ(SessionManager::Current(), nullptr);
}

}  // namespace
