// Each layer declares its names in its own namespace, so two layers may use the same name: the
// central service's outgoing request and the HTTP server's incoming one are both HttpRequest.
// This file compiling is most of the test.
#include <gtest/gtest.h>

#include <type_traits>

#include "central/http_transfer.h"
#include "http/request_pipeline.h"

namespace {

TEST(LayerNamespaces, SameNameInTwoLayersIncludedTogether) {
  static_assert(!std::is_same_v<velmora::central::HttpRequest, velmora::http::HttpRequest>);

  velmora::central::HttpRequest outgoing;
  outgoing.url = "http://127.0.0.1/";
  outgoing.method = "POST";

  velmora::http::HttpRequest incoming;
  incoming.method(boost::beast::http::verb::post);
  incoming.target("/datasnap/rest/");

  EXPECT_EQ(outgoing.method, "POST");
  EXPECT_EQ(incoming.method(), boost::beast::http::verb::post);
  EXPECT_EQ(incoming.target(), "/datasnap/rest/");
}

}  // namespace
