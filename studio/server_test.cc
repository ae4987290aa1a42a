// The studio's server over real sockets on 127.0.0.1: its answers to
// malformed and refused requests, its times and its cap on connections,
// with limits made short for the test; its stop when the console's window
// closes, or the terminal hangs up, while changes are being made.
#include "studio/server.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <atomic>
#include <boost/asio.hpp>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "intake/plane_codec.h"
#include "messages/messages.h"
#include "platform/platform.h"
#include "scratch_folder.h"
#include "studio/working_bank.h"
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

/// One request on a connection of its own: the answer's status line, ""
/// when none came (the studio had stopped).
std::string Ask(int port, const std::string& request) {
  asio::io_context context;
  tcp::socket socket(context);
  boost::system::error_code error;
  socket.connect({asio::ip::address_v4::loopback(), static_cast<unsigned short>(port)}, error);
  if (!error) asio::write(socket, asio::buffer(request), error);
  std::string received;
  while (!error) {
    char chunk[4096];
    received.append(chunk, socket.read_some(asio::buffer(chunk), error));
  }
  return received.substr(0, received.find("\r\n"));
}

/// studio served on a thread of its own, from a free port (*port) until it
/// is stopped.
std::thread ServeOnAThread(studio::Studio& studio, int* port) {
  std::promise<int> listening;
  std::future<int> bound = listening.get_future();
  std::thread server([&studio, listening = std::move(listening)]() mutable {
    std::string reason;
    studio::Serve(
        studio, 0, [&](int at) { listening.set_value(at); }, &reason);
  });
  *port = bound.get();
  return server;
}

/// The pixels that the test gives face n: its own, none of them the
/// untouched face's.
std::vector<uint8_t> FacePattern(int32_t n) {
  std::vector<uint8_t> pixels(static_cast<std::size_t>(kFaceWidth) * kFaceHeight);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = static_cast<uint8_t>((n * 3 + i / 7) % 7 + 1);
  }
  return pixels;
}

std::vector<uint8_t> FacePixels(const std::vector<uint8_t>& image, int32_t n) {
  std::vector<uint8_t> pixels;
  for (int y = 0; y < kFaceHeight; ++y) {
    for (int x = 0; x < kFaceWidth; ++x) {
      pixels.push_back(static_cast<uint8_t>(SlotPixel(image.data() + SlotOffset(n), x, y)));
    }
  }
  return pixels;
}

