/*
 * Answers the requests of a web page that shows and edits a bank of face pictures, served to this
 * machine only. Handle is the way in: Refusal checks address and token, Api picks a handler from
 * its route table, and other paths are looked up among the page files held in memory. Handlers
 * that touch bank_, other_ or recovered_ run with bank_mutex_ already held by Api, while the
 * methods called from outside, such as Close and RecoverJournal, lock it themselves. Picture
 * handlers work through pictures_ without that lock. SetPort must have given a port other than 0
 * before a request can pass.
 */
#include "studio/studio.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>

#include "archive/zip_writer.h"
#include "bank/bank_file.h"
#include "companion/load_bank.h"
#include "companion/text.h"
#include "drawing/contact_sheet.h"
#include "drawing/png_writer.h"
#include "facefiles/face_files.h"
#include "intake/face_bitmap.h"
#include "intake/plane_codec.h"
#include "messages/message_codes.h"
#include "messages/messages.h"
#include "picture/face_picture.h"
#include "picture/face_settings.h"
#include "picture/picture_file.h"
#include "platform/platform.h"

namespace studio {
namespace {

using nlohmann::json;

constexpr char kJson[] = "application/json";
constexpr char kBytes[] = "application/octet-stream";

Response Bytes(std::vector<uint8_t> body, const char* type = kBytes) {
  Response response;
  response.content_type = type;
  response.body = std::move(body);
  return response;
}

// Declared ahead because ValueJson and MessageJson call each other: an argument of a message can
// itself be a message.
json MessageJson(const messages::Message& message);

// The order of the tests decides the form: a nested message first, then a list, whose items go
// through here again, then a number. What is left is sent as text, so a value with none of these
// set becomes its text member, even if that is empty.
json ValueJson(const messages::Value& value) {
  if (value.message) return MessageJson(*value.message);
  if (value.is_list) {
    json list = json::array();
    for (const messages::Value& item : value.list) list.push_back(ValueJson(item));
    return list;
  }
  if (value.is_number) return value.number;
  return value.text;
}

/// A message as the page takes it: {"code", "params": {name: value}}.
json MessageJson(const messages::Message& message) {
  json params = json::object();
  for (const auto& [name, value] : message.arguments) params[name] = ValueJson(value);
  return {{"code", message.code}, {"params", params}};
}

// Makes each JSON answer of the studio, compact and on one line. The replace handler matters: with
// the library's default one, dump throws on a byte that is not UTF-8, and a bank with such a path
// could not be described at all.
Response Json(const json& value, int status = 200) {
  // A path on Linux is bytes, not always UTF-8: what is not becomes U+FFFD.
  const std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
  Response response = Bytes(std::vector<uint8_t>(text.begin(), text.end()), kJson);
  response.status = status;
  return response;
}

/// A face number from text: "1" to "783", digits only.
int32_t FaceNumberOf(const std::string& text) {
  int32_t n = 0;
  // Three digits are enough for 783, so longer text is refused before it is parsed, and a leading
  // zero is refused so that each face has one spelling. 0 stands for "no face" and callers test
  // for it.
  if (text.empty() || text.size() > 3 || text[0] == '0') return 0;
  // from_chars stops at the first character it cannot use, so "12x" parses as 12 with end short of
  // the text's end; the next line refuses that. It takes a minus sign too, and "-5" then falls to
  // the range test.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size()) return 0;
  return n >= 1 && n <= kFaceCount ? n : 0;
}

/// The value of name in a query "a=1&b=2"; "" when it is not there.
std::string QueryValue(const std::string& query, const std::string& name) {
  std::size_t start = 0;
  // The <= lets an empty last piece be looked at; after the last piece start is size + 1 and the
  // loop ends. The first match wins, and the value comes back with its escapes still in it:
  // callers that expect free text pass it on to PercentDecoded.
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string pair = query.substr(start, end - start);
    if (pair.compare(0, name.size() + 1, name + "=") == 0) return pair.substr(name.size() + 1);
    start = end + 1;
  }
  return "";
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/// A query's value with its escapes "%XX" made bytes again, as
/// encodeURIComponent writes them ("+" stays a plus); nullopt for a "%"
/// that two hexadecimal digits do not follow.
std::optional<std::string> PercentDecoded(const std::string& text) {
  std::string decoded;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded += text[i];
      continue;
    }
    // Both digits must lie inside the text: for "a%4", i is 1 and i + 2 is 3, the size, so both
    // become -1 and the text is refused. For "%41" the digits 4 and 1 give 4 * 16 + 1 = 65, the
    // letter A.
    const int high = i + 2 < text.size() ? HexDigit(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
    if (high < 0 || low < 0) return std::nullopt;
    decoded += static_cast<char>(high * 16 + low);
    // Skips the two digits; the loop's own ++i then steps past them to the next character.
    i += 2;
  }
  return decoded;
}

bool SameText(std::string a, std::string b) { return companion::Lower(a) == companion::Lower(b); }

/// Compares without an early end, so that the time taken tells nothing of
/// where a guessed token first differs.
bool SameSecret(const std::string& given, const std::string& secret) {
  // An empty secret matches nothing, not even an empty token. MakeSessionToken returns "" when it
  // gets no random bytes, and without this test a request with no token would then pass. Only a
  // difference in length ends the comparison early.
  if (given.size() != secret.size() || secret.empty()) return false;
  unsigned difference = 0;
  for (std::size_t i = 0; i < secret.size(); ++i) {
    // Gathers the differing bits of every position, so the result is 0 only if all bytes are
    // equal, and the loop runs its full length either way.
    difference |= static_cast<unsigned char>(given[i] ^ secret[i]);
  }
  return difference == 0;
}

/// A name that puts a file beside the bank and nowhere else.
bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name.size() > 200 || name == "." || name == "..") return false;
  for (const unsigned char c : name) {
    // The control character test must come before strchr, which also finds the terminating zero of
    // its string and so would report a match for a zero byte by accident of its design. Bytes from
    // 0x80 up pass, so names in UTF-8 are accepted; the limit of 200 above therefore counts bytes,
    // not letters.
    if (c < 0x20 || c == 0x7F || std::strchr("/\\:*?\"<>|", c) != nullptr) return false;
  }
  // Windows drops trailing dots and spaces, which would make another name.
  return name.back() != '.' && name.back() != ' ';
}

