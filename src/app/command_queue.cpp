// The server command executor, forced commands and the command timer's tick.
#include <stdexcept>
#include <string_view>
#include <thread>

#include "app/server_padrao.h"
#include "app/server_state.h"
#include "central/rest_padrao.h"
#include "core/clock.h"
#include "core/server_info.h"
#include "logging/log.h"
#include "util/command_text.h"
#include "util/text.h"

namespace velmora::app {

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::central;
using namespace velmora::http;
using namespace velmora::methods;
using namespace velmora::database;

namespace {

// How a command text is told apart: the whole text, or its leading name with an argument after.
enum class Casamento { Igual, Prefixo };

}  // namespace

// One row of the command table. The actions are lambdas without captures, which convert to plain
// function pointers, so whatever an action needs has to come through its parameters.
struct TServerPadrao::EntradaComando {
  const char* nome;  // upper case; a prefix ends with its "_"
  Casamento casamento;
  // Returns false when the executor must stop there (the command reconfigured the server, so
  // the extension is not run).
  bool (*acao)(TServerPadrao& server, const std::string& comando, const std::string& argumento);
};

// Tried in order; the names are disjoint, so at most one entry matches a text.
const TServerPadrao::EntradaComando TServerPadrao::kComandos[] = {
    {"STOP", Casamento::Igual,
     [](TServerPadrao& s, const std::string&, const std::string&) {
       GravaLog("Desligando servidor...", true);
       s.http_.Stop();
       return true;
     }},
    {"PAUSE", Casamento::Igual,
     [](TServerPadrao& s, const std::string&, const std::string&) {
       // The same command pauses and resumes: the new state is the opposite of the current one.
       const bool paused = !s.PAUSED.load();
       GravaLog(paused ? "Pausando servidor..." : "Despausando servidor...", true);
       s.PAUSED = paused;
       return true;
     }},
    {"RESTART", Casamento::Igual,
     [](TServerPadrao& s, const std::string&, const std::string&) {
       GravaLog("Reiniciando servidor...", true);
       s.SetConfiguration(false);
       // SetConfiguration has already rebuilt the queue, so false ends ExecutaComando here;
       // tmServerTimer notices the rebuild by the changed generation.
       return false;
     }},
    {"CLOSEALL", Casamento::Igual,
     [](TServerPadrao& s, const std::string&, const std::string&) {
       s.http_.Sessions().TerminateAll();
       GravaLog("Sessões ociosas finalizadas.", true);
       return true;
     }},
    {"DROPCLASS_", Casamento::Prefixo,
     [](TServerPadrao& s, const std::string&, const std::string& serverClass) {
       // ALL is accepted in any letter case and spares TFacadePadrao. Any other argument is passed
       // on with the letter case it was typed in.
       if (AsciiUpperCopy(serverClass) == "ALL") {
         s.http_.Classes().WithdrawAllExcept("TFacadePadrao");
       } else {
         s.http_.Classes().Withdraw(serverClass);
       }
       return true;
     }},
    {"SAVELOG_", Casamento::Prefixo,
     [](TServerPadrao& s, const std::string& comando, const std::string&) {
       // The text is compared as typed, so only the upper-case T and F forms change the switch;
       // any other ending is accepted and leaves it as it was.
       if (comando == "SAVELOG_T")
         s.Switches.Weblog = true;
       else if (comando == "SAVELOG_F")
         s.Switches.Weblog = false;
       return true;
     }},
    {"SENDLOG_", Casamento::Prefixo,
     [](TServerPadrao& s, const std::string&, const std::string& data) {
       const std::string erro =
           s.rest_.EnviaLogWeb(ParseShortDate(data, CurrentYear()), s.SERVER_CNPJ, s.Switches);
       // EnviaLogWeb reports failure as text. Throwing it skips the extension and lets
       // ForceCommandResult return the message, or the timer's tick log it.
       if (!erro.empty()) throw std::runtime_error(erro);
       return true;
     }},
    {"EXTENDLOG_", Casamento::Prefixo,
     [](TServerPadrao& s, const std::string& comando, const std::string&) {
       if (comando == "EXTENDLOG_T")
         s.Switches.LogExtenso = true;
       else if (comando == "EXTENDLOG_F")
         s.Switches.LogExtenso = false;
       return true;
     }},
    {"LOGTHRESHOLD_", Casamento::Prefixo,
     [](TServerPadrao& s, const std::string&, const std::string& valor) {
       s.Switches.LogThreshold = LeadingInteger(valor);
       return true;
     }},
    {"TIMEOUT_", Casamento::Prefixo,
     [](TServerPadrao& s, const std::string&, const std::string& valor) {
       // Applies to rest_, the client of the central service, not to requests served by http_.
       s.rest_.Timeout = LeadingInteger(valor);
       return true;
     }},
    {"RETRY_", Casamento::Prefixo,
     [](TServerPadrao& s, const std::string&, const std::string& valor) {
       s.rest_.Retry = LeadingInteger(valor);
       return true;
     }},
    {"FORCECLOSEALL", Casamento::Igual,
     [](TServerPadrao& s, const std::string&, const std::string&) {
       // The server is stopped before the sessions are ended, and the second TerminateAll takes
       // those still present after the pause. Start comes last, so the listener returns only once
       // both passes are done.
       s.http_.Stop();
       s.http_.Sessions().TerminateAll();
       std::this_thread::sleep_for(s.ForceCloseAllPause);
       s.http_.Sessions().TerminateAll();
       s.http_.Start();
       GravaLog("Todas as sessões foram encerradas.", true);
       return true;
     }},
    {"VERLOGWEB", Casamento::Igual,
     [](TServerPadrao& s, const std::string&, const std::string&) {
       s.rest_.VerificaLogWeb(s.Switches);
       return true;
     }},
};

// Runs the matching table entry, then the extension. A text that matches no entry still reaches
// ExecutaComandoExtra, and a failure of an entry leaves as an exception before the extension is
// tried.
void TServerPadrao::ExecutaComando(const std::string& command) {
  const std::string upper = AsciiUpperCopy(command);
  for (const EntradaComando& entrada : kComandos) {
    const std::string_view nome = entrada.nome;
    const bool casa =
        entrada.casamento == Casamento::Igual ? upper == nome : upper.starts_with(nome);
    if (!casa) continue;
    // The name is matched in upper case but the argument is cut from the original text, which has
    // the same length: "timeout_30" gives "30", and "TIMEOUT_" alone gives an empty argument.
    const std::string argumento =
        entrada.casamento == Casamento::Prefixo ? command.substr(nome.size()) : std::string();
    if (!entrada.acao(*this, command, argumento)) return;
    break;
  }

  try {
    ExecutaComandoExtra(command);
  } catch (...) {
    // The extension's failures are not the command's.
  }
}

void TServerPadrao::ForceCommand(const std::string& CMD) { ForceCommandResult(CMD); }

// Returns an empty string on success and the failure text otherwise. ForceCommand drops that text,
// as the failure is already in the log.
std::string TServerPadrao::ForceCommandResult(const std::string& CMD) {
  std::string falha;
  try {
    ExecutaComando(CMD);
  } catch (const std::exception& e) {
    falha = e.what();
    // An exception with an empty message would otherwise look like success to the caller.
    if (falha.empty()) falha = "Falha ao executar comando.";
    GravaLog("Falha ao executar comando: " + falha, true);
  }
  return falha;
}

// Runs at most one queued command per tick. The enabled flag is cleared on entry and set again at
// the end, unless the server is not running or the command reconfigured it.
void TServerPadrao::tmServerTimer() {
  tmServerEnabled_ = false;
  if (!http_.Running()) return;  // stays disabled until the next successful configuration

  bool reconfigured = false;
  try {
    // The throw only skips the rest of the tick. The timer is enabled once more at the end, and a
    // later tick that finds http_ stopped leaves it disabled.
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
      // Only the copy is made under the lock; the command runs without it, so a slow command does
      // not block the queue and RESTART can refill it. The entry stays at the front meanwhile, and
      // generation is read under the same lock so that it belongs to that entry.
      std::lock_guard lock(state_->queueMutex);
      if (!state_->queue.empty()) {
        command = state_->queue.front();
        generation = state_->generation;
        have = true;
      }
    }
    if (have) {
      try {
        ExecutaComando(command);
      } catch (const std::exception& e) {
        // A failed command is logged and still removed below, so it is not tried again at the next
        // tick.
        GravaLog(std::string("Falha ao executar comando: ") + e.what(), true);
      }
      std::lock_guard lock(state_->queueMutex);
      // A configuration run by the command (RESTART) emptied and refilled the queue: the entry
      // taken is gone already, and the timer is as that configuration left it.
      if (state_->generation == generation) {
        // Popping is right only while the queue is the one the command came from; after a rebuild
        // it would discard the first entry of the new queue.
        state_->queue.pop_front();
      } else {
        reconfigured = true;
      }
    }
  } catch (const std::exception&) {
    // Logged above; the main loop must never wait on this tick.
  }
  // Reached after a caught failure too, so one bad tick does not stop the timer.
  if (!reconfigured) tmServerEnabled_ = true;
}

}  // namespace velmora::app
