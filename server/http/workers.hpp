// Bounds how much image work runs at once and how much may wait for it.
#pragma once

#include <condition_variable>
#include <mutex>

namespace norvan::server {

/// Image work runs in one of `workers` slots; up to `maxWaiting` further
/// requests wait in arrival order. Connection threads stay free for cheap
/// requests (/health) while every slot is busy, and memory stays bounded by
/// (workers x the per-request pixel limit).
class WorkerPool {
 public:
  WorkerPool(int workers, int maxWaiting) : free_(workers), maxWaiting_(maxWaiting) {}

  /// Holds one slot for its lifetime. Throws HttpError 503 when the waiting
  /// queue is full.
  class Slot {
   public:
    explicit Slot(WorkerPool& pool);
    ~Slot();
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

   private:
    WorkerPool& pool_;
  };

  int busy() const;
  int waiting() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  int free_;
  int maxWaiting_;
  int waiting_ = 0;
  int busy_ = 0;
  unsigned long long nextTicket_ = 0;  // first come, first served
  unsigned long long serving_ = 0;
};

}  // namespace norvan::server
