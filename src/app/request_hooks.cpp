/*
 * Decides which roles a login gets, rewrites and logs the requested method name, and edits the
 * response afterwards. Authenticate matches credentials against the account list, ParseRequest
 * changes the method name in place, and AfterResponse judges the roles held by the session before
 * it queues a command or ends the session. The three hooks take their accounts and switches from
 * the same server object. Each one prefixes the message of an exception, logs it and throws it on
 * as a runtime_error.
 */
#include "app/request_hooks.h"

#include <boost/json.hpp>
#include <stdexcept>

#include "app/server_padrao.h"
#include "http/session.h"
#include "logging/credential_mask.h"
#include "logging/log.h"
#include "logging/log_escape.h"
#include "util/text.h"

namespace velmora::app {

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::http;
using namespace velmora::methods;
using namespace velmora::central;
using namespace velmora::database;

namespace json = boost::json;

namespace {

std::string_view Field(const json::object& o, std::string_view name) {
  // The view points into `o` and must not outlive it; a missing or non-string member reads as
  // empty.
  const json::value* v = o.if_contains(name);
  return v && v->is_string() ? std::string_view(v->get_string()) : std::string_view();
}

void ReplaceFirst(std::string& text, std::string_view from, std::string_view to) {
  const size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
}

void ReplaceFirstIgnoreCase(std::string& text, std::string_view from, std::string_view to) {
  const size_t at = FindIgnoreCase(text, from);
  if (at != std::string_view::npos) text.replace(at, from.size(), to);
}

// The server's start time as the sessions show it, formatted again only when it changes.
const std::string& StartTimeText(TDateTime started) {
  // One copy per thread needs no lock; the returned text holds until this thread asks for another
  // start time.
  thread_local struct {
    bool set = false;
    TDateTime value = 0;
    std::string text;
  } cache;
  if (!cache.set || cache.value != started) {
    cache.text = FormatDate(started) + " " + FormatTime(started);
    cache.value = started;
    cache.set = true;
  }
  return cache.text;
}

}  // namespace

std::vector<std::string> RolesFor(const json::array& accounts, std::string_view user,
                                  std::string_view password) {
  std::vector<std::string> roles;
  bool master = false;
  // A first pass settles `master`, because the matching entry may stand after entries whose roles
  // it must also grant.
  for (const auto& entry : accounts) {
    const auto* o = entry.if_object();
    if (!o) continue;
    if (Field(*o, "user") == user && Field(*o, "password") == password &&
        EqualsIgnoreCase(Field(*o, "role"), "master")) {
      master = true;
      break;
    }
  }
  for (const auto& entry : accounts) {
    const auto* o = entry.if_object();
    if (!o) continue;
    if (master || (Field(*o, "user") == user && Field(*o, "password") == password))
      roles.emplace_back(Field(*o, "role"));
  }
  return roles;
}

AuthResult ServerPadraoHooks::Authenticate(const AuthRequest& request) {
  try {
    AuthResult result;
    // The snapshot lives until the end of this statement and the roles are copied out of it, so a
    // reload meanwhile cannot disturb the match.
    result.roles = RolesFor(*server_.Roles(), request.user, request.password);
    // Only a login without a user name can get this role; a named user who matches no account
    // still ends with none.
    if (result.roles.empty() && request.user.empty() && server_.NoAuthGivesUserRole)
      result.roles.push_back("user");
    result.valid = !result.roles.empty();
    return result;
  } catch (const std::exception& e) {
    const std::string message = std::string("DSUserAuthenticate Error: ") + e.what();
    GravaLog(message);
    throw std::runtime_error(message);
  }
}

void ServerPadraoHooks::ParseRequest(RequestContext& context) {
  try {
    RemoveVerbPrefix(context);

    if (Session* session = context.GetSession()) {
      const TDateTime started = server_.SERVER_STARTTIME.load();
      session->SetData("ServerStarttime", StartTimeText(started));
    }

    // A reference, so the edits below change the context itself. For example,
    // "DSAdmin.padrao.Echo" becomes "padrao.Echo", then "Tpadrao.Echo" and finally
    // "TFacadePadrao.Echo".
    std::string& name = context.methodName;
    ReplaceFirst(name, "DSAdmin.", "");
    ReplaceFirst(name, "DSMetadata.", "");
    if (name.empty() || (name[0] != 'T' && name[0] != 't')) name.insert(0, "T");
    // This only settles the letter case: the search ignores it, and the replacement has the fixed
    // spelling.
    ReplaceFirstIgnoreCase(name, "TFacadePadrao", "TFacadePadrao");
    ReplaceFirstIgnoreCase(name, "TPadrao", "TFacadePadrao");

    // While the server is paused, only a name containing PAUSESERVER is kept. The log line below
    // then shows an empty name for the others.
    if (server_.PAUSED && FindIgnoreCase(name, "PAUSESERVER") == std::string_view::npos)
      name.clear();

    // Also while detailed logging is off: the web log takes every detail line.
    if (DetailLinesWanted()) {
      const Session* session = context.GetSession();
      std::string line = "REQUEST(" +
                         (session ? session->GetData("RemoteIP") : context.Request().RemoteIP()) +
                         "): " + name + "/";
      for (const auto& value : context.ParamTexts()) line += MaskCredentials(value) + "/";
      GravaLog(line, true);
      // One name=value line each: the line breaks are the service's, the names and values
      // are escaped.
      std::string query;
      // A credential name hides its whole value; under other names MaskCredentials works on the
      // value. Masking comes before escaping, so it sees the raw text.
      for (const auto& q : context.Request().Query()) {
        query += EscapeLogValue(q.name) + "=" +
                 EscapeLogValue(IsCredentialName(q.name) ? std::string(kCredentialMask)
                                                         : MaskCredentials(q.value)) +
                 "\r\n";
      }
      GravaLog(LogText("QUERY PARAMS: ").Own(Trim(query, " \t\r\n")).Own("\r\n"), true);
    }
  } catch (const std::exception& e) {
    const std::string message = std::string("ParseRequest Error: ") + e.what();
    GravaLog(message);
    throw std::runtime_error(message);
  }
}

void ServerPadraoHooks::AfterResponse(ResponseContext& context) {
  try {
    // Set before the session check, so a response without a session carries it too.
    context.SetHeader("access-control-allow-origin", "*");
    Session* session = context.GetSession();
    if (!session) return;
    if (!session->HasAnyRole()) {
      context.content = "Invalid login.";
      context.contentType = "text/plain; charset=UTF-8";
    } else {
      const bool admin = session->HasRole("admin");
      // The path is tested because ParseRequest takes the DSAdmin. and DSMetadata. prefixes off
      // methodName.
      const std::string_view address = context.Request().Path();
      if ((FindIgnoreCase(address, "DSADMIN") != std::string_view::npos ||
           FindIgnoreCase(address, "DSMETADATA") != std::string_view::npos) &&
          !admin) {
        context.content = "Use of administrator functions are not permitted.";
        context.contentType = "text/plain; charset=UTF-8";
      }
    }
    // The command belongs to this call only, so a session kept open never queues it again.
    if (context.signals.queuedCommand) server_.QueueCommand(*context.signals.queuedCommand);
    if (server_.CloseSessionAfterInvocationActive && context.signals.closeSessionAfter) {
      // Comes last, since the steps above still read the session.
      server_.DSServer1().Sessions().Terminate(*session);
    }
  } catch (const std::exception& e) {
    const std::string message = std::string("HTTP Trace Error: ") + e.what();
    GravaLog(message);
    throw std::runtime_error(message);
  }
}

}  // namespace velmora::app
