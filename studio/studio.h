// The studio's bank and its requests, without the network: the server
// (studio/server.h) hands every HTTP request to Studio::Handle and sends
// back what it returns, so that tests call the handlers directly.
//
// The studio's working bank (studio/working_bank.h) holds two images of the
// bank: the one on disk as it was last read or written, and the working one
// that the page edits, each of whose changes is also in the journal beside
// the bank at once. Save writes the working image through the bank's
// atomic replace, and only when the file still holds what was read: a bank
// that another program changed meanwhile is never written over.
//
// It may hold a third, the other bank, which the page compares the working
// bank with and copies faces from: a file read at the start (mugstudio
// --compare) or one that the page sent. The other bank is only read: no
// request writes to it or to its file, and Save, Save as and Reload leave
// it as it is.
//
// Every request must come for the studio's own address (Host 127.0.0.1:PORT
// or localhost:PORT, Origin, when there is one, of the same), or it gets
// 403: a foreign page, or a name rebound to 127.0.0.1, reaches nothing.
// The page's files are served to any such request; everything under /api/
// also needs the session's token in the header X-Mug-Token, which only
// the address that the studio opens carries (after its "#").
//
// The API (faces are numbered 1 to 783; a face's pixels are 5,120 colour
// indices 0 to 7, top row first, one byte each):
//
//   GET  /api/bank             JSON: the bank's name, its path, whether it is read-only,
//                              the faces not saved, each face's version (versions[n-1]),
//                              whether the journal holds every change (journaled), what
//                              the start found of the last time's journal (recovered: a
//                              list of messages, empty for nothing), the journals set
//                              aside beside the bank (setAside: [{name, date}], oldest
//                              first), why the journal does not hold every change
//                              (journalProblem: a message, null when it does); other:
//                              null, or the other
//                              bank's {name, path} (path "" for a bank that the page sent);
//                              maxUpload: the largest body taken; the faces' count, width
//                              and height (faces, width, height) and the bank's colours
//                              by index (colours[i]: {name, rgb: [r, g, b]}), from which
//                              the page is made
//   GET  /api/settings         JSON: the face settings' table (picture/face_settings.h):
//                              each setting's name, option, kind, words, range, default
//   GET  /api/slots?of=working the bank image (1,503,360 bytes, as in the file) of the
//                              working bank; of=saved: as the file holds it; of=other:
//                              the other bank's (404 when there is none)
//   POST /api/other?name=NAME  body: a bank file's bytes, taken as the programs take a
//                              bank file (a short one fills the front of the image, the
//                              length 339,854 is refused: 400, and the other bank stays
//                              as it was); becomes the other bank. NAME, its file's name
//                              as the user chose it, percent-encoded UTF-8, is only shown.
//                              JSON: {name, differ: the faces that differ from the
//                              working bank's, ascending}
//   DELETE /api/other          forgets the other bank; JSON {other: null}
//   GET  /api/faces/N          face N's pixels, its version in X-Mug-Version
//   PUT  /api/faces/N          body: the face's pixels; becomes face N. With X-Mug-Version
//                              (the version it was made from) refused with 409 when the
//                              face has changed since; JSON {face, version, journaled,
//                              and journalProblem when it is not journaled}
//   GET  /api/faces/N.bmp      face N as its 4-bit bitmap, as mugexport writes it
//   GET  /api/faces.zip?faces=LIST  a ZIP archive, mugstore-faces.zip, of the working
//                              bank's faces in LIST (as ParseFaceList reads it, "1,5,9-12";
//                              its commas may come percent-encoded): each face's bitmap as
//                              /api/faces/N.bmp has it, named NNNN.bmp as mugimport finds
//                              it in mug_3bit, in ascending order
//   GET  /api/sheet.png        the contact sheet of the working bank
//   POST /api/picture          body: a PNG, JPEG or BMP file; JSON: its id, its
//                              upright size, and the crop region around the face
//                              found in it (face: {x, y, width, height}, or null)
//   GET  /api/picture/view?id= the picture upright, as a BMP small enough to show
//   POST /api/preview          JSON: id and settings by name (values as the option's
//                              text); the face's pixels as mugconvert makes them, and
//                              in X-Mug-Arguments the options that make it
//   POST /api/save             writes the working bank in place
//   POST /api/save-as          JSON: a file name beside the bank; writes there (409 for
//                              a name there already, or one of the studio's own files:
//                              IsStudioFileName)
//   POST /api/reload           the file read again, the page's changes kept
//   DELETE /api/set-aside?name=NAME  removes the journal set aside of that name (one of
//                              /api/bank's setAside: [{name, date}]); JSON {setAside}
//   POST /api/quit             stops the studio
//   GET  /messages/LANG.json   the page's words: the catalogue of en or ja, code to
//                              message (messages/messages.h), as JSON; needs no token
//
// Every answer carries the time the studio took for it (Server-Timing).
// Errors come as JSON {"error": MESSAGE}, a message of the catalogue as
// its code and parameters, which the page words in its language:
// {"code": "studio_save_as_exists", "params": {"name": "a.s5"}}, a
// parameter a number, a text, a list of values or another such message (a
// reason). The notes of /api/bank (recovered, journalProblem) come so too.
// 400 for a request that cannot be
// taken (a bad picture among them), 403 as above or for a read-only bank,
// 404, 405 for a request of a known path with another method, 409 when the
// bank on disk or the face changed, 413 for an upload over the limit (a
// picture's 64 MB, JSON's 64 KB), 500 when a file cannot be written, 503
// when the pictures' memory has no room for a decode within a time
// (picture_cache.h).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bank/bank_format.h"
#include "drawing/image.h"
#include "messages/messages.h"
#include "picture/picture_file.h"
#include "platform/picture_codec.h"
#include "studio/picture_cache.h"
#include "studio/working_bank.h"

