#include "http/workers.hpp"

#include "http/errors.hpp"

namespace norvan::server {

WorkerPool::Slot::Slot(WorkerPool& pool) : pool_(pool) {
  std::unique_lock lock(pool_.mutex_);
  if (pool_.free_ == 0 && pool_.waiting_ >= pool_.maxWaiting_)
    throw HttpError(503, "server busy: too many image requests are waiting, try again shortly");
  const auto ticket = pool_.nextTicket_++;
  ++pool_.waiting_;
  pool_.cv_.wait(lock, [&] { return pool_.free_ > 0 && pool_.serving_ == ticket; });
  --pool_.waiting_;
  --pool_.free_;
  ++pool_.busy_;
  ++pool_.serving_;
  pool_.cv_.notify_all();
}

WorkerPool::Slot::~Slot() {
  {
    std::lock_guard lock(pool_.mutex_);
    ++pool_.free_;
    --pool_.busy_;
  }
  pool_.cv_.notify_all();
}

int WorkerPool::busy() const {
  std::lock_guard lock(mutex_);
  return busy_;
}

int WorkerPool::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

}  // namespace norvan::server
