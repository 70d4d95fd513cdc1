/*
 * Gives each test its own server on the loopback address, together with the hooks, the gate and
 * the TTestes class it serves. A test first adjusts settings and hooks, then calls Start, then
 * sends requests through a client. TestHooks decides logins and records what it was given, under
 * its mutex because several workers may call it. A method can leave a signal that AfterResponse
 * acts on later in the same request. The gate is shared by reference with the Hold method, so it
 * must outlive the running server.
 */
#pragma once
// A server on port 0 with a test class and recording hooks, for the transport's tests.
#include <gtest/gtest.h>

#include <atomic>
#include <boost/json.hpp>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "http/http_server.h"
#include "http/invocation.h"
#include "support/http_test_client.h"

using namespace velmora::util;
using namespace velmora::http;

// Lets a test hold server methods inside a call and release them.
class Gate {
 public:
  // Announces the entry before blocking, and the wait gives up the mutex so that others can enter
  // or look. Once opened the gate stays open, and later callers pass straight through.
  void Enter() {
    std::unique_lock lock(mutex_);
    ++entered_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
  }
  // Counts entries since the start, not callers still inside, as the count never goes down.
  // Returns false if the bound passes first.
  bool WaitEntered(int count, std::chrono::milliseconds bound = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [&] { return entered_ >= count; });
  }
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int entered_ = 0;
  bool open_ = false;
};

// Accounts: user/secret (role user), admin/pw (roles admin, user). Records what it saw.
class TestHooks : public ServerHooks {
 public:
  AuthResult Authenticate(const AuthRequest& request) override {
    std::lock_guard lock(mutex);
    // Copied into strings of its own, since the test reads them after the request is over.
    lastUser = std::string(request.user);
    lastPassword = std::string(request.password);
    ++authentications;
    AuthResult result;
    if (request.user == "user" && request.password == "secret") {
      result.valid = true;
      result.roles = {"user"};
    } else if (request.user == "admin" && request.password == "pw") {
      result.valid = true;
      result.roles = {"admin", "user"};
    } else if (request.user.empty() && allowAnonymous) {
      result.valid = true;
    }
    return result;
  }

  void ParseRequest(RequestContext& context) override {
    // Done before recording, so lastMethod holds the name without the verb's prefix.
    RemoveVerbPrefix(context);
    std::lock_guard lock(mutex);
    lastMethod = context.methodName;
    lastParams = context.ParamTexts();
    lastQuery = context.Request().Query();
    if (context.methodName.find("Refused") != std::string::npos)
      context.Refuse(404, "Servidor pausado.");
  }

  void AfterResponse(ResponseContext& context) override {
    Session* session = context.GetSession();
    // The session can be null here, which shows up as "-" in the header.
    context.SetHeader("X-After", session ? session->UserName() : "-");
    if (session && context.signals.closeSessionAfter && server)
      server->Sessions().Terminate(*session);
  }

  std::mutex mutex;
  std::string lastUser, lastPassword, lastMethod;
  std::vector<std::string> lastParams;
  std::vector<QueryParam> lastQuery;
  int authentications = 0;
  bool allowAnonymous = false;
  // Not owned. The fixture sets it, and without it AfterResponse ends no session.
  HttpServer* server = nullptr;
};

inline ServerClass MakeTestClass(Gate& gate) {
  using boost::json::value;
  ServerClass c("TTestes");
  c.Add("EchoString", {ParamKind::Text}, [](Invocation& call) { return value(call.Text(0)); });
  c.Add("EchoJSON", {ParamKind::Json}, [](Invocation& call) { return call.Input(0); });
  c.Add("Join3", {ParamKind::Text, ParamKind::Text, ParamKind::Text}, [](Invocation& call) {
    return value(std::string(call.Text(0)) + "|" + std::string(call.Text(1)) + "|" +
                 std::string(call.Text(2)));
  });
  c.Add("CountMembers", {ParamKind::Object},
        [](Invocation& call) { return value(static_cast<int64_t>(call.Object(0).size())); });
  // This name equals "Record" with the POST prefix "update" in front, so the two different answers
  // tell which method was chosen.
  c.Add("updateRecord", {}, [](Invocation&) { return value("updateRecord itself"); });
  c.Add("Record", {}, [](Invocation&) { return value("Record"); });
  c.Add("Custom", {ParamKind::Text}, [](Invocation& call) {
    call.SetResponseCode(202);
    call.SetResponseContent("[{\"Erro\":\"" + std::string(call.Text(0)) + "\"}]");
    // Differs from the content set above, so a test can see which of the two reached the client.
    return value("ignored");
  });
  // The return type is spelled out because a body that only throws would be deduced as void.
  c.Add("Fail", {ParamKind::Text},
        [](Invocation& call) -> value { throw std::runtime_error(std::string(call.Text(0))); });
  c.Add("SessionValue", {ParamKind::Text},
        [](Invocation& call) { return value(call.GetSession().GetData(call.Text(0))); });
  c.Add("IsCurrent", {}, [](Invocation& call) {
    return value(SessionManager::Current() == call.SessionPtr() && call.ClassName() == "TTestes");
  });
  c.Add("MarkClose", {}, [](Invocation& call) {
    call.Signals().closeSessionAfter = true;
    return value(true);
  });
  // Captures the gate by reference and keeps a worker busy until the test opens it.
  c.Add("Hold", {}, [&gate](Invocation&) {
    gate.Enter();
    return value("released");
  });
  return c;
}

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Port 0 lets the system pick a free port; Start checks that a real one was assigned.
    settings.port = 0;
    settings.bind_address = "127.0.0.1";
    settings.worker_threads = 4;
    settings.max_body_bytes = 1024 * 1024;
    settings.max_header_bytes = 8 * 1024;
    settings.stop_timeout_ms = 10000;
    hooks->server = &server;
    server.SetHooks(hooks);
    server.Classes().Register(MakeTestClass(gate));
  }
  void TearDown() override {
    // Opened first, or a method still in Hold would keep its worker busy while Stop waits.
    gate.Open();
    // Must come before the members are destroyed: gate is declared last and so goes first, while
    // the server still has a method that refers to it.
    server.Stop();
  }

  // Applies `settings` and starts.
  void Start() {
    // Handed over only here, so changes a test makes to settings count up to this call.
    server.SetSettings(settings);
    server.Start();
    ASSERT_NE(server.Port(), 0);
  }

  // Needs a started server, as the client is given the port actually in use.
  HttpTestClient App() {
    HttpTestClient client(server.Port());
    client.SetBasicAuth("user", "secret");
    return client;
  }

  HttpSettings settings;
  HttpServer server;
  std::shared_ptr<TestHooks> hooks = std::make_shared<TestHooks>();
  Gate gate;
};

inline std::string Echo(std::string_view value) {
  return RestPath("TTestes", "EchoString", {std::string(value)});
}
