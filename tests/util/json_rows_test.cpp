// Row objects and row arrays: lookup, removal, addition, renaming, finding, the line list, the
// one-message reply, and the configuration sections.
#include <gtest/gtest.h>

#include <stdexcept>

#include "util/json_rows.h"
#include "util/json_section.h"

using namespace velmora::util;

namespace json = boost::json;

namespace {

json::array Rows(const char* text) { return json::parse(text).as_array(); }
json::object Obj(const char* text) { return json::parse(text).as_object(); }
std::string Text(const json::value& v) { return json::serialize(v); }

TEST(BuscaValor, FirstCaseInsensitiveMatch) {
  json::object o = Obj(R"({"COD":"7","nome":"x","DESCRIÇÃO":"d","\"Q\"":"q"})");
  const json::object& c = o;
  ASSERT_NE(BuscaValor(c, "cod"), nullptr);
  EXPECT_EQ(*BuscaValor(c, "cod"), "7");
  EXPECT_EQ(*BuscaValor(c, "NOME"), "x");
  EXPECT_EQ(*BuscaValor(c, "descrição"), "d");
  EXPECT_EQ(*BuscaValor(c, "q"), "q");  // double quotes in a name are not part of it
  EXPECT_EQ(BuscaValor(c, "outro"), nullptr);
  *BuscaValor(o, "Cod") = "8";
  EXPECT_EQ(o.at("COD"), "8");
}

TEST(RetiraPar, RemovesOnlyTheMatchKeepingOrder) {
  json::object o = Obj(R"({"a":1,"b":2,"c":3,"d":4})");
  const auto taken = RetiraPar(o, "B");
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(taken->first, "b");
  EXPECT_EQ(taken->second, 2);
  EXPECT_EQ(Text(o), R"({"a":1,"c":3,"d":4})");
  EXPECT_FALSE(RetiraPar(o, "x").has_value());
  EXPECT_EQ(Text(o), R"({"a":1,"c":3,"d":4})");
}

TEST(RowArray, RemoveAndAddFields) {
  json::array rows = Rows(R"([{"A":1,"B":2,"C":3},{"C":3},{"b":5,"X":"y"}])");
  EXPECT_TRUE(RemoveCampo(rows, "b"));
  EXPECT_EQ(Text(rows), R"([{"A":1,"C":3},{"C":3},{"X":"y"}])");

  EXPECT_TRUE(AdicionaCampo(rows, "COD_LOJA", "1"));
  EXPECT_TRUE(AdicionaCampo(rows, "x", "nao substitui"));  // present as "X" in the last row
  EXPECT_TRUE(AdicionaCampo(rows, "VAZIO", ""));
  EXPECT_TRUE(AdicionaCampo(rows, "", "sem nome"));
  EXPECT_EQ(Text(rows), R"([{"A":1,"C":3,"COD_LOJA":"1","x":"nao substitui"},)"
                        R"({"C":3,"COD_LOJA":"1","x":"nao substitui"},{"X":"y","COD_LOJA":"1"}])");

  json::array mixed = Rows(R"([{"A":1},2,{"A":3}])");
  EXPECT_FALSE(RemoveCampo(mixed, "a"));
  EXPECT_EQ(Text(mixed), R"([{},2,{"A":3}])");  // the rows before the failure changed
  EXPECT_FALSE(AdicionaCampo(mixed, "N", "1"));
}

TEST(RowArray, RenameMovesThePairToTheEndAsText) {
  json::array rows = Rows(R"([{"X":12.5,"A":1},{"A":2,"x":null},{"A":3,"X":"t","Y":"old"}])");
  EXPECT_TRUE(RenomeiaCampo(rows, "x", "N"));
  EXPECT_EQ(Text(rows), R"([{"A":1,"N":"12,5"},{"A":2,"N":null},{"A":3,"Y":"old","N":"t"}])");

  // A pair that already has the new name is replaced, and the renamed pair comes last.
  json::array clash = Rows(R"([{"Y":"old","X":"new","Z":0}])");
  EXPECT_TRUE(RenomeiaCampo(clash, "X", "Y"));
  EXPECT_EQ(Text(clash), R"([{"Z":0,"Y":"new"}])");

  json::array missing = Rows(R"([{"X":1},{"A":2},{"X":3}])");
  EXPECT_FALSE(RenomeiaCampo(missing, "X", "N"));
  EXPECT_EQ(Text(missing), R"([{"N":"1"},{"A":2},{"X":3}])");
}