namespace studio {

/// What the server passes on of a request.
struct Request {
  std::string method;  // "GET"
  std::string target;  // "/api/faces?of=saved"
  std::string host;    // the Host header, "" when missing
  std::string origin;  // the Origin header, "" when missing
  std::string token;   // the X-Mug-Token header, "" when missing
  std::vector<uint8_t> body;
  /// The X-Mug-Version header (the version of the face that a change was
  /// made from), "" when missing.
  std::string version = "";
};

struct Response {
  int status = 200;
  std::string content_type;
  std::vector<uint8_t> body;
  /// In place of body: bytes shared with the studio (a bank's image), which
  /// stay as they are while the answer holds them.
  std::shared_ptr<const std::vector<uint8_t>> shared_body;
  /// The answer's bytes, shared or its own.
  const std::vector<uint8_t>& Bytes() const { return shared_body ? *shared_body : body; }
  /// More header fields, such as Content-Disposition.
  std::vector<std::pair<std::string, std::string>> headers;
  /// Set on the answer to /api/quit: the server stops after sending it.
  bool quit = false;
};

/// An error answer: status and JSON {"error": {"code", "params"}}.
Response Error(int status, const messages::Message& message);

/// The largest request body taken: a picture file.
inline constexpr std::size_t kMaxUploadBytes = std::size_t{64} << 20;
/// The largest JSON body taken (a preview's settings are a few hundred bytes).
inline constexpr std::size_t kMaxJsonBytes = std::size_t{64} << 10;
inline constexpr std::size_t kSessionTokenBytes = 16;

/// One file of the page, built into the program.
struct PageFile {
  const char* path;  // "/index.html"
  const char* content_type;
  const uint8_t* bytes;
  std::size_t size;
};

class Studio {
 public:
  /// disk: the bank as read from bank_path (kBankSize bytes). token: the
  /// session's secret, as text. page: the page's files, "/" serving
  /// "/index.html".
  /// memory_budget: what the pictures' decodes, previews and kept
  /// pictures may take together (picture_cache.h); budget_wait: how long a
  /// request of theirs waits for room in it.
  Studio(std::string bank_path, const uint8_t* disk, bool read_only, std::string token,
         std::vector<PageFile> page, std::size_t memory_budget = kDefaultMemoryBudget,
         std::chrono::milliseconds budget_wait = kBudgetWait);

  /// Whether a request is one of the pictures' (an upload, a view, a
  /// preview), which the server answers on workers of their own, so that
  /// the bank's requests never wait behind a decode or a search.
  static bool InPictureLane(const Request& request);

