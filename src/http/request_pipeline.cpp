#include "http/request_pipeline.h"

#include <cstdint>

#include <boost/beast/http/field.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/serializer.hpp>

#include "http/invocation.h"
#include "http/rest_path.h"
#include "http/server_class.h"
#include "http/server_hooks.h"
#include "http/session_manager.h"
#include "util/text.h"

namespace http = boost::beast::http;
namespace json = boost::json;

namespace {

constexpr std::string_view kTextContentType = "text/plain; charset=UTF-8";
constexpr std::string_view kAllowedMethods = "GET, POST, PUT, DELETE, OPTIONS";
constexpr std::string_view kAllowedHeaders =
    "Accept, Authorization, Content-Type, If-Modified-Since, Pragma, X-Requested-With";

class BeastRequestInfo final : public RequestInfo {
 public:
  BeastRequestInfo(const HttpRequest& request, const std::string& remoteIp, bool tls)
      : request_(request) {
    remoteIp_ = remoteIp;
    tls_ = tls;
  }
  std::string_view Verb() const override { return request_.method_string(); }
  std::string_view Target() const override { return request_.target(); }
  std::string_view Header(std::string_view name) const override {
    auto it = request_.find(name);
    return it == request_.end() ? std::string_view() : std::string_view(it->value());
  }
  std::string_view Body() const override { return request_.body(); }

  std::vector<std::string>& MutableSegments() { return segments_; }
  std::vector<QueryParam>& MutableQuery() { return query_; }

 private:
  const HttpRequest& request_;
};

void AppendJson(std::string& out, const json::value& v) {
  json::serializer sr;
  sr.reset(&v);
  char buffer[4096];
  while (!sr.done()) out.append(sr.read(buffer));
}

std::string ErrorJson(std::string_view message) {
  std::string out = "{\"error\":";
  out += json::serialize(json::string_view(message.data(), message.size()));
  out += '}';
  return out;
}

std::string NotFoundMessage(std::string_view qualifiedName) {
  return std::string(qualifiedName) + " method not found in the server method list";
}

bool IsBlank(std::string_view s) {
  for (char c : s) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  }
  return true;
}

// What the request's body contributes to the inputs.
struct BodyInputs {
  std::vector<json::value> values;
  std::string error;  // not JSON: the parser's message
};

BodyInputs ParseBody(std::string_view body) {
  BodyInputs out;
  if (IsBlank(body)) return out;
  boost::system::error_code ec;
  json::value v = json::parse(json::string_view(body.data(), body.size()), ec);
  if (ec) {
    out.error = ec.message();
    return out;
  }
  if (v.is_null()) return out;
  if (auto* obj = v.if_object(); obj && obj->size() == 1) {
    if (auto* params = obj->if_contains("_parameters"); params && params->is_array()) {
      auto& arr = params->get_array();
      out.values.assign(std::make_move_iterator(arr.begin()), std::make_move_iterator(arr.end()));
      return out;
    }
  }
  out.values.push_back(std::move(v));
  return out;
}

const char* KindName(ParamKind kind) {
  switch (kind) {
    case ParamKind::Object:
      return "a JSON object";
    case ParamKind::Array:
      return "a JSON array";
    case ParamKind::Integer:
      return "a whole number";
    default:
      return "JSON";
  }
}

bool KindMatches(ParamKind kind, const json::value& v) {
  if (kind == ParamKind::Object) return v.is_object();
  if (kind == ParamKind::Array) return v.is_array();
  return true;
}

// A whole number of 32 bits written as an optional sign and digits, nothing else.
bool ParseInteger(std::string_view text, json::value& out) {
  size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
  if (i == text.size() || text.size() - i > 10) return false;
  int64_t n = 0;
  for (size_t j = i; j < text.size(); ++j) {
    if (text[j] < '0' || text[j] > '9') return false;
    n = n * 10 + (text[j] - '0');
  }
  if (text[0] == '-') n = -n;
  if (n < INT32_MIN || n > INT32_MAX) return false;
  out = n;
  return true;
}

