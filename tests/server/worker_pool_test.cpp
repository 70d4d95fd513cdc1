#include "http/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using namespace velmora::http;

namespace {

using namespace std::chrono_literals;

class Task final : public WorkerTask {
 public:
  explicit Task(std::function<void()> body) : body_(std::move(body)) {}
  void Run() override { body_(); }

 private:
  std::function<void()> body_;
};

// Counts finished tasks; Wait gives up after a bound generous enough for any loaded machine.
class Done {
 public:
  void Add() {
    std::lock_guard lock(mutex_);
    ++count_;
    changed_.notify_all();
  }
  bool Wait(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 60s, [&] { return count_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

// Posts that come while workers still look for work wake nobody, posts after they sleep wake
// one: from several threads, at every spacing in between, no task is left in the queue.
TEST(WorkerPool, EveryTaskRunsWhateverTheSpacingOfPosts) {
  for (int workers : {1, 2, 16}) {
    WorkerPool pool(workers, 100000);
    Done done;
    constexpr int kPosters = 4, kPerPoster = 500;
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p)
      posters.emplace_back([&, p] {
        std::mt19937 random(static_cast<std::mt19937::result_type>(p));
        for (int i = 0; i < kPerPoster; ++i) {
          ASSERT_TRUE(pool.TryPost(std::make_shared<Task>([&] { done.Add(); })));
          // Back to back, within a worker's look-out, or after the workers fell asleep.
          const int pause = std::uniform_int_distribution<int>(0, 9)(random);
          if (pause >= 8)
            std::this_thread::sleep_for(std::chrono::microseconds(pause * 40));
          else if (pause >= 5)
            std::this_thread::sleep_for(std::chrono::microseconds(pause * 5));
        }
      });
    for (auto& t : posters) t.join();
    EXPECT_TRUE(done.Wait(kPosters * kPerPoster)) << workers << " workers";
  }
}

// A worker blocked in a long call (a database) does not hold back the next task while another
// worker is free, whether that one is still looking for work or already asleep.
TEST(WorkerPool, ATaskDoesNotWaitBehindABlockedWorker) {
  for (auto settle : {0ms, 50ms}) {
    WorkerPool pool(2, 10);
    std::mutex mutex;
    std::condition_variable changed;
    bool release = false, started = false;
    ASSERT_TRUE(pool.TryPost(std::make_shared<Task>([&] {
      std::unique_lock lock(mutex);
      started = true;
      changed.notify_all();
      changed.wait(lock, [&] { return release; });
    })));
    {
      std::unique_lock lock(mutex);
      ASSERT_TRUE(changed.wait_for(lock, 60s, [&] { return started; }));
    }
    std::this_thread::sleep_for(settle);  // the other worker asleep, or not yet
    Done done;
    ASSERT_TRUE(pool.TryPost(std::make_shared<Task>([&] { done.Add(); })));
    EXPECT_TRUE(done.Wait(1));
    {
      std::lock_guard lock(mutex);
      release = true;
    }
    changed.notify_all();
  }
}

}  // namespace