// The console's window closed (Windows calls the handler on a thread of its
// own) while pages send changes and Save: the studio stops as on Ctrl+C, the
// handler holds the process until the studio has ended its work, and
// afterwards the journal holds every change that was answered, the bank is
// whole and no temporary file is left.
TEST(ConsoleClose, StopsTheStudioAndKeepsEveryChangeItAnswered) {
  testscratch::ScratchFolder scratch;
  const std::string path = (scratch.path() / kBankFileName).string();
  const std::vector<uint8_t> untouched(kBankSize, 0);
  testscratch::ScratchFolder::Write(path, untouched);
  studio::Studio studio(path, untouched.data(), false, kToken,
                        std::vector<studio::PageFile>(std::begin(kPage), std::end(kPage)));
  // As mugstudio's main holds it, from before the studio serves to after its
  // last words.
  std::optional<platform::ConsoleCloseHold> hold(std::in_place);
  int port = 0;
  std::thread server = ServeOnAThread(studio, &port);
  const std::string header = "Host: 127.0.0.1:" + std::to_string(port) +
                             "\r\nX-Mug-Token: " + kToken + "\r\nConnection: close\r\n";

  // Editors, each of its own faces one after another, and a page that saves,
  // until the studio no longer answers.
  constexpr int kEditors = 4;
  std::mutex taken_mutex;
  std::map<int32_t, std::vector<uint8_t>> taken;  // the faces whose change was answered
  std::atomic<int> answered{0}, editing{kEditors}, cut_short{0};
  std::vector<std::thread> pages;
  for (int e = 0; e < kEditors; ++e) {
    pages.emplace_back([&, e] {
      for (int32_t n = 1 + e; n <= kFaceCount; n += kEditors) {
        const std::vector<uint8_t> pixels = FacePattern(n);
        const std::string status =
            Ask(port, "PUT /api/faces/" + std::to_string(n) + " HTTP/1.1\r\n" + header +
                          "Content-Length: " + std::to_string(pixels.size()) + "\r\n\r\n" +
                          std::string(pixels.begin(), pixels.end()));
        if (status.empty()) {
          ++cut_short;
          break;
        }
        EXPECT_EQ(status, "HTTP/1.1 200 OK") << "face " << n;
        const std::lock_guard lock(taken_mutex);
        taken[n] = pixels;
        ++answered;
      }
      --editing;
    });
  }
  std::atomic<int> saves{0};
  pages.emplace_back([&] {
    for (;;) {
      const std::string status =
          Ask(port, "POST /api/save HTTP/1.1\r\n" + header + "Content-Length: 0\r\n\r\n");
      if (status.empty()) break;
      EXPECT_EQ(status, "HTTP/1.1 200 OK");
      ++saves;
    }
  });
  while ((answered < 40 || saves < 2) && editing > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  std::future<bool> closed = std::async(std::launch::async, platform::CloseConsoleAsWindowsDoes);
  server.join();
  // The studio has stopped serving; the handler still holds the process
  // while mugstudio's main ends its work.
  EXPECT_NE(closed.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_TRUE(studio.Close());
  hold.reset();
  EXPECT_TRUE(closed.get());
  for (std::thread& page : pages) page.join();
  EXPECT_GT(cut_short, 0) << "the close came after every change";

  // The folder holds the bank and its journal, no temporary file.
  for (const auto& entry : std::filesystem::directory_iterator(scratch.path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == kBankFileName ||
                name == std::string(kBankFileName) + studio::kJournalSuffix)
        << name;
  }
  // Each face of the file is whole: untouched, or as a page sent it.
  const std::vector<uint8_t> file = testscratch::ScratchFolder::Read(path);
  ASSERT_EQ(file.size(), kBankSize);
  const std::vector<uint8_t> blank = FacePixels(untouched, 1);
  for (int32_t n = 1; n <= kFaceCount; ++n) {
    const std::vector<uint8_t> face = FacePixels(file, n);
    EXPECT_TRUE(face == blank || face == FacePattern(n)) << "face " << n;
  }
  // Started again on the bank, the studio finds every change it answered.
  studio::WorkingBank reopened(path, file.data(), false);
  const studio::WorkingBank::Recovery recovery = reopened.Recover();
  EXPECT_NE(recovery.outcome, studio::WorkingBank::Recovery::kKeptAside);
  EXPECT_TRUE(recovery.damaged.empty());
  for (const auto& [n, pixels] : taken) {
    EXPECT_EQ(FacePixels(reopened.working(), n), pixels) << "face " << n;
  }
  EXPECT_GE(taken.size(), 40u);
}

// A port that another program listens on is refused with the catalogue's
// words in the user's language, the system's reason after them.
TEST(Serve, SaysInTheUsersLanguageWhyItCannotListen) {
  asio::io_context context;
  tcp::acceptor taken(context, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  const int port = taken.local_endpoint().port();
  const std::vector<uint8_t> bank(kBankSize, 0);
  studio::Studio studio("listen-test.s5", bank.data(), false, kToken,
                        std::vector<studio::PageFile>(std::begin(kPage), std::end(kPage)));
  const std::string where = "127.0.0.1:" + std::to_string(port);
  for (const auto& [language, start] :
       {std::pair{messages::Language::kEnglish, "cannot listen on " + where + ": "},
        std::pair{messages::Language::kJapanese, where + " で待ち受けできません："}}) {
    messages::SetLanguage(language);
    std::string reason;
    EXPECT_FALSE(studio::Serve(
        studio, port, [](int) { ADD_FAILURE() << "listening"; }, &reason));
    EXPECT_EQ(reason.rfind(start, 0), 0u) << reason;
    EXPECT_GT(reason.size(), start.size()) << "the system's reason";
  }
  messages::SetLanguage(messages::Language::kEnglish);
}

#if !defined(_WIN32)
// A terminal that hangs up stops the studio as Ctrl+C does, unless the
// studio was started to outlive it (nohup).
TEST(HangUp, StopsTheStudioUnlessIgnored) {
  const std::vector<uint8_t> bank(kBankSize, 0);
  for (const bool ignored : {false, true}) {
    std::signal(SIGHUP, ignored ? SIG_IGN : SIG_DFL);
    studio::Studio studio("hang-up-test.s5", bank.data(), false, kToken,
                          std::vector<studio::PageFile>(std::begin(kPage), std::end(kPage)));
    int port = 0;
    std::thread server = ServeOnAThread(studio, &port);
    std::raise(SIGHUP);
    // Ignored, the hang-up leaves the studio serving: it answers, and Quit
    // stops it.
    const std::string page = Ask(port, "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                           "\r\nConnection: close\r\n\r\n");
    if (ignored) {
      EXPECT_EQ(page, "HTTP/1.1 200 OK");
      Ask(port, "POST /api/quit HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                    "\r\nX-Mug-Token: " + kToken + "\r\nContent-Length: 0\r\n\r\n");
    }
    server.join();
  }
  std::signal(SIGHUP, SIG_DFL);
}
#endif

}  // namespace
