// The server command executor, forced commands and the command timer's tick.
#include <stdexcept>
#include <thread>

#include "app/server_padrao.h"
#include "app/server_state.h"
#include "central/rest_padrao.h"
#include "core/clock.h"
#include "core/server_info.h"
#include "logging/log.h"
#include "util/command_text.h"
#include "util/text.h"

void TServerPadrao::ExecutaComando() {
  const std::string command = SERVER_COMMAND;
  const std::string upper = AsciiUpperCopy(command);

  if (upper == "STOP") {
    GravaLog("Desligando servidor...", true);
    http_.Stop();
  }
  if (upper == "PAUSE") {
    const bool paused = !PAUSED.load();
    GravaLog(paused ? "Pausando servidor..." : "Despausando servidor...", true);
    PAUSED = paused;
  }
  if (upper == "RESTART") {
    GravaLog("Reiniciando servidor...", true);
    SetConfiguration(false);
    return;
  }
  if (upper == "CLOSEALL") {
    http_.Sessions().TerminateAll();
    GravaLog("Sessões ociosas finalizadas.", true);
  }
  if (upper.starts_with("DROPCLASS_")) {
    const std::string serverClass = command.substr(10);
    if (AsciiUpperCopy(serverClass) == "ALL") {
      http_.Classes().WithdrawAllExcept("TFacadePadrao");
    } else {
      http_.Classes().Withdraw(serverClass);
    }
  }
  if (upper.starts_with("SAVELOG_")) {
    if (command == "SAVELOG_T")
      ServerInfo.Weblog = true;
    else if (command == "SAVELOG_F")
      ServerInfo.Weblog = false;
  }
  if (upper.starts_with("SENDLOG_")) {
    std::string erro;
    if (!rest_.EnviaLogWeb(ParseShortDate(command.substr(8), CurrentYear()), SERVER_CNPJ, &erro))
      throw std::runtime_error(erro);
  }
  if (upper.starts_with("EXTENDLOG_")) {
    if (command == "EXTENDLOG_T")
      ServerInfo.LogExtenso = true;
    else if (command == "EXTENDLOG_F")
      ServerInfo.LogExtenso = false;
  }
  if (upper.starts_with("LOGTHRESHOLD_"))
    ServerInfo.LogThreshold = LeadingInteger(command.substr(13));
  if (upper.starts_with("TIMEOUT_")) rest_.Timeout = LeadingInteger(command.substr(8));
  if (upper.starts_with("RETRY_")) rest_.Retry = LeadingInteger(command.substr(6));
  if (upper == "FORCECLOSEALL") {
    http_.Stop();
    http_.Sessions().TerminateAll();
    std::this_thread::sleep_for(ForceCloseAllPause);
    http_.Sessions().TerminateAll();
    http_.Start();
    GravaLog("Todas as sessões foram encerradas.", true);
  }
  if (upper == "VERLOGWEB") rest_.VerificaLogWeb();

  try {
    ExecutaComandoExtra();
  } catch (...) {
    // The extension's failures are not the command's.
  }
}

void TServerPadrao::ForceCommand(const std::string& CMD) { ForceCommandResult(CMD); }

std::string TServerPadrao::ForceCommandResult(const std::string& CMD) {
  SERVER_COMMAND = CMD;
  std::string falha;
  try {
    ExecutaComando();
  } catch (const std::exception& e) {
    falha = e.what();
    if (falha.empty()) falha = "Falha ao executar comando.";
    GravaLog("Falha ao executar comando: " + falha, true);
  }
  SERVER_COMMAND.clear();
  return falha;
}

void TServerPadrao::tmServerTimer() {
  tmServerEnabled_ = false;
  if (!http_.Running()) return;  // stays disabled until the next successful configuration

  bool reconfigured = false;
  try {
    if (SERVER_NAME.empty() || SERVER_CNPJ.empty()) {
      http_.Stop();
      GravaLog("O Servidor não foi configurado.");
      throw std::runtime_error("O Servidor não foi configurado.");
    }
    http_.Sessions().Logins().FlushLog();
    if (const size_t ended = http_.Sessions().EndLeastRecentlyUsed())
      GravaLog("Limite de " + std::to_string(http_.Sessions().Limit()) +
               " sessões: " + std::to_string(ended) + " sessão(ões) menos usada(s) finalizada(s).");

    std::string command;
    uint64_t generation = 0;
    bool have = false;
    {
      std::lock_guard lock(state_->queueMutex);
      if (!state_->queue.empty()) {
        command = state_->queue.front();
        generation = state_->generation;
        have = true;
      }
    }
    if (have) {
      SERVER_COMMAND = command;
      try {
        ExecutaComando();
      } catch (const std::exception& e) {
        GravaLog(std::string("Falha ao executar comando: ") + e.what(), true);
      }
      SERVER_COMMAND.clear();
      std::lock_guard lock(state_->queueMutex);
      // A configuration run by the command (RESTART) emptied and refilled the queue: the entry
      // taken is gone already, and the timer is as that configuration left it.
      if (state_->generation == generation) {
        state_->queue.pop_front();
      } else {
        reconfigured = true;
      }
    }
  } catch (const std::exception&) {
    // Logged above; the main loop must never wait on this tick.
  }
  if (!reconfigured) tmServerEnabled_ = true;
}
