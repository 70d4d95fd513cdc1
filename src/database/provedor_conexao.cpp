#include "database/provedor_conexao.h"

#include <stdexcept>

namespace velmora::database {

namespace {

// The provider library exists only on Windows installations of the ERP.
class ProvedorIndisponivel final : public ProvedorConexao {
 public:
  bool Disponivel() override { return false; }
  std::string StringConexaoAdm() override { Falha(); }
  std::string StrConexaoLoja() override { Falha(); }
  std::string StringConexaoMultiLoja(int32_t) override { Falha(); }
  std::string StringConexaoPreatendimento() override { Falha(); }
  std::string ConexaoPalvo(bool) override { Falha(); }
  bool GetMultiLoja() override { Falha(); }

 private:
  [[noreturn]] static void Falha() {
    throw std::runtime_error("ERRO AO CONECTAR: Falha ao carregar \"Palvo_Con.dll\".");
  }
};

}  // namespace

std::unique_ptr<ProvedorConexao> CriaProvedorPlataforma() {
  return std::make_unique<ProvedorIndisponivel>();
}

}  // namespace velmora::database
