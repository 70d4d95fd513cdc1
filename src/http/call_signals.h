#pragma once
// What a server method leaves behind for the after-response hook of its own request. The
// transport only carries it from the method to the hook; what the texts mean is the server
// container's business.
#include <optional>
#include <string>

namespace velmora::http {
struct CallSignals {
  // A server command for the container to queue once the response is done.
  std::optional<std::string> queuedCommand;
  // The session is to end after this response (if the container's switches allow it).
  bool closeSessionAfter = false;
};

}  // namespace velmora::http
