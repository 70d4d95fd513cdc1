#include "http/server_class.h"

#include <algorithm>

#include "util/text.h"

namespace velmora::http {

using namespace velmora::util;

ServerClass& ServerClass::Add(std::string name, std::vector<ParamKind> params,
                              MethodHandler handler, MethodTraits traits) {
  ServerMethod method{std::move(name), std::move(params), std::move(handler), std::move(traits)};
  for (auto& existing : methods_) {
    if (EqualsIgnoreCase(existing.name, method.name)) {
      existing = std::move(method);
      return *this;
    }
  }
  methods_.push_back(std::move(method));
  return *this;
}

ServerClass& ServerClass::Inherit(const ServerClass& base) {
  for (const auto& method : base.methods_) {
    if (!Find(method.name)) methods_.push_back(method);
  }
  return *this;
}

const ServerMethod* ServerClass::Find(std::string_view method) const {
  for (const auto& m : methods_) {
    if (EqualsIgnoreCase(m.name, method)) return &m;
  }
  return nullptr;
}

ServerClassRegistry::ServerClassRegistry() {
  tables_.push_back(std::make_unique<const Table>());
  current_.store(tables_.back().get(), std::memory_order_release);
}

ServerClassRegistry::~ServerClassRegistry() = default;

void ServerClassRegistry::Publish(Table table) {
  tables_.push_back(std::make_unique<const Table>(std::move(table)));
  current_.store(tables_.back().get(), std::memory_order_release);
}

void ServerClassRegistry::Register(ServerClass serverClass) {
  std::lock_guard lock(writeMutex_);
  Table table = *current_.load(std::memory_order_acquire);
  auto entry = std::make_shared<const ServerClass>(std::move(serverClass));
  auto it = std::find_if(table.classes.begin(), table.classes.end(),
                         [&](const auto& c) { return EqualsIgnoreCase(c->Name(), entry->Name()); });
  if (it != table.classes.end()) {
    *it = std::move(entry);
  } else {
    table.classes.push_back(std::move(entry));
  }
  Publish(std::move(table));
}

bool ServerClassRegistry::Withdraw(std::string_view name) {
  std::lock_guard lock(writeMutex_);
  Table table = *current_.load(std::memory_order_acquire);
  auto it = std::find_if(table.classes.begin(), table.classes.end(),
                         [&](const auto& c) { return EqualsIgnoreCase(c->Name(), name); });
  if (it == table.classes.end()) return false;
  table.classes.erase(it);
  Publish(std::move(table));
  return true;
}

size_t ServerClassRegistry::WithdrawAllExcept(std::string_view keep) {
  std::lock_guard lock(writeMutex_);
  Table table = *current_.load(std::memory_order_acquire);
  const size_t before = table.classes.size();
  std::erase_if(table.classes, [&](const auto& c) { return c->Name() != keep; });
  const size_t removed = before - table.classes.size();
  if (removed > 0) Publish(std::move(table));
  return removed;
}

const ServerClass* ServerClassRegistry::Find(std::string_view name) const {
  const Table* table = current_.load(std::memory_order_acquire);
  for (const auto& c : table->classes) {
    if (EqualsIgnoreCase(c->Name(), name)) return c.get();
  }
  return nullptr;
}

std::vector<std::string> ServerClassRegistry::Names() const {
  const Table* table = current_.load(std::memory_order_acquire);
  std::vector<std::string> names;
  for (const auto& c : table->classes) names.push_back(c->Name());
  return names;
}

}  // namespace velmora::http
