// Operations on row objects and row arrays: lookup, removal, addition and renaming of pairs by
// name, finding a row, the name=value line list and the one-message reply array.
// A pair's name is its key with every double quote removed; lookups compare names
// case-insensitively (SameTextCI). Member order is kept everywhere (stable_erase, append).
#include <stdexcept>

#include "util/json_rows.h"
#include "util/json_values.h"
#include "util/text.h"
#include "util/text_escape.h"

namespace velmora::util {

namespace json = boost::json;

namespace {

std::string PairName(std::string_view key) {
  return key.find('"') == std::string_view::npos ? std::string(key) : RemoveAspas(key);
}

bool NameMatches(std::string_view key, std::string_view name) {
  if (key.find('"') == std::string_view::npos) return SameTextCI(key, name);
  return SameTextCI(RemoveAspas(key), name);
}

json::object::iterator FindPair(json::object& obj, std::string_view name) {
  for (auto it = obj.begin(); it != obj.end(); ++it)
    if (NameMatches(it->key(), name)) return it;
  return obj.end();
}

// Appends a pair at the end of the object. An existing pair with exactly that key is taken out
// first: a JSON object holds each key once, and the new pair must come last.
void AppendPair(json::object& obj, std::string_view key, json::value value) {
  if (auto it = obj.find(key); it != obj.end()) obj.stable_erase(it);
  obj.emplace(key, std::move(value));
}

}  // namespace

const json::value* BuscaValor(const json::object& obj, std::string_view name) {
  for (const auto& kv : obj)
    if (NameMatches(kv.key(), name)) return &kv.value();
  return nullptr;
}

json::value* BuscaValor(json::object& obj, std::string_view name) {
  auto it = FindPair(obj, name);
  return it == obj.end() ? nullptr : &it->value();
}

std::optional<std::pair<std::string, json::value>> RetiraPar(json::object& obj,
                                                             std::string_view name) {
  auto it = FindPair(obj, name);
  if (it == obj.end()) return std::nullopt;
  std::pair<std::string, json::value> out{std::string(it->key()), std::move(it->value())};
  obj.stable_erase(it);
  return out;
}

bool RemoveCampo(json::array& rows, std::string_view name) {
  for (json::value& row : rows) {
    if (!row.is_object()) return false;
    RetiraPar(row.get_object(), name);
  }
  return true;
}

bool AdicionaCampo(json::array& rows, std::string_view name, std::string_view text) {
  for (json::value& row : rows) {
    if (!row.is_object()) return false;
    if (name.empty() || text.empty()) continue;  // such a pair is never added
    json::object& obj = row.get_object();
    if (FindPair(obj, name) == obj.end()) obj.emplace(name, json::string(text));
  }
  return true;
}

bool RenomeiaCampo(json::array& rows, std::string_view oldName, std::string_view newName) {
  for (json::value& row : rows) {
    if (!row.is_object()) return false;
    json::object& obj = row.get_object();
    auto it = FindPair(obj, oldName);
    if (it == obj.end()) return false;
    json::value moved;  // null stays null; anything else becomes its text
    if (!it->value().is_null()) moved = json::string(JSONTexto(&it->value()));
    obj.stable_erase(it);
    AppendPair(obj, newName, std::move(moved));
  }
  return true;
}

const json::object* BuscaObjeto(const json::array& rows, std::string_view name,
                                std::string_view text) {
  for (const json::value& row : rows) {
    if (!row.is_object()) return nullptr;
    const json::object& obj = row.get_object();
    const json::value* v = BuscaValor(obj, name);
    if (v == nullptr) continue;
    if (text.empty() || JSONTexto(v) == text) return &obj;
  }
  return nullptr;
}

void MontaStringList(const json::array& rows, std::vector<std::string>& lines) {
  lines.clear();
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].is_object())
      throw std::runtime_error("Erro ao montar StringList: o elemento " + std::to_string(i + 1) +
                               " não é um objeto JSON");
    for (const auto& kv : rows[i].get_object())
      lines.push_back(PairName(kv.key()) + "=" + JSONTexto(&kv.value()));
    lines.emplace_back();
  }
}

json::array JSONMensagem(std::string_view name, std::string_view text) {
  json::object obj;
  const std::string escaped = EscapaJSON(text);
  if (!name.empty() && !escaped.empty()) obj.emplace(name, json::string(escaped));
  json::array out;
  out.emplace_back(std::move(obj));
  return out;
}

}  // namespace velmora::util
