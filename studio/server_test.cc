// The studio's server over real sockets on 127.0.0.1: its answers to
// malformed and refused requests, its times and its cap on connections,
// with limits made short for the test.
#include "studio/server.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <atomic>
#include <boost/asio.hpp>
#include <chrono>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "wire_message.h"

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

constexpr char kToken[] = "00112233445566778899aabbccddeeff";

const studio::PageFile kPage[] = {
    {"/index.html", "text/html; charset=utf-8", reinterpret_cast<const uint8_t*>("<p>studio"), 9},
};

/// A studio served on a thread of its own, stopped by /api/quit.
class ServerTest : public ::testing::Test {
 protected:
  void Start(const studio::ServerLimits& limits) {
    bank_.assign(kBankSize, 0);
    studio_ = std::make_unique<studio::Studio>(
        "server-test.s5", bank_.data(), false, kToken,
        std::vector<studio::PageFile>(std::begin(kPage), std::end(kPage)));
    std::promise<int> listening;
    auto port = listening.get_future();
    server_ = std::thread([this, limits, &listening] {
      std::string reason;
      studio::Serve(
          *studio_, 0, [&](int bound) { listening.set_value(bound); }, &reason, limits);
    });
    port_ = port.get();
  }

  void TearDown() override {
    if (!server_.joinable()) return;
    Exchange("POST /api/quit HTTP/1.1\r\n" + Host() + "X-Mug-Token: " + kToken +
             "\r\nContent-Length: 0\r\n\r\n");
    server_.join();
  }

  std::string Host() const { return "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n"; }

  std::unique_ptr<tcp::socket> Connect() {
    auto socket = std::make_unique<tcp::socket>(context_);
    socket->connect({asio::ip::address_v4::loopback(), static_cast<unsigned short>(port_)});
    return socket;
  }

