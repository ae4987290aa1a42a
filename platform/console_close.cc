// The console's close as the programs meet it (platform.h: OnConsoleClose):
// the stop to call and the holds to wait for, the same on every system.
#include "platform/console_close.h"

#include <condition_variable>
#include <mutex>
#include <utility>

#include "platform/platform.h"

namespace platform {
namespace {

struct CloseState {
  std::mutex mutex;
  std::condition_variable ended;
  std::function<void()> stop;
  int holds = 0;
};

// Never destroyed: the handler's thread may still wait on it while the
// process ends.
CloseState& State() {
  static CloseState* const state = new CloseState;
  return *state;
}

}  // namespace

void OnConsoleClose(std::function<void()> stop) {
  detail::RegisterConsoleCloseHandler();
  CloseState& state = State();
  const std::lock_guard lock(state.mutex);
  state.stop = std::move(stop);
}

ConsoleCloseHold::ConsoleCloseHold() {
  detail::RegisterConsoleCloseHandler();
  CloseState& state = State();
  const std::lock_guard lock(state.mutex);
  ++state.holds;
}

ConsoleCloseHold::~ConsoleCloseHold() {
  CloseState& state = State();
  {
    const std::lock_guard lock(state.mutex);
    --state.holds;
  }
  state.ended.notify_all();
}

void detail::RunConsoleClose() {
  CloseState& state = State();
  std::unique_lock lock(state.mutex);
  // Under the lock: whoever takes the stop back (the server, before what it
  // stops is gone) waits until it has been called.
  if (state.stop) state.stop();
  state.ended.wait_for(lock, kConsoleCloseWait, [&state] { return state.holds == 0; });
}

}  // namespace platform
