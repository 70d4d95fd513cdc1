#include "http/http_server.h"

#include <stdexcept>

#include "http/http_runtime.h"
#include "logging/log.h"

namespace velmora::http {

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;

HttpServer::HttpServer() : hooks_(std::make_shared<ServerHooks>()) {
  sessions_.SetTimeout(std::chrono::milliseconds(settings_.session_timeout));
}

HttpServer::~HttpServer() { Stop(); }

void HttpServer::SetSettings(const HttpSettings& settings) {
  std::lock_guard lock(mutex_);
  settings_ = settings;
  sessions_.SetTimeout(std::chrono::milliseconds(settings.session_timeout));
}

HttpSettings HttpServer::Settings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

void HttpServer::SetHooks(std::shared_ptr<ServerHooks> hooks) {
  std::lock_guard lock(mutex_);
  hooks_ = hooks ? std::move(hooks) : std::make_shared<ServerHooks>();
}

void HttpServer::Start() {
  std::lock_guard lock(mutex_);
  StartLocked();
}

void HttpServer::StartLocked() {
  if (runtime_) return;
  auto runtime = std::make_unique<HttpRuntime>(settings_, sessions_, classes_, hooks_, metrics_);
  runtime->Start();
  runtime_ = std::move(runtime);
  port_.store(runtime_->Port());
}

void HttpServer::Stop() {
  std::lock_guard lock(mutex_);
  StopLocked();
}

void HttpServer::Restart() {
  std::lock_guard lock(mutex_);
  StopLocked();
  StartLocked();
}

void HttpServer::StopLocked() {
  if (!runtime_) return;
  if (runtime_->InWorker())
    throw std::logic_error("the HTTP server cannot be stopped from a request");
  port_.store(0);
  if (!runtime_->Stop()) {
    // A server method outlived the stop time-out and still uses the runtime: leave it to
    // finish on its own rather than pull the runtime from under it.
    GravaLog("Servidor HTTP parado com requisições ainda em execução.");
    (void)runtime_.release();
    return;
  }
  runtime_.reset();
}

int HttpServer::OpenConnections() const {
  std::lock_guard lock(mutex_);
  return runtime_ ? runtime_->OpenConnections() : 0;
}

size_t HttpServer::QueuedRequests() const {
  std::lock_guard lock(mutex_);
  return runtime_ ? runtime_->QueuedRequests() : 0;
}

}  // namespace velmora::http