/// The settings of a preview request: each key but "id" names a row of
/// the settings' table, its value the option's text (a string; a number
/// is taken as its text, a crop also as {x, y, width, height}, or null for
/// none). False with a reason that names the setting for a bad one.
bool SettingsFromJson(const json& request, FaceSettings* settings, messages::Message* reason) {
  // Settings are written one by one as they are read, so after a false return some may already be
  // changed; the caller must drop the whole object then, as Preview does. Parsing itself is left
  // to the table's parse function, so each accepted form is first turned into the option's text.
  for (const auto& [key, value] : request.items()) {
    if (key == "id") continue;
    const FaceSetting* setting = FindFaceSetting(key);
    if (setting == nullptr) {
      *reason = msg::studio_no_setting(key);
      return false;
    }
    std::string text;
    if (value.is_string()) {
      text = value.get<std::string>();
    } else if (value.is_number()) {
      text = value.dump();
    } else if (key == "crop" && value.is_null()) {
      settings->crop.reset();
      continue;
    } else if (key == "crop" && value.is_object()) {
      for (const char* part : {"x", "y", "width", "height"}) {
        // The contains test has to come first: reading a missing key of a const json object with
        // [] is undefined. Fractions are refused here too, since is_number_integer is false for
        // 10.0.
        if (!value.contains(part) || !value[part].is_number_integer()) {
          *reason = msg::studio_crop_not_numbers();
          return false;
        }
        // Joins the parts in the fixed order of the loop, whatever their order in the request: x
        // 10, y 20, width 300 and height 400 become "10,20,300,400".
        if (!text.empty()) text += ',';
        text += value[part].dump();
      }
    } else {
      *reason = msg::studio_setting_not_text(key);
      return false;
    }
    messages::Message error;
    if (!setting->parse(text, settings, &error)) {
      *reason = msg::studio_setting_refused(key, error);
      return false;
    }
  }
  return true;
}

/// Why the journal does not hold the changes, as the page says it.
json JournalProblem(const WorkingBank& bank) {
  const std::string journal = companion::Quoted(bank.JournalPath());
  return MessageJson(platform::IsLink(bank.JournalPath())
                         ? msg::studio_journal_problem_link(journal)
                         : msg::studio_journal_problem_unwritable(journal));
}

/// The bank's journals set aside: [{name, date}], oldest first.
json SetAsideJson(const WorkingBank& bank) {
  json list = json::array();
  for (const WorkingBank::SetAside& aside : bank.SetAsideJournals()) {
    list.push_back({{"name", aside.name}, {"date", aside.date}});
  }
  return list;
}

/// The paths whose body is JSON of a few hundred bytes.
bool TakesJson(const std::string& target) {
  // Looks at the path without its query, so a "?" and what follows cannot change the body limit
  // that BodyLimit derives from this.
  const std::string path = target.substr(0, target.find('?'));
  return path == "/api/preview" || path == "/api/save-as";
}

// The shift turns bytes into KiB for the message.
Response JsonTooLarge() { return Error(413, msg::studio_json_too_large(kMaxJsonBytes >> 10)); }

// Bad JSON does not throw here: the parser returns a discarded value, for which is_object() is
// false. Callers must make that test before they read a key.
json ParseJson(const std::vector<uint8_t>& body) {
  return json::parse(body.begin(), body.end(), nullptr, /*allow_exceptions=*/false);
}

}  // namespace

// Gives each error the same shape, {"error": {"code", "params"}}, so that the page can put it into
// words in its own language.
Response Error(int status, const messages::Message& message) {
  return Json(json{{"error", MessageJson(message)}}, status);
}

