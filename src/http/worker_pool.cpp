#include "http/worker_pool.h"

#include <algorithm>

namespace velmora::http {

namespace {
thread_local const void* tPoolState = nullptr;

// How long a worker that runs out of tasks keeps looking for the next one before it sleeps.
// Under steady load the next request comes within this time, and a post that finds a worker
// looking wakes nobody: no futex wake-up and no idle processor to bring back, which on virtual
// machines cost more than the request itself. Looking yields the processor to any other
// runnable thread at each turn, and an idle pool sleeps after this long.
constexpr auto kPollFor = std::chrono::microseconds(50);
}  // namespace

WorkerPool::WorkerPool(int threads, int queueLimit) : state_(std::make_shared<State>()) {
  state_->queueLimit = static_cast<size_t>(std::max(1, queueLimit));
  const int n = std::max(1, threads);
  state_->running = n;
  threads_.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) threads_.emplace_back(&WorkerPool::Loop, state_);
}

WorkerPool::~WorkerPool() { Stop(std::chrono::steady_clock::time_point::max()); }

bool WorkerPool::TryPost(std::shared_ptr<WorkerTask> task) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->stopping || state_->queue.size() >= state_->queueLimit) return false;
    state_->queue.push_back(std::move(task));
    const size_t unclaimed = state_->unclaimed.fetch_add(1) + 1;
    // Every unclaimed task has a polling worker that claims it (a worker that stops polling
    // looks for one under the mutex before it waits).
    if (unclaimed <= static_cast<size_t>(state_->polling)) return true;
  }
  state_->wake.notify_one();
  return true;
}

bool WorkerPool::TryClaim(State& state) {
  size_t n = state.unclaimed.load(std::memory_order_relaxed);
  while (n > 0) {
    if (state.unclaimed.compare_exchange_weak(n, n - 1, std::memory_order_acquire,
                                              std::memory_order_relaxed)) {
      return true;
    }
  }
  return false;
}

bool WorkerPool::PollBriefly(State& state, std::unique_lock<std::mutex>& lock) {
  const auto until = std::chrono::steady_clock::now() + kPollFor;
  ++state.polling;
  lock.unlock();
  bool claimed = false;
  for (int turn = 1;; ++turn) {
    if (TryClaim(state)) {
      claimed = true;
      break;
    }
    if (turn % 16 == 0 && std::chrono::steady_clock::now() >= until) break;
    std::this_thread::yield();
  }
  lock.lock();
  --state.polling;
  // A post that saw this worker polling woke nobody: it is claimed here, under the mutex.
  return claimed || TryClaim(state);
}

void WorkerPool::Loop(std::shared_ptr<State> state) {
  tPoolState = state.get();
  std::unique_lock lock(state->mutex);
  while (true) {
    bool claimed = TryClaim(*state);
    if (!claimed && !state->stopping) claimed = PollBriefly(*state, lock);
    while (!claimed) {
      state->wake.wait(lock, [&] {
        return state->stopping || state->unclaimed.load(std::memory_order_relaxed) > 0;
      });
      claimed = TryClaim(*state);
      if (!claimed && state->stopping) break;
    }
    if (!claimed) break;  // stopping, nothing left to claim
    auto task = std::move(state->queue.front());
    state->queue.pop_front();
    lock.unlock();
    task->Run();
    task.reset();
    lock.lock();
  }
  --state->running;
  state->exited.notify_all();
}

bool WorkerPool::Stop(std::chrono::steady_clock::time_point deadline) {
  if (threads_.empty()) return true;
  bool finished;
  {
    std::unique_lock lock(state_->mutex);
    state_->stopping = true;
    state_->wake.notify_all();
    auto done = [&] { return state_->running == 0; };
    if (deadline == std::chrono::steady_clock::time_point::max()) {
      state_->exited.wait(lock, done);
      finished = true;
    } else {
      finished = state_->exited.wait_until(lock, deadline, done);
    }
  }
  for (auto& t : threads_) {
    if (finished) {
      t.join();
    } else {
      t.detach();
    }
  }
  threads_.clear();
  return finished;
}

bool WorkerPool::InWorker() const { return tPoolState == state_.get(); }

size_t WorkerPool::Queued() const {
  std::lock_guard lock(state_->mutex);
  return state_->queue.size();
}

}  // namespace velmora::http
