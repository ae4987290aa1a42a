// fuzz_studio: arbitrary bytes as requests to the studio (Studio::Handle,
// without the network), against a bank in the in-memory platform layer's
// table (platform/memory_files.h): the journal, Save and Save as write
// there, with no system call. An input is one
// or more requests, separated by a line "--":
//
//   METHOD TARGET
//   Field: value          (any of host, origin, token, version; optional)
//
//   BODY
//
// Without a host or token field a request comes with the studio's own, so
// that the fuzzer spends its time past the checks; the seeds (written by
// make_fuzz_seeds) ask for every request of the API. One studio serves the
// whole run, as it serves a session, so that sequences (a change, then a
// Save, a Reload or an undo) build up. Every answer must keep these:
//   - its status is one that the API gives;
//   - a JSON answer parses, and an error's carries its message: a code
//     of the catalogue with the parameters its message names;
//   - a request not for the studio's address, or for /api/ without the
//     token, is refused with 403 and changes nothing;
//   - a face taken by PUT is the face that GET then gives, and a 409 (a
//     change from an older version) leaves the face as it was;
//   - only /api/quit asks the server to stop;
//   - after a Save or a Save as that succeeded, the bank's file (another
//     one after a Save as) holds the working bank.
#include <cstdint>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "platform/memory_files.h"
#include "studio/studio.h"
#include "wire_message.h"

namespace {

constexpr int kPort = 40123;
constexpr char kToken[] = "00112233445566778899aabbccddeeff";
constexpr char kHost[] = "127.0.0.1:40123";

const studio::PageFile kPage[] = {
    {"/index.html", "text/html; charset=utf-8", reinterpret_cast<const uint8_t*>("<p>studio"), 9},
};

struct Session {
  Session() : bank(kBankSize) {
    // The studio's writes (the journal, Save, Save as) change or free
    // their bytes afterwards: the table keeps copies of them.
    platform::memory::KeepCopiesOfWrites(true);
    for (std::size_t i = 0; i < bank.size(); ++i) bank[i] = static_cast<uint8_t>(i * 7 + i / 1920);
    platform::memory::PutFileView("mugstore.s5", bank.data(), bank.size());
    served = std::make_unique<studio::Studio>(
        "mugstore.s5", bank.data(), false, kToken,
        std::vector<studio::PageFile>(std::begin(kPage), std::end(kPage)));
    served->SetPort(kPort);
  }
  std::vector<uint8_t> bank;
  std::unique_ptr<studio::Studio> served;
  /// The bank's file: another after a Save as.
  std::string bank_path = "mugstore.s5";
};

/// Whether the file at path holds exactly these bytes.
bool FileHolds(const std::string& path, const std::vector<uint8_t>& bytes) {
  const platform::memory::FileBytes file = platform::memory::Read(path.c_str());
  return file.found && file.size == bytes.size() &&
         std::memcmp(file.bytes, bytes.data(), bytes.size()) == 0;
}

/// Requests whose cost is not the studio's own, left out so that the
/// fuzzer's time goes to the requests' handling: a picture's decode and
/// face search (fuzz_picture's), and the contact sheet, drawn from the
/// bank alone whatever the request says (a million pixels each time).
bool LeftOut(const studio::Request& request) {
  const std::string path = request.target.substr(0, request.target.find('?'));
  return path == "/api/picture" || path == "/api/sheet.png";
}

/// The requests of an input.
std::vector<studio::Request> Parse(std::string_view input) {
  std::vector<studio::Request> requests;
  while (!input.empty()) {
    std::size_t end = input.find("\n--\n");
    std::string_view part = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 4);
    studio::Request request{"GET", "/", kHost, "", kToken, {}};
    const std::size_t line_end = part.find('\n');
    const std::string_view first = part.substr(0, line_end);
    const std::size_t space = first.find(' ');
    request.method = std::string(first.substr(0, space));
    request.target = space == std::string_view::npos ? "" : std::string(first.substr(space + 1));
    part = line_end == std::string_view::npos ? std::string_view() : part.substr(line_end + 1);
    for (;;) {
      const std::size_t next = part.find('\n');
      const std::string_view line = part.substr(0, next);
      part = next == std::string_view::npos ? std::string_view() : part.substr(next + 1);
      if (line.empty()) break;
      const std::size_t colon = line.find(": ");
      if (colon == std::string_view::npos) continue;
      const std::string_view name = line.substr(0, colon);
      const std::string value(line.substr(colon + 2));
      if (name == "host") request.host = value;
      if (name == "origin") request.origin = value;
      if (name == "token") request.token = value;
      if (name == "version") request.version = value;
      if (next == std::string_view::npos) break;
    }
    request.body.assign(part.begin(), part.end());
    requests.push_back(std::move(request));
  }
  return requests;
}

