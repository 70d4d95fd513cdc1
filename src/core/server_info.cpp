#include "core/server_info.h"

namespace velmora::core {

using namespace velmora::util;

TServerInfo ServerInfo;
TWebSchedule WebSchedule;

namespace {
std::mutex g_loginMutex;
ServiceLogin g_login;
}  // namespace

ServiceLogin LoginAtual() {
  std::lock_guard lock(g_loginMutex);
  return g_login;
}

void DefineLogin(const std::string& user, const std::string& password) {
  std::lock_guard lock(g_loginMutex);
  g_login = {user, password};
}

}  // namespace velmora::core
