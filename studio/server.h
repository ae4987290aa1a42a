// The studio's HTTP server (Boost.Beast over Boost.Asio): it listens on the
// loopback address only, reads each request (its body up to
// kMaxUploadBytes), hands it to Studio::Handle and sends the answer back,
// over keep-alive connections, until /api/quit, Ctrl+C or SIGTERM.
#pragma once

#include <functional>
#include <string>

#include "studio/studio.h"

namespace studio {

/// Serves studio on 127.0.0.1:port (0: a free port that the system
/// chooses). Once it listens, tells studio its port and calls
/// on_listening with it. Returns true when it stopped as asked; false with
/// a one-line reason when it could not listen.
bool Serve(Studio& studio, int port, const std::function<void(int)>& on_listening,
           std::string* reason);

}  // namespace studio
