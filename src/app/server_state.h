#pragma once
// The private state of TServerPadrao shared by its implementation files.
#include <boost/json.hpp>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/server_padrao.h"

namespace velmora::app {
class ServerPadraoHooks;

struct TServerPadrao::State {
  // SERVER_COMMAND_LIST. `generation` changes whenever the queue is emptied by a configuration,
  // so a tick that took a command knows whether its entry is still the first one.
  mutable std::mutex queueMutex;
  std::deque<std::string> queue;
  uint64_t generation = 0;

  mutable std::mutex rolesMutex;
  std::shared_ptr<const boost::json::array> roles = std::make_shared<const boost::json::array>();

  mutable std::mutex cfgMutex;
  boost::json::object cfgBackup;
  std::optional<boost::json::object> cfgOffline;

  std::shared_ptr<ServerPadraoHooks> hooks;
};

}  // namespace velmora::app