// Reads a list such as "5,1-3,2" into 1, 2, 3, 5: marking faces in a table first sorts them and
// removes repeats. An empty item, a range that runs backwards ("3-1") or one with an open end
// ("7-") makes the whole list bad, and so does empty text. faces is left as it was on failure and
// replaced on success.
bool ParseFaceList(const std::string& text, std::vector<int32_t>* faces) {
  std::vector<bool> listed(kFaceCount + 1, false);
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(start, end - start);
    const std::size_t dash = item.find('-');
    const int32_t first = FaceNumberOf(item.substr(0, dash));
    const int32_t last = dash == std::string::npos ? first : FaceNumberOf(item.substr(dash + 1));
    // FaceNumberOf gives 0 for bad text, so a bad end of a range is always below first and is
    // caught by the same test. What passes lies within 1 to kFaceCount, which keeps listed[n] in
    // range.
    if (first == 0 || last < first) return false;
    for (int32_t n = first; n <= last; ++n) listed[n] = true;
    if (end == text.size()) break;
    start = end + 1;
  }
  faces->clear();
  for (int32_t n = 1; n <= kFaceCount; ++n) {
    if (listed[n]) faces->push_back(n);
  }
  return true;
}

// Two lower-case hexadecimal digits a byte, high half first: 0xAF becomes "af". Returns "" if the
// platform has no random bytes to give, and SameSecret then refuses every token.
std::string MakeSessionToken() {
  uint8_t bytes[kSessionTokenBytes];
  if (!platform::RandomBytes(bytes, sizeof bytes)) return "";
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (const uint8_t byte : bytes) {
    token += kHex[byte >> 4];
    token += kHex[byte & 15];
  }
  return token;
}

Studio::Studio(std::string bank_path, const uint8_t* disk, bool read_only, std::string token,
               std::vector<PageFile> page, std::size_t memory_budget,
               std::chrono::milliseconds budget_wait)
    : token_(std::move(token)),
      page_(std::move(page)),
      bank_(std::move(bank_path), disk, read_only),
      pictures_(memory_budget, budget_wait) {}

// Names the requests that work on pictures_ by path alone, whatever their method. Keep it in step
// with the route table in Api, where these paths run without bank_mutex_.
bool Studio::InPictureLane(const Request& request) {
  const std::string path = request.target.substr(0, request.target.find('?'));
  return path == "/api/picture" || path == "/api/picture/view" || path == "/api/preview";
}

// The limit for a request's body, told from its target. Preview and SaveAs check the JSON limit
// again themselves, so they do not depend on the caller having applied this one.
std::size_t Studio::BodyLimit(const Request& request) {
  return TakesJson(request.target) ? kMaxJsonBytes : kMaxUploadBytes;
}

// image must point at kBankSize readable bytes; they are copied, so the caller may free them
// afterwards. The name is taken from path before path is moved from.
void Studio::SetOtherBank(std::string path, const uint8_t* image) {
  std::lock_guard<std::mutex> lock(bank_mutex_);
  const std::string name = platform::PathName(path);
  other_ = OtherBank{name, std::move(path),
                     std::make_shared<const std::vector<uint8_t>>(image, image + kBankSize)};
}

void Studio::SetPort(int port) { port_ = port; }

int Studio::UnsavedFaces() {
  std::lock_guard<std::mutex> lock(bank_mutex_);
  return static_cast<int>(bank_.UnsavedFaces().size());
}

// Brings back the journal's changes and keeps what there is to tell in recovered_, which BankInfo
// repeats to the page on each request. The list is cleared first, so a second call does not add to
// the first one's messages, and it stays empty when there was no journal to recover.
std::vector<messages::Message> Studio::RecoverJournal() {
  std::lock_guard<std::mutex> lock(bank_mutex_);
  const WorkingBank::Recovery recovery = bank_.Recover();
  const std::size_t count = recovery.faces.size();
  // Without a path of its own for what was set aside, the messages name the journal itself.
  const std::string aside = recovery.aside_path.empty() ? bank_.JournalPath() : recovery.aside_path;
  // The records told by their place in the journal: a damaged one's face
  // number cannot be trusted.
  const messages::Value records = messages::NumberList(recovery.damaged);
  const std::size_t damaged_count = recovery.damaged.size();
  recovered_.clear();
  switch (recovery.outcome) {
    case WorkingBank::Recovery::kNone:
      return recovered_;
    case WorkingBank::Recovery::kLinkRefused:
      recovered_.push_back(
          msg::studio_journal_link_refused(companion::Quoted(bank_.JournalPath())));
      return recovered_;
    case WorkingBank::Recovery::kRestored:
      if (count > 0) recovered_.push_back(msg::studio_journal_restored(count));
      if (damaged_count > 0) {
        recovered_.push_back(
            msg::studio_journal_damaged(damaged_count, records, companion::Quoted(aside)));
      }
      return recovered_;
    case WorkingBank::Recovery::kKeptAside:
      break;
  }
  // An empty image means that no bank could be made from the journal, so there is only its path to
  // tell. Otherwise the image becomes the other bank, in place of any set before, for the page to
  // compare with.
  if (recovery.aside_image.empty()) {
    recovered_.push_back(msg::studio_journal_unreadable(companion::Quoted(aside)));
  } else {
    other_ = OtherBank{platform::PathName(aside), aside,
                       std::make_shared<const std::vector<uint8_t>>(recovery.aside_image)};
    recovered_.push_back(msg::studio_journal_kept_aside(count, companion::Quoted(aside)));
    if (damaged_count > 0) {
      recovered_.push_back(msg::studio_journal_damaged_left_out(damaged_count, records));
    }
  }
  return recovered_;
}

