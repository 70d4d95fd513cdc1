// The pool of temporary connections: 100 slots handed out by index, optionally bound to a key.
#include <map>
#include <stdexcept>
#include <utility>

#include "database/conexao_padrao.h"
#include "logging/log.h"
#include "core/server_info.h"
#include "util/text.h"

namespace {

using Clock = std::chrono::steady_clock;

// Indices taken on this thread: (module serial, index) -> slot generation.
thread_local std::map<std::pair<uint64_t, int>, uint64_t> t_indices;

}  // namespace

void TConexaoPadrao::LembraIndice(int id, uint64_t geracao) {
  t_indices[{serial_, id}] = geracao;
}

bool TConexaoPadrao::GeracaoDoIndice(int id, uint64_t& geracao) const {
  auto it = t_indices.find({serial_, id});
  if (it == t_indices.end()) return false;
  geracao = it->second;
  return true;
}

void TConexaoPadrao::EsqueceIndice(int id) { t_indices.erase({serial_, id}); }

void TConexaoPadrao::DefinePassoEspera(std::chrono::milliseconds passo) {
  std::lock_guard lock(mutexPool_);
  passo_ = passo;
}

std::vector<ConexTemp> TConexaoPadrao::ConexTempArray() const {
  std::lock_guard lock(mutexPool_);
  return slots_;
}

bool TConexaoPadrao::WaitConexTemp() const {
  std::lock_guard lock(mutexPool_);
  return waitConexTemp_;
}

int TConexaoPadrao::CreateConexao(const std::string& key) {
  std::unique_lock lock(mutexPool_);
  if (slots_.empty()) slots_.resize(kTamanhoPool);

  // Reuse by key: wait (unbounded) while the bound slot is in use; a free notification wakes
  // the wait at once, and every full step past the tenth writes the detail line.
  if (!key.empty()) {
    int esperas = 0;
    auto proximoPasso = Clock::now() + passo_;
    for (;;) {
      int achado = -1;
      for (size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].Conexao && slots_[i].Chave == key) {
          achado = static_cast<int>(i);
          break;
        }
      if (achado < 0) break;
      ConexTemp& slot = slots_[static_cast<size_t>(achado)];
      if (!slot.EmUso) {
        slot.EmUso = true;
        LembraIndice(achado, slot.Geracao);
        return achado;
      }
      if (poolLivre_.wait_until(lock, proximoPasso) == std::cv_status::timeout &&
          Clock::now() >= proximoPasso) {
        proximoPasso += passo_;
        if (++esperas > 10) {
          lock.unlock();
          GravaLog("A conexão temporária requisitada [" + std::to_string(achado) +
                       "] ainda está em uso.",
                   true);
          lock.lock();
        }
      }
    }
  }

  // Queue behind another caller that is allocating.
  if (waitConexTemp_) {
    lock.unlock();
    GravaLog("Múltiplas requisições de conexão. Formando fila...", true);
    lock.lock();
    const auto limite = Clock::now() + 11 * passo_;
    if (!poolLivre_.wait_until(lock, limite, [this] { return !waitConexTemp_; })) {
      lock.unlock();
      GravaLog("Erro ao criar conexão temporária: Timeout ao criar conexão.");
      return -1;
    }
  }

  // Allocate the lowest free slot.
  waitConexTemp_ = true;
  int id = AlocaSlot(lock, key);
  if (id == kPoolCheio) {
    // Every slot holds a connection: start the pool over. Others queue meanwhile, and this
    // caller takes the first slot of the fresh pool before they may allocate.
    lock.unlock();
    GravaLog("Limite de conexões temporárias atingido. Forçando reinício das conexões.");
    Resetar_ConexTemp();
    lock.lock();
    id = AlocaSlot(lock, key);
  }
  waitConexTemp_ = false;
  poolLivre_.notify_all();
  lock.unlock();
  if (id >= 0) {
    if (key.empty())
      GravaLog("Conexão temporária criada [" + std::to_string(id) + "].", true);
    else
      GravaLog("Conexão temporária criada [" + std::to_string(id) + "] para \"" + key + "\".",
               true);
  }
  return id;
}

int TConexaoPadrao::AlocaSlot(std::unique_lock<std::mutex>&, const std::string& key) {
  if (slots_.empty()) slots_.resize(kTamanhoPool);  // new, or reset while this caller waited
  for (size_t i = 0; i < slots_.size(); ++i) {
    ConexTemp& slot = slots_[i];
    if (slot.Conexao) continue;
    try {
      slot.Conexao = std::make_shared<ConexaoBanco>();
    } catch (const std::exception& e) {
      GravaLog(std::string("Erro ao criar conexão temporária: ") + e.what());
      return -1;
    }
    slot.Chave = key;
    slot.EmUso = true;
    slot.Geracao = proximaGeracao_++;
    const int id = static_cast<int>(i);
    LembraIndice(id, slot.Geracao);
    return id;
  }
  return kPoolCheio;
}

