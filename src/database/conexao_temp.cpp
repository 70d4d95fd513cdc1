// The pool of temporary connections: 100 slots handed out as handles, optionally bound to a key.
#include <stdexcept>
#include <utility>

#include "core/server_info.h"
#include "database/conexao_padrao.h"
#include "database/connection_cache.h"
#include "logging/log.h"
#include "util/text.h"

namespace velmora::database {

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

ConexTempHandle TConexaoPadrao::Toma(size_t id) {
  ConexTemp& slot = slots_[id];
  slot.EmUso = true;
  slot.Geracao = proximaGeracao_++;
  return ConexTempHandle(static_cast<int>(id), slot.Geracao, serial_);
}

ConexTemp* TConexaoPadrao::SlotDoHandle(const ConexTempHandle& conexao) {
  if (conexao.serial_ != serial_ || conexao.index_ < 0 ||
      static_cast<size_t>(conexao.index_) >= slots_.size())
    return nullptr;
  ConexTemp& slot = slots_[static_cast<size_t>(conexao.index_)];
  if (!slot.Conexao || !slot.EmUso || slot.Geracao != conexao.geracao_) return nullptr;
  return &slot;
}

void TConexaoPadrao::DefinePassoEspera(std::chrono::milliseconds passo) {
  ScopedLock lock(mutexPool_);
  passo_ = passo;
}

std::vector<ConexTemp> TConexaoPadrao::ConexTempArray() const {
  ScopedLock lock(mutexPool_);
  return slots_;
}

int TConexaoPadrao::SlotsEmUso() const {
  ScopedLock lock(mutexPool_);
  int emUso = 0;
  for (const auto& slot : slots_)
    if (slot.Conexao && slot.EmUso) ++emUso;
  return emUso;
}

bool TConexaoPadrao::WaitConexTemp() const {
  ScopedLock lock(mutexPool_);
  return waitConexTemp_;
}

ConexTempHandle TConexaoPadrao::CreateConexao(const std::string& key) {
  ScopedLock lock(mutexPool_);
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
      if (!slots_[static_cast<size_t>(achado)].EmUso) return Toma(static_cast<size_t>(achado));
      if (poolLivre_.wait_until(lock.Native(), proximoPasso) == std::cv_status::timeout &&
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
    // The predicate form of wait_until, written out: the analysis checks a lambda as a function
    // of its own, which would not know the pool lock is held.
    bool livre = true;
    while (waitConexTemp_) {
      if (poolLivre_.wait_until(lock.Native(), limite) == std::cv_status::timeout) {
        livre = !waitConexTemp_;
        break;
      }
    }
    if (!livre) {
      lock.unlock();
      GravaLog("Erro ao criar conexão temporária: Timeout ao criar conexão.");
      return {};
    }
  }

  // Allocate the lowest free slot.
  waitConexTemp_ = true;
  int id = AlocaSlot(key);
  if (id == kPoolCheio) {
    // Every slot holds a connection: start the pool over. Others queue meanwhile, and this
    // caller takes the first slot of the fresh pool before they may allocate.
    lock.unlock();
    GravaLog("Limite de conexões temporárias atingido. Forçando reinício das conexões.");
    Resetar_ConexTemp();
    lock.lock();
    id = AlocaSlot(key);
  }
  ConexTempHandle conexao;
  if (id >= 0) conexao = Toma(static_cast<size_t>(id));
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
  return conexao;
}

int TConexaoPadrao::AlocaSlot(const std::string& key) {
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
    return static_cast<int>(i);
  }
  return kPoolCheio;
}

bool TConexaoPadrao::FreeConexao(const ConexTempHandle& conexao, const std::string& key) {
  if (conexao.serial_ != serial_ || conexao.index_ < 0) return true;  // not a take of this pool
  const int id = conexao.index_;
  std::shared_ptr<ConexaoBanco> fechar;
  try {
    // While the take still holds the slot, so no other request can be using it.
    if (!key.empty())
      if (std::shared_ptr<ConexaoBanco> c = ConexaoTemp(conexao); c && c->Falhou()) c->Descarta();
    {
      ScopedLock lock(mutexPool_);
      ConexTemp* slot = SlotDoHandle(conexao);
      if (!slot) {
        // A stale handle: its connection, if a reset detached it, is closed now.
        auto it = desligadas_.find(conexao.geracao_);
        if (it != desligadas_.end()) {
          fechar = std::move(it->second);
          desligadas_.erase(it);
        }
        lock.unlock();
        if (fechar) fechar->Descarta();  // the reset let none of its sessions be kept
        return true;
      }
      if (!key.empty()) {
        slot->EmUso = false;
        poolLivre_.notify_all();
        return true;
      }
      fechar = std::move(slot->Conexao);
      slot->Chave.clear();
      slot->EmUso = false;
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
    EsqueceLojas();
    std::vector<std::pair<int, std::shared_ptr<ConexaoBanco>>> fechar;
    std::vector<int> liberadas;
    std::set<std::string> definicoes;
    {
      ScopedLock lock(mutexPool_);
      definicoes.swap(definicoes_);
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
    for (auto& [i, conexao] : fechar) conexao->Descarta();
    fechar.clear();
    ConnectionCache::Current().Clear(definicoes);
    for (int i : liberadas)
      GravaLog("Conexão temporária liberada [" + std::to_string(i) + "].", true);
    return true;
  } catch (const std::exception& e) {
    GravaLog(std::string("Erro ao resetar conexões temporárias: ") + e.what());
    return false;
  }
}

std::shared_ptr<ConexaoBanco> TConexaoPadrao::ConexaoTemp(const ConexTempHandle& conexao) {
  ScopedLock lock(mutexPool_);
  const ConexTemp* slot = SlotDoHandle(conexao);
  return slot ? slot->Conexao : nullptr;
}

bool TConexaoPadrao::ConectaBanco_ConexTemp(const std::string& pBanco,
                                            const ConexTempHandle& conexao) {
  std::shared_ptr<ConexaoBanco> c = ConexaoTemp(conexao);
  if (!c) return false;
  if (c->IsOpen()) return true;
  if (!ConectaPorCodigo(pBanco, c.get())) return false;
  ScopedLock lock(mutexPool_);
  definicoes_.insert(c->Definition());
  return true;
}

bool TConexaoPadrao::ConectaPorCodigo(const std::string& pBanco, ConexaoBanco* alvo) {
  if (pBanco == "M" || pBanco == "0") return ConectaBancoMatriz(alvo);
  if (pBanco == "T") return ConectaBancoTerminal(alvo);
  if (pBanco == "C") return ConectaBancoCaixa(alvo);
  const ServiceLogin login = LoginAtual();
  if (pBanco == "X")
    return ConectaBanco(identidade_.Instancia, RetornaBancoXML(), login.user, login.password,
                        "MSSQL", alvo);
  if (SoNumeros(pBanco).size() == 14) return ConectaBancoCNPJ(pBanco, alvo);
  if (pBanco.empty()) return false;
  return ConectaBanco(identidade_.Instancia, pBanco, login.user, login.password, "MSSQL", alvo);
}

}  // namespace velmora::database
