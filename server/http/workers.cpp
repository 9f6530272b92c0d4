/*
 * Implements the pool's worker slots, its admission count and the memory budget. A Slot waits in
 * ticket order for a free worker index, and Slot::run hands a job to that index's Worker thread
 * and blocks until it finishes. All pool counters share mutex_ and cv_, while each Worker has its
 * own mutex and condition variable for the handoff. MemoryBudget is independent: take blocks up to
 * a timeout for room, give releases it, and Hold returns whatever one request took.
 */
#include "http/workers.hpp"

#include <exception>
#include <memory>
#include <utility>

#include "http/errors.hpp"

namespace norvan::server {

struct WorkerPool::Worker {
  std::mutex mutex;
  std::condition_variable cv;
  // Points at the caller's function, which stays valid because run blocks until done is set.
  const std::function<void()>* job = nullptr;
  std::exception_ptr error;
  bool done = false;
  bool stop = false;
  std::thread thread;

  Worker() : thread([this] { loop(); }) {}
  ~Worker() {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    cv.notify_all();
    thread.join();
  }

  void loop() {
    std::unique_lock lock(mutex);
    for (;;) {
      // After a job finishes, done stays true until the next run, so the same job is not started
      // twice.
      cv.wait(lock, [&] { return stop || (job && !done); });
      if (stop) return;
      const auto* work = job;
      lock.unlock();
      std::exception_ptr caught;
      try {
        (*work)();
      } catch (...) {
        caught = std::current_exception();
      }
      lock.lock();
      // An exception thrown by the job is carried back to run instead of escaping the worker
      // thread.
      error = caught;
      done = true;
      cv.notify_all();
    }
  }

  void run(const std::function<void()>& work) {
    std::unique_lock lock(mutex);
    job = &work;
    done = false;
    error = nullptr;
    cv.notify_all();
    cv.wait(lock, [&] { return done; });
    job = nullptr;
    // exchange clears the stored exception so that it is rethrown only once.
    if (error) std::rethrow_exception(std::exchange(error, nullptr));
  }
};

WorkerPool::WorkerPool(int workers, int maxWaiting) : free_(workers), maxWaiting_(maxWaiting) {
  for (int i = 0; i < workers; ++i) {
    workers_.push_back(std::make_unique<Worker>());
    freeIndices_.push_back(i);
  }
}

WorkerPool::~WorkerPool() = default;

WorkerPool::Slot::Slot(WorkerPool& pool) : pool_(pool) {
  std::unique_lock lock(pool_.mutex_);
  // Refused only when no worker is free and the queue is full; with a free worker the request goes
  // ahead whatever the queue holds.
  if (pool_.free_ == 0 && pool_.waiting_ >= pool_.maxWaiting_)
    throw HttpError(503, "server busy: too many image requests are waiting, try again shortly");
  const auto ticket = pool_.nextTicket_++;
  ++pool_.waiting_;
  // Tickets make waiters go in arrival order: ticket n proceeds only after ticket n-1 took a
  // worker, even if a later waiter wakes first.
  pool_.cv_.wait(lock, [&] { return pool_.free_ > 0 && pool_.serving_ == ticket; });
  --pool_.waiting_;
  --pool_.free_;
  ++pool_.busy_;
  ++pool_.serving_;
  index_ = pool_.freeIndices_.back();
  pool_.freeIndices_.pop_back();
  // Wakes the holder of the next ticket, which may also find a free worker.
  pool_.cv_.notify_all();
}

WorkerPool::Slot::~Slot() {
  bool idle = false;
  {
    std::lock_guard lock(pool_.mutex_);
    ++pool_.free_;
    --pool_.busy_;
    pool_.freeIndices_.push_back(index_);
    idle = pool_.busy_ == 0;
  }
  pool_.cv_.notify_all();
  // The hook runs after the lock is released, on the thread that gives back the last busy slot.
  if (idle && pool_.onIdle_) pool_.onIdle_();
}

void WorkerPool::Slot::run(const std::function<void()>& work) {
  pool_.workers_[static_cast<std::size_t>(index_)]->run(work);
}

WorkerPool::Admission::Admission(WorkerPool& pool) : pool_(pool) {
  std::lock_guard lock(pool_.mutex_);
  // Example: 4 workers and 16 waiting places allow 20 admissions at once, counted apart from the
  // slots.
  const int capacity = static_cast<int>(pool_.workers_.size()) + pool_.maxWaiting_;
  if (pool_.admitted_ >= capacity)
    throw HttpError(503, "server busy: too many image requests are waiting, try again shortly");
  ++pool_.admitted_;
}

WorkerPool::Admission::~Admission() {
  std::lock_guard lock(pool_.mutex_);
  --pool_.admitted_;
}

int WorkerPool::busy() const {
  std::lock_guard lock(mutex_);
  return busy_;
}

int WorkerPool::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

int WorkerPool::admitted() const {
  std::lock_guard lock(mutex_);
  return admitted_;
}

std::int64_t MemoryBudget::used() const {
  std::lock_guard lock(mutex_);
  return used_;
}

bool MemoryBudget::take(std::int64_t bytes, std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  // A request larger than the whole budget could never fit, so it fails at once instead of
  // waiting.
  if (bytes > total_) return false;
  if (!cv_.wait_for(lock, wait, [&] { return used_ + bytes <= total_; })) return false;
  used_ += bytes;
  return true;
}

void MemoryBudget::give(std::int64_t bytes) {
  // Zero skips the lock, so a Hold that took nothing gives back nothing.
  if (bytes == 0) return;
  {
    std::lock_guard lock(mutex_);
    used_ -= bytes;
  }
  cv_.notify_all();
}

bool MemoryBudget::Hold::take(std::int64_t bytes, std::chrono::milliseconds wait) {
  if (!budget_.take(bytes, wait)) return false;
  // Only memory actually taken is added, so the Hold's destructor gives back exactly the sum of
  // its successful takes.
  bytes_ += bytes;
  return true;
}

}  // namespace norvan::server
