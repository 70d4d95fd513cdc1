#include "service/scm_windows.h"

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace velmora::service {

using namespace velmora::util;

namespace {

constexpr DWORD kEsperaInicio = 30000;  // ms the SCM waits between two checkpoints
constexpr DWORD kEsperaParada = 30000;
constexpr DWORD kEsperaPausa = 10000;
constexpr DWORD kAceitosExecutando =
    SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE | SERVICE_ACCEPT_SHUTDOWN;

bool Pendente(DWORD estado) {
  return estado == SERVICE_START_PENDING || estado == SERVICE_STOP_PENDING ||
         estado == SERVICE_PAUSE_PENDING || estado == SERVICE_CONTINUE_PENDING;
}

// The status this process reports, the controls the handler has queued, and the pulse that
// advances the checkpoint while a pending state lasts (a long start or stop stays within the
// wait hint that way). One mutex covers the status, the queue and every SetServiceStatus call,
// so reports never interleave.
class Controle final : public ControleScm {
 public:
  Controle() {
    status_.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status_.dwCurrentState = SERVICE_START_PENDING;
  }

  // Before any report; the handle stays valid for the process's life.
  void Liga(SERVICE_STATUS_HANDLE handle) {
    {
      std::lock_guard lock(mutex_);
      handle_ = handle;
      ReportaComTrava(SERVICE_START_PENDING, 0, kEsperaInicio);
    }
    pulso_ = std::thread([this] { Pulso(); });
  }

  // What the control handler does: queue and return at once.
  DWORD Recebe(DWORD controle) {
    switch (controle) {
      case SERVICE_CONTROL_STOP:
      case SERVICE_CONTROL_SHUTDOWN:
      case SERVICE_CONTROL_PAUSE:
      case SERVICE_CONTROL_CONTINUE: {
        {
          std::lock_guard lock(mutex_);
          fila_.push_back(controle);
        }
        cv_.notify_all();
        return NO_ERROR;
      }
      case SERVICE_CONTROL_INTERROGATE:
        return NO_ERROR;
      default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
  }

  bool Conduz(const AcoesServico& acoes) override {
    bool iniciou = false;
    try {
      iniciou = acoes.iniciar && acoes.iniciar();
    } catch (...) {
      iniciou = false;
    }
    if (!iniciou) return false;
    Reporta(SERVICE_RUNNING, kAceitosExecutando, 0);
    for (;;) {
      const DWORD controle = ProximoControle();
      const DWORD estado = EstadoAtual();
      if (controle == SERVICE_CONTROL_STOP || controle == SERVICE_CONTROL_SHUTDOWN) {
        Reporta(SERVICE_STOP_PENDING, 0, kEsperaParada);
        if (acoes.parar) acoes.parar();
        return true;
      }
      if (controle == SERVICE_CONTROL_PAUSE) {
        // A repeated control only repeats the report: the step already ran.
        if (estado != SERVICE_PAUSED) {
          Reporta(SERVICE_PAUSE_PENDING, 0, kEsperaPausa);
          if (acoes.pausar) acoes.pausar();
        }
        Reporta(SERVICE_PAUSED, kAceitosExecutando, 0);
      } else if (controle == SERVICE_CONTROL_CONTINUE) {
        if (estado != SERVICE_RUNNING) {
          Reporta(SERVICE_CONTINUE_PENDING, 0, kEsperaPausa);
          if (acoes.continuar) acoes.continuar();
        }
        Reporta(SERVICE_RUNNING, kAceitosExecutando, 0);
      }
    }
  }

  // Ends the pulse and reports STOPPED: the last report. The SCM may end the process once it
  // has it, so nothing of the service runs afterwards.
  void Termina(int codigo) {
    {
      std::lock_guard lock(mutex_);
      fim_ = true;
    }
    cv_.notify_all();
    if (pulso_.joinable()) pulso_.join();
    std::lock_guard lock(mutex_);
    if (!handle_) return;
    status_.dwCurrentState = SERVICE_STOPPED;
    status_.dwControlsAccepted = 0;
    status_.dwCheckPoint = 0;
    status_.dwWaitHint = 0;
    status_.dwWin32ExitCode = codigo == 0 ? NO_ERROR : ERROR_SERVICE_SPECIFIC_ERROR;
    status_.dwServiceSpecificExitCode = static_cast<DWORD>(codigo);
    ::SetServiceStatus(handle_, &status_);
  }

 private:
  void Reporta(DWORD estado, DWORD aceitos, DWORD espera) {
    {
      std::lock_guard lock(mutex_);
      ReportaComTrava(estado, aceitos, espera);
    }
    cv_.notify_all();  // the pulse follows the new state
  }

  void ReportaComTrava(DWORD estado, DWORD aceitos, DWORD espera) {
    status_.dwCurrentState = estado;
    status_.dwControlsAccepted = aceitos;
    status_.dwWaitHint = espera;
    status_.dwCheckPoint = Pendente(estado) ? 1 : 0;
    status_.dwWin32ExitCode = NO_ERROR;
    status_.dwServiceSpecificExitCode = 0;
    if (handle_) ::SetServiceStatus(handle_, &status_);
  }

  DWORD EstadoAtual() {
    std::lock_guard lock(mutex_);
    return status_.dwCurrentState;
  }

  DWORD ProximoControle() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return !fila_.empty(); });
    const DWORD c = fila_.front();
    fila_.pop_front();
    return c;
  }

  void Pulso() {
    std::unique_lock lock(mutex_);
    while (!fim_) {
      if (!Pendente(status_.dwCurrentState)) {
        cv_.wait(lock);
        continue;
      }
      const DWORD estado = status_.dwCurrentState;
      const DWORD marco = status_.dwCheckPoint;
      cv_.wait_for(lock, std::chrono::seconds(1));
      // Only a pending state that has not moved on meanwhile is reported again.
      if (!fim_ && status_.dwCurrentState == estado && status_.dwCheckPoint == marco) {
        ++status_.dwCheckPoint;
        ::SetServiceStatus(handle_, &status_);
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  SERVICE_STATUS_HANDLE handle_ = nullptr;
  SERVICE_STATUS status_{};
  std::deque<DWORD> fila_;
  bool fim_ = false;
  std::thread pulso_;
};

// What ServiceMain needs; ServiceMain takes no context, so it is found here. Set by
// ExecutaComoServico before the dispatcher starts and valid until the dispatcher returns, which
// is after ServiceMain has returned: the handler, which runs on the dispatcher's thread, never
// sees it gone.
struct Execucao {
  std::wstring nome;
  const std::function<int(ControleScm&)>* corpo = nullptr;
  Controle controle;
  int codigo = 1;
};
Execucao* g_execucao = nullptr;

DWORD WINAPI Handler(DWORD controle, DWORD /*tipo*/, LPVOID /*dados*/, LPVOID contexto) {
  return static_cast<Controle*>(contexto)->Recebe(controle);
}

void WINAPI ServiceMain(DWORD /*argc*/, LPWSTR* /*argv*/) {
  Execucao& e = *g_execucao;
  SERVICE_STATUS_HANDLE h = ::RegisterServiceCtrlHandlerExW(e.nome.c_str(), Handler, &e.controle);
  if (!h) return;  // nothing can be reported; the SCM sees the process end
  e.controle.Liga(h);
  int codigo = 1;
  try {
    codigo = (*e.corpo)(e.controle);
  } catch (...) {
    codigo = 1;
  }
  e.codigo = codigo;
  e.controle.Termina(codigo);
}

std::string ErroDe(const char* operacao, DWORD codigo = ::GetLastError()) {
  return std::string(operacao) + ": " + MensagemErroWindows(codigo);
}

// The handles of the SCM API, closed on every way out.
struct Fecha {
  void operator()(SC_HANDLE h) const { ::CloseServiceHandle(h); }
};
using Handle = std::unique_ptr<std::remove_pointer_t<SC_HANDLE>, Fecha>;

Handle AbreGerenciador(DWORD acesso) {
  Handle scm(::OpenSCManagerW(nullptr, nullptr, acesso));
  if (!scm)
    throw std::runtime_error(
        ErroDe("Não foi possível abrir o gerenciador de serviços (execute como administrador)"));
  return scm;
}

std::vector<std::string> Descreve(SC_HANDLE servico, const RegistroServico& r) {
  std::wstring descricao = r.descricao;
  SERVICE_DESCRIPTIONW d{descricao.data()};
  if (!::ChangeServiceConfig2W(servico, SERVICE_CONFIG_DESCRIPTION, &d))
    throw std::runtime_error(ErroDe("Erro ao gravar a descrição do serviço"));
  // Restarted like systemd's Restart=on-failure: after a crash, and (the flag) after a stop
  // that reported an error, such as a failed start. A manager that lacks either setting
  // (ERROR_INVALID_LEVEL) still runs the service: a warning, not a failed install.
  std::vector<std::string> avisos;
  SC_ACTION acoes[3] = {
      {SC_ACTION_RESTART, 10000}, {SC_ACTION_RESTART, 10000}, {SC_ACTION_RESTART, 10000}};
  SERVICE_FAILURE_ACTIONSW f{};
  f.dwResetPeriod = 24 * 60 * 60;
  f.cActions = 3;
  f.lpsaActions = acoes;
  SERVICE_FAILURE_ACTIONS_FLAG flag{TRUE};
  const struct {
    DWORD nivel;
    void* dados;
    const char* oque;
  } ajustes[] = {
      {SERVICE_CONFIG_FAILURE_ACTIONS, &f, "Reinício após falha não configurado"},
      {SERVICE_CONFIG_FAILURE_ACTIONS_FLAG, &flag, "Reinício após parada com erro não configurado"},
  };
  for (const auto& a : ajustes) {
    if (::ChangeServiceConfig2W(servico, a.nivel, a.dados)) continue;
    const DWORD erro = ::GetLastError();
    if (erro != ERROR_INVALID_LEVEL) throw std::runtime_error(ErroDe(a.oque, erro));
    avisos.push_back(ErroDe(a.oque, erro));
  }
  return avisos;
}

}  // namespace

int ExecutaComoServico(const std::wstring& nome, const std::function<int(ControleScm&)>& corpo) {
  auto e = std::make_unique<Execucao>();
  e->nome = nome;
  e->corpo = &corpo;
  g_execucao = e.get();
  SERVICE_TABLE_ENTRYW tabela[] = {{e->nome.data(), ServiceMain}, {nullptr, nullptr}};
  const BOOL ok = ::StartServiceCtrlDispatcherW(tabela);
  const DWORD erro = ::GetLastError();
  g_execucao = nullptr;
  if (!ok) {
    if (erro == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT)
      throw std::runtime_error(
          "este comando é executado pelo gerenciador de serviços do Windows; num console, use "
          "run.");
    throw std::runtime_error(ErroDe("Erro ao conectar ao gerenciador de serviços", erro));
  }
  return e->codigo;
}

std::vector<std::string> InstalaServicoWindows(const RegistroServico& r) {
  Handle scm = AbreGerenciador(SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE);
  Handle servico(::CreateServiceW(scm.get(), r.nome.c_str(), r.nomeExibicao.c_str(),
                                  SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                                  SERVICE_ERROR_NORMAL, r.linhaComando.c_str(), nullptr, nullptr,
                                  nullptr, nullptr, nullptr));
  if (!servico) {
    const DWORD erro = ::GetLastError();
    if (erro != ERROR_SERVICE_EXISTS)
      throw std::runtime_error(ErroDe("Erro ao registrar o serviço", erro));
    // Installed before: this executable and folder from now on (the account stays as set).
    servico.reset(::OpenServiceW(scm.get(), r.nome.c_str(), SERVICE_ALL_ACCESS));
    if (!servico) throw std::runtime_error(ErroDe("Erro ao abrir o serviço"));
    if (!::ChangeServiceConfigW(servico.get(), SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                                SERVICE_ERROR_NORMAL, r.linhaComando.c_str(), nullptr, nullptr,
                                nullptr, nullptr, nullptr, r.nomeExibicao.c_str()))
      throw std::runtime_error(ErroDe("Erro ao atualizar o serviço"));
  }
  return Descreve(servico.get(), r);
}

bool RemoveServicoWindows(const std::wstring& nome) {
  Handle scm = AbreGerenciador(SC_MANAGER_CONNECT);
  Handle servico(
      ::OpenServiceW(scm.get(), nome.c_str(), DELETE | SERVICE_STOP | SERVICE_QUERY_STATUS));
  if (!servico) {
    const DWORD erro = ::GetLastError();
    if (erro == ERROR_SERVICE_DOES_NOT_EXIST) return false;
    throw std::runtime_error(ErroDe("Erro ao abrir o serviço", erro));
  }
  SERVICE_STATUS status{};
  if (::QueryServiceStatus(servico.get(), &status) && status.dwCurrentState != SERVICE_STOPPED) {
    if (status.dwCurrentState != SERVICE_STOP_PENDING &&
        !::ControlService(servico.get(), SERVICE_CONTROL_STOP, &status)) {
      const DWORD erro = ::GetLastError();
      if (erro != ERROR_SERVICE_NOT_ACTIVE)
        throw std::runtime_error(ErroDe("Erro ao parar o serviço", erro));
    }
    // As long as the service reports progress (the checkpoint moves) within its wait hint.
    auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    DWORD marco = status.dwCheckPoint;
    while (::QueryServiceStatus(servico.get(), &status) &&
           status.dwCurrentState != SERVICE_STOPPED) {
      if (status.dwCheckPoint != marco) {
        marco = status.dwCheckPoint;
        limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(status.dwWaitHint) +
                 std::chrono::seconds(5);
      }
      if (std::chrono::steady_clock::now() > limite)
        throw std::runtime_error("O serviço não parou; remova-o depois de pará-lo.");
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
  }
  if (!::DeleteService(servico.get())) {
    const DWORD erro = ::GetLastError();
    if (erro != ERROR_SERVICE_MARKED_FOR_DELETE)
      throw std::runtime_error(ErroDe("Erro ao remover o serviço", erro));
  }
  return true;
}

std::wstring ArgumentoLinhaComando(std::wstring_view a) {
  std::wstring out = L"\"";
  size_t barras = 0;
  for (wchar_t c : a) {
    if (c == L'\\') {
      ++barras;
      continue;
    }
    // Backslashes count double only before a quote.
    out.append(c == L'"' ? barras * 2 + 1 : barras, L'\\');
    barras = 0;
    out += c;
  }
  out.append(barras * 2, L'\\');
  return out + L"\"";
}

std::string MensagemErroWindows(unsigned long codigo) {
  wchar_t* texto = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, codigo, 0, reinterpret_cast<LPWSTR>(&texto), 0, nullptr);
  std::wstring w = n ? std::wstring(texto, n) : std::wstring();
  if (texto) ::LocalFree(texto);
  while (!w.empty() &&
         (w.back() == L'\r' || w.back() == L'\n' || w.back() == L' ' || w.back() == L'.'))
    w.pop_back();
  return (w.empty() ? std::string("erro") : Utf8(w)) + " (" + std::to_string(codigo) + ")";
}

}  // namespace velmora::service
