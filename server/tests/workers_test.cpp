// The image worker pool: slots, a bounded queue, and 503 beyond it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "http/errors.hpp"
#include "http/workers.hpp"

namespace norvan::server {
namespace {

void waitUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 500 && !done(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(done());
}

TEST(WorkerPool, RequestsBeyondTheQueueAreRefusedAsBusy) {
  WorkerPool pool(1, 1);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  auto holder = std::async(std::launch::async, [&] {
    WorkerPool::Slot slot(pool);
    released.wait();
  });
  waitUntil([&] { return pool.busy() == 1; });

  std::atomic<bool> ranSecond{false};
  auto waiter = std::async(std::launch::async, [&] {
    WorkerPool::Slot slot(pool);
    ranSecond = true;
  });
  waitUntil([&] { return pool.waiting() == 1; });
  EXPECT_FALSE(ranSecond);

  // One running, one waiting: a third request is told to come back.
  try {
    WorkerPool::Slot slot(pool);
    ADD_FAILURE() << "a third slot was granted";
  } catch (const HttpError& e) {
    EXPECT_EQ(e.status(), 503);
  }

  release.set_value();
  holder.get();
  waiter.get();
  EXPECT_TRUE(ranSecond);
  EXPECT_EQ(pool.busy(), 0);
  EXPECT_EQ(pool.waiting(), 0);
}

}  // namespace
}  // namespace norvan::server
