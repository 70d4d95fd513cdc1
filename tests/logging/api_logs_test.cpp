#include <gtest/gtest.h>

#include <stdexcept>

#include "log_fixture.h"
#include "util/base64.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;

namespace {

boost::json::object Request(const char* json) { return boost::json::parse(json).as_object(); }

TEST_F(LogTest, SalvaLogApiWritesBelowTheApiFolder) {
  EXPECT_EQ(SalvaLogApi(Request(R"({"api":"tirsa","msg":"coleta ok","filename":"coletas"})")),
            "777");
  EXPECT_EQ(File("velmora01/@tirsa/Logs/202412/coletas.log"), "15/12/24 08:03:07 - coleta ok\r\n");
}

TEST_F(LogTest, SalvaLogApiEmptyFileNameWithDevice) {
  // Member names in any letter case; a null member reads as empty.
  EXPECT_EQ(SalvaLogApi(Request(R"({"API":"tirsa","Msg":"m","Device":"C01","FILENAME":null})")),
            "777");
  EXPECT_EQ(File("velmora01/@tirsa/Logs/202412/151224_C01.log"), "15/12/24 08:03:07 - m\r\n");
}

TEST_F(LogTest, SalvaLogApiCleansNames) {
  SalvaLogApi(Request(
      R"({"api":"../../..\\etc","msg":"x","device":"a/../b","filename":"..\\..\\passwd"})"));
  EXPECT_EQ(File("velmora01/@etc/Logs/202412/passwd_ab.log"), "15/12/24 08:03:07 - x\r\n");
  SalvaLogApi(Request(R"({"api":"..../x","msg":"y","filename":"./.nome"})"));
  // Slashes go first, so "./." becomes ".." and goes too.
  EXPECT_EQ(File("velmora01/@x/Logs/202412/nome.log"), "15/12/24 08:03:07 - y\r\n");
}

TEST_F(LogTest, CarregaLogApiReadsTheDayAsked) {
  SalvaLogApi(Request(R"({"api":"brevizo","msg":"requisição","device":"T1"})"));
  SetClock(2025, 3, 2, 10, 0, 0);  // reading later does not matter: the date asked does
  EXPECT_EQ(CarregaLogApi(Request(R"({"api":"brevizo","date":"15/12/2024","device":"T1"})")),
            "15/12/24 08:03:07 - requisição\r\n");

  SalvaLogApi(Request(R"({"api":"brevizo","msg":"4w==","filename":"b64"})"));
  // format "base64" runs the text read through the decoder (one byte per character).
  const std::string text = "02/03/25 10:00:00 - 4w==\r\n";
  EXPECT_EQ(CarregaLogApi(Request(
                R"({"api":"brevizo","date":"02/03/2025","filename":"b64","format":"BASE64"})")),
            DecodificaBase64(text, false));
  EXPECT_EQ(CarregaLogApi(Request(R"({"api":"brevizo","date":"2/3/2025","filename":"b64"})")),
            text);
}

TEST_F(LogTest, CarregaLogApiErrors) {
  try {
    CarregaLogApi(Request(R"({"api":"brevizo","date":"14/12/2024"})"));
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Arquivo .log não encontrado.");
  }
  for (const char* date : {"", "31/02/2024", "2024-12-15", "aa/bb/cccc"}) {
    boost::json::object req{{"api", "brevizo"}, {"date", date}};
    EXPECT_THROW(CarregaLogApi(req), std::runtime_error) << date;
  }
}

}  // namespace
