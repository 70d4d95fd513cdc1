#pragma once
// The body type of requests: a std::string, like Beast's string_body, except in how it grows
// while a body is read. string_body reserves the announced Content-Length before the first byte
// arrives, so a client can make the server set aside up to the body limit by announcing it;
// here memory grows with the bytes received (doubling, never past the announced length, so a
// body of known length ends with exactly its size allocated). The connection sets aside a known
// length itself, once the request was let in and the length fits the budget of bodies in
// flight (see http_connection.cpp).
#include <algorithm>
#include <boost/asio/buffer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/optional/optional.hpp>
#include <cstdint>
#include <string>

namespace velmora::http {
struct RequestBody {
  using value_type = std::string;

  static std::uint64_t size(const value_type& body) { return body.size(); }

  class reader {
   public:
    template <bool isRequest, class Fields>
    reader(boost::beast::http::header<isRequest, Fields>&, value_type& body) : body_(body) {}

    void init(const boost::optional<std::uint64_t>& length, boost::beast::error_code& ec) {
      announced_ = length ? *length : 0;
      ec = {};
    }

    template <class ConstBufferSequence>
    std::size_t put(const ConstBufferSequence& buffers, boost::beast::error_code& ec) {
      const std::size_t n = boost::asio::buffer_size(buffers);
      const std::size_t size = body_.size();
      if (n > body_.max_size() - size) {
        ec = boost::beast::http::error::buffer_overflow;
        return 0;
      }
      Grow(size + n);
      body_.resize(size + n);
      ec = {};
      return boost::asio::buffer_copy(boost::asio::buffer(body_.data() + size, n), buffers);
    }

    void finish(boost::beast::error_code& ec) { ec = {}; }

   private:
    // Into a new string of exactly the capacity chosen: reserve on the body itself may round
    // it up (to twice the old capacity), past the announced length.
    void Grow(std::size_t needed) {
      if (needed <= body_.capacity()) return;
      std::size_t next = std::max(needed, body_.capacity() * 2);
      if (announced_ >= needed)
        next = static_cast<std::size_t>(std::min<std::uint64_t>(next, announced_));
      value_type grown;
      grown.reserve(next);
      grown.assign(body_);
      body_ = std::move(grown);
    }

    value_type& body_;
    std::uint64_t announced_ = 0;  // Content-Length; 0 when chunked or absent
  };

  using writer = boost::beast::http::string_body::writer;
};

}  // namespace velmora::http
