// The studio's requests, without the network: Studio::Handle on requests
// made here, against a bank in a scratch folder.
#include "studio/studio.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "archive/zip_writer.h"
#include "bank_lengths.h"
#include "drawing/png_writer.h"
#include "facefiles/face_files.h"
#include "intake/face_bitmap.h"
#include "intake/plane_codec.h"
#include "jpeg_exif.h"
#include "messages/messages.h"
#include "picture/face_picture.h"
#include "scratch_folder.h"
#include "wire_message.h"

namespace {

using studio::Request;
using studio::Response;
using testscratch::ScratchFolder;

// No socket is opened here: the port is only what SetPort is told. kHost must name the same
// number, or the requests that Call makes would get 403.
constexpr int kPort = 40123;
constexpr char kToken[] = "00112233445566778899aabbccddeeff";
constexpr char kHost[] = "127.0.0.1:40123";
constexpr std::size_t kPixels = static_cast<std::size_t>(kFaceWidth) * kFaceHeight;

// The size is the length of the text without its closing zero, 3 + 6 = 9 bytes, so the page's
// answer can be compared with the bare string.
const studio::PageFile kPage[] = {
    {"/index.html", "text/html; charset=utf-8", reinterpret_cast<const uint8_t*>("<p>studio"), 9},
};

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }
std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

/// A header field of a response; "(none)" when it has none.
std::string Header(const Response& response, const std::string& name) {
  // Names are compared exactly as spelled, and the first match wins. The text for a missing field
  // keeps it apart from one that is there but empty.
  for (const auto& [key, value] : response.headers) {
    if (key == name) return value;
  }
  return "(none)";
}

/// A bank whose every byte tells its offset apart from its neighbours'.
std::vector<uint8_t> SampleBank() {
  std::vector<uint8_t> bank(kBankSize);
  // The step of 7 runs through all 256 values before it repeats. A slot is 1,920 bytes, and 1920 *
  // 7 leaves 128 modulo 256, so without the second term every other slot would be the same; with
  // it slot k (from 0) starts with 129 * k modulo 256.
  for (std::size_t i = 0; i < bank.size(); ++i) bank[i] = static_cast<uint8_t>(i * 7 + i / 1920);
  return bank;
}

/// Face n's pixels (top row first) as the bank's slot holds them.
std::vector<uint8_t> SlotPixels(const std::vector<uint8_t>& bank, int32_t n) {
  // The order, rows from the top and x from the left, is that of a PUT body, so the result can be
  // compared with an answer byte by byte.
  std::vector<uint8_t> pixels;
  for (int y = 0; y < kFaceHeight; ++y) {
    for (int x = 0; x < kFaceWidth; ++x) {
      pixels.push_back(static_cast<uint8_t>(SlotPixel(bank.data() + SlotOffset(n), x, y)));
    }
  }
  return pixels;
}

/// The faces (1 to 783) whose slots differ between two bank images.
std::vector<int32_t> FacesThatDiffer(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  std::vector<int32_t> faces;
  // Both images must hold all kBankSize bytes, since memcmp checks no length. Counting up from 1
  // makes the list ascending, as the expected lists are.
  for (int32_t n = 1; n <= kFaceCount; ++n) {
    if (std::memcmp(a.data() + SlotOffset(n), b.data() + SlotOffset(n), kSlotSize) != 0) {
      faces.push_back(n);
    }
  }
  return faces;
}

// Reads size bytes, least significant first, by starting at the last one: 50 4B 05 06 gives
// 0x06054B50. at() throws past the end, so a bad offset ends the test instead of reading outside
// the archive.
uint32_t Little(const std::vector<uint8_t>& bytes, std::size_t at, int size) {
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | bytes.at(at + i);
  return value;
}

using ZipFiles = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

/// The files of a ZIP archive of stored files, in the order of its central
/// directory, each read at its local header and checked against its CRC.
ZipFiles StoredFiles(const std::vector<uint8_t>& zip) {
  ZipFiles files;
  // The end record is 22 bytes long when it has no comment. Its signature is at the start, the
  // number of files 10 bytes in and the central directory's offset 16 bytes in, which are size -
  // 12 and size - 6.
  if (zip.size() < 22 || Little(zip, zip.size() - 22, 4) != 0x06054B50) {
    ADD_FAILURE() << "no end record where an archive without a comment has it";
    return files;
  }
  const uint32_t count = Little(zip, zip.size() - 12, 2);
  std::size_t at = Little(zip, zip.size() - 6, 4);
  // A central header is 46 bytes and then the name. Only the name's length is added, so this walk
  // holds for archives whose central headers have no extra field and no comment.
  for (uint32_t i = 0; i < count; ++i, at += 46 + Little(zip, at + 28, 2)) {
    EXPECT_EQ(Little(zip, at, 4), 0x02014B50u) << "central header " << i;
    EXPECT_EQ(Little(zip, at + 10, 2), 0u) << "stored, not compressed";
    const uint32_t size = Little(zip, at + 24, 4);
    const std::size_t name_size = Little(zip, at + 28, 2);
    const std::size_t local = Little(zip, at + 42, 4);
    EXPECT_EQ(Little(zip, local, 4), 0x04034B50u) << "local header " << i;
    // The local header has 30 bytes and its own lengths of name and extra field, which may differ
    // from the central ones, so the start of the data is worked out from these.
    const std::size_t data = local + 30 + Little(zip, local + 26, 2) + Little(zip, local + 28, 2);
    // Checked before the copy, whose iterators would otherwise leave the vector.
    if (data + size > zip.size()) {
      ADD_FAILURE() << "file " << i << " runs past the archive's end";
      return files;
    }
    std::vector<uint8_t> bytes(zip.begin() + data, zip.begin() + data + size);
    EXPECT_EQ(archive::Crc32(bytes.data(), bytes.size()), Little(zip, at + 16, 4)) << i;
    files.emplace_back(std::string(zip.begin() + at + 46, zip.begin() + at + 46 + name_size),
                       std::move(bytes));
  }
  return files;
}

// Each test gets its own folder, bank and studio. Tests change the bank through Call, as the page
// would, or write mugstore.s5 themselves, as another program would. They then compare answers, the
// working image and the file with bank_, which stays as the bank was at the start unless a test
// alters it.
class StudioTest : public ::testing::Test {
 protected:
  void SetUp() override { Open(false); }

  // Puts bank_ on disk and starts a studio on it, also when a test calls it again later. Assigning
  // to studio_ destroys the one before only once the new one is built, so a test that needs the
  // old one gone first resets studio_ itself. RecoverJournal is left to the test.
  void Open(bool read_only) {
    ScratchFolder::Write("mugstore.s5", bank_);
    studio_ = std::make_unique<studio::Studio>(
        "mugstore.s5", bank_.data(), read_only, kToken,
        std::vector<studio::PageFile>(std::begin(kPage), std::end(kPage)));
    // The studio's port starts at 0, so without this no Host used here would name its address.
    studio_->SetPort(kPort);
  }

  // Sends a request whose header passes: own host, no origin, the right token. It names no
  // version, so a PUT through it is not refused as outdated. Tests of other header values build a
  // Request and call Handle directly.
  Response Call(const std::string& method, const std::string& target,
                std::vector<uint8_t> body = {}) {
    Request request{method, target, kHost, "", kToken, std::move(body)};
    Response response = studio_->Handle(request);
    CheckMessages(response, method + " " + target);
    return response;
  }

  /// Every message that an answer carries (an error, the notes of the
  /// bank's journal) is a code of the catalogue with its parameters.
  static void CheckMessages(const Response& response, const std::string& what) {
    if (response.content_type != std::string("application/json")) return;
    // With false as the last argument the parser returns a discarded value instead of throwing.
    // is_object() is false for that value, so a body that is no JSON is passed over.
    const auto body = nlohmann::json::parse(Text(response.body), nullptr, false);
    if (!body.is_object()) return;
    if (body.contains("error")) {
      EXPECT_EQ(wire::Problem(body["error"]), "") << what;
    }
    if (body.contains("journalProblem") && !body["journalProblem"].is_null()) {
      EXPECT_EQ(wire::Problem(body["journalProblem"]), "") << what;
    }
    if (body.contains("recovered")) {
      EXPECT_TRUE(body["recovered"].is_array()) << what;
      for (const auto& note : body["recovered"]) {
        EXPECT_EQ(wire::Problem(note), "") << what;
      }
    }
    if (body.contains("settings") && body["settings"].is_array()) {
      for (const auto& row : body["settings"]) {
        EXPECT_EQ(wire::Problem(row["help"]), "") << what;
      }
    }
  }

  /// A refusal as the wire has it: "STATUS code {params}".
  static std::string Wire(const Response& response) {
    const auto body = nlohmann::json::parse(Text(response.body), nullptr, false);
    if (!body.is_object() || !body.contains("error")) return Text(response.body);
    // dump() writes an object's keys in alphabetical order and without spaces, which lets the
    // tests compare params as plain text.
    return std::to_string(response.status) + " " + body["error"]["code"].get<std::string>() + " " +
           body["error"]["params"].dump();
  }

  /// The notes of the start (RecoverJournal), as the console says them.
  static std::string Said(const std::vector<messages::Message>& notes) {
    std::string text;
    for (const messages::Message& note : notes) {
      text += (text.empty() ? "" : " ") + messages::Text(note);
    }
    return text;
  }

