#include "app/server_produtos.h"

#include "app/local_config_store.h"
#include "central/rest_padrao.h"
#include "methods/brevizo.h"
#include "methods/facade_padrao.h"
#include "methods/forjaxx.h"
#include "methods/palvo.h"
#include "methods/tirsa.h"

namespace velmora::app {

using namespace velmora::util;
using namespace velmora::http;
using namespace velmora::methods;
using namespace velmora::central;
using namespace velmora::database;

namespace {

// The application classes and how each is built. Until a class has methods of its own it
// offers the TFacadePadrao methods it inherits.
struct ClasseAplicacao {
  const char* nome;
  ServerClass (*cria)(const std::string& nome, MethodHost& servidor);
};
ServerClass CriaTPalvo(const std::string&, MethodHost& servidor) {
  return MakeTPalvoClass(servidor);
}
ServerClass CriaTTirsa(const std::string&, MethodHost& servidor) {
  return MakeTTirsaClass(servidor);
}
ServerClass CriaTForjaxx(const std::string&, MethodHost& servidor) {
  return MakeTForjaxxClass(servidor);
}
ServerClass CriaTBrevizo(const std::string&, MethodHost& servidor) {
  return MakeTBrevizoClass(servidor);
}

constexpr ClasseAplicacao kClassesAplicacao[] = {
    {"TPalvo", &CriaTPalvo},
    {"TTirsa", &CriaTTirsa},
    {"TForjaxx", &CriaTForjaxx},
    {"TBrevizo", &CriaTBrevizo},
};

}  // namespace

void TServerProdutos::RegisterClasses() {
  TServerPadrao::RegisterClasses();
  for (const auto& c : kClassesAplicacao) DSServer1().Classes().Register(c.cria(c.nome, *this));
}

void TServerProdutos::SalvarConfiguracaoLocal() {
  velmora::app::SalvarConfiguracaoLocal(conexao_, rest_.Identidade(), CfgBackup());
}

void TServerProdutos::CarregarConfiguracaoLocal() {
  SetCfgOffline(std::nullopt);
  SetCfgOffline(velmora::app::CarregarConfiguracaoLocal(conexao_, rest_.Identidade()));
}

void TServerProdutos::Retoma() {
  DSServer1().Start();
  tmServerEnabled_ = true;
}

}  // namespace velmora::app
