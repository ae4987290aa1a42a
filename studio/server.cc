#include "studio/server.h"

#include <algorithm>
#include <array>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <csignal>
#include <exception>
#include <list>
#include <memory>
#include <optional>
#include <thread>
#include <tuple>
#include <utility>

#include "messages/message_codes.h"
#include "messages/messages.h"
#include "platform/platform.h"

namespace studio {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr auto kNoThrow = asio::as_tuple(asio::use_awaitable);
/// The request line and the header fields together.
constexpr std::size_t kHeaderLimit = 16 * 1024;
/// What is read and thrown away of a refused request before its
/// connection closes, so that its client sees the answer rather than a
/// reset connection.
constexpr std::size_t kLingerBytes = std::size_t{1} << 20;
constexpr auto kLingerTime = std::chrono::seconds(1);

using Parser = http::request_parser<http::vector_body<uint8_t>>;

std::string Field(const Parser::value_type& request, beast::string_view name) {
  const auto field = request.find(name);
  return field == request.end() ? std::string() : std::string(field->value());
}

/// An open connection, as the cap on connections sees it.
struct Connection {
  explicit Connection(tcp::socket socket) : stream(std::move(socket)) {}
  beast::tcp_stream stream;
  /// Waiting for a request, or reading its header: what is shed first.
  bool idle = true;
  Clock::time_point idle_since = Clock::now();
  /// Closed to make room: no longer counted.
  bool shed = false;
};

using Connections = std::list<std::shared_ptr<Connection>>;

std::size_t OpenCount(const Connections& all) {
  return static_cast<std::size_t>(
      std::count_if(all.begin(), all.end(), [](const auto& c) { return !c->shed; }));
}

/// Closes up to count idle connections, those idle longest first; how many
/// it closed.
std::size_t ShedIdle(Connections& all, std::size_t count) {
  std::size_t closed = 0;
  for (; closed < count; ++closed) {
    std::shared_ptr<Connection> longest;
    for (const auto& c : all) {
      if (!c->shed && c->idle && (!longest || c->idle_since < longest->idle_since)) longest = c;
    }
    if (!longest) break;
    longest->shed = true;
    longest->stream.cancel();
    beast::error_code ignored;
    longest->stream.socket().close(ignored);
  }
  return closed;
}

/// The answer owed to a request that could not be read, or nullopt when it
/// is owed none (the client went away, or was too slow).
/// request_line_read: whether the request's first line was read whole.
std::optional<Response> MalformedAnswer(const beast::error_code& error, bool request_line_read,
                                        std::size_t body_limit = kMaxUploadBytes) {
  if (error == http::error::header_limit) {
    // A request line that does not end within the limit is a target too
    // long; after it, the fields are too many or too long.
    if (!request_line_read) return Error(414, msg::studio_target_too_long());
    return Error(431, msg::studio_header_too_large(kHeaderLimit / 1024));
  }
  if (error == http::error::body_limit) {
    if (body_limit < kMaxUploadBytes) {
      return Error(413, msg::studio_json_too_large(body_limit >> 10));
    }
    return Error(413, msg::studio_file_too_large(body_limit >> 20));
  }
  if (error == http::error::bad_version) return Error(505, msg::studio_http_version());
  if (error.category() != http::make_error_code(http::error::bad_target).category() ||
      error == http::error::end_of_stream || error == http::error::partial_message ||
      error == http::error::need_more || error == http::error::need_buffer) {
    return std::nullopt;
  }
  return Error(400, msg::studio_request_unreadable(error.message()));
}

/// Sends answer on the connection (version: the request's, 11 when it could
/// not be read).
asio::awaitable<beast::error_code> Send(Connection& connection, Response answer, unsigned version,
                                        bool keep_alive, const ServerLimits& limits) {
  // The body is sent from the answer's own bytes, which live as long as
  // this call: a bank's image is never copied for it.
  http::response<http::span_body<const uint8_t>> response{static_cast<http::status>(answer.status),
                                                          version};
  response.set(http::field::server, "mugstudio");
  if (!answer.content_type.empty()) response.set(http::field::content_type, answer.content_type);
  for (const auto& [name, value] : answer.headers) response.set(name, value);
  response.body() = {answer.Bytes().data(), answer.Bytes().size()};
  response.keep_alive(keep_alive);
  response.prepare_payload();
  connection.stream.expires_after(limits.write_time);
  auto [error, written] = co_await http::async_write(connection.stream, response, kNoThrow);
  co_return error;
}

/// Sends an answer that ends the connection, then reads and throws away a
/// little of what the client still sends, so that the answer reaches it.
asio::awaitable<void> SendAndClose(Connection& connection, Response answer, unsigned version,
                                   const ServerLimits& limits) {
  if (co_await Send(connection, std::move(answer), version, false, limits)) co_return;
  beast::error_code ignored;
  connection.stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
  connection.stream.expires_after(kLingerTime);
  std::array<char, 4096> discard;
  for (std::size_t read = 0; read < kLingerBytes;) {
    auto [error, n] = co_await connection.stream.async_read_some(asio::buffer(discard), kNoThrow);
    if (error) break;
    read += n;
  }
}

/// One connection: requests answered one after another until the browser
/// closes it, a request cannot be read or is refused, a time runs out, or
/// the studio stops.
/// The two lanes of workers: the bank's requests, the pictures'.
struct Workers {
  asio::thread_pool::executor_type bank;
  asio::thread_pool::executor_type pictures;
};

asio::awaitable<void> Session(std::shared_ptr<Connection> connection, Connections& all,
                              Studio& studio, Workers workers, std::function<void()> stop,
                              ServerLimits limits) {
  beast::flat_buffer buffer;
  for (bool first = true;; first = false) {
    connection->idle = true;
    connection->idle_since = Clock::now();
    Parser parser;
    parser.header_limit(kHeaderLimit);
    // The body's length is judged once the request is known to be allowed.
    parser.body_limit(boost::none);
    connection->stream.expires_after(first ? limits.header_time : limits.idle_time);
    auto [error, ignored_size] =
        co_await http::async_read_header(connection->stream, buffer, parser, kNoThrow);
    if (connection->shed) break;
    connection->idle = false;
    if (error) {
      if (std::optional<Response> answer = MalformedAnswer(error, !parser.get().target().empty())) {
        co_await SendAndClose(*connection, std::move(*answer), 11, limits);
      }
      break;
    }
    auto& message = parser.get();
    const unsigned version = message.version();
    if (message.count(http::field::host) > 1) {
      co_await SendAndClose(*connection, Error(400, msg::studio_one_host()), version, limits);
      break;
    }
    Request request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    request.host = Field(message, "Host");
    request.origin = Field(message, "Origin");
    request.token = Field(message, "X-Mug-Token");
    request.version = Field(message, "X-Mug-Version");
    if (std::optional<Response> refusal = studio.Refusal(request)) {
      co_await SendAndClose(*connection, std::move(*refusal), version, limits);
      break;
    }
    const boost::optional<std::uint64_t> length = parser.content_length();
    const std::size_t body_limit = Studio::BodyLimit(request);
    if (length && *length > body_limit) {
      co_await SendAndClose(*connection,
                            *MalformedAnswer(http::error::body_limit, true, body_limit), version,
                            limits);
      break;
    }
    // A client that asks first (curl does, for a large upload) is told to
    // go on.
    if (beast::iequals(message[http::field::expect], "100-continue")) {
      http::response<http::empty_body> go_on{http::status::continue_, version};
      connection->stream.expires_after(limits.write_time);
      std::tie(error, ignored_size) =
          co_await http::async_write(connection->stream, go_on, kNoThrow);
      if (error) break;
    }
    parser.body_limit(body_limit);
    const std::uint64_t body_bytes = length.value_or(body_limit);
    // A body is read as far as the buffer has room, at most 64 KB at a
    // time: in a buffer of the header's size that is half a kilobyte a
    // read, which Wine's sockets made take 3 s for a bank of 1.5 MB.
    if (body_bytes > 0) buffer.reserve(std::size_t{64} << 10);
    connection->stream.expires_after(
        limits.header_time +
        std::chrono::seconds(body_bytes / std::max<std::size_t>(1, limits.body_bytes_per_second)));
    std::tie(error, ignored_size) =
        co_await http::async_read(connection->stream, buffer, parser, kNoThrow);
    if (error) {
      if (std::optional<Response> answer =
              MalformedAnswer(error, !parser.get().target().empty(), body_limit)) {
        co_await SendAndClose(*connection, std::move(*answer), version, limits);
      }
      break;
    }
    request.body = std::move(message.body());
    // Answered on a worker: a decode or a search holds up no other
    // connection, and this thread only reads and writes. The pictures'
    // requests have workers of their own, so that the bank's never queue
    // behind them.
    Response answer;
    try {
      answer = co_await asio::co_spawn(
          Studio::InPictureLane(request) ? workers.pictures : workers.bank,
          [&]() -> asio::awaitable<Response> { co_return studio.Handle(request); },
          asio::use_awaitable);
    } catch (const std::exception& failure) {
      // Out of memory, say: the request fails, the studio goes on.
      answer = Error(500, msg::studio_failed(failure.what()));
    }
    const bool keep_alive = message.keep_alive() && !answer.quit;
    const bool quit = answer.quit;
    if (request.method == "HEAD") {
      answer.body.clear();
      answer.shared_body.reset();
    }
    const beast::error_code write_error =
        co_await Send(*connection, std::move(answer), version, keep_alive, limits);
    if (quit) stop();
    if (write_error || !keep_alive) break;
  }
  beast::error_code ignored;
  connection->stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
  connection->stream.close();
  all.remove(connection);
}

/// Whether an accept failed for want of descriptors or buffers, which only
/// closing connections mends.
bool OutOfResources(const beast::error_code& error) {
  return error == asio::error::no_descriptors || error == asio::error::no_buffer_space ||
         error == boost::system::errc::too_many_files_open_in_system ||
         error == boost::system::errc::too_many_files_open;
}

asio::awaitable<void> Listen(tcp::acceptor& acceptor, Studio& studio, Workers workers,
                             std::function<void()> stop, ServerLimits limits) {
  Connections all;
  asio::steady_timer pause(acceptor.get_executor());
  for (;;) {
    auto [error, socket] = co_await acceptor.async_accept(kNoThrow);
    if (error == asio::error::operation_aborted || !acceptor.is_open()) co_return;
    if (error) {
      // Trying again at once would fail again at once: a moment's pause,
      // and room made when the system is out of descriptors.
      if (OutOfResources(error)) ShedIdle(all, std::max<std::size_t>(1, OpenCount(all) / 4));
      pause.expires_after(std::chrono::milliseconds(50));
      co_await pause.async_wait(kNoThrow);
      continue;
    }
    if (OpenCount(all) >= limits.max_connections && ShedIdle(all, 1) == 0) {
      continue;  // every connection is at work: this one is closed
    }
    // Answers go out whole at once, not held back for an acknowledgement.
    beast::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    all.push_back(std::make_shared<Connection>(std::move(socket)));
    asio::co_spawn(acceptor.get_executor(), Session(all.back(), all, studio, workers, stop, limits),
                   asio::detached);
  }
}

}  // namespace

