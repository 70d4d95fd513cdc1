#pragma once
// What hooks and server methods may read about the HTTP request being served. Views point into
// the request, which outlives every hook and method call of that request.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::http {
struct QueryParam {
  std::string name;
  std::string value;
};

class RequestInfo {
 public:
  virtual ~RequestInfo() = default;

  virtual std::string_view Verb() const = 0;                         // as sent ("GET", "POST", ...)
  virtual std::string_view Target() const = 0;                       // path and query as sent
  virtual std::string_view Header(std::string_view name) const = 0;  // empty when absent
  virtual std::string_view Body() const = 0;

  std::string_view Path() const {
    const auto t = Target();
    return t.substr(0, t.find('?'));
  }
  // Decoded path segments after the REST context: Class, Method, parameters.
  const std::vector<std::string>& Segments() const { return segments_; }
  const std::vector<QueryParam>& Query() const { return query_; }
  const std::string& RemoteIP() const { return remoteIp_; }
  // "http" or "https".
  std::string_view Protocol() const { return tls_ ? "https" : "http"; }

 protected:
  std::vector<std::string> segments_;
  std::vector<QueryParam> query_;
  std::string remoteIp_;
  bool tls_ = false;
};

}  // namespace velmora::http
