#pragma once
// The ERP's connection provider (the library Palvo_Con.dll with its file palvo_sys.conf), which
// hands out a complete connection text per kind of database where the ERP installs it. Kept
// behind this interface: the Windows implementation loads the library on every call; on other
// platforms the provider is never available and the registry route is used.
#include <cstdint>
#include <memory>
#include <string>

namespace velmora::database {
class ProvedorConexao {
 public:
  virtual ~ProvedorConexao() = default;
  // Both provider files are present in the application folder; any error counts as false.
  virtual bool Disponivel() = 0;
  // Each call throws std::runtime_error ("ERRO AO CONECTAR: ...") when the library fails.
  virtual std::string StringConexaoAdm() = 0;
  virtual std::string StrConexaoLoja() = 0;
  virtual std::string StringConexaoMultiLoja(int32_t lojaId) = 0;
  virtual std::string StringConexaoPreatendimento() = 0;
  virtual std::string ConexaoPalvo(bool flag) = 0;
  virtual bool GetMultiLoja() = 0;
};

// The platform's provider: on Linux one that is never available.
std::unique_ptr<ProvedorConexao> CriaProvedorPlataforma();

}  // namespace velmora::database
