#include "fake_central.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "core/clock.h"
#include "central/rest_padrao.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::central;

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;

namespace {

constexpr std::size_t kBodyLimit = 64u * 1024u * 1024u;

bool IsPathKey(const std::string& key) { return !key.empty() && key.front() == '/'; }

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::vector<std::string> SplitPath(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t slash = path.find('/', start);
    const size_t end = slash == std::string_view::npos ? path.size() : slash;
    parts.emplace_back(path.substr(start, end - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  // "/a/b/" -> "", "a", "b", "": the leading and one trailing empty part are not segments.
  if (!parts.empty() && parts.front().empty()) parts.erase(parts.begin());
  if (!parts.empty() && parts.back().empty()) parts.pop_back();
  return parts;
}

bool Matches(const FakeCentral::Request& r, const std::string& key) {
  if (key.empty()) return true;
  if (IsPathKey(key)) return r.path.starts_with(key);
  return r.function == key;
}

}  // namespace

// ---- Reply
// ---------------------------------------------------------------------------------------

FakeCentral::Reply FakeCentral::Reply::Json(const boost::json::value& value, int status) {
  return JsonText(boost::json::serialize(value), status);
}

FakeCentral::Reply FakeCentral::Reply::JsonText(std::string text, int status) {
  Reply r;
  r.status = status;
  r.body = std::move(text);
  return r;
}

FakeCentral::Reply FakeCentral::Reply::Rows(const boost::json::array& rows) {
  boost::json::array wrapper;
  wrapper.emplace_back(rows);
  return Json(boost::json::object{{"result", std::move(wrapper)}});
}

FakeCentral::Reply FakeCentral::Reply::Result(std::string text) {
  return Json(boost::json::object{{"result", boost::json::array{boost::json::value(text)}}});
}

FakeCentral::Reply FakeCentral::Reply::Error(std::string message, std::string member) {
  boost::json::object obj;
  obj[member] = message;
  return Json(obj);
}

FakeCentral::Reply FakeCentral::Reply::Text(std::string text, int status) {
  Reply r;
  r.status = status;
  r.body = std::move(text);
  r.contentType = "text/plain; charset=utf-8";
  return r;
}

FakeCentral::Reply FakeCentral::Reply::Empty(int status) {
  Reply r;
  r.status = status;
  r.body.clear();
  r.contentType.clear();
  return r;
}

FakeCentral::Reply FakeCentral::Reply::Redirect(std::string location, int status) {
  Reply r = Empty(status);
  r.headers.emplace_back("Location", std::move(location));
  return r;
}

FakeCentral::Reply FakeCentral::Reply::Close() {
  Reply r;
  r.close = true;
  return r;
}

// ---- Request
// -------------------------------------------------------------------------------------

std::string FakeCentral::Request::header(std::string_view name) const {
  const std::string wanted = Lower(name);
  for (const auto& [n, v] : headers) {
    if (Lower(n) == wanted) return v;
  }
  return "";
}

bool FakeCentral::Request::hasHeader(std::string_view name) const {
  const std::string wanted = Lower(name);
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& h) { return Lower(h.first) == wanted; });
}

boost::json::value FakeCentral::Request::json() const {
  boost::system::error_code ec;
  boost::json::value v = boost::json::parse(body, ec);
  return ec ? boost::json::value() : v;
}

std::string FakeCentral::Request::par(int n) const {
  const boost::json::value v = json();
  if (!v.is_object()) return "";
  const boost::json::value* member = v.as_object().if_contains("par" + std::to_string(n));
  if (member == nullptr) return "";
  if (member->is_string()) return std::string(member->as_string());
  return boost::json::serialize(*member);
}

// ---- Server
// --------------------------------------------------------------------------------------

class FakeCentral::Impl {
 public:
  class Session;