// Converts one input to its declared kind; false (with a message) when it cannot be.
bool ConvertUrlInput(ParamKind kind, const std::string& text, json::value& out,
                     std::string& error) {
  if (kind == ParamKind::Text) {
    out = json::string(text);
    return true;
  }
  if (kind == ParamKind::Integer) {
    if (ParseInteger(text, out)) return true;
    error = std::string("must be ") + KindName(kind);
    return false;
  }
  boost::system::error_code ec;
  out = json::parse(text, ec);
  if (ec || !KindMatches(kind, out)) {
    error = std::string("must be ") + KindName(kind);
    return false;
  }
  return true;
}

bool ConvertBodyInput(ParamKind kind, json::value v, json::value& out, std::string& error) {
  switch (kind) {
    case ParamKind::Text:
      out = v.is_string() ? std::move(v) : json::value(json::serialize(v));
      return true;
    case ParamKind::Json:
      out = std::move(v);
      return true;
    case ParamKind::Integer: {
      bool ok = false;
      if (v.is_string()) {
        ok = ParseInteger(v.get_string(), out);
      } else if (v.is_int64() || v.is_uint64()) {
        const std::string texto = json::serialize(v);
        ok = ParseInteger(texto, out);
      }
      if (!ok) error = std::string("must be ") + KindName(kind);
      return ok;
    }
    case ParamKind::Object:
    case ParamKind::Array:
      if (v.is_string()) {
        // Some clients send the JSON text of an object or array as a string.
        boost::system::error_code ec;
        json::value inner = json::parse(v.get_string(), ec);
        if (!ec) v = std::move(inner);
      }
      if (!KindMatches(kind, v)) {
        error = std::string("must be ") + KindName(kind);
        return false;
      }
      out = std::move(v);
      return true;
  }
  return false;
}

// The response as the pipeline builds it before the after-response hook.
struct Outcome {
  int status = 200;
  std::string content;
  std::string_view contentType = kJsonContentType;
  bool challenge = false;  // 401: ask for Basic credentials

  void Error(int s, std::string_view message) {
    status = s;
    content = ErrorJson(message);
    contentType = kJsonContentType;
  }
};

}  // namespace

RequestPipeline::RequestPipeline(const HttpSettings& settings, SessionManager& sessions,
                                 ServerClassRegistry& classes, std::shared_ptr<ServerHooks> hooks)
    : prefix_(RestPrefix(settings.mount, settings.ds_context, settings.rest_context)),
      tls_(settings.Tls()),
      sessions_(sessions),
      classes_(classes),
      hooks_(hooks ? std::move(hooks) : std::make_shared<ServerHooks>()) {}

void RequestPipeline::ErrorResponse(HttpResponse& response, unsigned status,
                                    std::string_view message) {
  response.result(status);
  response.set(http::field::content_type, kJsonContentType);
  response.set(http::field::access_control_allow_origin, "*");
  response.body() = ErrorJson(message);
  response.prepare_payload();
}

bool RequestPipeline::HandleInline(const HttpRequest& request, HttpResponse& response) const {
  switch (request.method()) {
    case http::verb::get:
    case http::verb::post:
    case http::verb::put:
    case http::verb::delete_:
      return false;
    case http::verb::options: {
      response.result(http::status::ok);
      response.set(http::field::access_control_allow_origin, "*");
      response.set(http::field::access_control_allow_methods, kAllowedMethods);
      auto asked = request.find(http::field::access_control_request_headers);
      response.set(http::field::access_control_allow_headers,
                   asked != request.end() ? std::string_view(asked->value()) : kAllowedHeaders);
      response.set(http::field::access_control_max_age, "86400");
      response.body().clear();
      response.prepare_payload();
      return true;
    }
    default:
      response.set(http::field::allow, kAllowedMethods);
      ErrorResponse(response, 405, "Method not allowed.");
      return true;
  }
}