  /// Everything the server sends until it closes the connection, or what
  /// came within the client's own patience (far longer than the server's
  /// times) followed by "(still open)".
  static std::string ReadToClose(tcp::socket& socket) {
    std::string received;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    socket.non_blocking(true);
    for (;;) {
      char chunk[4096];
      boost::system::error_code error;
      const std::size_t n = socket.read_some(asio::buffer(chunk), error);
      received.append(chunk, n);
      if (error == asio::error::would_block) {
        if (std::chrono::steady_clock::now() > give_up) return received + "(still open)";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      if (error) return received;
    }
  }

  /// Sends bytes on a new connection; what came back until it closed.
  std::string Exchange(const std::string& bytes) {
    auto socket = Connect();
    boost::system::error_code error;
    asio::write(*socket, asio::buffer(bytes), error);
    return ReadToClose(*socket);
  }

  static std::string StatusLine(const std::string& answer) {
    return answer.substr(0, answer.find("\r\n"));
  }

  std::vector<uint8_t> bank_;
  std::unique_ptr<studio::Studio> studio_;
  std::thread server_;
  int port_ = 0;
  asio::io_context context_;
};

TEST_F(ServerTest, AnswersEveryMalformedRequestWithItsStatusAndCloses) {
  Start({});
  const std::string host = Host();
  const std::string token = std::string("X-Mug-Token: ") + kToken + "\r\n";
  std::string many_fields;
  for (int i = 0; i < 10000; ++i) many_fields += "X-Field-" + std::to_string(i) + ": 1\r\n";
  const struct {
    const char* name;
    std::string request;
    const char* status;
  } cases[] = {
      {"garbage", "GARBAGE\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"HTTP/0.9", "GET /\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"HTTP/2.0", "GET / HTTP/2.0\r\n" + host + "\r\n", "HTTP/1.1 505 HTTP Version Not Supported"},
      {"a 1 MB target", "GET /" + std::string(1 << 20, 'a') + " HTTP/1.1\r\n\r\n",
       "HTTP/1.1 414 URI Too Long"},
      {"a 1 MB header line", "GET / HTTP/1.1\r\nX-Long: " + std::string(1 << 20, 'a') + "\r\n\r\n",
       "HTTP/1.1 431 Request Header Fields Too Large"},
      {"10,000 fields", "GET / HTTP/1.1\r\n" + host + many_fields + "\r\n",
       "HTTP/1.1 431 Request Header Fields Too Large"},
      {"two lengths",
       "POST /api/save HTTP/1.1\r\n" + host + token +
           "Content-Length: 1\r\nContent-Length: 2\r\n\r\nab",
       "HTTP/1.1 400 Bad Request"},
      {"a length with chunks",
       "POST /api/save HTTP/1.1\r\n" + host + token +
           "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"a bad chunk size",
       "POST /api/save HTTP/1.1\r\n" + host + token +
           "Transfer-Encoding: chunked\r\n\r\nzz\r\nab\r\n0\r\n\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"two hosts, ours first", "GET / HTTP/1.1\r\n" + host + "Host: example.com\r\n\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"a foreign host", "GET / HTTP/1.1\r\nHost: example.com\r\n\r\n", "HTTP/1.1 403 Forbidden"},
  };
  for (const auto& c : cases) {
    const std::string answer = Exchange(c.request);
    EXPECT_EQ(StatusLine(answer), c.status) << c.name;
    // Refused before the studio sees it, the request still gets a message
    // of the catalogue, as the page words it.
    const std::size_t body = answer.find("\r\n\r\n{");
    const auto json = nlohmann::json::parse(
        body == std::string::npos ? "" : answer.substr(body + 4, answer.rfind('}') - body - 3),
        nullptr, false);
    ASSERT_TRUE(json.is_object() && json.contains("error")) << c.name << ": " << answer;
    EXPECT_EQ(wire::Problem(json["error"]), "") << c.name << ": " << answer;
    EXPECT_EQ(answer.find("(still open)"), std::string::npos) << c.name;
  }
  // And the server still serves.
  EXPECT_EQ(StatusLine(Exchange("GET / HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n")),
            "HTTP/1.1 200 OK");
}

TEST_F(ServerTest, RefusesAnUnauthorisedUploadBeforeItsBody) {
  Start({});
  // Only the header is sent: the answer must come without the body.
  auto socket = Connect();
  const std::string header = "POST /api/picture HTTP/1.1\r\n" + Host() +
                             "X-Mug-Token: wrong\r\nContent-Length: 50000000\r\n\r\n";
  asio::write(*socket, asio::buffer(header));
  const std::string answer = ReadToClose(*socket);
  EXPECT_EQ(StatusLine(answer), "HTTP/1.1 403 Forbidden");
  EXPECT_NE(answer.find("token"), std::string::npos);
  EXPECT_EQ(answer.find("(still open)"), std::string::npos);
  // An authorised one over the limit is refused from its length alone.
  EXPECT_EQ(StatusLine(Exchange("POST /api/picture HTTP/1.1\r\n" + Host() + "X-Mug-Token: " +
                                kToken + "\r\nContent-Length: 999999999\r\n\r\n")),
            "HTTP/1.1 413 Payload Too Large");
}

TEST_F(ServerTest, RefusesAJsonBodyOverItsLimitBeforeReadingIt) {
  Start({});
  const std::string token = std::string("X-Mug-Token: ") + kToken + "\r\n";
  // A 57 MB settings body: refused from its length, its body never sent.
  auto socket = Connect();
  asio::write(*socket, asio::buffer("POST /api/preview HTTP/1.1\r\n" + Host() + token +
                                    "Content-Length: 57000000\r\n\r\n"));
  const std::string answer = ReadToClose(*socket);
  EXPECT_EQ(StatusLine(answer), "HTTP/1.1 413 Payload Too Large");
  EXPECT_NE(answer.find(R"({"error":{"code":"studio_json_too_large","params":{"kilobytes":64}}})"),
            std::string::npos)
      << answer;
  // Without a length, in chunks: refused once 64 KB are past.
  std::string chunks;
  for (int i = 0; i < 80; ++i) chunks += "400\r\n" + std::string(1024, ' ') + "\r\n";
  const std::string chunked = Exchange("POST /api/save-as HTTP/1.1\r\n" + Host() + token +
                                       "Transfer-Encoding: chunked\r\n\r\n" + chunks);
  EXPECT_EQ(StatusLine(chunked), "HTTP/1.1 413 Payload Too Large");
}

TEST_F(ServerTest, AnswersTheBankWhileBigPicturesAreDecoded) {
  Start({});
  // Pictures that take a while each to decode, view and search for a face.
  constexpr int kWidth = 4000, kHeight = 3000, kUploads = 40;
  std::vector<uint8_t> pixels(static_cast<std::size_t>(kWidth) * kHeight * 3);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = static_cast<uint8_t>(i / 3 % kWidth / 16 + i / 3 / kWidth % 7 * 9);
  }
  std::string jpeg;
  stbi_write_jpg_to_func(
      [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<char*>(data), size);
      },
      &jpeg, kWidth, kHeight, 3, pixels.data(), 90);
  const std::string upload =
      "POST /api/picture HTTP/1.1\r\n" + Host() + "X-Mug-Token: " + kToken +
      "\r\nConnection: close\r\nContent-Length: " + std::to_string(jpeg.size()) + "\r\n\r\n" + jpeg;
  std::atomic<int> answered{0};
  std::vector<std::thread> uploads;
  for (int i = 0; i < kUploads; ++i) {
    uploads.emplace_back([&] {
      asio::io_context context;
      tcp::socket socket(context);
      socket.connect({asio::ip::address_v4::loopback(), static_cast<unsigned short>(port_)});
      asio::write(socket, asio::buffer(upload));
      ReadToClose(socket);
      ++answered;
    });
  }
  // Once every upload is sent, while their decodes go on.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::string bank = Exchange("GET /api/bank HTTP/1.1\r\n" + Host() +
                                    "X-Mug-Token: " + kToken + "\r\nConnection: close\r\n\r\n");
  const int done_by_then = answered;
  for (std::thread& thread : uploads) thread.join();
  EXPECT_EQ(StatusLine(bank), "HTTP/1.1 200 OK");
  // The bank's request did not wait its turn behind the pictures'.
  EXPECT_LT(done_by_then, kUploads / 2);
}