  Impl() : acceptor_(ioc_, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0)) {
    port_ = acceptor_.local_endpoint().port();
    Accept();
    thread_ = std::thread([this] { ioc_.run(); });
  }

  ~Impl() {
    net::post(ioc_, [this] { CloseAll(); });
    thread_.join();
  }

  uint16_t port() const { return port_; }

  // Scripts -----------------------------------------------------------------------------------
  void answer(const std::string& key, Reply reply) {
    std::lock_guard lock(mutex_);
    scripts_[key].standing = std::move(reply);
  }
  void answerOnce(const std::string& key, Reply reply) {
    std::lock_guard lock(mutex_);
    scripts_[key].once.push_back(std::move(reply));
  }
  void setDefault(Reply reply) {
    std::lock_guard lock(mutex_);
    default_ = std::move(reply);
  }

  // Holds ------------------------------------------------------------------------------------
  void release() {
    std::vector<std::shared_ptr<Session>> freed;
    {
      std::lock_guard lock(mutex_);
      freed.swap(held_);
    }
    net::post(ioc_, [freed = std::move(freed)] {
      for (const auto& session : freed) session->Answer();
    });
  }
  std::size_t heldCount() const {
    std::lock_guard lock(mutex_);
    return held_.size();
  }
  bool waitHeld(std::size_t n, std::chrono::milliseconds bound) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [&] { return held_.size() >= n; });
  }

  // Records ----------------------------------------------------------------------------------
  std::vector<Request> requests(const std::string& key) const {
    std::lock_guard lock(mutex_);
    std::vector<Request> out;
    for (const auto& r : received_) {
      if (Matches(r, key)) out.push_back(r);
    }
    return out;
  }
  std::size_t count(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return CountLocked(key);
  }
  bool waitForRequests(std::size_t n, const std::string& key,
                       std::chrono::milliseconds bound) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [&] { return CountLocked(key) >= n; });
  }
  void clearRequests() {
    std::lock_guard lock(mutex_);
    received_.clear();
  }

  class Session : public std::enable_shared_from_this<Session> {
   public:
    Session(Impl& owner, tcp::socket socket)
        : owner_(owner), stream_(std::move(socket)), timer_(stream_.get_executor()) {}

    void Start() { Read(); }

    void Stop() {
      beast::error_code ec;
      timer_.cancel();
      stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
      stream_.socket().close(ec);
    }

    // Sends the prepared answer (after its delay); runs on the server thread.
    void Answer() {
      if (reply_.delay.count() > 0) {
        timer_.expires_after(reply_.delay);
        timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
          if (!ec) self->Write();
        });
      } else {
        Write();
      }
    }

   private:
    void Read() {
      parser_.emplace();
      parser_->body_limit(kBodyLimit);
      http::async_read(
          stream_, buffer_, *parser_,
          [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnRead(ec); });
    }

    void OnRead(beast::error_code ec) {
      if (ec) {
        Stop();
        return;
      }
      http::request<http::string_body> req = parser_->release();
      keepAlive_ = req.keep_alive();
      reply_ = owner_.Record(req);
      if (reply_.close) {
        Stop();
        return;
      }
      Prepare(req.version());
      if (reply_.hold) {
        owner_.Hold(shared_from_this());
        return;
      }
      Answer();
    }

    void Prepare(unsigned version) {
      response_ = {};
      response_.version(version);
      response_.result(static_cast<unsigned>(reply_.status));
      if (!reply_.contentType.empty()) response_.set(http::field::content_type, reply_.contentType);
      for (const auto& [name, value] : reply_.headers) response_.set(name, value);
      response_.body() = reply_.body;
      response_.keep_alive(keepAlive_);
      response_.prepare_payload();
    }

    void Write() {
      http::async_write(stream_, response_,
                        [self = shared_from_this()](beast::error_code ec, std::size_t) {
                          if (ec || !self->keepAlive_) {
                            self->Stop();
                            return;
                          }
                          self->Read();
                        });
    }

    Impl& owner_;
    beast::tcp_stream stream_;
    net::steady_timer timer_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    http::response<http::string_body> response_;
    Reply reply_;
    bool keepAlive_ = true;
  };

 private:
  struct Script {
    std::deque<Reply> once;
    std::optional<Reply> standing;
  };

  std::size_t CountLocked(const std::string& key) const {
    return static_cast<std::size_t>(std::count_if(
        received_.begin(), received_.end(), [&](const Request& r) { return Matches(r, key); }));
  }

  void Accept() {
    acceptor_.async_accept([this](beast::error_code ec, tcp::socket socket) {
      if (ec) return;  // closed
      socket.set_option(tcp::no_delay(true), ec);
      auto session = std::make_shared<Session>(*this, std::move(socket));
      sessions_.remove_if([](const std::weak_ptr<Session>& w) { return w.expired(); });
      sessions_.push_back(session);
      session->Start();
      Accept();
    });
  }

  void CloseAll() {
    beast::error_code ec;
    acceptor_.close(ec);
    {
      std::lock_guard lock(mutex_);
      held_.clear();
    }
    for (const auto& weak : sessions_) {
      if (auto session = weak.lock()) session->Stop();
    }
    sessions_.clear();
  }

  // Records the request and picks its answer.
  Reply Record(const http::request<http::string_body>& req) {
    Request r;
    r.arrived = SteadyNow();
    r.method = std::string(req.method_string());
    r.target = std::string(req.target());
    const size_t question = r.target.find('?');
    r.path = r.target.substr(0, question);
    if (question != std::string::npos) r.query = r.target.substr(question + 1);
    for (const auto& field : req) {
      r.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    }
    r.body = req.body();
    const std::vector<std::string> segments = SplitPath(r.path);
    auto base = std::find_if(segments.begin(), segments.end(), [](const std::string& s) {
      return s == "getdadosjson" || s == "getdadosfuncao";
    });
    if (base != segments.end() && base + 1 != segments.end()) {
      r.function = *(base + 1);
      r.args.assign(base + 2, segments.end());
    } else {
      r.args = segments;
    }

    std::lock_guard lock(mutex_);
    Reply reply = PickLocked(r);
    received_.push_back(std::move(r));
    changed_.notify_all();
    return reply;
  }

  Reply PickLocked(const Request& r) {
    auto take = [](Script& script) -> std::optional<Reply> {
      if (!script.once.empty()) {
        Reply reply = std::move(script.once.front());
        script.once.pop_front();
        return reply;
      }
      return script.standing;
    };
    if (!r.function.empty()) {
      auto it = scripts_.find(r.function);
      if (it != scripts_.end()) {
        if (auto reply = take(it->second)) return *reply;
      }
    }
    // Path-prefix keys, longest first.
    std::vector<std::string> keys;
    for (const auto& [key, script] : scripts_) {
      if (IsPathKey(key) && r.path.starts_with(key)) keys.push_back(key);
    }
    std::sort(keys.begin(), keys.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const auto& key : keys) {
      if (auto reply = take(scripts_[key])) return *reply;
    }
    return default_;
  }

  void Hold(std::shared_ptr<Session> session) {
    std::lock_guard lock(mutex_);
    held_.push_back(std::move(session));
    changed_.notify_all();
  }

  net::io_context ioc_;
  tcp::acceptor acceptor_;
  uint16_t port_ = 0;
  std::list<std::weak_ptr<Session>> sessions_;  // server thread only

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<std::string, Script> scripts_;
  Reply default_;
  std::vector<Request> received_;
  std::vector<std::shared_ptr<Session>> held_;

  std::thread thread_;
};

