#pragma once
// What every listening socket of the server sets before it binds, and how a failed listen reads.
#include <boost/asio/detail/socket_option.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/socket_base.hpp>
#include <boost/system/error_code.hpp>
#include <string>

namespace velmora::http {

// A port another socket listens on fails the bind on every platform, so a second instance of
// the server refuses to start. On Linux SO_REUSEADDR only lets a restarted server bind while
// connections of its previous run linger in TIME_WAIT. On Windows SO_REUSEADDR would let a
// second process bind a port in use, and TIME_WAIT never blocks a bind: there the listener
// takes the address for itself (SO_EXCLUSIVEADDRUSE).
inline void SetListenerAddressUse(boost::asio::ip::tcp::acceptor& acceptor,
                                  boost::system::error_code& ec) {
#ifdef _WIN32
  using ExclusiveAddressUse =
      boost::asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;
  acceptor.set_option(ExclusiveAddressUse(true), ec);
#else
  acceptor.set_option(boost::asio::socket_base::reuse_address(true), ec);
#endif
}

// Whether a bind failed because another socket has the port. On Windows a port taken with
// SO_EXCLUSIVEADDRUSE refuses the next bind with WSAEACCES, not WSAEADDRINUSE.
inline bool PortInUse(const boost::system::error_code& ec) {
#ifdef _WIN32
  if (ec == boost::asio::error::access_denied) return true;
#endif
  return ec == boost::asio::error::address_in_use;
}

// The reason a listen failed, worded alike on every platform for a port in use (Windows' own
// text is long and follows the system's language).
inline std::string ListenErrorText(const boost::system::error_code& ec) {
  if (PortInUse(ec)) return "Address already in use";
  return ec.message();
}

}  // namespace velmora::http