bool Serve(Studio& studio, int port, const std::function<void(int)>& on_listening,
           std::string* reason, const ServerLimits& limits) {
  asio::io_context context(1);
  tcp::acceptor acceptor(context);
  const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), static_cast<unsigned short>(port));
  beast::error_code error;
  acceptor.open(endpoint.protocol(), error);
#if !defined(BOOST_ASIO_WINDOWS)
  // A port given again right after the studio stopped is taken at once. On
  // Windows the same option would let another program share the port, and
  // Windows needs it not.
  if (!error) acceptor.set_option(tcp::acceptor::reuse_address(true), error);
#endif
  if (!error) acceptor.bind(endpoint, error);
  if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (error) {
    // The system's own words for why, in the message of the catalogue.
    *reason = messages::Text(msg::studio_cannot_listen(port, error.message()));
    return false;
  }
  const int bound = acceptor.local_endpoint().port();
  studio.SetPort(bound);

  // The workers that answer the requests; made after the context, so that
  // they are gone (their requests done) before the connections are. The
  // bank's requests take a moment each under one lock: two workers.
  asio::thread_pool bank_workers(2);
  asio::thread_pool picture_workers(std::max(2u, std::thread::hardware_concurrency()));
  asio::signal_set signals(context, SIGINT, SIGTERM);
#if !defined(BOOST_ASIO_WINDOWS)
  // A terminal that hangs up (its window closed) stops the studio as Ctrl+C
  // does, unless it was started to outlive the terminal (nohup ignores it).
  if (std::signal(SIGHUP, SIG_IGN) != SIG_IGN) signals.add(SIGHUP);
#endif
  auto stop = [&context] { context.stop(); };
  signals.async_wait([&](const beast::error_code&, int) { stop(); });
  // The console's window closed (Windows): the same stop, from the thread
  // that Windows calls the handler on.
  platform::OnConsoleClose(stop);
  asio::co_spawn(
      context,
      Listen(acceptor, studio, Workers{bank_workers.get_executor(), picture_workers.get_executor()},
             stop, limits),
      asio::detached);
  on_listening(bound);
  context.run();
  platform::OnConsoleClose(nullptr);
  picture_workers.join();
  bank_workers.join();
  return true;
}

}  // namespace studio
