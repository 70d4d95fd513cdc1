#pragma once
// SilentListener: a central service that accepts connections and never answers. It listens on
// 127.0.0.1 (a port of the system's choosing), accepts every connection on its own thread and
// holds the socket open without reading or writing, until it is destroyed. A client's call to it
// waits for its whole time-out unless something else ends it.
//
//   SilentListener silent;
//   rest.QN_URL_JSON = silent.url("/getdadosjson/");
//   ... start a call on another thread ...
//   ASSERT_TRUE(silent.waitAccepted(1));   // the call is in flight (connected, unanswered)
#include <boost/asio.hpp>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class SilentListener {
 public:
  SilentListener() : acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
    Accept();
    thread_ = std::thread([this] { io_.run(); });
  }
  ~SilentListener() {
    io_.stop();
    thread_.join();
  }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  unsigned short port() const { return acceptor_.local_endpoint().port(); }
  std::string url(const std::string& path = "/") const {
    return "http://127.0.0.1:" + std::to_string(port()) + path;
  }

  std::size_t accepted() const {
    std::lock_guard lock(mutex_);
    return held_.size();
  }
  // Waits (bounded, never a fixed sleep) until n connections have been accepted.
  bool waitAccepted(std::size_t n,
                    std::chrono::milliseconds bound = std::chrono::milliseconds(10000)) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [&] { return held_.size() >= n; });
  }

 private:
  void Accept() {
    acceptor_.async_accept(
        [this](boost::system::error_code ec, boost::asio::ip::tcp::socket socket) {
          if (ec) return;
          {
            std::lock_guard lock(mutex_);
            held_.push_back(std::make_unique<boost::asio::ip::tcp::socket>(std::move(socket)));
          }
          changed_.notify_all();
          Accept();
        });
  }

  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::unique_ptr<boost::asio::ip::tcp::socket>> held_;  // open until destruction
  std::thread thread_;
};