TEST(RowArray, BuscaObjeto) {
  const json::array rows =
      Rows(R"([{"A":"1"},{"COD":7,"N":"sete"},{"cod":"8"},{"COD":"7","N":"outro"}])");
  const json::object* found = BuscaObjeto(rows, "cod", "7");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->at("N"), "sete");  // a number matches by its text
  EXPECT_EQ(BuscaObjeto(rows, "COD", "8"), &rows[2].get_object());
  EXPECT_EQ(BuscaObjeto(rows, "COD", ""), &rows[1].get_object());
  EXPECT_EQ(BuscaObjeto(rows, "COD", "9"), nullptr);
  EXPECT_EQ(BuscaObjeto(rows, "COD", "07"), nullptr);
  EXPECT_EQ(BuscaObjeto(Rows(R"([1,{"COD":"7"}])"), "COD", "7"), nullptr);
}

TEST(MontaStringList, NameValueLinesWithBlankLineAfterEachRow) {
  std::vector<std::string> lines{"antiga"};
  EXPECT_NO_THROW(MontaStringList(Rows(R"([{"A":"1","B":null,"C":2.5},{"\"D\"":true}])"), lines));
  const std::vector<std::string> expected{"A=1", "B=", "C=2,5", "", "D=true", ""};
  EXPECT_EQ(lines, expected);

  try {
    MontaStringList(Rows(R"([{"A":"1"},"x"])"), lines);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Erro ao montar StringList: o elemento 2 não é um objeto JSON");
  }
}

TEST(JSONMensagem, OneObjectWithTheEscapedText) {
  EXPECT_EQ(Text(JSONMensagem("Erro",
                              "linha 1\nlinha \xE2\x80\x9C"
                              "2\xE2\x80\x9D")),
            R"([{"Erro":"linha 1\\nlinha \"2\""}])");
  EXPECT_EQ(Text(JSONMensagem("", "texto")), "[{}]");
  EXPECT_EQ(Text(JSONMensagem("Erro", "")), "[{}]");
}

TEST(ExtraiJSON, Sections) {
  const std::string source =
      R"(cabeçalho [CONFIG]{"Porta":"8080","Lista":[1,2]}[REST][{"a":1},{"b":2}];)"
      R"([SUPER][[1,2],[3]];[FIM])";
  const auto config = ExtraiJSON(source, "[CONFIG]", "object");
  ASSERT_TRUE(config.has_value());
  EXPECT_EQ(Text(*config), R"({"Porta":"8080","Lista":[1,2]})");

  struct Case {
    const char* marker;
    const char* kind;
    const char* expected;  // nullptr: none
  } const cases[] = {
      {"[NADA]", "object", "{}"},
      {"[NADA]", "value", "null"},
      {"[NADA]", "array", "[]"},
      {"[NADA]", "superarray", "[]"},
      {"[NADA]", "outro", nullptr},
      {"[CONFIG]", "outro", R"({"Porta":"8080","Lista":[1,2]})"},
      {"[REST]", "array", R"([{"a":1},{"b":2}])"},
      {"[SUPER]", "superarray", "[[1,2],[3]]"},
      {"[SUPER]", "array", "[]"},   // "[[1,2]" does not parse
      {"[SUPER]", "object", "{}"},  // a "[" before the "{": not an object section
      {"[FIM]", "object", "{}"},    // nothing after the marker
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.marker) + " " + c.kind);
    const auto got = ExtraiJSON(source, c.marker, c.kind);
    if (c.expected == nullptr) {
      EXPECT_FALSE(got.has_value());
    } else {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(Text(*got), c.expected);
    }
  }
  // A super-array without "];" ends at its first "]"; when that does not parse there is none.
  EXPECT_EQ(Text(*ExtraiJSON("[S][1,2]", "[S]", "superarray")), "[1,2]");
  EXPECT_FALSE(ExtraiJSON("[S][[1],[2]]", "[S]", "superarray").has_value());
  // An object section ends at its first "}": nested objects do not parse.
  EXPECT_EQ(Text(*ExtraiJSON(R"([C]{"a":{"b":1}})", "[C]", "object")), "{}");
  EXPECT_EQ(Text(*ExtraiJSON("[C]{inválido}", "[C]", "object")), "{}");
}

}  // namespace
