#pragma once
// The four request hooks of the server container: authentication against ROLES, request
// rewriting and its log lines, and the after-response hook (cross-origin header, refused
// logins, administration addresses, queued commands, session closing). Run on the HTTP worker
// threads, many at once; they read ROLES through a snapshot and the switches without locks.
#include <string>
#include <vector>

#include "http/server_hooks.h"

namespace velmora::app {
class TServerPadrao;

class ServerPadraoHooks final : public http::ServerHooks {
 public:
  explicit ServerPadraoHooks(TServerPadrao& server) : server_(server) {}

  http::AuthResult Authenticate(const http::AuthRequest& request) override;
  void ParseRequest(http::RequestContext& context) override;
  void AfterResponse(http::ResponseContext& context) override;

 private:
  TServerPadrao& server_;
};

// The roles user/password receive from the account list (a master account receives every
// role of the list, in order, duplicates included).
std::vector<std::string> RolesFor(const boost::json::array& accounts, std::string_view user,
                                  std::string_view password);

}  // namespace velmora::app
