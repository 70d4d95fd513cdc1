#pragma once
// Saves everything process-wide a test may change and puts it back when the test ends: the
// process's context (clock, application folder, executable name, web-log sink, caller-address
// and central-settings providers, database settings), every field of ServerInfo and
// WebSchedule, and the service login. For its lifetime it also installs a connection cache of
// its own, so idle sessions never pass from one test to the next; they are closed when it ends.
//
// Where to declare it: after the temporary folder and after any member whose address the test
// installs in the context (a web-log sink), before every other member. Members are destroyed
// in reverse order, so whatever the others log or park in the cache when they go still reaches
// the test's sink, folder and cache; then the guard puts the context back and closes its
// sessions; only then do the sink and the folder go. Fixtures set their own values in SetUp,
// after the guard has saved the previous ones. In a test body, declare it as the first local
// after the temporary folder.
//
// Not thread-safe: construct and destroy it while no thread of the test is running.
#include <atomic>
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/context.h"
#include "core/server_info.h"
#include "database/connection_cache.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::database;

namespace context_guard_detail {

// The current value of a field, and writing it back, for plain and atomic fields alike.
template <class T>
T Load(const T& field) {
  return field;
}
template <class T>
T Load(const std::atomic<T>& field) {
  return field.load();
}
template <class T>
void Store(T& field, const T& value) {
  field = value;
}
template <class T>
void Store(std::atomic<T>& field, const T& value) {
  field.store(value);
}

// References to every field. The structured bindings fail to compile when a field is added or
// removed, so a new field cannot be left out of what the guard restores.
inline auto Fields(TServerInfo& s) {
  auto& [CNPJ, Appname, SiglaApp, LogExtenso, Weblog, REST, Conexao, Servidor, VerApp, AgentUser,
         MaxMemory, Banco, Instancia, RazaoSocial, NomeFantasia, LogThreshold, LogDisp, ConexaoIP,
         CabecCodBco, CabecNREG, MovimentaEstoque] = s;
  return std::tie(CNPJ, Appname, SiglaApp, LogExtenso, Weblog, REST, Conexao, Servidor, VerApp,
                  AgentUser, MaxMemory, Banco, Instancia, RazaoSocial, NomeFantasia, LogThreshold,
                  LogDisp, ConexaoIP, CabecCodBco, CabecNREG, MovimentaEstoque);
}
inline auto Fields(TWebSchedule& w) {
  auto& [Tempo, LiveInterval, LastVersionPost, UsarWebMethods] = w;
  return std::tie(Tempo, LiveInterval, LastVersionPost, UsarWebMethods);
}

template <class... F>
auto Values(const std::tuple<F&...>& fields) {
  return std::apply([](auto&... f) { return std::make_tuple(Load(f)...); }, fields);
}

template <class... F, class... V>
void Assign(const std::tuple<F&...>& fields, const std::tuple<V...>& values) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (Store(std::get<I>(fields), std::get<I>(values)), ...);
  }
  (std::index_sequence_for<F...>{});
}

}  // namespace context_guard_detail

class ContextGuard {
 public:
  ContextGuard()
      : context_(CurrentContext().Read()),
        serverInfo_(context_guard_detail::Values(context_guard_detail::Fields(ServerInfo))),
        webSchedule_(context_guard_detail::Values(context_guard_detail::Fields(WebSchedule))),
        login_(LoginAtual()) {
    CurrentContext().SetCache(&cache_);
  }

  ~ContextGuard() {
    context_guard_detail::Assign(context_guard_detail::Fields(ServerInfo), serverInfo_);
    context_guard_detail::Assign(context_guard_detail::Fields(WebSchedule), webSchedule_);
    DefineLogin(login_.user, login_.password);
    CurrentContext().Write(context_);
    // cache_ is destroyed after this, closing the sessions it still holds.
  }

  ContextGuard(const ContextGuard&) = delete;
  ContextGuard& operator=(const ContextGuard&) = delete;

 private:
  using ServerInfoValues =
      decltype(context_guard_detail::Values(context_guard_detail::Fields(ServerInfo)));
  using WebScheduleValues =
      decltype(context_guard_detail::Values(context_guard_detail::Fields(WebSchedule)));

  Context::Values context_;
  ServerInfoValues serverInfo_;
  WebScheduleValues webSchedule_;
  ServiceLogin login_;
  ConnectionCache cache_;
};