  /// Every face's pixels, face 1 first, as the studio has them now.
  std::vector<uint8_t> Working() {
    const std::vector<uint8_t> image = Call("GET", "/api/slots?of=working").Bytes();
    std::vector<uint8_t> pixels;
    // An answer of another size, such as an error, gives no pixels at all, so slots are not read
    // past its end and a comparison with a full bank fails.
    for (int32_t n = 1; n <= kFaceCount && image.size() == kBankSize; ++n) {
      const std::vector<uint8_t> face = SlotPixels(image, n);
      pixels.insert(pixels.end(), face.begin(), face.end());
    }
    return pixels;
  }
  std::vector<uint8_t> OnDisk() { return ScratchFolder::Read("mugstore.s5"); }

  /// A refusal as the English page reports it: "STATUS message", the
  /// message worded from the body's JSON (the body itself when it is
  /// none), so that a routing 404 is told from the handler's own.
  static std::string Refusal(const Response& response) {
    const auto body = nlohmann::json::parse(Text(response.body), nullptr, false);
    const bool has_error = body.is_object() && body.contains("error");
    return std::to_string(response.status) + " " +
           (has_error ? wire::English(body["error"]) : Text(response.body));
  }

  // Declared first and so destroyed last: the studio is gone before the folder that holds its
  // files.
  ScratchFolder folder_;
  std::vector<uint8_t> bank_ = SampleBank();
  std::unique_ptr<studio::Studio> studio_;
};

// Each case departs from a good request in one header alone, so each check has to refuse by
// itself. It is tried with an edit, a save and a read, and at the end neither the working bank nor
// the file may have changed.
TEST_F(StudioTest, RequestsFromElsewhereOrWithoutTheTokenAreRefused) {
  struct Case {
    const char* what;
    const char* host;
    const char* origin;
    const char* token;
  };
  // The last two tokens are the right one but for its last character, and its first half. A
  // comparison that stopped early, or at the end of the shorter text, would take them.
  const Case cases[] = {
      {"a rebound name", "attacker.example:40123", "", kToken},
      {"another port", "127.0.0.1:40124", "", kToken},
      {"no Host", "", "", kToken},
      {"a foreign page", kHost, "http://attacker.example", kToken},
      {"a page on another port", kHost, "http://127.0.0.1:8080", kToken},
      {"the opaque origin", kHost, "null", kToken},
      {"no token", kHost, "", ""},
      {"a wrong token", kHost, "", "00112233445566778899aabbccddeefe"},
      {"the token's start", kHost, "", "0011223344556677"},
  };
  // A body that PUT would accept, so that the 403 can only come from the header.
  const std::vector<uint8_t> black(kPixels, 0);
  for (const Case& c : cases) {
    for (const auto& [method, target] : std::vector<std::pair<std::string, std::string>>{
             {"PUT", "/api/faces/1"}, {"POST", "/api/save"}, {"GET", "/api/slots?of=working"}}) {
      Request request{method, target, c.host, c.origin, c.token, black};
      const Response response = studio_->Handle(request);
      EXPECT_EQ(response.status, 403) << c.what << ": " << method << " " << target;
      // The refusal must carry nothing of the API's own answers, such as the "face" that a PUT
      // returns.
      EXPECT_EQ(Text(response.body).find("face"), std::string::npos) << c.what;
    }
  }
  // Read through Call with good headers, every face is still what bank_ holds, so the refused
  // requests had no effect.
  EXPECT_EQ(Working(), [&] {
    std::vector<uint8_t> all;
    for (int32_t n = 1; n <= kFaceCount; ++n) {
      const std::vector<uint8_t> face = SlotPixels(bank_, n);
      all.insert(all.end(), face.begin(), face.end());
    }
    return all;
  }());
  EXPECT_EQ(OnDisk(), bank_);
}

// The third pair holds two rules at once: the host's name is compared without regard to case, and
// Origin may use the other of the studio's two names than Host does.
TEST_F(StudioTest, TheStudiosOwnAddressesAreTaken) {
  for (const auto& [host, origin] : std::vector<std::pair<std::string, std::string>>{
           {"127.0.0.1:40123", ""},
           {"localhost:40123", "http://localhost:40123"},
           {"LOCALHOST:40123", "http://127.0.0.1:40123"}}) {
    Request request{"GET", "/api/bank", host, origin, kToken, {}};
    EXPECT_EQ(studio_->Handle(request).status, 200) << host << " " << origin;
  }
  // The page itself needs no token, but the address all the same.
  Request page{"GET", "/", kHost, "", "", {}};
  const Response response = studio_->Handle(page);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(Text(response.body), "<p>studio");
  page.host = "attacker.example:40123";
  EXPECT_EQ(studio_->Handle(page).status, 403);
}

// The page's words come from the studio, with no token (the page asks for
// them before anything else), as the programs have them.
TEST_F(StudioTest, TheCataloguesAreServedForThePage) {
  for (const auto& [file, language] : std::vector<std::pair<std::string, messages::Language>>{
           {"en.json", messages::Language::kEnglish}, {"ja.json", messages::Language::kJapanese}}) {
    Request request{"GET", "/messages/" + file, kHost, "", "", {}};
    const Response response = studio_->Handle(request);
    ASSERT_EQ(response.status, 200) << file;
    EXPECT_EQ(response.content_type, "application/json") << file;
    using Catalogue = std::map<std::string, std::string>;
    const auto served = nlohmann::json::parse(Text(response.body)).get<Catalogue>();
    EXPECT_EQ(served, messages::Catalogue(language)) << file;
  }
  // Compares the two languages with each other. The loop above could not notice if
  // messages::Catalogue itself gave the same words for both.
  EXPECT_NE(nlohmann::json::parse(Text(Call("GET", "/messages/ja.json").body))["bank_missing"],
            nlohmann::json::parse(Text(Call("GET", "/messages/en.json").body))["bank_missing"]);
  // Call sends a good host and token, so the 404 is about the name alone. A known name with
  // another method is told apart as 405.
  for (const char* target : {"/messages/qps.json", "/messages/fr.json", "/messages/"}) {
    EXPECT_EQ(Call("GET", target).status, 404) << target;
  }
  EXPECT_EQ(Call("POST", "/messages/en.json").status, 405);
  // The words need no token, but the request must still come for the studio's own address.
  Request elsewhere{"GET", "/messages/en.json", "attacker.example:40123", "", "", {}};
  EXPECT_EQ(studio_->Handle(elsewhere).status, 403);
}

// The note of a journal found at the start counts its faces as English
// does: one face is, and belongs, and Save keeps it.
TEST_F(StudioTest, TheLastTimesFacesAreToldOfInRightEnglish) {
  // Said words the notes in the language that is set at that moment, so it is fixed before any
  // text is compared.
  messages::SetLanguage(messages::Language::kEnglish);
  const std::vector<uint8_t> black(kPixels, 0);
  // The second round goes on from the first: face 1 is back as an unsaved change when faces 1 and
  // 2 are set, so the journal then holds two faces.
  for (const int count : {1, 2}) {
    for (int32_t n = 1; n <= count; ++n)
      ASSERT_EQ(Call("PUT", "/api/faces/" + std::to_string(n), black).status, 200);
    studio_.reset();  // as if the studio stopped without a Save
    // Nothing was saved, so this writes the same bytes to the file again and the journal still
    // belongs to the bank.
    Open(false);
    EXPECT_EQ(Said(studio_->RecoverJournal()),
              count == 1 ? "1 changed face from the last time is back; Save keeps it."
                         : "2 changed faces from the last time are back; Save keeps them.");
  }
  // Another program changed the bank meanwhile: the journal is kept aside.
  bank_[5] ^= 0xFF;
  studio_.reset();
  // Writes the altered bank_ to the file, so the journal beside it was made from other bytes than
  // the bank now has.
  Open(false);
  const std::string note = Said(studio_->RecoverJournal());
  // rfind with position 0 matches only at the very start: the note must begin like this, and the
  // rest of it is left open.
  EXPECT_EQ(note.rfind("2 changed faces of the last time belong to the bank as it was before", 0),
            0)
      << note;
}

// The page is made from this description: the faces' count and size, and
// each colour index's name and colour (bit 0 blue, bit 1 red, bit 2 green).
TEST_F(StudioTest, TheBankIsDescribedAsThePageDrawsIt) {
  const auto bank = nlohmann::json::parse(Text(Call("GET", "/api/bank").body));
  EXPECT_EQ(bank["faces"], 783);
  EXPECT_EQ(bank["width"], 64);
  EXPECT_EQ(bank["height"], 80);
  // The place in the array is the index: 5 is bits 0 and 2, blue and green, hence cyan; 6 is bits
  // 1 and 2, red and green, hence yellow.
  const nlohmann::json colours = nlohmann::json::parse(R"([
      {"name": "black", "rgb": [0, 0, 0]}, {"name": "blue", "rgb": [0, 0, 255]},
      {"name": "red", "rgb": [255, 0, 0]}, {"name": "magenta", "rgb": [255, 0, 255]},
      {"name": "green", "rgb": [0, 255, 0]}, {"name": "cyan", "rgb": [0, 255, 255]},
      {"name": "yellow", "rgb": [255, 255, 0]}, {"name": "white", "rgb": [255, 255, 255]}])");
  EXPECT_EQ(bank["colours"], colours);
}

