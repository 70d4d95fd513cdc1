#pragma once
// How an operation reports its end: Resultado<T> is done, with its value, or failed, with a
// Falha; inside an operation the steps that cannot go on throw FalhaOperacao (or the database's
// DatabaseError), which the operation turns into its Falha where it handles it. The operations
// never answer wire text for a failure; the methods render a Resultado as the app's answer.
//
// A Falha's `motivo` is the reason as the app reads it (the operation's "Erro ao ..." prefix and
// the cause, already logged by the operation; empty when the answer carries none). `causa` keeps
// the database's failure (its SQLSTATE and native code) when that was the cause.
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

#include "database/connection.h"

namespace velmora::operations {

enum class TipoFalha {
  SemConexao,  // no pool slot or no connection to the database (the connection layer logged why)
  SemDados,    // the request holds nothing the operation could post
  Banco,       // a statement failed
  Operacao,    // the operation refused or could not finish for a reason of its own
};

struct Falha {
  TipoFalha tipo = TipoFalha::Operacao;
  std::string motivo;
  std::optional<database::DatabaseError> causa;
};

// The value of an operation that answers nothing but its success.
struct Feito {};

template <class T = Feito>
class Resultado {
 public:
  Resultado(T valor) : estado_(std::in_place_index<0>, std::move(valor)) {}      // NOLINT: implicit
  Resultado(Falha falha) : estado_(std::in_place_index<1>, std::move(falha)) {}  // NOLINT

  bool Ok() const { return estado_.index() == 0; }
  explicit operator bool() const { return Ok(); }
  // Only when Ok(); the rvalue form hands the value over (a read's rows, without a copy).
  const T& Valor() const& { return std::get<0>(estado_); }
  T&& Valor() && { return std::get<0>(std::move(estado_)); }
  // Only when !Ok().
  const Falha& Erro() const { return std::get<1>(estado_); }

 private:
  std::variant<T, Falha> estado_;
};

// The failure of one step of an operation; what() is the reason the operation answers after its
// prefix. Carries the database's failure when a statement was the cause.
class FalhaOperacao : public std::runtime_error {
 public:
  explicit FalhaOperacao(const std::string& motivo,
                         std::optional<database::DatabaseError> causa = {})
      : std::runtime_error(motivo), causa_(std::move(causa)) {}
  const std::optional<database::DatabaseError>& Causa() const { return causa_; }

 private:
  std::optional<database::DatabaseError> causa_;
};

// The Falha of an operation that failed with `e`: `prefixo` and its reason, with the database's
// failure when `e` is one or carries one.
Falha FalhaDe(const std::string& prefixo, const std::exception& e);
// The same with the whole reason given.
Falha FalhaCom(std::string motivo, const std::exception& e);
// The Falha without a connection (no reason in the answer).
inline Falha SemConexao() { return Falha{TipoFalha::SemConexao, {}, {}}; }

}  // namespace velmora::operations
