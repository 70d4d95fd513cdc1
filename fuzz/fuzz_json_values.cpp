// The JSON readers of util/: one value read as text, integer, decimal or date-time, the pair
// lookups and edits of row objects, the name=value list, and the marked sections of a
// configuration text. They must take any JSON (and any text, for the sections) without fault
// and answer within their documented ranges.
#include <boost/json.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "util/json_rows.h"
#include "util/json_section.h"
#include "util/json_values.h"

using namespace velmora::util;

namespace json = boost::json;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Date-times the readers can produce: the empty one, or 01/01/0001 .. 31/12/9999.
constexpr double kFirstDay = -693593.0;
// Exclusive bound: 2958465 is 31/12/9999 and the time of day adds a fraction, so 2958465.75 passes
// and 2958466.0 fails.
constexpr double kAfterLastDay = 2958466.0;

void ReadValue(const json::value& v) {
  const std::string text = JSONTexto(&v);
  const int32_t integer = JSONInteiro(&v);
  const double decimal = JSONDecimal(&v);
  const TDateTime date = JSONDataHora(&v);
  Check(std::isfinite(decimal));
  Check(std::isfinite(date) && (date == 0 || (date >= kFirstDay && date < kAfterLastDay)));
  // Exact answers are demanded only where the number fits int32_t; 2147483648 still goes through
  // the readers, but no particular integer or text is expected of it.
  if (v.is_int64() && v.get_int64() >= INT32_MIN && v.get_int64() <= INT32_MAX) {
    Check(integer == v.get_int64());
    Check(text == std::to_string(v.get_int64()));
  }
  if (v.is_null() || v.is_object() || v.is_array()) Check(text.empty() && integer == 0);

  // JSONValor must agree with the direct readers. Plain == is enough for the doubles because both
  // were found finite above, so neither can be a NaN that differs from itself.
  Check(JSONValor(TipoValor::tvTexto, &v).texto == text);
  Check(JSONValor(TipoValor::tvInteiro, &v).inteiro == integer);
  Check(JSONValor(TipoValor::tvDecimal, &v).decimal == decimal);
  Check(JSONValor(TipoValor::tvDataHora, &v).dataHora == date);
}

void ReadObject(const json::object& obj) {
  for (const auto& kv : obj) {
    // Two keys may come out of RemoveAspas alike, so the check asks for some match, not for this
    // very pair.
    const std::string name = RemoveAspas(kv.key());
    Check(BuscaValor(obj, name) != nullptr);
  }
}

void EditRows(json::array rows) {
  std::vector<std::string> lines;
  size_t objects = 0, pairs = 0;
  for (const json::value& row : rows) {
    if (row.is_object()) {
      ++objects;
      pairs += row.get_object().size();
    }
  }
  try {
    // One line per pair and one more per object: [{"a":1,"b":2},{}] must give 2 + 2 = 4 lines. The
    // error is accepted only when some element is not an object.
    MontaStringList(rows, lines);
    Check(objects == rows.size() && lines.size() == pairs + objects);
  } catch (const std::runtime_error& e) {
    Check(objects < rows.size());
    Check(std::string_view(e.what()).starts_with("Erro ao montar StringList: "));
  }

  std::string first;
  if (!rows.empty() && rows[0].is_object() && !rows[0].get_object().empty())
    first = RemoveAspas(rows[0].get_object().begin()->key());
  BuscaObjeto(rows, first, "");
  BuscaObjeto(rows, first, "1");

  json::array added = rows;
  // get_object does not check the kind, so success must mean that every row is an object. The
  // upper-case name tests that the lookup ignores letter case.
  if (AdicionaCampo(added, "NovoCampo", "x")) {
    for (const json::value& row : added)
      Check(BuscaValor(row.get_object(), "NOVOCAMPO") != nullptr);
  }
  json::array renamed = rows;
  if (RenomeiaCampo(renamed, first, "Renomeado")) {
    for (const json::value& row : renamed) {
      const json::object& obj = row.get_object();
      // The renamed pair must come last; the emptiness test goes first because end() - 1 needs an
      // element.
      Check(!obj.empty() && (obj.end() - 1)->key() == "Renomeado");
    }
  }
  json::array removed = rows;
  RemoveCampo(removed, first);
}

void Walk(const json::value& v) {
  ReadValue(v);
  if (const json::object* obj = v.if_object()) {
    ReadObject(*obj);
    for (const auto& kv : *obj) Walk(kv.value());
  } else if (const json::array* arr = v.if_array()) {
    EditRows(*arr);
    for (const json::value& item : *arr) Walk(item);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  for (std::string_view kind : {"value", "object", "array", "superarray"}) {
    const auto section = ExtraiJSON(input, "[CONFIG]", kind);
    if (section) Walk(*section);
  }

  // With the error_code overload malformed text is reported in ec, not thrown, so it simply ends
  // the run here.
  boost::system::error_code ec;
  const json::value v = json::parse(input, ec);
  if (!ec) Walk(v);
  return 0;
}