void RequestPipeline::Handle(const HttpRequest& request, const std::string& remoteIp,
                             HttpResponse& response, Target& target) const {
  try {
    Dispatch(request, remoteIp, response, target);
  } catch (const std::exception& e) {
    response = HttpResponse();
    ErrorResponse(response, 500, e.what());
  }
}

void RequestPipeline::Dispatch(const HttpRequest& request, const std::string& remoteIp,
                               HttpResponse& response, Target& reached) const {
  BeastRequestInfo info(request, remoteIp, tls_);
  Outcome out;
  std::shared_ptr<Session> session;

  // Runs the after-response hook and writes the response; every path below ends here.
  auto finish = [&]() {
    ResponseContext rc(info, session.get());
    rc.status = out.status;
    rc.content = std::move(out.content);
    rc.contentType = std::string(out.contentType);
    if (out.challenge) rc.SetHeader("WWW-Authenticate", "Basic realm=\"REST\"");
    try {
      hooks_->AfterResponse(rc);
    } catch (const std::exception& e) {
      rc.status = 500;
      rc.content = ErrorJson(e.what());
      rc.contentType = std::string(kJsonContentType);
    }
    response.result(rc.status >= 100 && rc.status <= 599 ? static_cast<unsigned>(rc.status) : 500u);
    response.set(http::field::content_type, rc.contentType);
    response.set(http::field::access_control_allow_origin, "*");
    for (const auto& [name, value] : rc.Headers()) response.set(name, value);
    if (session && !session->Terminated()) {
      std::string pragma = "dssession=";
      pragma += session->Name();
      pragma += ",dssessionexpires=";
      pragma += std::to_string(sessions_.MillisecondsLeft(*session));
      response.set(http::field::pragma, pragma);
    }
    response.body() = std::move(rc.content);
    response.prepare_payload();
  };

  // A live session named in the Pragma header is announced even on the answers to bad
  // addresses.
  const std::string_view sessionName = PragmaSession(info.Header("Pragma"));
  if (!sessionName.empty()) session = sessions_.Find(sessionName);

  // Address.
  switch (SplitRestPath(request.target(), prefix_, info.MutableSegments())) {
    case PathStatus::NotFound:
      out.Error(404, "Not found: " + std::string(info.Path()));
      return finish();
    case PathStatus::Malformed:
      out.Error(400, "Malformed URL.");
      return finish();
    case PathStatus::Ok:
      break;
  }
  if (!ParseQueryString(request.target(), info.MutableQuery())) {
    out.Error(400, "Malformed URL.");
    return finish();
  }
  const auto& segments = info.Segments();

  if (segments.size() == 1 && EqualsIgnoreCase(segments[0], "CloseSession")) {
    if (session) sessions_.Terminate(*session);
    out.content = "{\"result\":[true]}";
    return finish();
  }

  // Session: the one named in the Pragma header, or a new one authenticated with the Basic
  // credentials (empty when there are none).
  if (!session) {
    std::string user, password;
    bool present = false;
    const bool decoded =
        ParseBasicAuthorization(info.Header("Authorization"), user, password, present);
    if (!sessionName.empty() && !present) {
      out.status = 403;
      out.content = "{\"SessionExpired\":\"Sessão expirada.\"}";
      return finish();
    }
    auto fresh = sessions_.NewSession(user);
    fresh->SetData("RemoteIP", remoteIp);
    fresh->SetData("RemoteAppName", std::string(info.Header("User-Agent")));
    fresh->SetData("CommunicationProtocol", std::string(info.Protocol()));
    session = std::move(fresh);
    SessionManager::CurrentScope current(session);
    AuthResult auth;
    if (decoded) {
      try {
        auth = hooks_->Authenticate(AuthRequest{user, password, *session, info});
      } catch (const std::exception& e) {
        out.Error(500, e.what());
        return finish();
      }
    }
    if (!auth.valid) {
      out.status = 401;
      out.content = std::move(auth.failureContent);
      out.contentType = kTextContentType;
      out.challenge = true;
      return finish();
    }
    session->SetRoles(std::move(auth.roles));
    sessions_.Add(session);
  }

  SessionRequestScope busy(session.get());
  SessionManager::CurrentScope current(session);

  // Method name as the transport forms it; the request hook may rewrite it.
  RequestContext ctx(info, session.get());
  std::string method = segments.size() > 1 ? segments[1] : std::string();
  const bool quoted = UnquoteMethod(method);
  ctx.verbPrefix = quoted ? std::string() : std::string(VerbPrefix(info.Verb()));
  ctx.methodName = segments[0] + "." + ctx.verbPrefix + method;
  const std::string calledName = ctx.methodName;
  if (segments.size() > 2) ctx.urlParams.assign(segments.begin() + 2, segments.end());
  BodyInputs body;
  const auto verb = request.method();
  if (verb == http::verb::post || verb == http::verb::put) {
    body = ParseBody(request.body());
    ctx.bodyParams = std::move(body.values);
  }
  try {
    hooks_->ParseRequest(ctx);
  } catch (const std::exception& e) {
    out.Error(500, e.what());
    return finish();
  }
  if (ctx.Refused()) {
    out.Error(ctx.RefuseStatus(), ctx.RefuseMessage());
    return finish();
  }

  // Dispatch.
  const std::string& name = ctx.methodName;
  const size_t dot = name.find('.');
  const ServerClass* cls = nullptr;
  const ServerMethod* target = nullptr;
  if (dot != std::string::npos && (cls = classes_.Find(std::string_view(name).substr(0, dot)))) {
    target = cls->Find(std::string_view(name).substr(dot + 1));
  }
  if (!target) {
    out.Error(404, NotFoundMessage(name.empty() ? calledName : name));
    return finish();
  }

  reached.serverClass = cls->Name();
  reached.method = target->name;
  const std::string qualified = cls->Name() + "." + target->name;
  const size_t need = target->params.size();
  const size_t fromUrl = ctx.urlParams.size();
  const size_t fromBody = fromUrl < need ? ctx.bodyParams.size() : 0;
  if (fromUrl < need && !body.error.empty()) {
    out.Error(400, qualified + ": the request body is not valid JSON (" + body.error + ").");
    return finish();
  }
  if (fromUrl + fromBody != need) {
    out.Error(400, qualified + ": expected " + std::to_string(need) + " parameter(s), received " +
                       std::to_string(fromUrl + fromBody) + ".");
    return finish();
  }
  std::vector<json::value> inputs(need);
  for (size_t i = 0; i < need; ++i) {
    std::string error;
    const bool ok =
        i < fromUrl ? ConvertUrlInput(target->params[i], ctx.urlParams[i], inputs[i], error)
                    : ConvertBodyInput(target->params[i], std::move(ctx.bodyParams[i - fromUrl]),
                                       inputs[i], error);
    if (!ok) {
      out.Error(400, qualified + ": parameter " + std::to_string(i + 1) + " " + error + ".");
      return finish();
    }
  }

  Invocation invocation(cls->Name(), target->name, std::move(inputs), session, info);
  json::value result;
  try {
    result = target->handler(invocation);
  } catch (const std::exception& e) {
    out.Error(500, e.what());
    return finish();
  } catch (...) {
    out.Error(500, "Unknown error.");
    return finish();
  }
  out.status = invocation.ResponseCode();
  if (auto content = invocation.TakeResponseContent()) {
    out.content = std::move(*content);
    out.contentType = invocation.ResponseContentType();
  } else {
    out.content.reserve(32);
    out.content = "{\"result\":[";
    AppendJson(out.content, result);
    out.content += "]}";
  }
  finish();
}
