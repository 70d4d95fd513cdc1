// The secrets file on Windows: written beside and moved over the old one (a plain rename would
// refuse an existing file there), in folders with any name, and read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "service/private_file.h"
#include "service/secrets.h"
#include "service/utf8_path.h"
#include "support/scoped_temp_folder.h"

using namespace velmora::util;
using namespace velmora::logging;
using namespace velmora::service;

namespace {

std::string Le(const std::string& caminho) {
  std::ifstream in(CaminhoUtf8(caminho), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PrivateFileWindows, WritesAndReplacesInAnAccentedFolder) {
  ScopedTempFolder pasta;
  const std::string dir = pasta.str() + "Aplicação São João/";
  std::filesystem::create_directories(CaminhoUtf8(dir));
  const std::string caminho = dir + "velmora01.secrets";

  EXPECT_FALSE(ExisteArquivoPrivado(CaminhoUtf8(caminho)));
  GravaArquivoPrivado(CaminhoUtf8(caminho), "primeiro\n");
  EXPECT_TRUE(ExisteArquivoPrivado(CaminhoUtf8(caminho)));
  EXPECT_EQ(Le(caminho), "primeiro\n");
  GravaArquivoPrivado(CaminhoUtf8(caminho), "segundo\n");
  EXPECT_EQ(Le(caminho), "segundo\n");
  EXPECT_FALSE(std::filesystem::exists(CaminhoUtf8(caminho + ".tmp")));
}

TEST(SecretsWindows, ReplacedFileReadsBack) {
  ScopedTempFolder pasta;
  const std::string caminho = pasta.str() + "velmora01.secrets";
  GravaSegredos(caminho, {"cifrada-1", "chave-1", "reserva-1"});
  GravaSegredos(caminho, {"cifrada-2", "chave-2", ""});
  const SegredosServico lidos = LeSegredos(caminho);
  EXPECT_EQ(lidos.senhaCifrada, "cifrada-2");
  EXPECT_EQ(lidos.chave, "chave-2");
  EXPECT_EQ(lidos.senhaReserva, "");
}

}  // namespace
