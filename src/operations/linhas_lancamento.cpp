/*
 * Turns members of the app's JSON rows into checked values and adds server members to those rows.
 * Exato finds a member, the Obrigatorio readers convert it through LeInteiro or LeDecimal, and
 * their errors quote the offending JSON through Mostra. Bad input is thrown as std::runtime_error.
 * Nothing is kept between calls.
 */
#include "operations/linhas_lancamento.h"

#include <cstdio>
#include <stdexcept>

#include "core/clock.h"
#include "operations/operacao.h"
#include "util/datetime.h"
#include "util/json_values.h"
#include "util/text.h"

namespace velmora::operations {

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::database;

namespace json = boost::json;

namespace linhas_lancamento {

namespace {

// The pointer refers into row, so it must not be used once row gains or loses members.
const json::value* Exato(const json::object& row, std::string_view nome) {
  auto it = row.find(nome);
  return it == row.end() ? nullptr : &it->value();
}

std::string Mostra(const json::value* v) {
  return v ? json::serialize(*v) : std::string("ausente");
}

}  // namespace

json::object& Linha(json::array& rows, size_t i) {
  if (!rows[i].is_object())
    throw std::runtime_error("Item " + std::to_string(i + 1) + " não é um objeto JSON.");
  return rows[i].get_object();
}

long long InteiroObrigatorio(const json::object& row, std::string_view nome,
                             std::string_view descricao) {
  const json::value* v = Exato(row, nome);
  long long out = 0;
  // A JSON number counts only when held as int64: 5.0 is a double and is refused, while the text
  // "+12" gives 12.
  if (v && v->is_int64()) return v->get_int64();
  if (v && v->is_string() && LeInteiro(std::string_view(v->get_string()), out)) return out;
  throw std::runtime_error(std::string(descricao) + " inválido: " + Mostra(v));
}

double DecimalObrigatorio(const json::object& row, std::string_view nome,
                          std::string_view descricao) {
  return DecimalObrigatorio(Exato(row, nome), descricao);
}

double DecimalObrigatorio(const json::value* v, std::string_view descricao) {
  double out = 0;
  if (v && v->is_int64()) return static_cast<double>(v->get_int64());
  if (v && v->is_double()) return v->get_double();
  // A decimal comma is refused here: "1.5" gives 1.5, "1,5" throws.
  if (v && v->is_string() && LeDecimal(std::string_view(v->get_string()), out)) return out;
  throw std::runtime_error(std::string(descricao) + " inválida: " + Mostra(v));
}

void Adiciona(json::object& row, std::string_view nome, std::string_view texto) {
  if (nome.empty() || texto.empty()) return;
  // Replaces the value of a member that already has this name.
  row[nome] = json::string(texto);
}

void RecusaExpressoesDoApp(const json::object& row, const std::vector<std::string>& colunas) {
  for (const auto& par : row) {
    bool servidor = false;
    for (const std::string& c : colunas) servidor = servidor || SameTextCI(c, par.key());
    if (!servidor) continue;
    const std::string s = JSONTexto(&par.value());
    // The size test keeps front and back off an empty text. "(GETDATE())" is refused, "10" passes.
    if (s.size() >= 2 && s.front() == '(' && s.back() == ')')
      throw std::runtime_error("Valor inválido no campo " + std::string(par.key()) + ".");
  }
}

std::string DataDocumento(SqlDialect dialect) {
  const TDateTime hoje = Now();
  if (dialect == SqlDialect::TSql) return FormatDate(hoje);
  return FormatDateTimePattern("yyyy-mm-dd", hoje);
}

}  // namespace linhas_lancamento

}  // namespace velmora::operations