// The byte 0xFF occurs nowhere in UTF-8, while JSON has to be UTF-8. The answer puts U+FFFD, the
// bytes EF BF BD, in its place, so the description can still be made.
TEST_F(StudioTest, ABankWhoseNameIsNoUtf8IsStillDescribed) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows names are UTF-16, always turned into UTF-8";
#endif
  // The fixture's studio has a plain name, so this test builds its own, which needs its own
  // SetPort before it answers.
  studio::Studio named("bank\xff.s5", bank_.data(), false, kToken, {});
  named.SetPort(kPort);
  const Response response = named.Handle(Request{"GET", "/api/bank", kHost, "", kToken, {}});
  EXPECT_EQ(response.status, 200);
  EXPECT_NE(Text(response.body).find("\"name\":\"bank\xEF\xBF\xBD.s5\""), std::string::npos)
      << Text(response.body);
}

// The bank's images are sent without a copy: an answer keeps the image as
// it was when it was made, whatever the bank does while it is sent.
TEST_F(StudioTest, AnAnswerOfTheBanksImageKeepsItWhileTheBankChanges) {
  // The answers are kept and compared only after all the changes below, so one whose bytes were
  // altered later would show a face too many.
  const std::vector<uint8_t> black(kPixels, 0), white(kPixels, 7);
  const Response working = Call("GET", "/api/slots?of=working");
  const Response saved = Call("GET", "/api/slots?of=saved");
  ASSERT_EQ(Call("PUT", "/api/faces/5", black).status, 200);
  const Response edited = Call("GET", "/api/slots?of=working");
  ASSERT_EQ(Call("POST", "/api/save").status, 200);
  const Response after_save = Call("GET", "/api/slots?of=saved");
  ASSERT_EQ(Call("PUT", "/api/faces/6", white).status, 200);
  // Another program changes face 9 in the file; Reload takes it.
  std::vector<uint8_t> file = OnDisk();
  // The file read here has face 5 already saved. Flipping all bits of one byte makes face 9 differ
  // for certain.
  file[SlotOffset(9)] ^= 0xFF;
  ScratchFolder::Write("mugstore.s5", file);
  ASSERT_EQ(Call("POST", "/api/reload").status, 200);

  // These two were made before any change, so they must equal the first bank although face 5 was
  // edited and saved after them.
  EXPECT_EQ(working.Bytes(), bank_);
  EXPECT_EQ(saved.Bytes(), bank_);
  EXPECT_EQ(FacesThatDiffer(edited.Bytes(), bank_), std::vector<int32_t>{5});
  EXPECT_EQ(FacesThatDiffer(after_save.Bytes(), bank_), std::vector<int32_t>{5});
  // The working bank now has face 5 (saved), 6 (edited after the save) and 9 (taken from the
  // file). Only 6 is missing from the file, hence the list of unsaved faces below.
  EXPECT_EQ(FacesThatDiffer(Call("GET", "/api/slots?of=working").Bytes(), bank_),
            (std::vector<int32_t>{5, 6, 9}));
  EXPECT_EQ(Call("GET", "/api/slots?of=saved").Bytes(), file);
  EXPECT_EQ(nlohmann::json::parse(Text(Call("GET", "/api/bank").body))["unsaved"],
            nlohmann::json::array({6}));
}

TEST_F(StudioTest, AFaceEditedIsServedAndDownloadedAsMugexportWritesIt) {
  std::vector<uint8_t> face(kPixels);
  // i / 64 is the row. A row's 64 pixels times 5 is 0 modulo 8, so without that term all rows
  // would be alike; with it each row is one colour further on, and a picture turned upside down
  // shows.
  for (std::size_t i = 0; i < face.size(); ++i)
    face[i] = static_cast<uint8_t>((i * 5 + i / 64) % 8);
  ASSERT_EQ(Call("PUT", "/api/faces/783", face).status, 200);

  const std::vector<uint8_t> working = Working();
  // Face 783 is the last, so its pixels are the last 5,120 of 783 * 5,120 = 4,008,960.
  ASSERT_EQ(working.size(), kFaceCount * kPixels);
  EXPECT_EQ(std::vector<uint8_t>(working.end() - kPixels, working.end()), face);
  EXPECT_EQ(Call("GET", "/api/slots?of=saved").Bytes(), bank_);

  const Response bitmap = Call("GET", "/api/faces/783.bmp");
  EXPECT_EQ(bitmap.content_type, "image/bmp");
  uint8_t area[kPixelAreaSize];
  ASSERT_EQ(CheckFaceBitmap(bitmap.body.data(), bitmap.body.size(), area), kResultOk);
  for (int y = 0; y < kFaceHeight; ++y) {
    for (int x = 0; x < kFaceWidth; ++x) {
      // The bitmap's rows run from the bottom up, with two pixels to a byte and the left one in
      // the high half. Pixel (3, 0) is thus in row 79 of the area, byte 1, the low four bits.
      const uint8_t byte = area[(kFaceHeight - 1 - y) * kPixelRowBytes + x / 2];
      ASSERT_EQ(x % 2 ? byte & 15 : byte >> 4, face[y * kFaceWidth + x]) << x << "," << y;
    }
  }
  // Unchanged faces come out as the bank holds them.
  EXPECT_EQ(Call("GET", "/api/faces/7.bmp").body, EncodeSlotBitmap(bank_.data() + SlotOffset(7)));
  EXPECT_EQ(OnDisk(), bank_);
}

// All faces are read before and after the refusals, so a body that was partly taken before its
// check failed would show.
TEST_F(StudioTest, BadFacesAreRefusedAndChangeNothing) {
  const std::vector<uint8_t> before = Working();
  std::vector<uint8_t> out_of_range(kPixels, 1);
  // One pixel just past the highest colour, 7, in a body of the right length, so only the check of
  // the values can refuse it.
  out_of_range[100] = 8;
  const std::vector<uint8_t> face(kPixels, 1);
  const struct {
    const char* target;
    std::vector<uint8_t> body;
    const char* refusal;
  } cases[] = {
      {"/api/faces/5", out_of_range, "400 studio_face_colours {}"},
      {"/api/faces/5", std::vector<uint8_t>(kPixels - 1, 1),
       R"(400 studio_face_pixels {"pixels":5119})"},
      {"/api/faces/0", face, R"(404 studio_no_such_face {"face":"0"})"},
      {"/api/faces/784", face, R"(404 studio_no_such_face {"face":"784"})"},
      {"/api/faces/05", face, R"(404 studio_no_such_face {"face":"05"})"},
      {"/api/faces/x", face, R"(404 studio_no_such_face {"face":"x"})"},
  };
  // 05 is refused although it reads as 5: a face's number has one spelling only. The error gives
  // the number back as text, just as it was asked.
  for (const auto& c : cases) EXPECT_EQ(Wire(Call("PUT", c.target, c.body)), c.refusal);
  EXPECT_EQ(Refusal(Call("PUT", "/api/faces/784", face)),
            "404 there is no face \"784\" (the faces are 1 to 783)");
  EXPECT_EQ(Working(), before);
}

TEST_F(StudioTest, AChangeFromAnOlderVersionOfTheFaceIsRefused) {
  // Two pages read face 4 at the same version; the first change is taken,
  // the second, made from what the first replaced, is refused.
  const Response read = Call("GET", "/api/faces/4");
  ASSERT_EQ(read.status, 200);
  EXPECT_EQ(read.body, SlotPixels(bank_, 4));
  const std::string version = Header(read, "X-Mug-Version");
  // Call cannot send X-Mug-Version, so the requests of both pages are built by hand, with the
  // version as the last field.
  Request first{"PUT",  "/api/faces/4", kHost, "", kToken, std::vector<uint8_t>(kPixels, 1),
                version};
  const Response taken = studio_->Handle(first);
  ASSERT_EQ(taken.status, 200);
  // The JSON has the version as a number and the header has it as text, so it is turned into text
  // for the comparisons that follow.
  const std::string newer =
      std::to_string(nlohmann::json::parse(Text(taken.body))["version"].get<uint64_t>());
  EXPECT_NE(newer, version);
  Request second{"PUT",  "/api/faces/4", kHost, "", kToken, std::vector<uint8_t>(kPixels, 2),
                 version};
  const Response refused = studio_->Handle(second);
  EXPECT_EQ(Wire(refused), R"(409 studio_face_changed_meanwhile {"face":4})");
  // The refused change left neither its pixels nor a new version behind.
  EXPECT_EQ(Call("GET", "/api/faces/4").body, std::vector<uint8_t>(kPixels, 1));
  EXPECT_EQ(Header(Call("GET", "/api/faces/4"), "X-Mug-Version"), newer);
  // A change that names no version is taken as it comes (scripts).
  EXPECT_EQ(Call("PUT", "/api/faces/4", std::vector<uint8_t>(kPixels, 3)).status, 200);
  EXPECT_EQ(Call("GET", "/api/faces/4").body, std::vector<uint8_t>(kPixels, 3));
}

