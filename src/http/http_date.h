#pragma once
// The Date header's text ("Sat, 02 Jan 2027 10:48:00 GMT"), formatted once a second per thread:
// every answer carries it, so it must cost no more than a look at the clock.
#include <string_view>

namespace velmora::http {
// Valid until the calling thread's next call.
std::string_view HttpDate();

}  // namespace velmora::http
