// The OpenAPI description against the method tables it is generated from: every method of every
// class the service offers appears with its verbs, its inputs in order and of their kinds, its
// answer form and its roles; withdrawn classes are left out and the address layout follows the
// settings. (tools/check_openapi.mjs validates the document itself with an OpenAPI validator.)
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <string>

#include "app/server_produtos.h"
#include "central/dm_rest.h"
#include "database/dm_conexao.h"
#include "http/openapi.h"
#include "service/api_document.h"
#include "support/test_installation.h"

using namespace velmora::app;
using namespace velmora::central;
using namespace velmora::database;
using namespace velmora::http;
using namespace velmora::service;

namespace {

namespace json = boost::json;

std::string S(const json::value& v) { return v.is_string() ? std::string(v.as_string()) : ""; }

const char* KindText(ParamKind kind) {
  switch (kind) {
    case ParamKind::Text:
      return "Text";
    case ParamKind::Json:
      return "Json";
    case ParamKind::Object:
      return "Object";
    case ParamKind::Array:
      return "Array";
    case ParamKind::Integer:
      return "Integer";
  }
  return "?";
}

std::string UrlForm(const std::string& prefix, const std::string& cls, const ServerMethod& m) {
  std::string path = prefix + cls + "/" + m.name + "/";
  for (size_t i = 0; i < m.params.size(); ++i) path += "{p" + std::to_string(i + 1) + "}/";
  return path;
}

class OpenApiTest : public ::testing::Test {
 protected:
  void SetUp() override { servidor_.OfferEveryClass(); }
  const ServerClassRegistry& Classes() { return servidor_.DSServer1().Classes(); }

  TestInstallation instalacao_;
  TDMRest rest_{instalacao_};
  TDMConexao conexao_{instalacao_, instalacao_.login};
  TServerProdutos servidor_{rest_, conexao_};
};

TEST_F(OpenApiTest, EveryRegisteredMethodAppearsWithItsVerbsInputsAnswerAndRoles) {
  const json::object doc = json::parse(ServiceApiDocument()).as_object();
  EXPECT_EQ(doc.at("openapi"), "3.1.0");
  const json::object& paths = doc.at("paths").as_object();
  size_t methods = 0;
  size_t bareArrays = 0;
  size_t gated = 0;
  ASSERT_GE(Classes().Names().size(), 5u);
  for (const std::string& name : Classes().Names()) {
    const ServerClass* cls = Classes().Find(name);
    ASSERT_NE(cls, nullptr);
    ASSERT_FALSE(cls->Methods().empty()) << name;
    for (const ServerMethod& m : cls->Methods()) {
      ++methods;
      const std::string path = UrlForm("/datasnap/rest/", name, m);
      SCOPED_TRACE(path);
      const json::object* item = paths.if_contains(path) ? &paths.at(path).as_object() : nullptr;
      ASSERT_NE(item, nullptr);
      for (const char* verb : {"get", "post", "put", "delete"}) {
        ASSERT_TRUE(item->contains(verb)) << verb;
        const json::object& op = item->at(verb).as_object();
        EXPECT_EQ(S(op.at("summary")), name + "." + m.name);
        const std::string answer = m.traits.answer == AnswerForm::BareArray
                                       ? "#/components/responses/BareArray"
                                       : "#/components/responses/Result";
        EXPECT_EQ(S(op.at("responses").at("200").at("$ref")), answer) << verb;
        if (m.traits.roles.empty()) {
          EXPECT_FALSE(op.contains("x-velmora-roles"));
        } else {
          json::array roles;
          for (const auto& r : m.traits.roles) roles.emplace_back(r);
          EXPECT_EQ(op.at("x-velmora-roles"), roles);
          // One security alternative per role and way in (credentials or session).
          EXPECT_EQ(op.at("security").as_array().size(), 2 * m.traits.roles.size());
        }
      }
      // The inputs in order, each of its kind.
      const json::array empty;
      const json::array& params =
          item->contains("parameters") ? item->at("parameters").as_array() : empty;
      ASSERT_EQ(params.size(), m.params.size());
      for (size_t i = 0; i < m.params.size(); ++i) {
        EXPECT_EQ(S(params[i].at("name")), "p" + std::to_string(i + 1));
        EXPECT_EQ(params[i].at("in"), "path");
        EXPECT_EQ(S(params[i].at("x-velmora-kind")), KindText(m.params[i])) << i;
      }
      if (m.traits.answer == AnswerForm::BareArray) ++bareArrays;
      if (!m.traits.roles.empty()) ++gated;
    }
  }
  // The apps' array methods and the administration methods are marked in the tables.
  EXPECT_GT(bareArrays, 20u);
  EXPECT_GE(gated, 9u);
  EXPECT_GT(methods, 100u);
}

TEST_F(OpenApiTest, BodyFormCarriesTheTrailingInputsAndTheDocumentFollowsTheTables) {
  const json::object doc = json::parse(ServiceApiDocument()).as_object();
  const json::object& paths = doc.at("paths").as_object();
  // (banco, JsonReq): banco in the URL, the rows in the body, bare or as _parameters.
  const std::string post = "/datasnap/rest/TTirsa/func_PostInventario/{p1}/";
  ASSERT_TRUE(paths.contains(post));
  EXPECT_FALSE(paths.at(post).as_object().contains("get"));
  const json::value& body =
      paths.at(post).at("post").at("requestBody").at("content").at("application/json").at("schema");
  const json::array& forms = body.at("anyOf").as_array();
  ASSERT_EQ(forms.size(), 2u);
  EXPECT_EQ(forms[0].at("x-velmora-kind"), "Array");
  EXPECT_EQ(forms[1].at("properties").at("_parameters").at("maxItems"), 1);
  // Every input text: all of them in the body.
  const std::string admin = "/datasnap/rest/TFacadePadrao/AdminCommand/";
  ASSERT_TRUE(paths.contains(admin));
  EXPECT_EQ(paths.at(admin)
                .at("put")
                .at("requestBody")
                .at("content")
                .at("application/json")
                .at("schema")
                .at("properties")
                .at("_parameters")
                .at("prefixItems")
                .as_array()
                .size(),
            5u);
  // Basic credentials and the Pragma session.
  const json::value& schemes = doc.at("components").at("securitySchemes");
  EXPECT_EQ(schemes.at("basicAuth").at("scheme"), "basic");
  EXPECT_EQ(schemes.at("dsSession").at("in"), "header");
  EXPECT_EQ(schemes.at("dsSession").at("name"), "Pragma");

  // A withdrawn class is not described; the layout is the server's.
  ServerClassRegistry& classes = servidor_.DSServer1().Classes();
  ASSERT_TRUE(classes.Withdraw("TPalvo"));
  HttpSettings settings;
  settings.mount = "loja/";
  settings.ds_context = "ds/";
  settings.rest_context = "api/";
  const json::object other = OpenApiDocument(classes, settings, "9");
  bool palvo = false;
  bool tirsa = false;
  for (const auto& [path, item] : other.at("paths").as_object()) {
    EXPECT_EQ(std::string(path).rfind("/loja/ds/api/", 0), 0u) << path;
    palvo = palvo || std::string(path).find("/TPalvo/") != std::string::npos;
    tirsa = tirsa || std::string(path).find("/TTirsa/") != std::string::npos;
  }
  EXPECT_FALSE(palvo);
  EXPECT_TRUE(tirsa);
  EXPECT_EQ(other.at("info").at("version"), "9");
}

}  // namespace
