// A stand-in service for checking the Windows control sources under a real service manager
// (Windows, or Wine's): it registers itself, runs as a service whose lifecycle steps only write
// one line each to a file, and removes itself. Linked with service/scm_windows.cpp and
// service/service_runner_windows.cpp; ExecutaServicoCom, which builds the real modules,
// is replaced here by one that logs the steps.
//
//   harness install --name N --log FILE [--fail-start] [--runner] [--hold-start FILE]
//                               registers "<exe>" service ... (--runner: runner-service ...)
//                               --hold-start: Inicia waits until FILE exists (a slow start)
//   harness service --name N --log FILE [--fail-start]     the SCM unit alone
//   harness runner-service --log FILE [--fail-start]       ExecutaServicoWindows (name VMR01)
//   harness runner-console --log FILE                      ExecutaServico, stopped by Ctrl+C,
//                                                          Ctrl+Break or closing the console
//   harness uninstall --name N
//   harness control --name N stop|pause|continue         ControlService, for managers whose
//                                                        command-line tool lacks one
#include <windows.h>
#include <shellapi.h>

#include <fstream>
#include <iostream>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "service/scm_windows.h"
#include "service/service_runner.h"

using namespace velmora::util;
using namespace velmora::service;

namespace {

struct Opcoes {
  std::wstring comando, nome = L"VMR01", log, controle;
  bool falhaInicio = false;
  bool runner = false;
  std::wstring seguraInicio;
};

Opcoes LeOpcoes() {
  int argc = 0;
  LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  Opcoes o;
  for (int i = 1; i < argc; ++i) {
    const std::wstring a = argv[i];
    if (a == L"--name" && i + 1 < argc)
      o.nome = argv[++i];
    else if (a == L"--log" && i + 1 < argc)
      o.log = argv[++i];
    else if (a == L"--fail-start")
      o.falhaInicio = true;
    else if (a == L"--runner")
      o.runner = true;
    else if (a == L"--hold-start" && i + 1 < argc)
      o.seguraInicio = argv[++i];
    else if (o.comando.empty())
      o.comando = a;
    else
      o.controle = a;
  }
  ::LocalFree(argv);
  return o;
}

std::wstring Executavel() {
  std::wstring caminho(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n =
        ::GetModuleFileNameW(nullptr, caminho.data(), static_cast<DWORD>(caminho.size()));
    if (n < caminho.size()) {
      caminho.resize(n);
      return caminho;
    }
    caminho.resize(caminho.size() * 2);
  }
}

// One line per step, with the thread that ran it: the steps must share one thread.
class Registro {
 public:
  explicit Registro(const std::wstring& arquivo) : arquivo_(arquivo) {}
  void Linha(const std::string& texto) {
    std::lock_guard lock(mutex_);
    std::ofstream out(arquivo_.c_str(), std::ios::app);
    out << texto << " thread=" << ::GetCurrentThreadId() << std::endl;
  }