std::string HeaderOf(const studio::Response& response, const std::string& name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) return value;
  }
  return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static Session session;
  studio::Studio& served = *session.served;
  static const std::set<int> kStatuses = {200, 400, 403, 404, 405, 409, 413, 500};
  for (studio::Request& request : Parse({reinterpret_cast<const char*>(data), size})) {
    if (LeftOut(request)) continue;
    const bool ours = request.host == kHost && request.origin.empty();
    const bool api = request.target.rfind("/api/", 0) == 0;
    const bool refused = !ours || (api && request.token != kToken);
    const bool face_put = request.method == "PUT" && request.target.rfind("/api/faces/", 0) == 0;
    const std::vector<uint8_t> before =
        face_put ? served.Handle({"GET", request.target, kHost, "", kToken, {}}).body
                 : std::vector<uint8_t>();
    const studio::Response response = served.Handle(request);
    FUZZ_CHECK(kStatuses.count(response.status) == 1);
    if (response.content_type == "application/json") {
      const std::vector<uint8_t>& body = response.Bytes();
      if (response.status == 200) {
        FUZZ_CHECK(nlohmann::json::accept(body.begin(), body.end()));
      } else {
        const nlohmann::json value =
            nlohmann::json::parse(body.begin(), body.end(), nullptr, /*allow_exceptions=*/false);
        FUZZ_CHECK(!value.is_discarded() && value.contains("error"));
        FUZZ_CHECK(wire::Problem(value["error"]).empty());
      }
    }
    FUZZ_CHECK(response.quit == (!refused && request.method == "POST" &&
                                 request.target == "/api/quit" && response.status == 200));
    if (refused) FUZZ_CHECK(response.status == 403);
    if (face_put && (refused || response.status == 409)) {
      FUZZ_CHECK(served.Handle({"GET", request.target, kHost, "", kToken, {}}).body == before);
    }
    if (face_put && !refused && response.status == 200) {
      const studio::Response face = served.Handle({"GET", request.target, kHost, "", kToken, {}});
      FUZZ_CHECK(face.status == 200 && face.body == request.body);
      FUZZ_CHECK(!HeaderOf(face, "X-Mug-Version").empty());
    }
    const bool saved_as = request.target == "/api/save-as";
    if (!refused && request.method == "POST" && (request.target == "/api/save" || saved_as) &&
        response.status == 200) {
      // The bank it writes: Save as makes it another file, whose path
      // /api/bank then gives.
      if (saved_as) {
        const studio::Response bank = served.Handle({"GET", "/api/bank", kHost, "", kToken, {}});
        session.bank_path = nlohmann::json::parse(bank.body.begin(), bank.body.end())["path"];
      }
      FUZZ_CHECK(FileHolds(
          session.bank_path,
          served.Handle({"GET", "/api/slots?of=working", kHost, "", kToken, {}}).Bytes()));
    }
  }
  // Banks that Save as left behind are no longer the studio's: dropped, so
  // that the table (and each listing of the bank's folder) stays small.
  for (const std::string& name : platform::memory::Names()) {
    if (name != session.bank_path && name != session.bank_path + studio::kJournalSuffix &&
        name.find(".studio-") == std::string::npos) {
      platform::memory::Remove(name.c_str());
    }
  }
  return 0;
}