// The file changes between an edit and Save: Save must refuse, Reload must bring both sides
// together, and a second Save must write them. The two sides touch different faces, so neither has
// to give way.
TEST_F(StudioTest, SaveWritesTheBankAndRefusesOneChangedOnDisk) {
  std::vector<uint8_t> face(kPixels, 6);
  ASSERT_EQ(Call("PUT", "/api/faces/2", face).status, 200);

  // Another program changes face 9 on disk meanwhile.
  std::vector<uint8_t> theirs = bank_;
  theirs[SlotOffset(9)] ^= 0xFF;
  ScratchFolder::Write("mugstore.s5", theirs);
  const Response refused = Call("POST", "/api/save");
  EXPECT_EQ(Wire(refused), "409 studio_save_changed_on_disk {}");
  EXPECT_EQ(OnDisk(), theirs);

  // Reloaded, the studio has both changes, and saves them.
  const Response reloaded = Call("POST", "/api/reload");
  ASSERT_EQ(reloaded.status, 200);
  // Face 2 is in neither list: only the page changed it, so the reload had nothing to report about
  // it.
  EXPECT_EQ(Text(reloaded.body), R"({"changedOnDisk":[9],"keptYours":[],"readOnly":false})");
  ASSERT_EQ(Call("POST", "/api/save").status, 200);
  std::vector<uint8_t> expected = theirs;
  std::vector<uint8_t> slot(kSlotSize);
  // A slot is made of groups of three bytes, one byte for each colour bit of eight pixels, in the
  // order blue, red, green. Colour 6 is binary 110: bit 0 is clear and gives 0x00, bits 1 and 2
  // are set and give 0xFF twice.
  for (std::size_t i = 0; i < kSlotSize; i += 3) {
    slot[i] = 0x00, slot[i + 1] = 0xFF, slot[i + 2] = 0xFF;  // colour 6 in every group
  }
  std::copy(slot.begin(), slot.end(), expected.begin() + SlotOffset(2));
  EXPECT_EQ(OnDisk(), expected);
  EXPECT_EQ(studio_->UnsavedFaces(), 0);
}

// Here both sides changed the same face. The page's pixels stay, and the face is reported under
// keptYours instead of changedOnDisk.
TEST_F(StudioTest, ReloadKeepsTheFacesThePageChanged) {
  ASSERT_EQ(Call("PUT", "/api/faces/3", std::vector<uint8_t>(kPixels, 2)).status, 200);
  std::vector<uint8_t> theirs = bank_;
  theirs[SlotOffset(3) + 5] ^= 1;
  ScratchFolder::Write("mugstore.s5", theirs);
  const Response reloaded = Call("POST", "/api/reload");
  EXPECT_EQ(Text(reloaded.body), R"({"changedOnDisk":[],"keptYours":[3],"readOnly":false})");
  const std::vector<uint8_t> working = Working();
  // Face 3 is the third in the list, so its pixels are those from 10,240 to 15,359.
  EXPECT_EQ(std::vector<uint8_t>(working.begin() + 2 * kPixels, working.begin() + 3 * kPixels),
            std::vector<uint8_t>(kPixels, 2));
}