 private:
  std::mutex mutex_;
  std::wstring arquivo_;
};

Registro* g_registro = nullptr;
bool g_falhaInicio = false;
std::wstring g_seguraInicio;

// The steps of the real service, logged.
class CicloRegistrado final : public CicloServico {
 public:
  bool Inicia() override {
    if (!g_seguraInicio.empty()) {
      g_registro->Linha("Inicia esperando");
      for (int i = 0;
           i < 1200 && ::GetFileAttributesW(g_seguraInicio.c_str()) == INVALID_FILE_ATTRIBUTES; ++i)
        ::Sleep(50);
    }
    g_registro->Linha(g_falhaInicio ? "Inicia (falha)" : "Inicia");
    falhou = g_falhaInicio;
    return !falhou;
  }
  void Para() override { g_registro->Linha("Para"); }
  void Pausa() override { g_registro->Linha("Pausa"); }
  void Continua() override { g_registro->Linha("Continua"); }
  bool falhou = false;
};

int Servico(const Opcoes& o) {
  Registro reg(o.log);
  reg.Linha("processo iniciado");
  const int codigo = ExecutaComoServico(o.nome, [&](ControleScm& scm) {
    reg.Linha("corpo");
    const bool iniciou = scm.Conduz({
        [&] {
          reg.Linha(o.falhaInicio ? "iniciar (falha)" : "iniciar");
          return !o.falhaInicio;
        },
        [&] { reg.Linha("parar"); },
        [&] { reg.Linha("pausar"); },
        [&] { reg.Linha("continuar"); },
    });
    reg.Linha(iniciou ? "fim do corpo: 0" : "fim do corpo: 3");
    return iniciou ? 0 : 3;
  });
  reg.Linha("dispatcher retornou: " + std::to_string(codigo));
  return codigo;
}

int Controla(const Opcoes& o) {
  const DWORD c = o.controle == L"stop"    ? SERVICE_CONTROL_STOP
                  : o.controle == L"pause" ? SERVICE_CONTROL_PAUSE
                                           : SERVICE_CONTROL_CONTINUE;
  SC_HANDLE scm = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  SC_HANDLE s = scm ? ::OpenServiceW(scm, o.nome.c_str(), SERVICE_ALL_ACCESS) : nullptr;
  SERVICE_STATUS st{};
  const BOOL ok = s && ::ControlService(s, c, &st);
  const DWORD erro = ::GetLastError();
  std::cout << (ok ? "ok" : "erro: " + MensagemErroWindows(erro)) << " estado=" << st.dwCurrentState
            << std::endl;
  if (s) ::CloseServiceHandle(s);
  if (scm) ::CloseServiceHandle(scm);
  return ok ? 0 : 1;
}

int ComoRunner(const Opcoes& o, bool servico) {
  Registro reg(o.log);
  g_registro = &reg;
  g_falhaInicio = o.falhaInicio;
  g_seguraInicio = o.seguraInicio;
  reg.Linha("processo iniciado");
  const int codigo =
      servico ? ExecutaServicoWindows() : ExecutaServico([&] { reg.Linha("aoIniciar"); });
  reg.Linha("retornou: " + std::to_string(codigo));
  return codigo;
}

}  // namespace

// In place of the real modules and main loop: the control source runs on a thread of its own,
// as it does in service_runner.cpp, and the exit code follows the start.
namespace velmora::service {

int ExecutaServicoCom(const std::function<void(CicloServico&)>& controle) {
  CicloRegistrado ciclo;
  std::thread t([&] { controle(ciclo); });
  t.join();
  g_registro->Linha("módulos encerrados");
  return ciclo.falhou ? 1 : 0;
}

}  // namespace velmora::service

int main() {
  const Opcoes o = LeOpcoes();
  try {
    if (o.comando == L"install") {
      std::wstring linha =
          ArgumentoLinhaComando(Executavel()) +
          (o.runner ? L" runner-service" : L" service --name " + ArgumentoLinhaComando(o.nome)) +
          L" --log " + ArgumentoLinhaComando(o.log);
      if (o.falhaInicio) linha += L" --fail-start";
      if (!o.seguraInicio.empty())
        linha += L" --hold-start " + ArgumentoLinhaComando(o.seguraInicio);
      for (const std::string& aviso : InstalaServicoWindows(
               {o.nome, o.nome + L" (harness)", L"Serviço de teste do controle", linha}))
        std::cout << "aviso: " << aviso << std::endl;
      std::cout << "instalado: " << Utf8(linha) << std::endl;
      return 0;
    }
    if (o.comando == L"uninstall") {
      std::cout << (RemoveServicoWindows(o.nome) ? "removido" : "não instalado") << std::endl;
      return 0;
    }
    if (o.comando == L"service") return Servico(o);
    if (o.comando == L"control") return Controla(o);
    if (o.comando == L"runner-service") return ComoRunner(o, true);
    if (o.comando == L"runner-console") return ComoRunner(o, false);
  } catch (const std::exception& e) {
    std::cerr << "Erro: " << e.what() << std::endl;
    return 1;
  }
  std::cerr << "uso: harness install|service|runner-service|runner-console|"
               "uninstall|control ..."
            << std::endl;
  return 2;
}
