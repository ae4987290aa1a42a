/*
 * Keeps one count of reserved bytes under a mutex: reserving adds to it, at once or after a timed
 * wait, and releasing subtracts and wakes the waiters.
 */
#include "studio/memory_budget.h"

#include <algorithm>

namespace studio {

bool MemoryBudget::Reserve(std::size_t bytes, std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (bytes > total_) return false;
  if (!freed_.wait_for(lock, wait, [&] { return total_ - reserved_ >= bytes; })) return false;
  reserved_ += bytes;
  peak_ = std::max(peak_, reserved_);
  return true;
}

bool MemoryBudget::TryReserve(std::size_t bytes) {
  return Reserve(bytes, std::chrono::milliseconds(0));
}

void MemoryBudget::Force(std::size_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  reserved_ += bytes;
  peak_ = std::max(peak_, reserved_);
}

void MemoryBudget::Release(std::size_t bytes) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Clamped so that the unsigned count cannot wrap: releasing 10 with 6 reserved leaves 0.
    reserved_ -= std::min(bytes, reserved_);
  }
  // Wakes all, since waiters ask for different sizes and a single one woken might still not fit.
  freed_.notify_all();
}

std::size_t MemoryBudget::reserved() {
  std::lock_guard<std::mutex> lock(mutex_);
  return reserved_;
}

std::size_t MemoryBudget::peak() {
  std::lock_guard<std::mutex> lock(mutex_);
  return peak_;
}

}  // namespace studio