// ---- FakeCentral
// ---------------------------------------------------------------------------------

FakeCentral::FakeCentral() : impl_(std::make_unique<Impl>()) {}
FakeCentral::~FakeCentral() = default;

uint16_t FakeCentral::port() const { return impl_->port(); }

std::string FakeCentral::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port()) + std::string(path);
}
std::string FakeCentral::jsonBase() const { return url("/getdadosjson/"); }
std::string FakeCentral::funcBase() const { return url("/getdadosfuncao/"); }

void FakeCentral::pointAt(TRestPadrao& rest) const {
  rest.QN_URL = funcBase();
  rest.QN_URL_JSON = jsonBase();
}

void FakeCentral::answer(const std::string& key, Reply reply) {
  impl_->answer(key, std::move(reply));
}
void FakeCentral::answerOnce(const std::string& key, Reply reply) {
  impl_->answerOnce(key, std::move(reply));
}
void FakeCentral::setDefault(Reply reply) { impl_->setDefault(std::move(reply)); }

void FakeCentral::release() { impl_->release(); }
std::size_t FakeCentral::heldCount() const { return impl_->heldCount(); }
bool FakeCentral::waitHeld(std::size_t n, std::chrono::milliseconds bound) const {
  return impl_->waitHeld(n, bound);
}

std::vector<FakeCentral::Request> FakeCentral::requests(const std::string& key) const {
  return impl_->requests(key);
}
std::size_t FakeCentral::count(const std::string& key) const { return impl_->count(key); }
FakeCentral::Request FakeCentral::last(const std::string& key) const {
  std::vector<Request> all = impl_->requests(key);
  if (all.empty()) throw std::out_of_range("FakeCentral: no request for '" + key + "'");
  return all.back();
}
bool FakeCentral::waitForRequests(std::size_t n, const std::string& key,
                                  std::chrono::milliseconds bound) const {
  return impl_->waitForRequests(n, key, bound);
}
void FakeCentral::clearRequests() { impl_->clearRequests(); }

uint16_t FakeCentral::closedPort() {
  net::io_context ioc;
  tcp::acceptor acceptor(ioc, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0));
  const uint16_t port = acceptor.local_endpoint().port();
  acceptor.close();
  return port;
}
