#pragma once
// Saves the process's context a test may change and puts it back when the test ends: clock,
// application folder, executable name, web-log sink, log switches, caller-address provider and
// database settings. For its lifetime it also installs a connection cache of its own, so idle
// sessions never pass from one test to the next; they are closed when it ends. (The identity,
// the switches and the service login are not process-wide: each test builds its own.)
//
// Where to declare it: after the temporary folder and after any member whose address the test
// installs in the context (a web-log sink, log switches), before every other member. Members are
// destroyed in reverse order, so whatever the others log or park in the cache when they go still
// reaches the test's sink, folder and cache; then the guard puts the context back and closes its
// sessions; only then do the sink and the folder go. Fixtures set their own values in SetUp,
// after the guard has saved the previous ones. In a test body, declare it as the first local
// after the temporary folder.
//
// Not thread-safe: construct and destroy it while no thread of the test is running.
#include "core/context.h"
#include "database/connection_cache.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::database;

class ContextGuard {
 public:
  ContextGuard() : context_(CurrentContext().Read()) { CurrentContext().SetCache(&cache_); }

  ~ContextGuard() {
    CurrentContext().Write(context_);
    // cache_ is destroyed after this, closing the sessions it still holds.
  }

  ContextGuard(const ContextGuard&) = delete;
  ContextGuard& operator=(const ContextGuard&) = delete;

 private:
  Context::Values context_;
  ConnectionCache cache_;
};
