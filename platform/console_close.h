// The console's close (platform.h: OnConsoleClose) between its common part
// (console_close.cc) and each system's form.
#pragma once

namespace platform::detail {

/// Registers the system's handler of a console's close, once; nothing on
/// POSIX.
void RegisterConsoleCloseHandler();

/// What the handler does: calls the stop given last, then waits for the
/// holds to end, at most kConsoleCloseWait.
void RunConsoleClose();

}  // namespace platform::detail
