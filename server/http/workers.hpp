// Bounds how much image work runs at once, how much may wait for it, and how
// much memory all requests together may hold.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace norvan::server {

/// Image work runs in one of `workers` slots, each with its own thread (so
/// that per-thread state of the operations exists once per worker, not once
/// per connection); up to `maxWaiting` further requests wait in arrival order.
/// Connection threads stay free for cheap requests (/health) while every slot
/// is busy.
class WorkerPool {
 public:
  WorkerPool(int workers, int maxWaiting);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  /// Holds one slot for its lifetime. Throws HttpError 503 when the waiting
  /// queue is full.
  class Slot {
   public:
    explicit Slot(WorkerPool& pool);
    ~Slot();
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    /// Runs `work` on this slot's thread and returns when it is done; an
    /// exception it throws is rethrown here.
    void run(const std::function<void()>& work);

   private:
    WorkerPool& pool_;
    int index_ = -1;
  };

  /// A place among the requests let in for image work (running, waiting, or
  /// still sending their body), taken from the request's headers so that a
  /// busy server refuses before reading the body. Throws HttpError 503 when
  /// workers + maxWaiting requests already hold one.
  class Admission {
   public:
    explicit Admission(WorkerPool& pool);
    ~Admission();
    Admission(const Admission&) = delete;
    Admission& operator=(const Admission&) = delete;

   private:
    WorkerPool& pool_;
  };

  int busy() const;
  int waiting() const;
  int admitted() const;
  /// Called on a worker thread whenever the last busy slot is given back.
  void onIdle(std::function<void()> hook) { onIdle_ = std::move(hook); }

 private:
  struct Worker;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  int free_;
  int maxWaiting_;
  int waiting_ = 0;
  int busy_ = 0;
  int admitted_ = 0;
  unsigned long long nextTicket_ = 0;  // first come, first served
  unsigned long long serving_ = 0;
  std::vector<int> freeIndices_;
  std::vector<std::unique_ptr<Worker>> workers_;
  std::function<void()> onIdle_;
};

/// Bytes that requests may hold at once: their bodies from the moment their
/// headers arrive, their decoded images and the operations' working copies.
class MemoryBudget {
 public:
  explicit MemoryBudget(std::int64_t bytes) : total_(bytes) {}
  std::int64_t total() const { return total_; }
  std::int64_t used() const;
  /// Takes `bytes`, waiting up to `wait` for other requests to give memory
  /// back; false when they did not fit in time.
  bool take(std::int64_t bytes, std::chrono::milliseconds wait);
  void give(std::int64_t bytes);

  /// Memory one request holds, given back when it ends.
  class Hold {
   public:
    explicit Hold(MemoryBudget& budget) : budget_(budget) {}
    ~Hold() { budget_.give(bytes_); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    bool take(std::int64_t bytes, std::chrono::milliseconds wait);
    std::int64_t bytes() const { return bytes_; }

   private:
    MemoryBudget& budget_;
    std::int64_t bytes_ = 0;
  };

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::int64_t total_;
  std::int64_t used_ = 0;
};

}  // namespace norvan::server
