#include "studio/server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <exception>
#include <memory>
#include <tuple>
#include <utility>

namespace studio {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

constexpr auto kNoThrow = asio::as_tuple(asio::use_awaitable);

std::string Field(const http::request<http::vector_body<uint8_t>>& request,
                  beast::string_view name) {
  const auto field = request.find(name);
  return field == request.end() ? std::string() : std::string(field->value());
}

/// One connection: requests answered one after another until the browser
/// closes it, a request cannot be read, or the studio stops.
asio::awaitable<void> Session(tcp::socket socket, Studio& studio, std::function<void()> stop) {
  beast::flat_buffer buffer;
  for (;;) {
    http::request_parser<http::vector_body<uint8_t>> parser;
    parser.header_limit(16 * 1024);
    parser.body_limit(kMaxUploadBytes);
    auto [read_error, header] = co_await http::async_read_header(socket, buffer, parser, kNoThrow);
    if (!read_error) {
      // A client that asks first (curl does, for a large upload) is told
      // to go on; one over the limit has been refused by then.
      if (beast::iequals(parser.get()[http::field::expect], "100-continue")) {
        http::response<http::empty_body> go_on{http::status::continue_, parser.get().version()};
        std::tie(read_error, header) = co_await http::async_write(socket, go_on, kNoThrow);
      }
      if (!read_error) {
        std::tie(read_error, header) = co_await http::async_read(socket, buffer, parser, kNoThrow);
      }
    }
    Response answer;
    bool keep_alive = false;
    unsigned version = 11;
    if (read_error == http::error::body_limit) {
      answer =
          Error(413, "the file is larger than " + std::to_string(kMaxUploadBytes >> 20) + " MB");
    } else if (read_error) {
      break;
    } else {
      auto& message = parser.get();
      Request request;
      request.method = std::string(message.method_string());
      request.target = std::string(message.target());
      request.host = Field(message, "Host");
      request.origin = Field(message, "Origin");
      request.token = Field(message, "X-Mug-Token");
      request.body = std::move(message.body());
      try {
        answer = studio.Handle(request);
      } catch (const std::exception& error) {
        // Out of memory, say: the request fails, the studio goes on.
        answer = Error(500, error.what());
      }
      keep_alive = message.keep_alive() && !answer.quit;
      version = message.version();
      if (request.method == "HEAD") answer.body.clear();
    }
    http::response<http::vector_body<uint8_t>> response{static_cast<http::status>(answer.status),
                                                        version};
    response.set(http::field::server, "mugstudio");
    if (!answer.content_type.empty()) response.set(http::field::content_type, answer.content_type);
    for (const auto& [name, value] : answer.headers) response.set(name, value);
    response.body() = std::move(answer.body);
    response.keep_alive(keep_alive);
    response.prepare_payload();
    auto [write_error, written] = co_await http::async_write(socket, response, kNoThrow);
    if (answer.quit) stop();
    if (write_error || !keep_alive) break;
  }
  beast::error_code ignored;
  socket.shutdown(tcp::socket::shutdown_send, ignored);
}

asio::awaitable<void> Listen(tcp::acceptor& acceptor, Studio& studio, std::function<void()> stop) {
  for (;;) {
    auto [error, socket] = co_await acceptor.async_accept(kNoThrow);
    if (error == asio::error::operation_aborted || !acceptor.is_open()) co_return;
    if (error) continue;  // a connection that failed before it was taken
    // Answers go out whole at once, not held back for an acknowledgement.
    beast::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    asio::co_spawn(acceptor.get_executor(), Session(std::move(socket), studio, stop),
                   asio::detached);
  }
}

}  // namespace

bool Serve(Studio& studio, int port, const std::function<void(int)>& on_listening,
           std::string* reason) {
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
    *reason = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + error.message();
    return false;
  }
  const int bound = acceptor.local_endpoint().port();
  studio.SetPort(bound);

  asio::signal_set signals(context, SIGINT, SIGTERM);
  auto stop = [&context] { context.stop(); };
  signals.async_wait([&](const beast::error_code&, int) { stop(); });
  asio::co_spawn(context, Listen(acceptor, studio, stop), asio::detached);
  on_listening(bound);
  context.run();
  return true;
}

}  // namespace studio
