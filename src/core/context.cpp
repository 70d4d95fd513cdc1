#include "core/context.h"

#include <utility>

namespace velmora::core {

using namespace velmora::util;

Context::Values Context::Read() const {
  Values v;
  v.clock = Clock();
  v.steadyClock = Steady();
  v.webLogSink = LogSink();
  v.callerAddress = CallerAddress();
  v.logSwitches = LogSwitches();
  v.connectionCache = Cache();
  std::lock_guard lock(mutex_);
  v.applicationFolder = applicationFolder_;
  v.executableName = executableName_;
  v.database = database_;
  return v;
}

void Context::Write(const Values& v) {
  SetClock(v.clock);
  SetSteady(v.steadyClock);
  SetLogSink(v.webLogSink);
  SetCallerAddress(v.callerAddress);
  SetLogSwitches(v.logSwitches);
  SetCache(v.connectionCache);
  std::lock_guard lock(mutex_);
  applicationFolder_ = v.applicationFolder;
  executableName_ = v.executableName;
  database_ = v.database;
}

std::string Context::ApplicationFolderGiven() const {
  std::lock_guard lock(mutex_);
  return applicationFolder_;
}

void Context::SetApplicationFolderGiven(std::string folder) {
  std::lock_guard lock(mutex_);
  applicationFolder_ = std::move(folder);
}

std::string Context::ExecutableNameGiven() const {
  std::lock_guard lock(mutex_);
  return executableName_;
}

void Context::SetExecutableNameGiven(std::string name) {
  std::lock_guard lock(mutex_);
  executableName_ = std::move(name);
}

DatabaseSettings Context::Database() const {
  std::lock_guard lock(mutex_);
  return database_;
}

void Context::SetDatabase(const DatabaseSettings& settings) {
  std::lock_guard lock(mutex_);
  database_ = settings;
}

Context& CurrentContext() {
  // Built on first use, so that it exists before any static initialiser that logs; never
  // destroyed, so that threads and static destructors that log at exit still find it.
  static Context* const context = new Context;
  return *context;
}

}  // namespace velmora::core