bool Studio::Close() {
  std::lock_guard<std::mutex> lock(bank_mutex_);
  return bank_.Close();
}

// The host must be one of the two loopback names with the right port, compared without regard to
// case: at port 8123, "LOCALHOST:8123" passes and plain "localhost" does not. This stops a foreign
// site whose name resolves to this machine, as its requests still carry that name. The origin may
// be empty, since browsers do not send one with every request, but if given it must match too.
bool Studio::FromOwnAddress(const Request& request) const {
  // Read once, so that the texts compared and the test for 0 below use the same port.
  const int port_number = port_;
  const std::string port = ":" + std::to_string(port_number);
  const bool own_host =
      SameText(request.host, "127.0.0.1" + port) || SameText(request.host, "localhost" + port);
  const bool own_origin = request.origin.empty() ||
                          SameText(request.origin, "http://127.0.0.1" + port) ||
                          SameText(request.origin, "http://localhost" + port);
  return port_number != 0 && own_host && own_origin;
}

// The address is checked for every request, the token only under /api/: page files and /messages/
// must load without one. nullopt means that the request may go on.
std::optional<Response> Studio::Refusal(const Request& request) const {
  if (!FromOwnAddress(request)) return Error(403, msg::studio_not_own_address());
  if (request.target.rfind("/api/", 0) == 0 && !SameSecret(request.token, token_)) {
    return Error(403, msg::studio_token_missing());
  }
  return std::nullopt;
}

// Picks one of four ways to a response, then adds the common headers after them all, so refusals
// and errors carry them too. The time measured includes any wait for bank_mutex_. HEAD is answered
// just like GET for page files, but gets a 405 under /api/, where no route lists it.
Response Studio::Handle(const Request& request) {
  const auto start = std::chrono::steady_clock::now();
  Response response;
  const std::size_t question = request.target.find('?');
  const std::string path = request.target.substr(0, question);
  const std::string query =
      question == std::string::npos ? "" : request.target.substr(question + 1);
  if (std::optional<Response> refusal = Refusal(request)) {
    response = std::move(*refusal);
  } else if (path.rfind("/api/", 0) == 0 || path.rfind("/messages/", 0) == 0) {
    response = Api(request, path, query);
  } else if (request.method != "GET" && request.method != "HEAD") {
    response = Error(405, msg::studio_page_files_read_only());
  } else {
    const std::string file = path == "/" ? "/index.html" : path;
    response = Error(404, msg::studio_no_such_file());
    // The path is only compared with the names in page_, never opened as a file, so a path such as
    // "/../x" simply finds no match and the 404 above stands. The bytes are copied into each
    // answer.
    for (const PageFile& page_file : page_) {
      if (file == page_file.path) {
        response = Bytes(std::vector<uint8_t>(page_file.bytes, page_file.bytes + page_file.size),
                         page_file.content_type);
        // The page runs only its own files and talks only to the studio.
        response.headers.emplace_back(
            "Content-Security-Policy",
            "default-src 'self'; img-src 'self' blob: data:; object-src 'none'; "
            "base-uri 'none'; frame-ancestors 'none'");
      }
    }
  }
  // How long the studio took, for the browser's tools and the benchmark.
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  char timing[48];
  std::snprintf(timing, sizeof timing, "studio;dur=%.3f", took.count());
  response.headers.emplace_back("Server-Timing", timing);
  // Faces change under unchanged addresses, so an answer kept by the browser could show an old
  // one.
  response.headers.emplace_back("Cache-Control", "no-store");
  response.headers.emplace_back("X-Content-Type-Options", "nosniff");
  response.headers.emplace_back("Referrer-Policy", "no-referrer");
  return response;
}