// Read-only concerns the file alone: the working image still takes edits, Save gets 403, and Save
// as is the way to keep the edits.
TEST_F(StudioTest, AReadOnlyBankIsNotWrittenButCanBeSavedUnderAnotherName) {
  Open(true);
  ASSERT_EQ(Call("PUT", "/api/faces/1", std::vector<uint8_t>(kPixels, 0)).status, 200);
  EXPECT_NE(Text(Call("GET", "/api/bank").body).find("\"readOnly\":true"), std::string::npos);
  EXPECT_EQ(Refusal(Call("POST", "/api/save")),
            "403 the bank is read-only; save it under another name");
  EXPECT_EQ(OnDisk(), bank_);

  // The letters outside ASCII show that the UTF-8 of the JSON becomes the file's real name; the
  // copy is read back under that name.
  ASSERT_EQ(Call("POST", "/api/save-as", Bytes(R"({"name":"copy ünïcode.s5"})")).status, 200);
  const std::vector<uint8_t> copy = ScratchFolder::Read(u8"copy ünïcode.s5");
  ASSERT_EQ(copy.size(), kBankSize);
  // Face 1 was set to colour 0, which has no bit in any of the three planes, so its slot is all
  // zero bytes. The other slots are those of the bank.
  EXPECT_TRUE(
      std::all_of(copy.begin(), copy.begin() + kSlotSize, [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::equal(copy.begin() + kSlotSize, copy.end(), bank_.begin() + kSlotSize));
  EXPECT_EQ(OnDisk(), bank_);
}

// A plain name cannot lead out of the bank's folder. Separators of either kind, a drive's colon,
// the dot names, a closing dot and a control character are refused on every platform, since the
// list has no exceptions.
TEST_F(StudioTest, SaveAsTakesOnlyANewPlainNameBesideTheBank) {
  ScratchFolder::Write("taken.s5", {1, 2, 3});
  const struct {
    const char* name;
    const char* refusal;  // the name goes in its params
  } refused[] = {
      {"", "400 studio_save_as_not_plain"},
      {".", "400 studio_save_as_not_plain"},
      {"..", "400 studio_save_as_not_plain"},
      {"../up.s5", "400 studio_save_as_not_plain"},
      {"sub/x.s5", "400 studio_save_as_not_plain"},
      {"sub\\x.s5", "400 studio_save_as_not_plain"},
      {"C:x.s5", "400 studio_save_as_not_plain"},
      {"trailing.", "400 studio_save_as_not_plain"},
      {"tab\tname", "400 studio_save_as_not_plain"},
      {"taken.s5", "409 studio_save_as_exists"},
      {"mugstore.s5.studio", "409 studio_save_as_studio_file"},
  };
  for (const auto& c : refused) {
    // The body and the expected params are both made by dump(), so a name with a tab or a
    // backslash is escaped alike on both sides.
    const std::string body = nlohmann::json{{"name", c.name}}.dump();
    const std::string params = nlohmann::json{{"name", c.name}}.dump();
    EXPECT_EQ(Wire(Call("POST", "/api/save-as", Bytes(body))), c.refusal + (" " + params));
  }
  EXPECT_EQ(Refusal(Call("POST", "/api/save-as", Bytes(R"({"name":"taken.s5"})"))),
            "409 \"taken.s5\" is there already; choose another name");
  // Neither the file that had the name already nor the folder above the bank's was written to.
  EXPECT_EQ(ScratchFolder::Read("taken.s5"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_FALSE(std::filesystem::exists("../up.s5"));
  EXPECT_EQ(Refusal(Call("POST", "/api/save-as", Bytes("not json"))),
            "400 save as needs a file name");
}

// The names are told by their shape and not by whether a file is there: the first round has no
// journal yet, and one name belongs to a bank called other.s5. Case must not matter, since some
// file systems take both spellings for one file.
TEST_F(StudioTest, SaveAsRefusesTheNamesOfTheStudiosOwnFiles) {
  const char* const kOwn[] = {
      "mugstore.s5.studio",    "MUGSTORE.S5.STUDIO",
      "mugstore.s5.Studio",    "mugstore.s5.studio-20270104-221500",
      "other.s5.studio",       "mugstore.s5.studio-20270104-221500-3",
      "mugstore.s5.tmp4242-1", "MUGSTORE.S5.TMP4242-17",
  };
  // With nothing unsaved (no journal there yet), and with a change in the
  // journal: each refused, nothing written, the journal where it was.
  for (const bool changed : {false, true}) {
    if (changed) {
      ASSERT_EQ(Call("PUT", "/api/faces/4", std::vector<uint8_t>(kPixels, 3)).status, 200);
    }
    for (const char* name : kOwn) {
      const Response response =
          Call("POST", "/api/save-as", Bytes(nlohmann::json{{"name", name}}.dump()));
      EXPECT_EQ(Refusal(response),
                "409 \"" + std::string(name) +
                    "\" is a name of the studio's own files (its journal of unsaved changes, or a "
                    "save's temporary file); choose another name")
          << name;
      // Once a face is changed, the journal itself exists under the first of these names, so
      // absence can only be checked in the round without a change.
      if (changed) continue;
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(name))) << name;
    }
    // The journal is there exactly when a face is unsaved, and the refused names neither made nor
    // removed it.
    EXPECT_EQ(std::filesystem::exists("mugstore.s5.studio"), changed);
  }
  // The bank is still the one the journal belongs to: Save writes it.
  ASSERT_EQ(Call("POST", "/api/save").status, 200);
  EXPECT_EQ(FacesThatDiffer(OnDisk(), bank_), std::vector<int32_t>{4});
  // With nothing left unsaved, Save has removed the journal.
  EXPECT_FALSE(std::filesystem::exists("mugstore.s5.studio"));

  // Names that only look like them are banks like any other.
  for (const char* name : {"mugstore.studio.s5", "studio", "copy.tmp", "copy.tmp12", "a.tmp1-x"}) {
    // Each name falls short in one point: studio stands in the middle or has no dot before it, or
    // tmp has no digits, no second number, or a letter in that number's place.
    EXPECT_EQ(Call("POST", "/api/save-as", Bytes(nlohmann::json{{"name", name}}.dump())).status,
              200)
        << name;
  }
}

TEST_F(StudioTest, AJournalSetAsideIsRemovedOnlyByItsName) {
  // Two bytes are no journal, yet the file is listed: its name alone decides, and the date comes
  // from the digits in the name.
  ScratchFolder::Write("mugstore.s5.studio-20270104-221500", {1, 2});
  const auto info = nlohmann::json::parse(Text(Call("GET", "/api/bank").body));
  EXPECT_EQ(info["setAside"].dump(),
            R"([{"date":"2027-01-04 22:15:00","name":"mugstore.s5.studio-20270104-221500"}])");
  // Asked for are the bank itself, the name of the current journal, no name, and a path that leads
  // out of the folder. The message shows the name after percent-decoding, with %2F as a slash.
  for (const auto& [asked, name] : std::vector<std::pair<std::string, std::string>>{
           {"mugstore.s5", "mugstore.s5"},
           {"mugstore.s5.studio", "mugstore.s5.studio"},
           {"", ""},
           {"..%2Fmugstore.s5", "../mugstore.s5"}}) {
    EXPECT_EQ(Refusal(Call("DELETE", "/api/set-aside?name=" + asked)),
              "404 there is no journal set aside named \"" + name + "\"")
        << asked;
  }
  // One of the names refused above is the bank's own, so the file is checked before the one
  // removal that is allowed.
  EXPECT_EQ(OnDisk(), bank_);
  EXPECT_EQ(Text(Call("DELETE", "/api/set-aside?name=mugstore.s5.studio-20270104-221500").body),
            R"({"setAside":[]})");
  EXPECT_FALSE(std::filesystem::exists("mugstore.s5.studio-20270104-221500"));
}

TEST_F(StudioTest, TheStartSaysWhichRecordsOfTheJournalWereDamaged) {
  ASSERT_EQ(Call("PUT", "/api/faces/3", std::vector<uint8_t>(kPixels, 1)).status, 200);
  ASSERT_EQ(Call("PUT", "/api/faces/9", std::vector<uint8_t>(kPixels, 2)).status, 200);
  std::vector<uint8_t> journal = ScratchFolder::Read("mugstore.s5.studio");
  // The offset counts 32 bytes before the first record and 1,926 for each record: the second
  // starts at 32 + 1926 = 1958, and the byte changed is number 2058. One flipped bit there is
  // enough to spoil the record.
  journal.at(32 + 1926 + 100) ^= 4;  // face 9's slot
  ScratchFolder::Write("mugstore.s5.studio", journal);
  Open(false);
  const std::string said = Said(studio_->RecoverJournal());
  // Only the text before the first opening bracket is compared; what the brackets hold is left
  // open.
  EXPECT_EQ(said.substr(0, said.find(" (")),
            "1 changed face from the last time is back; Save keeps it. Record 2 of the journal "
            "is damaged; its face could not be restored");
  // A damaged record costs its own face only: face 3, recorded before it, is back.
  EXPECT_EQ(FacesThatDiffer(Call("GET", "/api/slots?of=working").Bytes(), bank_),
            std::vector<int32_t>{3});
  // The page gets the same notes as codes with parameters. Worded in English, they must read just
  // as the console says them.
  const auto info = nlohmann::json::parse(Text(Call("GET", "/api/bank").body));
  std::string shown;
  for (const auto& note : info["recovered"]) {
    shown += (shown.empty() ? "" : " ") + wire::English(note);
  }
  EXPECT_EQ(shown, said);
  ASSERT_EQ(info["recovered"].size(), 2u);
  EXPECT_EQ(info["recovered"][1]["code"], "studio_journal_damaged");
  EXPECT_EQ(info["recovered"][1]["params"]["records"], nlohmann::json::parse("[2]"));
  // The journal with the damaged record is listed as set aside, so it was not thrown away after
  // the recovery.
  EXPECT_EQ(info["setAside"].size(), 1u);
}

TEST_F(StudioTest, PicturesArePreviewedAsTheConverterMakesThem) {
  // 128 x 160 pixels of bank colours; a crop of 64 x 80 of them is never
  // resampled, and its exact colours come out pixel for pixel.
  RgbImage picture{128, 160, std::vector<uint8_t>(128 * 160 * 3)};
  std::vector<uint8_t> expected;
  // The colours change every 3 columns and every 5 rows, so a crop that is off by one pixel would
  // give other indices.
  for (int y = 0; y < 160; ++y) {
    for (int x = 0; x < 128; ++x) {
      const int index = (x / 3 + y / 5) % 8;
      const uint32_t rgb = DefaultColour(index);
      uint8_t* pixel = &picture.pixels[(y * 128 + x) * 3];
      // DefaultColour has red in bits 16 to 23, green in bits 8 to 15 and blue in bits 0 to 7.
      pixel[0] = rgb >> 16 & 0xFF, pixel[1] = rgb >> 8 & 0xFF, pixel[2] = rgb & 0xFF;
      if (x >= 10 && x < 74 && y >= 20 && y < 100) expected.push_back(static_cast<uint8_t>(index));
    }
  }
  const Response taken = Call("POST", "/api/picture", EncodePng(picture));
  ASSERT_EQ(taken.status, 200) << Text(taken.body);
  // Pixel art: no face is looked for in it.
  EXPECT_EQ(Text(taken.body), R"({"face":null,"height":160,"id":1,"width":128})");

  // The crop covers x from 10 to 73 and y from 20 to 99, the very pixels whose indices were
  // collected above, in the same order.
  const Response preview =
      Call("POST", "/api/preview",
           Bytes(R"({"id":1,"fit":"cover","dither":"diffusion","background":7,)"
                 R"("crop":{"x":10,"y":20,"width":64,"height":80}})"));
  ASSERT_EQ(preview.status, 200) << Text(preview.body);
  EXPECT_EQ(preview.body, expected);
  // The options of mugconvert that make the same face, from the settings'
  // table; the crop may come as the option's text too.
  EXPECT_EQ(Header(preview, "X-Mug-Arguments"), "--crop 10,20,64,80 --dither diffusion");
  // Fit and background were sent before but are not among the arguments. This request leaves them
  // out itself and must give the same face; the words of an option are taken in either case.
  const Response as_text =
      Call("POST", "/api/preview", Bytes(R"({"id":1,"dither":"DIFFUSION","crop":"10,20,64,80"})"));
  EXPECT_EQ(as_text.body, expected);
  const Response toned = Call(
      "POST", "/api/preview",
      Bytes(
          R"({"id":1,"dither":"diffusion","crop":"10,20,64,80","brightness":-0.5,"levels":"auto"})"));
  ASSERT_EQ(toned.status, 200) << Text(toned.body);
  EXPECT_NE(toned.body, expected);
  // The arguments come in the order of the settings' table, not of the request: dither was sent
  // before crop but stands after it.
  EXPECT_EQ(Header(toned, "X-Mug-Arguments"),
            "--crop 10,20,64,80 --dither diffusion --brightness -0.5 --levels auto");
  // The page's choices come from the same table, defaults and ranges with it.
  const auto table = nlohmann::json::parse(Text(Call("GET", "/api/settings").Bytes()));
  std::string names;
  for (const auto& row : table["settings"]) names += row["name"].get<std::string>() + " ";
  EXPECT_EQ(names,
            "fit crop rotate level dither view background brightness contrast saturation gamma "
            "sharpen levels tones ");
  // Rows are picked by their place in the list of names above: 2 is rotate, 9 is saturation and 12
  // is levels. A setting added before one of them shifts these numbers.
  EXPECT_EQ(table["settings"][2]["default"], "0");
  EXPECT_EQ(table["settings"][2]["min"], -45.0);
  EXPECT_EQ(table["settings"][2]["max"], 45.0);
  EXPECT_EQ(table["settings"][9]["default"], "1");
  EXPECT_EQ(table["settings"][9]["min"], 0.0);
  EXPECT_EQ(table["settings"][9]["max"], 2.0);
  EXPECT_EQ(table["settings"][12]["words"], nlohmann::json::parse(R"(["off","auto"])"));

  const Response view = Call("GET", "/api/picture/view?id=1");
  EXPECT_EQ(view.content_type, "image/bmp");
  EXPECT_EQ(Refusal(Call("GET", "/api/picture/view?id=2")),
            "404 that picture is not one the studio holds");
  // The whole text must be a number: 1x is not taken as picture 1, although that one is held.
  EXPECT_EQ(Refusal(Call("GET", "/api/picture/view?id=1x")),
            "404 that picture is not one the studio holds");

  struct Case {
    const char* body;
    int status;
    const char* reason;
  };
  // Each body has one fault. The first crop would end at 100 + 64 = 164, past the picture's width
  // of 128. A number is quoted in the message as the text it was turned into, and an unknown name
  // is refused instead of being passed over.
  const Case refused[] = {
      {R"({"id":1,"crop":{"x":100,"y":0,"width":64,"height":80}})", 400, "not inside the picture"},
      {R"({"id":1,"crop":{"x":0,"y":0,"width":64}})", 400, "crop: needs whole numbers"},
      {R"({"id":1,"crop":"1,2"})", 400, "crop: \"1,2\" is no region"},
      {R"({"id":1,"fit":"squash"})", 400, "fit: \"squash\" is none of cover, contain, stretch"},
      {R"({"id":1,"background":8})", 400, "background: \"8\" is no bank colour"},
      {R"({"id":1,"dither":true})", 400, "dither: the value must be text or a number"},
      {R"({"id":1,"sharpness":2})", 400, "there is no setting \"sharpness\""},
      {R"({"id":1,"gamma":9})", 400, "gamma: \"9\" is not a number from 0.2 to 5"},
      {R"({"id":2})", 404, "not one the studio holds"},
      {R"([1])", 400, "settings as JSON"},
  };
  for (const Case& c : refused) {
    const Response response = Call("POST", "/api/preview", Bytes(c.body));
    EXPECT_EQ(response.status, c.status) << c.body;
    const auto error = nlohmann::json::parse(Text(response.body), nullptr, false);
    ASSERT_TRUE(error.is_object() && error.contains("error")) << Text(response.body);
    EXPECT_NE(wire::English(error["error"]).find(c.reason), std::string::npos)
        << Text(response.body);
  }
}

// Several pictures dropped together are held at once, so that each can be
// previewed in turn; past kMaxPictures the least recently used goes.
TEST_F(StudioTest, HoldsTheLatestPicturesAndPreviewsEachOfThem) {
  std::vector<uint8_t> faces[3];
  for (int i = 0; i < 3; ++i) {
    RgbImage flat{64, 80, std::vector<uint8_t>(64 * 80 * 3, 0)};
    const uint32_t rgb = DefaultColour(i + 1);
    // The picture has the face's own size and a single bank colour, so its preview must be that
    // colour's index in all 5,120 places: 1 for picture 1, 2 for picture 2, 3 for picture 3.
    for (std::size_t p = 0; p < flat.pixels.size(); p += 3) {
      flat.pixels[p] = rgb >> 16 & 0xFF, flat.pixels[p + 1] = rgb >> 8 & 0xFF;
      flat.pixels[p + 2] = rgb & 0xFF;
    }
    ASSERT_EQ(Call("POST", "/api/picture", EncodePng(flat)).status, 200);
    faces[i].assign(kPixels, static_cast<uint8_t>(i + 1));
  }
  // Going from 3 down to 1 turns the order of use round: afterwards 3 is the least recently used
  // although it was the last to arrive.
  for (int id = 3; id >= 1; --id) {
    const std::string body = R"({"id":)" + std::to_string(id) + "}";
    const Response preview = Call("POST", "/api/preview", Bytes(body));
    ASSERT_EQ(preview.status, 200) << Text(preview.body);
    EXPECT_EQ(preview.body, faces[id - 1]) << id;
  }
  // Picture 3 was used longest ago: the next ones push it out first.
  const std::vector<uint8_t> small = EncodePng(RgbImage{8, 10, std::vector<uint8_t>(240, 9)});
  // This uploads kMaxPictures - 2 more, which with the three held makes kMaxPictures + 1. That is
  // one over the limit, so exactly one picture has to go.
  for (std::size_t i = 3; i < studio::kMaxPictures + 1; ++i) {
    ASSERT_EQ(Call("POST", "/api/picture", small).status, 200);
  }
  EXPECT_EQ(Call("GET", "/api/picture/view?id=1").status, 200);
  EXPECT_EQ(Call("GET", "/api/picture/view?id=2").status, 200);
  EXPECT_EQ(Refusal(Call("GET", "/api/picture/view?id=3")),
            "404 that picture is not one the studio holds");
}

// The callback through which stb_image_write hands out the JPEG. It may be called many times, each
// with the next piece, so the bytes are appended; context is the vector given to
// stbi_write_jpg_to_func.
void AppendBytes(void* context, void* data, int size) {
  auto* bytes = static_cast<std::vector<uint8_t>*>(context);
  bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// The studio keeps a photo decoded at each scale its previews asked for and
// gives the fit the rows of its window from there: each face must be the
// very one that mugconvert makes from the file, at every scale, crop and
// fit, the Exif orientation included.
TEST_F(StudioTest, PhotosArePreviewedAsTheConverterMakesTheirFaces) {
  constexpr int kWidth = 1600, kHeight = 1200;  // stored; upright 1200 x 1600
  std::vector<uint8_t> samples;
  // Red rises to the right, blue rises downwards and green is a chequer of 40 x 30 fields, so a
  // picture that is turned, mirrored or shifted looks different.
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      samples.push_back(static_cast<uint8_t>(x * 255 / kWidth));
      samples.push_back(static_cast<uint8_t>((x / 40 + y / 30) % 2 ? 220 : 30));
      samples.push_back(static_cast<uint8_t>(y * 255 / kHeight));
    }
  }
  std::vector<uint8_t> jpeg;
  ASSERT_NE(stbi_write_jpg_to_func(AppendBytes, &jpeg, kWidth, kHeight, 3, samples.data(), 90), 0);
  // Orientation 6 means that the stored picture has to be turned a quarter clockwise to stand
  // upright. Width and height change places, and the crops below are given in the upright 1200 x
  // 1600.
  const std::vector<uint8_t> photo = WithExifOrientation(jpeg, 6);
  const Response taken = Call("POST", "/api/picture", photo);
  ASSERT_EQ(taken.status, 200) << Text(taken.body);
  EXPECT_EQ(Text(taken.body), R"({"face":null,"height":1600,"id":1,"width":1200})");

  struct Case {
    const char* settings;  // JSON, after the id
    FaceSettings converter;
  };
  const auto crop = [](int64_t x, int64_t y, int64_t w, int64_t h, FitMode fit) {
    FaceSettings settings;
    settings.crop = CropRect{x, y, w, h};
    settings.fit = fit;
    return settings;
  };
  // Two crops end at the picture's far edge, where a window that is off by one would run out: 1000
  // + 600 and 1451 + 149 are both 1600. The last case repeats the first after previews at other
  // scales.
  const Case cases[] = {
      {R"("fit":"cover"})", FaceSettings{}},  // decoded at 1/8
      {R"("fit":"cover","crop":{"x":0,"y":0,"width":1200,"height":1500}})",
       crop(0, 0, 1200, 1500, FitMode::kCover)},  // 1/8 again, from the decode kept
      {R"("fit":"contain","crop":{"x":700,"y":1000,"width":500,"height":600}})",
       crop(700, 1000, 500, 600, FitMode::kContain)},  // at 1/2
      {R"("fit":"stretch","crop":{"x":3,"y":1451,"width":150,"height":149}})",
       crop(3, 1451, 150, 149, FitMode::kStretch)},  // at full size
      {R"("fit":"cover"})", FaceSettings{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    // Each settings text closes the JSON object that is opened here.
    const Response preview =
        Call("POST", "/api/preview", Bytes(std::string(R"({"id":1,)") + c.settings));
    ASSERT_EQ(preview.status, 200) << Text(preview.body);
    FacePicture face;
    messages::Message reason;
    // The expected face is made afresh from the file's bytes, with none of the decodes that the
    // studio keeps.
    ASSERT_TRUE(
        MakeFaceFromFile(photo.data(), photo.size(), PixelLimit{}, c.converter, &face, &reason))
        << messages::Text(reason);
    // The comparison is made inside EXPECT_TRUE, so a mismatch does not print thousands of values.
    EXPECT_TRUE(preview.body == std::vector<uint8_t>(face.indices.begin(), face.indices.end()));
  }
}

TEST_F(StudioTest, AnOtherBankFromThePageIsComparedWithTheWorkingOne) {
  EXPECT_NE(Text(Call("GET", "/api/bank").body).find("\"other\":null"), std::string::npos);
  const Response none = Call("GET", "/api/slots?of=other");
  EXPECT_EQ(none.status, 404);
  EXPECT_EQ(Text(none.body), R"({"error":{"code":"studio_no_other_bank","params":{}}})");

  // Face 4 edited in the page: the other bank is compared with the faces
  // as the page has them, not as saved.
  ASSERT_EQ(Call("PUT", "/api/faces/4", std::vector<uint8_t>(kPixels, 3)).status, 200);
  std::vector<uint8_t> other = Call("GET", "/api/slots?of=working").Bytes();
  // The copy comes from the working image, so face 4's edit is in both banks. If the saved bank
  // were compared instead, 4 would appear in differ too.
  for (const int32_t n : {3, 100, 783}) other[SlotOffset(n) + 1000] ^= 0x10;
  const Response taken = Call("POST", "/api/other?name=old%20bank%C3%A9.s5", other);
  ASSERT_EQ(taken.status, 200) << Text(taken.body);
  EXPECT_EQ(Text(taken.body), "{\"differ\":[3,100,783],\"name\":\"old bank\xC3\xA9.s5\"}");
  EXPECT_EQ(Call("GET", "/api/slots?of=other").Bytes(), other);
  const auto bank = nlohmann::json::parse(Text(Call("GET", "/api/bank").body));
  // The name comes back decoded: %20 is a space, and %C3%A9 gives the two bytes of one letter.
  EXPECT_EQ(bank["other"], (nlohmann::json{{"name", "old bank\xC3\xA9.s5"}, {"path", ""}}));

  // The length refused as no bank: the message of the other programs, and
  // the other bank as it was.
  const Response refused =
      Call("POST", "/api/other?name=short.s5", std::vector<uint8_t>(kRefusedBankLength, 0));
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(Text(refused.body),
            R"({"error":{"code":"bank_refused_length","params":{"bank":"short.s5"}}})");
  // No name, an empty one and one whose last escape is cut short are refused alike, although the
  // body is a good bank.
  for (const char* target : {"/api/other", "/api/other?name=", "/api/other?name=bad%2"}) {
    EXPECT_EQ(Refusal(Call("POST", target, other)),
              "400 the other bank needs its file's name (name=)")
        << target;
  }
  // None of the four refusals above touched the other bank that was taken before them.
  EXPECT_EQ(Call("GET", "/api/slots?of=other").Bytes(), other);
  EXPECT_EQ(nlohmann::json::parse(Text(Call("GET", "/api/bank").body))["other"]["name"],
            "old bank\xC3\xA9.s5");

  const Response forgotten = Call("DELETE", "/api/other");
  EXPECT_EQ(forgotten.status, 200);
  EXPECT_EQ(Text(forgotten.body), R"({"other":null})");
  EXPECT_EQ(Refusal(Call("GET", "/api/slots?of=other")), "404 there is no other bank");
  EXPECT_NE(Text(Call("GET", "/api/bank").body).find("\"other\":null"), std::string::npos);
  EXPECT_EQ(Refusal(Call("GET", "/api/slots?of=elsewhere")),
            "400 of must be working, saved or other, not \"elsewhere\"");
  EXPECT_EQ(OnDisk(), bank_);
}

// A bank file of another length than the bank's is taken as the programs
// take it from disk: its first 1,503,360 bytes, the rest of the image 0xFF.
TEST_F(StudioTest, AnOtherBankOfAnyLengthButTheRefusedOneIsTaken) {
  const std::vector<uint8_t> working = Call("GET", "/api/slots?of=working").Bytes();
  std::vector<uint8_t> longer = working;
  // The bank is followed by 5,000 bytes of 0x12, then by 0x34 up to 2 * 1,503,360 + 5 = 3,006,725
  // bytes. Neither value is the fill 0xFF, so a wrong source for the image's bytes can be told.
  longer.insert(longer.end(), 5000, 0x12);
  longer.resize(2 * kBankSize + 5, 0x34);
  for (const std::size_t size : testbank::kBankLengths) {
    if (size == testbank::kRefusedLength) continue;  // refused: the test below
    // The lengths in the list must not exceed the size of longer, or this range would run past its
    // end.
    const std::vector<uint8_t> body(longer.begin(), longer.begin() + size);
    const Response taken = Call("POST", "/api/other?name=b.s5", body);
    ASSERT_EQ(taken.status, 200) << size << ": " << Text(taken.body);
    std::vector<uint8_t> image = body;
    // resize cuts a longer body to the bank's size and fills a shorter one up to it, which is the
    // rule that the studio has to follow.
    image.resize(kBankSize, kBankFill);
    EXPECT_TRUE(Call("GET", "/api/slots?of=other").Bytes() == image) << size;
    const auto answer = nlohmann::json::parse(Text(taken.body));
    // The expected list is worked out from the two images, since it depends on the length: after a
    // short body the slots hold only the fill and differ from the working bank's.
    EXPECT_EQ(answer["differ"].get<std::vector<int32_t>>(), FacesThatDiffer(image, working))
        << size;
  }
}

// The other bank is only read: nothing that the page asks writes its file,
// neither Save, Save as nor Reload, nor another bank sent in its place.
TEST_F(StudioTest, TheOtherBanksFileIsNeverWritten) {
  std::vector<uint8_t> other = bank_;
  // Every third byte changes, so all 783 faces differ from the working bank and a mix-up of the
  // two images cannot go unseen.
  for (std::size_t i = 0; i < kBankSize; i += 3) other[i] ^= 0x5A;
  ScratchFolder::Write("other.s5", other);
  studio_->SetOtherBank("other.s5", other.data());
  const auto bank = nlohmann::json::parse(Text(Call("GET", "/api/bank").body));
  EXPECT_EQ(bank["other"], nlohmann::json::parse(R"({"name":"other.s5","path":"other.s5"})"));

  ASSERT_EQ(Call("PUT", "/api/faces/1", std::vector<uint8_t>(kPixels, 5)).status, 200);
  ASSERT_EQ(Call("POST", "/api/save").status, 200);
  // Makes sure that Save did write something, or the check at the end would prove little.
  EXPECT_NE(OnDisk(), bank_);
  ASSERT_EQ(Call("POST", "/api/save-as", Bytes(R"({"name":"copy.s5"})")).status, 200);
  ASSERT_EQ(Call("POST", "/api/reload").status, 200);
  EXPECT_EQ(Call("GET", "/api/slots?of=other").Bytes(), other);
  // Other bytes are sent under the file's own name. The name is only for showing, so the file must
  // keep what it has.
  ASSERT_EQ(Call("POST", "/api/other?name=other.s5", bank_).status, 200);
  EXPECT_EQ(Call("DELETE", "/api/other").status, 200);
  EXPECT_EQ(ScratchFolder::Read("other.s5"), other);
}

TEST(StudioFaceList, ReadsNumbersAndRangesEachFaceOnce) {
  struct Case {
    const char* text;
    std::vector<int32_t> faces;
  };
  // Faces out of order, in overlapping ranges or named twice come out sorted and once each. A
  // range may have the same face at both ends, as 5-5.
  const Case cases[] = {
      {"1", {1}},
      {"783", {783}},
      {"1,5,9-12", {1, 5, 9, 10, 11, 12}},
      {"12,9-10,1,5-5", {1, 5, 9, 10, 12}},
      {"3-4,4,1-3,3", {1, 2, 3, 4}},
      {"782-783,783", {782, 783}},
  };
  for (const Case& c : cases) {
    // The vector starts with a number that no case expects, to show that the result replaces what
    // was there.
    std::vector<int32_t> faces = {99};
    ASSERT_TRUE(studio::ParseFaceList(c.text, &faces)) << c.text;
    EXPECT_EQ(faces, c.faces) << c.text;
  }
  std::vector<int32_t> all;
  // The later part comes first: 84 faces from 700 to 783 and 699 before them make all 783.
  ASSERT_TRUE(studio::ParseFaceList("700-783,1-699", &all));
  ASSERT_EQ(all.size(), static_cast<std::size_t>(kFaceCount));
  EXPECT_EQ(all.front(), 1);
  EXPECT_EQ(all.back(), 783);
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));

  // 99999999999 does not fit an int32_t and must not wrap round to some other number. 1%2C2 is
  // refused because the percent-decoding belongs to the route and not to this function.
  for (const char* text : {"",     ",",    "1,", ",1",  "1,,2", "0",           "784",   "1-784",
                           "0-3",  "12-9", "01", "1-",  "-3",   "1--3",        "1-2-3", "a",
                           "1 ,2", " 1",   "+1", "1.5", "1;2",  "99999999999", "1%2C2"}) {
    std::vector<int32_t> faces;
    EXPECT_FALSE(studio::ParseFaceList(text, &faces)) << '"' << text << '"';
  }
}

TEST_F(StudioTest, SeveralFacesComeAsOneZipOfTheirBitmaps) {
  std::vector<uint8_t> face(kPixels);
  for (std::size_t i = 0; i < face.size(); ++i) face[i] = static_cast<uint8_t>(i % 7);
  ASSERT_EQ(Call("PUT", "/api/faces/10", face).status, 200);

  // Face 10 is named twice and the list is out of order, yet five files in ascending order are
  // expected. The second text is the same list with commas escaped, in both cases of the
  // hexadecimal letter.
  for (const char* list : {"783,9-10,1,12,10", "783%2C9-10%2c1%2C12,10"}) {
    const Response zip = Call("GET", std::string("/api/faces.zip?faces=") + list);
    ASSERT_EQ(zip.status, 200) << list << ": " << Text(zip.body);
    EXPECT_EQ(zip.content_type, "application/zip");
    EXPECT_EQ(Header(zip, "Content-Disposition"), "attachment; filename=\"mugstore-faces.zip\"");
    const ZipFiles files = StoredFiles(zip.body);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files) {
      names.push_back(name);
      // stoi reads decimal digits and stops at the dot: 0010.bmp gives 10, from which
      // FaceBitmapName must make the same name again.
      const int32_t n = std::stoi(name);
      EXPECT_EQ(name, FaceBitmapName(n));
      // The bitmap of the working bank, the edited face's too.
      EXPECT_TRUE(bytes == Call("GET", "/api/faces/" + std::to_string(n) + ".bmp").body) << name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"0001.bmp", "0009.bmp", "0010.bmp", "0012.bmp",
                                               "0783.bmp"}))
        << list;
  }
  const ZipFiles all = StoredFiles(Call("GET", "/api/faces.zip?faces=1-783").body);
  // Entry 9 is face 10, the edited one. The pointer into the image below holds because the
  // temporary Response lives until the end of the whole expression.
  ASSERT_EQ(all.size(), static_cast<std::size_t>(kFaceCount));
  EXPECT_TRUE(
      all[9].second ==
      EncodeSlotBitmap(Call("GET", "/api/slots?of=working").Bytes().data() + SlotOffset(10)));

  // A missing list, an empty one, numbers out of range, a range written backwards and an escape
  // cut short all get the same message.
  for (const char* target :
       {"/api/faces.zip", "/api/faces.zip?faces=", "/api/faces.zip?faces=0",
        "/api/faces.zip?faces=1-784", "/api/faces.zip?faces=5-2", "/api/faces.zip?faces=1%2"}) {
    const Response refused = Call("GET", target);
    EXPECT_EQ(refused.status, 400) << target;
    EXPECT_EQ(Refusal(refused), "400 faces must be numbers 1 to 783, as 1,5,9-12") << target;
  }
}

