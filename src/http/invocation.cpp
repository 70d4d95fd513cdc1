#include "http/invocation.h"

namespace velmora::http {

std::string_view Invocation::Text(size_t i) const {
  const auto& s = inputs_.at(i).as_string();
  return {s.data(), s.size()};
}

int32_t Invocation::Integer(size_t i) const {
  return static_cast<int32_t>(inputs_.at(i).as_int64());
}

const boost::json::object& Invocation::Object(size_t i) const { return inputs_.at(i).as_object(); }

const boost::json::array& Invocation::Array(size_t i) const { return inputs_.at(i).as_array(); }

boost::json::array Invocation::TakeArray(size_t i) { return std::move(inputs_.at(i).as_array()); }

}  // namespace velmora::http
