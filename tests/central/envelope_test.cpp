// How answers become result envelopes, and how GetResult and IsValidResponse read them.
#include <gtest/gtest.h>

#include "central_fixture.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;
using namespace velmora::central;

namespace central_test {
namespace {

struct EnvelopeCase {
  const char* name;
  Reply reply;
  const char* envelope;  // JSON text of the expected envelope
};

class EnvelopeTest : public CentralTest {};

TEST_F(EnvelopeTest, AnswersBecomeEnvelopesThroughTheEngine) {
  const EnvelopeCase cases[] = {
      {"plain array", Reply::JsonText(R"([{"a":"1"},{"a":"2"}])"), R"([{"a":"1"},{"a":"2"}])"},
      {"result with inner array", Reply::JsonText(R"({"result":[[{"a":"1"},{"b":"2"}]]})"),
       R"([{"a":"1"},{"b":"2"}])"},
      {"result with inner empty array", Reply::JsonText(R"({"result":[[]]})"), "[]"},
      {"result with a string", Reply::JsonText(R"({"result":["OK"]})"), R"([{"result":"OK"}])"},
      {"result with strings", Reply::JsonText(R"({"result":["A","B"]})"), R"([{"result":"A,B"}])"},
      {"result with an object", Reply::JsonText(R"({"result":[{"x":1}]})"),
       R"([{"result":[{"x":1}]}])"},
      {"result with an empty array", Reply::JsonText(R"({"result":[]})"), R"([{"result":[]}])"},
      {"result not an array", Reply::JsonText(R"({"result":"x"})"), R"([{"result":"x"}])"},
      {"result and more members", Reply::JsonText(R"({"result":["OK"],"extra":1})"),
       R"([{"result":["OK"],"extra":1}])"},
      {"other object", Reply::JsonText(R"({"erro":"falhou","detalhe":"x"})"),
       R"([{"erro":"falhou","detalhe":"x"}])"},
      {"string scalar", Reply::JsonText(R"("abc")"), R"([{"result":"\"abc\""}])"},
      {"number scalar", Reply::JsonText("42"), R"([{"result":"42"}])"},
      {"true", Reply::JsonText("true"), R"([{"result":"true"}])"},
      {"null", Reply::JsonText("null"), R"([{"result":"null"}])"},
      {"not JSON", Reply::Text("ONLINE"), R"([{"result":"ONLINE"}])"},
      {"html garbage", Reply::Text("<html>oops</html>"), R"([{"result":"<html>oops</html>"}])"},
      {"{...:[...]} text", Reply::Text(R"({lixo:["A","B"] fim)"), R"([{"result":"A,B"}])"},
      {"{ with :[ but no ]", Reply::Text(R"({lixo:["A")"), R"([{"result":""}])"},
      {"empty array", Reply::JsonText("[ ]"), "[]"},
      {"empty object", Reply::JsonText("{}"), "[]"},
      {"empty body", Reply::Empty(), "[]"},
      {"500 with a body", Reply::JsonText(R"({"error":"boom"})", 500), R"([{"error":"boom"}])"},
      {"404 with text", Reply::Text("Not here", 404), R"([{"result":"Not here"}])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    central_.answerOnce("table", c.reply);
    const boost::json::array envelope = Call("table");
    EXPECT_EQ(boost::json::serialize(envelope), c.envelope);
  }
  EXPECT_EQ(central_.count("table"), std::size(cases));
}

TEST_F(EnvelopeTest, ValidityOfEnvelopesAndTheirLogLines) {
  struct Case {
    const char* envelope;
    bool valid;
    const char* logged;  // expected log line part, "" for none
  };
  const Case cases[] = {
      {"[]", false, ""},
      {R"([{"a":1},{"erro":"x"}])", true, ""},
      {R"(["texto"])", true, ""},
      {R"([{"erro":"sem acesso"}])", false, "Resposta inválida do servidor: (sem acesso)"},
      {R"([{"ERROS":"dois"}])", false, "Resposta inválida do servidor: (dois)"},
      {R"([{"Error":"tres","result":"OK"}])", false, "Resposta inválida do servidor: (tres)"},
      {R"([{"hostname":"h","port":1}])", true, ""},
      {R"([{"result":"OK"}])", true, ""},
      {R"([{"result":""}])", false, "Resposta inválida do servidor: ()"},
      {R"([{"result":"Error: (f) REST request failed: x|"}])", false,
       "Resposta inválida do servidor: (Error: (f) REST request failed: x|)"},
      {R"([{"result":[1,2]}])", false, "Resposta inválida do servidor: ()"},
      {R"([{}])", false, "Erro ao validar resposta do servidor: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.envelope);
    const std::string before = LogText();
    const boost::json::array envelope = boost::json::parse(c.envelope).as_array();
    EXPECT_EQ(TRestPadrao::IsValidResponse(envelope), c.valid);
    const std::string added = LogText().substr(before.size());
    if (*c.logged == '\0') {
      EXPECT_EQ(added, "");
    } else {
      EXPECT_NE(added.find(c.logged), std::string::npos) << added;
    }
  }
}

TEST(GetResult, ReadsTheResultTextOrTheWholeEnvelope) {
  struct Case {
    const char* envelope;
    const char* text;
  };
  const Case cases[] = {
      {"[]", ""},
      {R"([{"result":"OK"}])", "OK"},
      {R"([{"result":42}])", "42"},
      {R"([{"result":[{"a":1}]}])", R"([{"a":1}])"},
      {R"([{"result":""}])", R"("")"},
      {R"([{"a":"1","result":"x"}])", R"([{"a":"1","result":"x"}])"},
      {R"([{"a":1},{"b":2}])", R"([{"a":1},{"b":2}])"},
      {R"(["x"])", ""},
      {R"([{}])", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.envelope);
    EXPECT_EQ(TRestPadrao::GetResult(boost::json::parse(c.envelope).as_array()), c.text);
  }
}

TEST_F(EnvelopeTest, AResultOfOkReadsAsOkAndIsValid) {
  central_.answer("ok", Reply::Result("OK"));
  const boost::json::array envelope = Call("ok");
  EXPECT_EQ(TRestPadrao::GetResult(envelope), "OK");
  EXPECT_TRUE(TRestPadrao::IsValidResponse(envelope));
}

}  // namespace
}  // namespace central_test