TEST_F(StudioTest, ABadPictureGetsItsMessageAndChangesNothing) {
  const std::vector<uint8_t> before = Working();
  // Half of a real PNG still has its signature, so the format is recognised and the error is about
  // the content, unlike that for the text hello.
  std::vector<uint8_t> truncated = EncodePng(RgbImage{64, 80, std::vector<uint8_t>(64 * 80 * 3)});
  truncated.resize(truncated.size() / 2);
  // The reason is the picture reader's message, inside the studio's.
  const struct {
    std::vector<uint8_t> bytes;
    const char* reason;
  } cases[] = {
      {Bytes("hello"), R"({"code":"picture_unknown_format","params":{}})"},
      {truncated, R"({"code":"picture_corrupt_file","params":{"format":"PNG"}})"},
      {{}, R"({"code":"picture_empty_file","params":{}})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Wire(Call("POST", "/api/picture", c.bytes)),
              std::string("400 studio_picture_refused {\"reason\":") + c.reason + "}");
  }
  EXPECT_EQ(Refusal(Call("POST", "/api/picture", truncated)),
            "400 this picture cannot be used: truncated or corrupt PNG file");
  // No upload above succeeded, so the studio holds no picture at all.
  EXPECT_EQ(Refusal(Call("POST", "/api/preview", Bytes(R"({"id":0})"))),
            "404 that picture is not one the studio holds");
  EXPECT_EQ(Working(), before);
  EXPECT_EQ(OnDisk(), bank_);
}

}  // namespace

