#pragma once
// The bounded pool of worker threads that runs hooks and server methods (which may block on
// databases), so that I/O threads never block.
#include <chrono>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora::http {
class WorkerTask {
 public:
  virtual ~WorkerTask() = default;
  virtual void Run() = 0;  // must not throw
};

class WorkerPool {
 public:
  WorkerPool(int threads, int queueLimit);
  ~WorkerPool();  // stops without a bound
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues the task; false (task not taken) when queueLimit tasks are already waiting or the
  // pool is stopping.
  bool TryPost(std::shared_ptr<WorkerTask> task);

  // Lets the queued and running tasks finish and ends the threads. Returns false when some were
  // still running at the deadline: those threads are left to finish on their own (detached)
  // and keep the pool's shared state alive.
  bool Stop(std::chrono::steady_clock::time_point deadline);

  // Tasks waiting for a worker.
  size_t Queued() const;

  // True when the calling thread is one of this pool's workers.
  bool InWorker() const;

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable exited;
    std::deque<std::shared_ptr<WorkerTask>> queue;
    size_t queueLimit = 0;
    int running = 0;  // threads not yet exited
    int polling = 0;  // workers looking at `unclaimed` before they sleep, guarded by mutex
    bool stopping = false;
    // Queued tasks no worker has claimed yet. A worker pops a task only after claiming one
    // (TryClaim), so the queue holds at least `unclaimed` tasks. Raised under the mutex; polling
    // workers claim without it, so that a new task sends one worker to the mutex, not all of
    // those looking.
    std::atomic<size_t> unclaimed{0};
  };
  static void Loop(std::shared_ptr<State> state);
  // True when it claimed a task (the mutex held or not).
  static bool TryClaim(State& state);
  // Looks for a task to claim for a short while; called and returns with the lock held. True
  // when it claimed one.
  static bool PollBriefly(State& state, std::unique_lock<std::mutex>& lock);

  std::shared_ptr<State> state_;
  std::vector<std::thread> threads_;
};

}  // namespace velmora::http
