// Values from outside in log lines: one line of valid UTF-8 whatever the value holds, in the
// service log, the API logs and what the readers give back.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <string>

#include "log_fixture.h"
#include "logging/log_escape.h"
#include "util/utf8.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;

namespace {

const char* kToday = "velmora01/Logs/202412/151224.log";

struct EscapeCase {
  const char* name;
  std::string in;
  std::string out;
};

TEST(LogEscape, ControlsAndInvalidUtf8) {
  const EscapeCase cases[] = {
      {"plain text is kept", "TFacadePadrao.EchoString/ONLINE/",
       "TFacadePadrao.EchoString/ONLINE/"},
      {"accents are kept", "Versão não", "Versão não"},
      {"backslashes are kept", "C:\\dados\\a.log", "C:\\dados\\a.log"},
      {"CR LF", "a\r\n02/01/27 09:41:09 - Parada", "a\\r\\n02/01/27 09:41:09 - Parada"},
      {"tab", "a\tb", "a\\tb"},
      {"NUL and other C0", std::string("a\0b\x1b[31m\x7f", 9), "a\\x00b\\x1B[31m\\x7F"},
      {"C1 next line",
       "a\xC2\x85"
       "b",
       "a\\u0085b"},
      {"line and paragraph separators",
       "a\xE2\x80\xA8"
       "b\xE2\x80\xA9",
       "a\\u2028b\\u2029"},
      {"lone continuation byte", "a\x80z", "a\xEF\xBF\xBDz"},
      {"Latin-1 byte", "S\xE3o", "S\xEF\xBF\xBDo"},
      {"truncated sequence then LF", "\xE2\x82\n", "\xEF\xBF\xBD\\n"},
      {"overlong slash", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"encoded surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    const std::string escaped = EscapeLogValue(c.in);
    EXPECT_EQ(escaped, c.out) << c.name;
    EXPECT_EQ(NeedsLogEscape(c.in), c.in != c.out) << c.name;
    EXPECT_TRUE(IsValidUtf8(escaped)) << c.name;
    EXPECT_EQ(EscapeLogValue(escaped), escaped) << c.name << ": escaping twice changes nothing";
  }
}

TEST_F(LogTest, EveryLineIsOneLineOfValidUtf8) {
  instalacao_.Weblog = true;
  GravaLog(
      "REQUEST(127.0.0.1): TFacadePadrao.EchoString/x\r\n15/12/24 08:03:07 - "
      "Parada de serviço em andamento. Desativando servidor.../");
  GravaLog(std::string("usuário \xFF\xFE") + '\0' + "fim");
  EXPECT_EQ(File(kToday),
            "15/12/24 08:03:07 - REQUEST(127.0.0.1): TFacadePadrao.EchoString/x\\r\\n15/12/24 "
            "08:03:07 - Parada de serviço em andamento. Desativando servidor.../\r\n"
            "15/12/24 08:03:07 - usuário \xEF\xBF\xBD\xEF\xBF\xBD\\x00fim\r\n");
  // The central service's log gets the line as written.
  ASSERT_EQ(sink_.lines().size(), 2u);
  EXPECT_EQ(sink_.lines()[0].find('\n'), std::string::npos);
}

TEST_F(LogTest, OwnLineBreaksAreKeptAndValuesEscaped) {
  GravaLog(LogText("QUERY PARAMS: a=").Value("1\r\nb=2").Own("\r\nc=3\r\n"));
  EXPECT_EQ(File(kToday), "15/12/24 08:03:07 - QUERY PARAMS: a=1\\r\\nb=2\r\nc=3\r\n\r\n");
}

TEST_F(LogTest, ApiLogLinesAreEscapedAndReadBackAsValidUtf8) {
  const auto request =
      boost::json::parse(
          R"({"api":"tirsa","msg":"coleta\r\n15/12/24 08:03:07 - falsa","filename":"c"})")
          .as_object();
  EXPECT_EQ(SalvaLogApi(request), "777");
  EXPECT_EQ(File("velmora01/@tirsa/Logs/202412/c.log"),
            "15/12/24 08:03:07 - coleta\\r\\n15/12/24 08:03:07 - falsa\r\n");

  // A file another writer left with bytes that are not UTF-8 reads back as valid UTF-8.
  folder_.Write(kToday, "15/12/24 07:00:00 - S\xE3o Paulo\r\n");
  EXPECT_EQ(LeLogData(Now()), "15/12/24 07:00:00 - S\xEF\xBF\xBDo Paulo\r\n");
}

}  // namespace