  /// The largest body taken for a request, judged from its header:
  /// kMaxJsonBytes for one whose body is JSON, else kMaxUploadBytes.
  static std::size_t BodyLimit(const Request& request);

  /// The budget of the pictures' memory.
  MemoryBudget& memory() { return pictures_.budget(); }

  /// The other bank, read from the file at path (kBankSize bytes).
  void SetOtherBank(std::string path, const uint8_t* image);

  /// Where the studio listens, once it is known: Host and Origin must name it.
  void SetPort(int port);

  /// The answer to a request that the studio refuses from its header alone
  /// (its body, when it has one, is then not read): 403 for one that is not
  /// for the studio's own address, or that asks for /api/ without the
  /// session's token; nullopt for one that may go on.
  std::optional<Response> Refusal(const Request& request) const;

  /// Answers one request. Safe to call from several threads at once: one
  /// request at a time touches the bank, one at a time each picture, and a
  /// picture's decode or search holds up no request of the bank's.
  Response Handle(const Request& request);

  /// How many faces of the working bank differ from the file's.
  int UnsavedFaces();

  /// Looks for the journal of an earlier run (working_bank.h), once, before
  /// serving: its faces back as unsaved changes, or, when it belongs to
  /// another state of the bank, kept aside and made the other bank. Returns
  /// what to tell the user: messages of the catalogue, one sentence each,
  /// none when there was none; the page is told them too (/api/bank's
  /// "recovered").
  std::vector<messages::Message> RecoverJournal();

  /// The bank's journals set aside (never removed unasked), each with its
  /// date, as the console lists them at the start; "" when there are none.
  std::string SetAsideNotice();

  /// At a stop: the journal removed when nothing is unsaved; true when
  /// every unsaved face is in it.
  bool Close();

 private:
  /// A request as its handler takes it: the path and the query apart, and
  /// for a route that names a face, what follows the route's path.
  struct Call {
    const Request& request;
    std::string path;
    std::string query;
    std::string rest;
  };
  bool FromOwnAddress(const Request& request) const;
  Response Api(const Request& request, const std::string& path, const std::string& query);
  // The handlers of the API's routes (Api's table): those marked there as
  // the bank's run under bank_mutex_, the pictures' take their own locks.
  Response BankInfo(const Call& call);
  Response Slots(const Call& call);
  Response GetFace(const Call& call);
  Response PutFace(const Call& call);
  Response Sheet(const Call& call);
  Response TakeOtherBank(const Call& call);
  Response DropOtherBank(const Call& call);
  Response FacesZip(const Call& call);
  Response Save(const Call& call);
  Response SaveAs(const Call& call);
  Response Reload(const Call& call);
  Response RemoveSetAside(const Call& call);
  Response Quit(const Call& call);
  Response Messages(const Call& call);
  Response Settings(const Call& call);
  static Response SettingsTable();
  Response TakePicture(const Call& call);
  Response PictureView(const Call& call);
  Response Preview(const Call& call);

  std::string token_;
  std::vector<PageFile> page_;
  std::atomic<int> port_ = 0;

  std::mutex bank_mutex_;
  WorkingBank bank_;
  /// The bank to compare with and copy from, as the user knows it: its
  /// file's name, and its path when the studio read it (empty for a bank
  /// that the page sent).
  struct OtherBank {
    std::string name;
    std::string path;
    std::shared_ptr<const std::vector<uint8_t>> image;  // kBankSize bytes
  };
  std::optional<OtherBank> other_;
  /// What the console and the page are told of a journal found at the start.
  std::vector<messages::Message> recovered_;

  PictureCache pictures_;

  /// /api/settings' answer, once made.
  std::mutex settings_mutex_;
  std::shared_ptr<const std::vector<uint8_t>> settings_answer_;
};

/// The faces of a list such as "1,5,9-12": face numbers (1 to 783, digits
/// alone, no leading zero) and ranges FIRST-LAST (FIRST no more than LAST),
/// separated by single commas. faces gets each face once, in ascending
/// order. False for any other text, an empty one among them.
bool ParseFaceList(const std::string& text, std::vector<int32_t>* faces);

/// The session's token: kSessionTokenBytes from the system's random source,
/// as lower-case hexadecimal. Empty when the source fails.
std::string MakeSessionToken();

}  // namespace studio