namespace {

TEST(StudioView, ABigPictureIsShownAsTheMeansOfItsBlocksOverWhite) {
  // 5 x 3 pixels at most 2 on a side: blocks of 3 x 3, the right one 2 wide.
  platform::RgbaImage picture{5, 3, {}};
  for (int i = 0; i < 15; ++i) picture.rgba.insert(picture.rgba.end(), {30, 60, 90, 255});
  // Clear means alpha 0. The offset (2 * 5 + 4) * 4 = 56 is the first of the last pixel's four
  // bytes.
  std::fill_n(picture.rgba.begin() + (2 * 5 + 4) * 4, 4, 0);  // (4, 2) clear
  // The means are rounded to the nearest, halves upwards. In the right block red is (5 * 30 + 255)
  // / 6 = 67.5 and gives 68, green is 555 / 6 = 92.5 and gives 93, blue is 705 / 6 = 117.5 and
  // gives 118.
  const RgbImage view = studio::ViewOf(picture, 2);
  ASSERT_EQ(view.width, 2);
  ASSERT_EQ(view.height, 1);
  // The right block: five pixels of the colour and one of white.
  EXPECT_EQ(view.pixels, (std::vector<uint8_t>{30, 60, 90, 68, 93, 118}));

  // A picture within the size is shown pixel for pixel.
  const RgbImage same = studio::ViewOf(picture, 5);
  ASSERT_EQ(same.width, 5);
  EXPECT_EQ(std::vector<uint8_t>(same.pixels.begin(), same.pixels.begin() + 3),
            (std::vector<uint8_t>{30, 60, 90}));
  // The last pixel is the clear one, which is laid over white here too, although no block is
  // averaged.
  EXPECT_EQ(std::vector<uint8_t>(same.pixels.end() - 3, same.pixels.end()),
            (std::vector<uint8_t>{255, 255, 255}));
}

}  // namespace