// Walks the table until both path and method fit. A path that fits with another method only is
// remembered, to answer 405 rather than 404. A prefix row needs something after the prefix:
// "/api/faces/" alone is unknown, while "/api/faces/12.bmp" reaches GetFace with "12.bmp" as
// call.rest.
Response Studio::Api(const Request& request, const std::string& path, const std::string& query) {
  using Handler = Response (Studio::*)(const Call&);
  // Each request of the API: its method, its path (or, for a face, the
  // path's start), whether it works on the bank (under bank_mutex_), and
  // its handler.
  static const struct Route {
    const char* method;
    const char* path;
    bool prefix;
    bool bank;
    Handler handler;
  } kRoutes[] = {
      {"GET", "/api/bank", false, true, &Studio::BankInfo},
      {"GET", "/api/settings", false, false, &Studio::Settings},
      {"GET", "/api/slots", false, true, &Studio::Slots},
      {"GET", "/api/faces.zip", false, true, &Studio::FacesZip},
      {"GET", "/api/faces/", true, true, &Studio::GetFace},
      {"PUT", "/api/faces/", true, true, &Studio::PutFace},
      {"GET", "/api/sheet.png", false, true, &Studio::Sheet},
      {"POST", "/api/other", false, true, &Studio::TakeOtherBank},
      {"DELETE", "/api/other", false, true, &Studio::DropOtherBank},
      {"POST", "/api/picture", false, false, &Studio::TakePicture},
      {"GET", "/api/picture/view", false, false, &Studio::PictureView},
      {"POST", "/api/preview", false, false, &Studio::Preview},
      {"POST", "/api/save", false, true, &Studio::Save},
      {"POST", "/api/save-as", false, true, &Studio::SaveAs},
      {"POST", "/api/reload", false, true, &Studio::Reload},
      {"DELETE", "/api/set-aside", false, true, &Studio::RemoveSetAside},
      {"POST", "/api/quit", false, false, &Studio::Quit},
      {"GET", "/messages/", true, false, &Studio::Messages},
  };
  bool known_path = false;
  for (const Route& route : kRoutes) {
    const bool matches =
        route.prefix ? path.rfind(route.path, 0) == 0 && path != route.path : path == route.path;
    if (!matches) continue;
    known_path = true;
    if (request.method != route.method) continue;
    const Call call{request, path, query,
                    route.prefix ? path.substr(std::strlen(route.path)) : std::string()};
    if (!route.bank) return (this->*route.handler)(call);
    // Held until the handler returns. The mutex is not recursive, so a handler marked as working
    // on the bank must not call UnsavedFaces, SetOtherBank, SetAsideNotice or another method that
    // locks it. A new handler that reads bank_, other_ or recovered_ needs true in the bank
    // column.
    std::lock_guard<std::mutex> lock(bank_mutex_);
    return (this->*route.handler)(call);
  }
  if (known_path) return Error(405, msg::studio_wrong_method(request.method, path));
  return Error(404, msg::studio_no_such_request());
}

