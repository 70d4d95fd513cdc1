#pragma once
// One app server class over HTTP on a port of the system's choice, on the operations fixture's
// SQLite ERP database, and the app's calls: reads answer their JSON body, postings a text in the
// framework's envelope.
#include <boost/json.hpp>
#include <memory>
#include <string>
#include <vector>

#include "app_class_server.h"
#include "http/http_server.h"
#include "operations/operations_test.h"
#include "support/http_test_client.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;
using namespace velmora::http;
using namespace velmora::demo;

class AppHttpTest : public OperationsTest {
 protected:
  // Publishes the class; called by the fixture's SetUp once the database is ready.
  void Serve(ServerClass appClass) {
    className_ = appClass.Name();
    StartAppClassServer(server_, std::move(appClass), 4);
    app_ = std::make_unique<HttpTestClient>(server_.Port());
  }
  void TearDown() override {
    app_.reset();
    server_.Stop();
    OperationsTest::TearDown();
  }

  HttpTestResponse Get(const char* method, const std::vector<std::string>& params) {
    return app_->Get(RestPath(className_, method, params));
  }
  // A posting's text result, `body` sent to the method with `banco` in the path.
  std::string Post(const char* method, const std::string& body, const char* banco = "M") {
    return Resultado(app_->Post(RestPath(className_, method, {banco}), body));
  }
  // The text result in the framework's envelope; "HTTP <status> <body>" for any other answer.
  static std::string Resultado(const HttpTestResponse& r) {
    if (r.status != 200) return "HTTP " + std::to_string(r.status) + " " + r.body + r.error;
    const boost::json::value v = r.Json();
    const boost::json::value& x = v.at("result").at(0);
    return x.is_string() ? std::string(x.get_string()) : boost::json::serialize(x);
  }

  HttpServer server_;
  std::unique_ptr<HttpTestClient> app_;
  std::string className_;
};