namespace {

/// An 8-bit RLE bitmap whose header claims width x height pixels and whose
/// pixels are one end-of-bitmap mark: about a kilobyte.
std::vector<uint8_t> RleBitmap(int32_t width, int32_t height) {
  std::vector<uint8_t> file;
  // Writes the low byte first, the order in which BMP files hold their numbers.
  const auto put = [&](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) file.push_back(static_cast<uint8_t>(value >> 8 * i));
  };
  // The file header has 14 bytes, the picture header 40 and the palette 256 colours of 4 bytes, so
  // the pixels start at 1,078. With the two bytes of the mark the file is 1,080 long.
  const uint32_t pixels_at = 14 + 40 + 256 * 4;
  put('B' | 'M' << 8, 2), put(pixels_at + 2, 4), put(0, 4), put(pixels_at, 4);
  put(40, 4), put(static_cast<uint32_t>(width), 4), put(static_cast<uint32_t>(height), 4);
  put(1, 2), put(8, 2), put(1, 4) /* BI_RLE8 */, put(2, 4), put(2835, 4), put(2835, 4);
  put(256, 4), put(0, 4);
  // A grey palette: i * 0x010101 repeats i for blue, green and red and leaves the fourth byte 0.
  for (uint32_t i = 0; i < 256; ++i) put(i * 0x010101u, 4);
  put(0x0100, 2);  // end of bitmap
  return file;
}

}  // namespace

TEST_F(StudioTest, PicturesDecodeWithinTheMemoryBudgetAllTogether) {
  // A bitmap that claims 16000 x 6000 pixels needs more than the whole
  // budget: refused from its header, eight at once, before any decode.
  constexpr int kAtOnce = 8;
  // Each thread writes only its own element of answers, whose size is fixed beforehand, and all
  // threads are joined before it is returned, so no lock is needed. i is captured by value because
  // the loop goes on counting.
  const auto upload_all = [&](const std::vector<uint8_t>& file) {
    std::vector<std::thread> clients;
    std::vector<Response> answers(kAtOnce);
    for (int i = 0; i < kAtOnce; ++i) {
      clients.emplace_back([&, i] { answers[i] = Call("POST", "/api/picture", file); });
    }
    for (std::thread& client : clients) client.join();
    return answers;
  };
  // The size in the message agrees with 16 bytes for each pixel: 16000 * 6000 * 16 = 1,536,000,000
  // bytes, which is 1,465 MB of 1,048,576 bytes, rounded.
  const std::vector<uint8_t> bomb = RleBitmap(16000, 6000);
  ASSERT_LT(bomb.size(), 1100u);
  for (const Response& answer : upload_all(bomb)) {
    EXPECT_EQ(Refusal(answer),
              "400 this picture cannot be used: it would take 1465 MB to decode, more than the "
              "512 MB that the studio gives its pictures");
  }
  // The peak stays under 1 MB because the refused uploads never reserved room for a decode.
  EXPECT_LT(studio_->memory().peak(), std::size_t{1} << 20);

  // Ones of 4000 x 3000 (183 MB to decode each) fit two at a time: all
  // are taken, each waiting its turn as long as that takes (on a slow
  // machine, under the sanitizers, longer than the studio's own wait), and
  // never more than the budget is reserved.
  studio_ = std::make_unique<studio::Studio>(
      "mugstore.s5", bank_.data(), false, kToken,
      std::vector<studio::PageFile>(std::begin(kPage), std::end(kPage)),
      studio::kDefaultMemoryBudget, std::chrono::minutes(10));
  // The new studio has a budget of its own, so the peak read below tells of the following uploads
  // alone.
  studio_->SetPort(kPort);
  // At 16 bytes a pixel, 4000 * 3000 pixels take 183 MB. Two of them make 366 MB, and a third
  // would make 549, more than the 512 there are.
  for (const Response& answer : upload_all(RleBitmap(4000, 3000))) {
    EXPECT_EQ(answer.status, 200) << Text(answer.body);
  }
  EXPECT_LE(studio_->memory().peak(), studio::kDefaultMemoryBudget);
  // The lower bound asks that the uploads really share the budget: the peak has to reach the size
  // of two decodes.
  EXPECT_GE(studio_->memory().peak(), 2 * (std::size_t{183} << 20));
  // What stays reserved is what the pictures kept hold.
  EXPECT_LE(studio_->memory().reserved(), studio::kDefaultMemoryBudget);
  EXPECT_GT(studio_->memory().reserved(), 0u);
}

TEST_F(StudioTest, AJsonBodyOverItsLimitIsRefusedUnread) {
  // This is valid JSON of 65,536 + 17 bytes, so its length is the only thing that can be refused.
  const std::string big = "{\"id\":1,\"pad\":\"" + std::string(studio::kMaxJsonBytes, ' ') + "\"}";
  for (const char* target : {"/api/preview", "/api/save-as"}) {
    EXPECT_EQ(Refusal(Call("POST", target, Bytes(big))), "413 settings are at most 64 KB of JSON")
        << target;
    // The request has no body here: the limit must follow from the header alone, before any of the
    // body has been read.
    EXPECT_EQ(studio::Studio::BodyLimit({"POST", target, kHost, "", kToken, {}}),
              studio::kMaxJsonBytes);
  }
  EXPECT_EQ(studio::Studio::BodyLimit({"POST", "/api/picture", kHost, "", kToken, {}}),
            studio::kMaxUploadBytes);
}