Response Studio::BankInfo(const Call&) {
  json colours = json::array();
  for (int i = 0; i < kColourCount; ++i) {
    // Red is the highest of the three bytes: 0x336699 is sent as [51, 102, 153].
    const uint32_t rgb = DefaultColour(i);
    colours.push_back(
        {{"name", kColourNames[i]}, {"rgb", {(rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF}}});
  }
  // Made whole from vectors: one allocation each, not one a face.
  std::vector<uint64_t> face_versions(kFaceCount);
  // Faces count from 1 but the array from 0: versions[0] belongs to face 1. The list of unsaved
  // faces, by contrast, holds what the bank returns, unshifted.
  for (int32_t n = 1; n <= kFaceCount; ++n) face_versions[n - 1] = bank_.Version(n);
  const json unsaved = bank_.UnsavedFaces(), versions = face_versions;
  json other = nullptr;
  if (other_) other = {{"name", other_->name}, {"path", other_->path}};
  json recovered = json::array();
  for (const messages::Message& message : recovered_) recovered.push_back(MessageJson(message));
  return Json({{"name", platform::PathName(bank_.path())},
               {"unsaved", unsaved},
               {"versions", versions},
               {"path", bank_.path()},
               {"readOnly", bank_.read_only()},
               {"journaled", bank_.journaled()},
               {"journalProblem", bank_.journaled() ? json(nullptr) : JournalProblem(bank_)},
               {"recovered", recovered},
               {"setAside", SetAsideJson(bank_)},
               {"other", other},
               {"maxUpload", kMaxUploadBytes},
               {"faces", kFaceCount},
               {"width", kFaceWidth},
               {"height", kFaceHeight},
               {"colours", colours}});
}

// Sends a whole bank image. The answer shares ownership of it, so it can still be sent after
// bank_mutex_ is released; dropping or replacing the other bank meanwhile only lets go of a
// pointer.
Response Studio::Slots(const Call& call) {
  const std::string of = QueryValue(call.query, "of");
  // The images themselves, shared with the answer: never copied for it.
  Response response = Bytes({});
  if (of == "working") {
    response.shared_body = bank_.WorkingImage();
  } else if (of == "saved") {
    response.shared_body = bank_.DiskImage();
  } else if (of != "other") {
    return Error(400, msg::studio_slots_of(of));
  } else if (!other_) {
    return Error(404, msg::studio_no_other_bank());
  } else {
    response.shared_body = other_->image;
  }
  return response;
}

// One path serves two forms: "12.bmp" is a picture file to download, "12" the raw pixels, one
// colour index a byte. Only the raw form carries the version, read under the same lock as the
// pixels so that the two belong together; the page sends it back with its change, for PutFace to
// check.
Response Studio::GetFace(const Call& call) {
  std::string name = call.rest;
  const bool bitmap = name.size() > 4 && name.compare(name.size() - 4, 4, ".bmp") == 0;
  if (bitmap) name.resize(name.size() - 4);
  const int32_t n = FaceNumberOf(name);
  if (n == 0) return Error(404, msg::studio_no_such_face(name));
  if (bitmap) {
    Response response = Bytes(EncodeSlotBitmap(bank_.Slot(n)), "image/bmp");
    response.headers.emplace_back("Content-Disposition",
                                  "attachment; filename=\"" + FaceBitmapName(n) + "\"");
    return response;
  }
  std::vector<uint8_t> pixels(kFacePixels);
  SlotToIndices(bank_.Slot(n), pixels.data());
  Response response = Bytes(std::move(pixels));
  response.headers.emplace_back("X-Mug-Version", std::to_string(bank_.Version(n)));
  return response;
}

Response Studio::PutFace(const Call& call) {
  const int32_t n = FaceNumberOf(call.rest);
  if (n == 0) return Error(404, msg::studio_no_such_face(call.rest));
  const std::vector<uint8_t>& body = call.request.body;
  if (body.size() != kFacePixels) return Error(400, msg::studio_face_pixels(body.size()));
  // A face has eight colours, so 7 is the highest index; it is checked before IndicesToSlot packs
  // the pixels.
  if (std::any_of(body.begin(), body.end(), [](uint8_t index) { return index > 7; })) {
    return Error(400, msg::studio_face_colours());
  }
  // A change made from a version of the face that is not the latest would
  // undo another page's change unseen.
  const std::string& version = call.request.version;
  // Compared as text: with the bank at version 5, a request that says "4" gets a 409 with 5 in it,
  // and the face stays as it is. A request without a version skips the check and overwrites.
  if (!version.empty() && version != std::to_string(bank_.Version(n))) {
    Response refused = Json({{"error", MessageJson(msg::studio_face_changed_meanwhile(n))},
                             {"version", bank_.Version(n)}},
                            409);
    return refused;
  }
  uint8_t slot[kSlotSize];
  IndicesToSlot(body.data(), slot);
  bank_.SetSlot(n, slot);
  // The version is read after SetSlot, so it is the one the page must send with its next change.
  // The change stands even if the journal could not take it; the answer then says why.
  json answer = {{"face", n}, {"version", bank_.Version(n)}, {"journaled", bank_.journaled()}};
  if (!bank_.journaled()) answer["journalProblem"] = JournalProblem(bank_);
  return Json(answer);
}

Response Studio::Sheet(const Call&) {
  Response response = Bytes(EncodePng(DrawContactSheet(bank_.working().data())), "image/png");
  response.headers.emplace_back("Content-Disposition", "attachment; filename=\"mugstore.png\"");
  return response;
}

// Works the same when there is no other bank, so the page may repeat it.
Response Studio::DropOtherBank(const Call&) {
  other_.reset();
  return Json({{"other", nullptr}});
}

// Stops nothing by itself: it sets quit on the answer, and Handle passes that on to its caller.
Response Studio::Quit(const Call&) {
  Response response = Json({{"stopped", true}});
  response.quit = true;
  return response;
}

Response Studio::TakePicture(const Call& call) {
  PictureCache::Added added;
  messages::Message reason;
  switch (pictures_.Add(call.request.body, &added, &reason)) {
    case PictureCache::Outcome::kDone:
      break;
    case PictureCache::Outcome::kBusy:
      // Busy is a passing state, so it gets a 503, unlike a picture that is refused, which gets a
      // 400.
      return Error(503, reason);
    case PictureCache::Outcome::kRefused:
    case PictureCache::Outcome::kNotHeld:
      return Error(400, msg::studio_picture_refused(reason));
  }
  json face = nullptr;
  if (added.face) {
    const CropRect& r = added.face->rect;
    face = {{"x", r.x},
            {"y", r.y},
            {"width", r.width},
            {"height", r.height},
            {"rotate", added.face->turn / 10.0}};
    if (!added.chosen.empty()) {
      json tones = json::object();
      for (const auto& [name, value] : added.chosen) tones[name] = value;
      face["tones"] = tones;
    }
  }
  return Json({{"id", added.id}, {"width", added.width}, {"height", added.height}, {"face", face}});
}

Response Studio::PictureView(const Call& call) {
  int64_t id = 0;
  const std::string text = QueryValue(call.query, "id");
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  std::vector<uint8_t> view;
  // View is asked only once the whole text has parsed as a number. A missing id, "12x" and a
  // picture no longer held all end in the same 404.
  if (ec != std::errc() || end != text.data() + text.size() || !pictures_.View(id, &view)) {
    return Error(404, msg::studio_picture_not_held());
  }
  return Bytes(std::move(view), "image/bmp");
}

// Checks the settings before it asks for the picture, so a bad setting is reported even when the
// picture is gone. A body that is not a JSON object, broken JSON included, is a 400.
Response Studio::Preview(const Call& call) {
  if (call.request.body.size() > kMaxJsonBytes) return JsonTooLarge();
  const json request = ParseJson(call.request.body);
  if (!request.is_object()) return Error(400, msg::studio_preview_not_json());
  FaceSettings settings;
  messages::Message reason;
  if (!SettingsFromJson(request, &settings, &reason)) return Error(400, reason);
  // A missing id, or one that is not an integer, becomes 0 and is left for pictures_.Face to
  // judge. The type test keeps get from throwing on a string.
  const int64_t id = request.contains("id") && request["id"].is_number_integer()
                         ? request["id"].get<int64_t>()
                         : 0;
  FacePicture face;
  switch (pictures_.Face(id, settings, &face, &reason)) {
    case PictureCache::Outcome::kNotHeld:
      return Error(404, msg::studio_picture_not_held());
    case PictureCache::Outcome::kRefused:
      return Error(400, reason);
    case PictureCache::Outcome::kBusy:
      return Error(503, reason);
    case PictureCache::Outcome::kDone:
      break;
  }
  Response response = Bytes(std::vector<uint8_t>(face.indices.begin(), face.indices.end()));
  // The options that make this face with mugconvert.
  response.headers.emplace_back("X-Mug-Arguments", SettingArguments(settings));
  return response;
}

Response Studio::Messages(const Call& call) {
  // The page's words, which need no token: en.json or ja.json, as the
  // programs have them (the page makes qps from English).
  for (const messages::Language language :
       {messages::Language::kEnglish, messages::Language::kJapanese}) {
    if (call.rest == std::string(messages::LanguageTag(language)) + ".json") {
      return Json(messages::Catalogue(language));
    }
  }
  return Error(404, msg::studio_no_such_catalogue(call.rest));
}

Response Studio::Settings(const Call&) {
  // The same table for every request (its help as codes, its values as
  // options' texts): made once, then shared.
  std::lock_guard<std::mutex> lock(settings_mutex_);
  // Built with settings_mutex_ held, so requests that arrive together wait for one table instead
  // of each making their own. It has its own mutex so that a long bank request does not hold it
  // up.
  if (settings_answer_ == nullptr) {
    settings_answer_ = std::make_shared<const std::vector<uint8_t>>(SettingsTable().body);
  }
  Response response = Bytes({}, kJson);
  response.shared_body = settings_answer_;
  return response;
}

Response Studio::SettingsTable() {
  // Indexed by the value of SettingKind, so the order must follow that enumeration, and a new kind
  // needs its word here.
  static constexpr const char* kKinds[] = {"word", "colour", "region", "zooms", "number"};
  const FaceSettings defaults;
  json rows = json::array();
  for (const FaceSetting& setting : FaceSettingTable()) {
    json row = {{"name", setting.name},
                {"option", "--" + std::string(setting.name)},
                {"valueName", setting.value_name},
                {"help", MessageJson(setting.help())},
                {"kind", kKinds[static_cast<int>(setting.kind)]},
                {"words", setting.words},
                {"default", setting.print(defaults)}};
    if (setting.kind == SettingKind::kNumber) {
      row["min"] = setting.minimum, row["max"] = setting.maximum, row["step"] = setting.step;
    }
    rows.push_back(row);
  }
  return Json({{"settings", rows}});
}

// The uploaded bank replaces the earlier one only after it has been read in full; a bad upload
// leaves that one in place. The answer lists the faces that differ from the working bank, unsaved
// changes included.
Response Studio::TakeOtherBank(const Call& call) {
  const std::vector<uint8_t>& body = call.request.body;
  const std::optional<std::string> name = PercentDecoded(QueryValue(call.query, "name"));
  if (!name || name->empty()) return Error(400, msg::studio_other_needs_name());
  messages::Message message;
  std::optional<std::vector<uint8_t>> image =
      companion::TakeBankImage(body.data(), body.size(), *name, &message);
  if (!image) return Error(400, message);
  json differ = json::array();
  for (int32_t n = 1; n <= kFaceCount; ++n) {
    if (SlotsDiffer(*image, bank_.working(), n)) differ.push_back(n);
  }
  // Must come after the loop above, because the image is moved from here. The path is empty, as
  // this bank came with the request and not from a file.
  other_ = OtherBank{*name, "", std::make_shared<const std::vector<uint8_t>>(std::move(*image))};
  return Json({{"name", *name}, {"differ", differ}});
}

Response Studio::FacesZip(const Call& call) {
  // Decoding is needed because encodeURIComponent writes a comma as "%2C": "1-3%2C7" becomes
  // "1-3,7". ParseFaceList then gives each face once and in order, so no entry is added twice.
  const std::optional<std::string> list = PercentDecoded(QueryValue(call.query, "faces"));
  std::vector<int32_t> faces;
  if (!list || !ParseFaceList(*list, &faces)) {
    return Error(400, msg::studio_faces_list(kFaceCount));
  }
  std::vector<archive::ZipEntry> entries;
  for (const int32_t n : faces) {
    entries.push_back({FaceBitmapName(n), EncodeSlotBitmap(bank_.Slot(n))});
  }
  std::vector<uint8_t> zip;
  if (!archive::WriteStoredZip(entries, &zip)) return Error(500, msg::studio_zip_failed());
  Response response = Bytes(std::move(zip), "application/zip");
  response.headers.emplace_back("Content-Disposition",
                                "attachment; filename=\"mugstore-faces.zip\"");
  return response;
}

// Turns the outcome into a status: 403 when the bank is read-only, 409 when the file on disk
// stands in the way, 500 for the rest. The switch has no default, so that a compiler can warn when
// an outcome is added without an answer.
Response Studio::Save(const Call&) {
  messages::Message message;
  switch (bank_.Save(&message)) {
    case WorkingBank::SaveOutcome::kSaved:
      return Json({{"saved", platform::PathName(bank_.path())}});
    case WorkingBank::SaveOutcome::kReadOnly:
      return Error(403, msg::studio_save_read_only());
    case WorkingBank::SaveOutcome::kUnreadable:
      return Error(409, msg::studio_save_unreadable(message));
    case WorkingBank::SaveOutcome::kChangedOnDisk:
      return Error(409, msg::studio_save_changed_on_disk());
    case WorkingBank::SaveOutcome::kMissing:
      return Error(409, msg::studio_save_missing());
    case WorkingBank::SaveOutcome::kFailed:
      break;
  }
  return Error(500, msg::studio_save_failed());
}

Response Studio::SaveAs(const Call& call) {
  if (call.request.body.size() > kMaxJsonBytes) return JsonTooLarge();
  const json request = ParseJson(call.request.body);
  if (!request.is_object() || !request.contains("name") || !request["name"].is_string()) {
    return Error(400, msg::studio_save_as_no_name());
  }
  const std::string name = request["name"].get<std::string>();
  // Must come before JoinPath: a name with a separator, such as "../x", would lead out of the
  // bank's folder.
  if (!IsPlainFileName(name)) {
    return Error(400, msg::studio_save_as_not_plain(name));
  }
  const std::string path = platform::JoinPath(platform::ParentPath(bank_.path()), name);
  switch (bank_.SaveAs(path)) {
    case WorkingBank::SaveAsOutcome::kSaved:
      return Json({{"saved", name}});
    case WorkingBank::SaveAsOutcome::kExists:
      return Error(409, msg::studio_save_as_exists(name));
    case WorkingBank::SaveAsOutcome::kStudioFile:
      return Error(409, msg::studio_save_as_studio_file(name));
    case WorkingBank::SaveAsOutcome::kFailed:
      break;
  }
  return Error(500, msg::studio_save_as_failed(name));
}

// Answers with two lists of faces that the bank fills in, and with read_only() read anew
// afterwards. On failure the reason comes from the bank and neither list is sent.
Response Studio::Reload(const Call&) {
  std::vector<int32_t> changed, both;
  messages::Message message;
  if (!bank_.Reload(&changed, &both, &message)) return Error(409, message);
  return Json({{"changedOnDisk", changed}, {"keptYours", both}, {"readOnly", bank_.read_only()}});
}

}  // namespace studio

