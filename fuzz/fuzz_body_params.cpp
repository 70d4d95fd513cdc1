// One request through the transport's pipeline, from the address and body to the inputs of the
// server method: the URL segments and the JSON body (a single value, or {"_parameters":[...]})
// become the method's inputs, converted to their declared kinds. Whatever the client sends, the
// answer is a JSON reply of 200, 400 or 404, and a method only ever sees inputs of its kinds.
#include <fuzzer/FuzzedDataProvider.h>

#include <boost/beast/http/field.hpp>
#include <boost/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "http/http_settings.h"
#include "http/invocation.h"
#include "http/request_pipeline.h"
#include "http/server_class.h"
#include "http/server_hooks.h"
#include "http/session_manager.h"

using namespace velmora::util;
using namespace velmora::http;

namespace json = boost::json;
namespace http = boost::beast::http;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

struct MethodSpec {
  const char* name;
  std::vector<ParamKind> params;
};

const std::vector<MethodSpec>& Methods() {
  static const std::vector<MethodSpec> methods = {
      {"Texto", {ParamKind::Text}},
      {"Json", {ParamKind::Json}},
      {"Objeto", {ParamKind::Object}},
      {"Lista", {ParamKind::Array}},
      {"Inteiro", {ParamKind::Integer}},
      {"Nada", {}},
      {"Misto",
       {ParamKind::Text, ParamKind::Integer, ParamKind::Object, ParamKind::Array, ParamKind::Json}},
  };
  return methods;
}

// Each input has its declared kind; the typed readers accept it.
json::value CheckInputs(Invocation& call, const std::vector<ParamKind>& params) {
  Check(call.InputCount() == params.size());
  for (size_t i = 0; i < params.size(); ++i) {
    const json::value& v = call.Input(i);
    switch (params[i]) {
      case ParamKind::Text:
        Check(v.is_string());
        call.Text(i);
        break;
      case ParamKind::Integer:
        Check(v.is_int64() && v.get_int64() >= INT32_MIN && v.get_int64() <= INT32_MAX);
        call.Integer(i);
        break;
      case ParamKind::Object:
        Check(v.is_object());
        call.Object(i);
        break;
      case ParamKind::Array:
        Check(v.is_array());
        call.Array(i);
        break;
      case ParamKind::Json:
        break;
    }
  }
  return json::value(static_cast<int64_t>(params.size()));
}

struct Server {
  HttpSettings settings;
  SessionManager sessions;
  ServerClassRegistry classes;
  std::unique_ptr<RequestPipeline> pipeline;

  Server() {
    ServerClass cls("TFuzz");
    for (const MethodSpec& m : Methods()) {
      const std::vector<ParamKind> params = m.params;
      cls.Add(m.name, params, [params](Invocation& call) { return CheckInputs(call, params); });
    }
    classes.Register(std::move(cls));
    pipeline = std::make_unique<RequestPipeline>(settings, sessions, classes,
                                                 std::make_shared<ServerHooks>());
  }
};

// What the HTTP parser lets through in a request target: visible characters only.
std::string TargetText(const std::string& raw) {
  std::string out;
  for (const char byte : raw) {
    const auto c = static_cast<unsigned char>(byte);
    if (c > 0x20 && c != 0x7F) out += static_cast<char>(c);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Server server;
  FuzzedDataProvider in(data, size);

  static const http::verb kVerbs[] = {http::verb::get, http::verb::post, http::verb::put,
                                      http::verb::delete_};
  HttpRequest request;
  request.method(kVerbs[in.ConsumeIntegralInRange<size_t>(0, 3)]);
  const MethodSpec& method = Methods()[in.ConsumeIntegralInRange<size_t>(0, Methods().size() - 1)];
  std::string target = "/datasnap/rest/TFuzz/";
  target += in.ConsumeBool() ? std::string("\"") + method.name + "\"" : method.name;
  target += TargetText(in.ConsumeRandomLengthString(128));
  request.target(target);
  request.set(http::field::authorization, "Basic dXNlcjpzZW5oYQ==");
  request.body() = in.ConsumeRemainingBytesAsString();
  request.prepare_payload();

  HttpResponse response;
  RequestPipeline::Target reached;
  server.pipeline->Handle(request, "127.0.0.1", response, reached);
  const unsigned status = response.result_int();
  Check(status == 200 || status == 400 || status == 404);
  boost::system::error_code ec;
  const json::value reply = json::parse(response.body(), ec);
  Check(!ec && reply.is_object());
  if (status == 200)
    Check(reply.get_object().contains("result"));
  else
    Check(reply.get_object().contains("error"));

  server.sessions.TerminateAll();
  return 0;
}
