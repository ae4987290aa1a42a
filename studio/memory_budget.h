// The memory that the studio's pictures may take, all requests together:
// the decodes and previews under way and the pictures kept for the page.
// A request reserves what it will take before it takes it (a picture's
// cost is known from its header) and gives it back when done; one that
// does not fit waits until others give back, up to a time, and is then
// refused. Its own figures only: it is an account, not an allocator.
//
// Safe to call from several threads at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace studio {

/// The studio's budget for decodes, previews and kept pictures (README:
/// "The studio's memory").
inline constexpr std::size_t kDefaultMemoryBudget = std::size_t{512} << 20;
/// How long a request waits for room before it is refused with 503.
inline constexpr std::chrono::milliseconds kBudgetWait{std::chrono::seconds(20)};

class MemoryBudget {
 public:
  explicit MemoryBudget(std::size_t total) : total_(total) {}

  std::size_t total() const { return total_; }

  /// Reserves bytes, waiting up to wait for room. False when it did not
  /// come in time, or can never come (bytes above the total).
  bool Reserve(std::size_t bytes, std::chrono::milliseconds wait);
  /// Reserves bytes at once or not at all.
  bool TryReserve(std::size_t bytes);
  /// Reserves bytes whether or not there is room: for what is already
  /// taken (a little more than was reserved for it).
  void Force(std::size_t bytes);
  /// Gives back bytes reserved.
  void Release(std::size_t bytes);

  std::size_t reserved();
  /// The most reserved at any one time so far.
  std::size_t peak();

 private:
  const std::size_t total_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::size_t reserved_ = 0;
  std::size_t peak_ = 0;
};

/// Bytes reserved for as long as it lives (or until Release).
class Reservation {
 public:
  Reservation() = default;
  Reservation(MemoryBudget* budget, std::size_t bytes) : budget_(budget), bytes_(bytes) {}
  Reservation(Reservation&& other) noexcept : budget_(other.budget_), bytes_(other.bytes_) {
    other.bytes_ = 0;
  }
  Reservation& operator=(Reservation&& other) noexcept {
    if (this != &other) {
      Release();
      budget_ = other.budget_, bytes_ = other.bytes_;
      other.bytes_ = 0;
    }
    return *this;
  }
  Reservation(const Reservation&) = delete;
  Reservation& operator=(const Reservation&) = delete;
  ~Reservation() { Release(); }

  std::size_t bytes() const { return bytes_; }
  void Release() { Shrink(0); }
  /// Gives back what it holds beyond bytes.
  void Shrink(std::size_t bytes) {
    if (budget_ != nullptr && bytes_ > bytes) budget_->Release(bytes_ - bytes);
    if (bytes_ > bytes) bytes_ = bytes;
  }
  /// Takes up to bytes of what other holds (of the same budget), the
  /// budget untouched; how many it took.
  std::size_t TakeFrom(Reservation* other, std::size_t bytes) {
    const std::size_t taken = bytes < other->bytes_ ? bytes : other->bytes_;
    other->bytes_ -= taken;
    bytes_ += taken;
    if (budget_ == nullptr) budget_ = other->budget_;
    return taken;
  }

 private:
  MemoryBudget* budget_ = nullptr;
  std::size_t bytes_ = 0;
};

}  // namespace studio