namespace studio {

Response Studio::RemoveSetAside(const Call& call) {
  const std::optional<std::string> name = PercentDecoded(QueryValue(call.query, "name"));
  // A name with a bad escape never reaches the bank; it is answered like an unknown one, with an
  // empty name in the message.
  if (!name || !bank_.RemoveSetAside(*name)) {
    return Error(404, msg::studio_no_set_aside(name.value_or("")));
  }
  // The other bank shown from it is gone with it.
  if (other_ && other_->path == platform::JoinPath(platform::ParentPath(bank_.path()), *name)) {
    other_.reset();
  }
  return Json({{"setAside", SetAsideJson(bank_)}});
}

// Plain text for use outside the page: a heading, one indented line for each journal with its name
// and date, then a hint. It is "" when none are set aside, so the caller can tell that there is
// nothing to print.
std::string Studio::SetAsideNotice() {
  std::lock_guard<std::mutex> lock(bank_mutex_);
  const std::vector<WorkingBank::SetAside> list = bank_.SetAsideJournals();
  if (list.empty()) return "";
  std::string text = messages::Text(msg::studio_set_aside_kept(list.size()));
  for (const WorkingBank::SetAside& aside : list) {
    text += "\n  " + aside.name + " (" + aside.date + ")";
  }
  return text + "\n" + messages::Text(msg::studio_set_aside_hint());
}

}  // namespace studio
