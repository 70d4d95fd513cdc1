#pragma once
// The app's answer texts of the operations' results: the one place a Resultado becomes wire text.
#include <boost/json.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "operations/operacao.h"
#include "operations/resultado.h"

namespace velmora::methods {

// A read's answer: the JSON array written as the app reply body; std::nullopt where the method
// answers no array.
using RespostaJSON = std::optional<std::string>;

inline constexpr const char* kRespostaSucesso = "777";

// [{"Erro":"<message>"}] with the message escaped as the values of a JSON table result.
std::string RespostaErro(std::string_view mensagem);

// A posting's (or an import's) answer: "777" when done; otherwise the failure's reason ("" without
// a connection, for a request with nothing to post, or a failure whose reason is only in the
// log).
std::string RespostaLancamento(const operations::Resultado<>& r);
// A posting that answers a number (the note or document it created): the number in decimal.
std::string RespostaLancamento(const operations::Resultado<int32_t>& r);
std::string RespostaLancamento(const operations::Resultado<int64_t>& r);

// A read's answer: the JSON text of its rows when done (handed over, not copied); [] for a
// failure without a reason in the answer (no connection, or a read that logs its reason only);
// otherwise the error reply [{"Erro":"<reason>"}].
std::string RespostaLeitura(operations::ResultadoLeitura&& r);
// The employee login's answer: its rows' JSON text, the error reply of a failure's reason, or no
// array (std::nullopt) without a connection.
RespostaJSON RespostaLogin(const operations::Resultado<boost::json::array>& r);

}  // namespace velmora::methods