bool TConexaoPadrao::FreeConexao(int id, const std::string& key) {
  std::shared_ptr<ConexaoBanco> fechar;
  try {
    {
      std::unique_lock lock(mutexPool_);
      uint64_t geracao = 0;
      const bool conhecido = GeracaoDoIndice(id, geracao);
      EsqueceIndice(id);
      const bool noPool = id >= 0 && static_cast<size_t>(id) < slots_.size();
      if (!noPool || (conhecido && slots_[static_cast<size_t>(id)].Geracao != geracao)) {
        // A stale index: its connection, if a reset detached it, is closed now.
        if (conhecido) {
          auto it = desligadas_.find(geracao);
          if (it != desligadas_.end()) {
            fechar = std::move(it->second);
            desligadas_.erase(it);
          }
        }
        lock.unlock();
        if (fechar) fechar->Close();
        return true;
      }
      ConexTemp& slot = slots_[static_cast<size_t>(id)];
      if (!slot.Conexao) return true;
      if (!key.empty()) {
        slot.EmUso = false;
        poolLivre_.notify_all();
        return true;
      }
      fechar = std::move(slot.Conexao);
      slot.Chave.clear();
      slot.EmUso = false;
      poolLivre_.notify_all();
    }
    fechar->Close();  // outside the lock: the session goes to the idle cache or logs out
    fechar.reset();
    GravaLog("Conexão temporária liberada [" + std::to_string(id) + "].", true);
    return true;
  } catch (const std::exception& e) {
    GravaLog(std::string("Erro ao liberar conexão temporária: ") + e.what());
    return false;
  }
}

bool TConexaoPadrao::Resetar_ConexTemp() {
  try {
    std::vector<std::pair<int, std::shared_ptr<ConexaoBanco>>> fechar;
    std::vector<int> liberadas;
    {
      std::lock_guard lock(mutexPool_);
      for (size_t i = 0; i < slots_.size(); ++i) {
        ConexTemp& slot = slots_[i];
        if (!slot.Conexao) continue;
        liberadas.push_back(static_cast<int>(i));
        if (slot.EmUso)
          desligadas_[slot.Geracao] = std::move(slot.Conexao);  // closed by its holder's free
        else
          fechar.emplace_back(static_cast<int>(i), std::move(slot.Conexao));
      }
      slots_.clear();
      poolLivre_.notify_all();
    }
    for (auto& [i, conexao] : fechar) conexao->Close();
    fechar.clear();
    for (int i : liberadas) GravaLog("Conexão temporária liberada [" + std::to_string(i) + "].", true);
    return true;
  } catch (const std::exception& e) {
    GravaLog(std::string("Erro ao resetar conexões temporárias: ") + e.what());
    return false;
  }
}

std::shared_ptr<ConexaoBanco> TConexaoPadrao::ConexaoTemp(int id) {
  std::lock_guard lock(mutexPool_);
  if (id < 0 || static_cast<size_t>(id) >= slots_.size()) return nullptr;
  const ConexTemp& slot = slots_[static_cast<size_t>(id)];
  uint64_t geracao = 0;
  if (GeracaoDoIndice(id, geracao) && slot.Geracao != geracao) return nullptr;
  return slot.Conexao;
}

bool TConexaoPadrao::ConectaBanco_ConexTemp(const std::string& pBanco, int id_conex) {
  std::shared_ptr<ConexaoBanco> conexao = ConexaoTemp(id_conex);
  if (!conexao) return false;
  if (conexao->IsOpen()) return true;
  ConexaoBanco* c = conexao.get();
  if (pBanco == "M" || pBanco == "0") return ConectaBancoMatriz(c);
  if (pBanco == "T") return ConectaBancoTerminal(c);
  if (pBanco == "C") return ConectaBancoCaixa(c);
  const ServiceLogin login = LoginAtual();
  if (pBanco == "X")
    return ConectaBanco(ServerInfo.Instancia, RetornaBancoXML(), login.user, login.password,
                        "MSSQL", c);
  if (SoNumeros(pBanco).size() == 14) return ConectaBancoCNPJ(pBanco, c);
  if (pBanco.empty()) return false;
  return ConectaBanco(ServerInfo.Instancia, pBanco, login.user, login.password, "MSSQL", c);
}