TEST_F(ServerTest, ClosesSilentHalfSentAndIdleConnections) {
  studio::ServerLimits limits;
  limits.header_time = std::chrono::milliseconds(300);
  limits.idle_time = std::chrono::milliseconds(300);
  limits.body_bytes_per_second = 1 << 30;
  Start(limits);
  const struct {
    const char* name;
    std::string sent;
  } cases[] = {
      {"silent", ""},
      {"half a header", "GET / HTTP/1.1\r\nHo"},
      {"half a body", "POST /api/save HTTP/1.1\r\n" + Host() + "X-Mug-Token: " + kToken +
                          "\r\nContent-Length: 10\r\n\r\nabc"},
  };
  for (const auto& c : cases) {
    auto socket = Connect();
    if (!c.sent.empty()) asio::write(*socket, asio::buffer(c.sent));
    EXPECT_EQ(ReadToClose(*socket).find("(still open)"), std::string::npos) << c.name;
  }
  // A kept-alive connection is answered, then closed when it stays idle.
  auto socket = Connect();
  asio::write(*socket, asio::buffer("GET / HTTP/1.1\r\n" + Host() + "\r\n"));
  const std::string answer = ReadToClose(*socket);
  EXPECT_EQ(StatusLine(answer), "HTTP/1.1 200 OK");
  EXPECT_EQ(answer.find("(still open)"), std::string::npos);
}

TEST_F(ServerTest, ShedsTheIdleConnectionsPastItsCapAndAnswersThePage) {
  studio::ServerLimits limits;
  limits.max_connections = 4;
  Start(limits);
  std::vector<std::unique_ptr<tcp::socket>> held;
  for (int i = 0; i < 12; ++i) held.push_back(Connect());
  // Each new connection past the cap closes the one idle longest: the page
  // is still answered, at once.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(StatusLine(Exchange("GET / HTTP/1.1\r\n" + Host() + "Connection: close\r\n\r\n")),
              "HTTP/1.1 200 OK");
  }
  // The first connections held were closed to make room.
  EXPECT_EQ(ReadToClose(*held.front()), "");
}

}  // namespace
