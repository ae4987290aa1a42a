// The studio's HTTP server (Boost.Beast over Boost.Asio): it listens on the
// loopback address only, reads each request, hands it to Studio::Handle on
// worker threads (the server's own thread only reads and writes the
// connections, so that a slow request holds up no other) and sends the
// answer back, over keep-alive connections, until /api/quit, Ctrl+C,
// SIGTERM, a terminal's hang-up (SIGHUP) or, on Windows, the console
// window's close (platform::OnConsoleClose). The workers are two lanes: the pictures' requests
// (Studio::InPictureLane: uploads, views, previews) have a pool of their
// own, so that the bank's (the page, /api/bank, faces, Save, Quit) never
// queue behind a decode or a face search.
//
// No client, slow, broken or hostile, holds the studio up:
// - each request's header is checked (Studio::Refusal) as soon as it is
//   in, before its body is read: a refused request gets its 403 and its
//   body is never taken in; the others' bodies are limited by their kind
//   (Studio::BodyLimit: a picture 64 MB, JSON 64 KB), judged from the
//   header's length before the body is read;
// - a malformed request gets its status (400, or 413, 414, 431, 505 as
//   HTTP has them) with a short text, and the connection is closed;
// - a header must come within a time, a body at a rate that any local
//   upload meets, and a connection idle between requests is closed;
// - open connections are capped: a new one past the cap closes the one
//   that has been idle longest, so that the page's own requests are
//   answered; when the system runs out of descriptors, the server drops
//   idle connections and waits a moment instead of trying again at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "studio/studio.h"

namespace studio {

struct ServerLimits {
  /// From a connection's start, or the end of its previous answer, to the
  /// end of the next request's header; past it the connection is closed.
  std::chrono::milliseconds header_time{std::chrono::seconds(30)};
  /// The same for a connection between requests (keep-alive).
  std::chrono::milliseconds idle_time{std::chrono::seconds(90)};
  /// The slowest body taken: header_time plus a second for each this many bytes.
  std::size_t body_bytes_per_second = std::size_t{1} << 20;
  /// The longest an answer may take to be sent.
  std::chrono::milliseconds write_time{std::chrono::seconds(60)};
  /// Connections open at once.
  std::size_t max_connections = 256;
};

/// Serves studio on 127.0.0.1:port (0: a free port that the system
/// chooses). Once it listens, tells studio its port and calls
/// on_listening with it. Returns true when it stopped as asked; false with
/// a one-line reason when it could not listen.
bool Serve(Studio& studio, int port, const std::function<void(int)>& on_listening,
           std::string* reason, const ServerLimits& limits = {});

}  // namespace studio
