// The bank that the studio edits: its two images (as the file held it when
// last read or written, and as the page has made it), each face's version,
// Save, Save as and Reload, and the journal of the changes not saved.
//
// The journal is a file beside the bank (kJournalSuffix after the bank's
// name) that holds every face of the working image that differs from the
// file's, with the length and a checksum of the bank file they apply to.
// It is written whole, at once, after each change, before the change is
// answered; Save removes it, and so does a stop with nothing unsaved. A
// studio killed, a window closed or a power cut loses nothing that the
// page was told was taken: the next start finds the journal and, when it
// applies to the bank as it is on disk, takes its faces as changes not
// saved. One whose faces the bank already holds (a Save cut short after
// the bank was written) is removed without a word. One that applies to
// another bank (the file changed since) is never applied: it is renamed
// aside (NAME.studio-YYYYMMDD-HHMMSS), and its faces offered to copy from.
// Journals set aside hold a user's work: they are removed only when the
// user asks (RemoveSetAside).
//
// Journal file, little-endian:
//   "MUGJRNL2", u64 bank length, u64 checksum of the bank's bytes (FNV-1a,
//   64 bits), u32 count, u32 CRC-32 of the 28 bytes before it;
//   count records of u16 face number, the face's 1,920-byte slot, u32
//   CRC-32 of the number and the slot (1,926 bytes a record).
// A record whose CRC does not match is damaged: it is not applied (its
// face number may be what is damaged), the others are, and the journal's
// bytes are kept aside as they were. A damaged header makes the whole
// journal unreadable. A journal of "MUGJRNL1" (no CRCs: a 24-byte header
// and the count, records of number and slot) is read as well.
//
// When the journal cannot be written (a folder that may not be written,
// or a link at its name, which is never written, moved or removed
// through), changes are taken all the same, and journaled() says so.
//
// The images are shared with the answers that send them (WorkingImage,
// DiskImage): an image shared so is never changed, the bank changes a copy
// of it instead, so that an answer needs no copy of its own.
//
// Not thread-safe: the studio calls it under its own lock.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bank/bank_format.h"
#include "messages/messages.h"

namespace studio {

inline constexpr char kJournalSuffix[] = ".studio";

/// Whether name (a file's name, no folder) is one that the studio gives
/// its own files, in any spelling of its case (Windows sees one file in
/// them all): a journal (NAME.studio), one set aside (NAME.studio-DATE...),
/// or the temporary file of a save (NAME.tmpPID-N). No bank is saved as one.
bool IsStudioFileName(const std::string& name);

/// Whether face n differs between two bank images.
bool SlotsDiffer(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int32_t n);

/// FNV-1a, 64 bits, of bytes.
uint64_t BankChecksum(const uint8_t* bytes, std::size_t size);

/// The journal's bytes for the faces of working that differ from disk.
std::vector<uint8_t> EncodeJournal(const std::vector<uint8_t>& disk,
                                   const std::vector<uint8_t>& working, uint64_t bank_length);
/// The same for the faces given (ascending), of a bank whose bytes on disk
/// have this checksum (BankChecksum).
std::vector<uint8_t> EncodeJournal(const std::vector<int32_t>& faces,
                                   const std::vector<uint8_t>& working, uint64_t bank_length,
                                   uint64_t disk_checksum);

/// A journal read back: the bank it applies to and its faces.
struct Journal {
  uint64_t bank_length = 0;
  uint64_t checksum = 0;
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> faces;  // number, slot
  /// The records (1 the first) whose CRC does not match, not in faces.
  std::vector<int32_t> damaged;
};
/// nullopt for bytes that are no whole journal (a damaged header among
/// them); a damaged record is left out of faces and listed in damaged.
std::optional<Journal> DecodeJournal(const std::vector<uint8_t>& bytes);

class WorkingBank {
 public:
  /// disk: the bank as read from path (kBankSize bytes).
  WorkingBank(std::string path, const uint8_t* disk, bool read_only);

  const std::string& path() const { return path_; }
  bool read_only() const { return read_only_; }
  const std::vector<uint8_t>& working() const { return *working_; }
  const std::vector<uint8_t>& disk() const { return *disk_; }
  const uint8_t* Slot(int32_t n) const { return working_->data() + SlotOffset(n); }
  /// The working image, or the one on disk, as it is now, shared: it stays
  /// as it is however the bank changes afterwards.
  std::shared_ptr<const std::vector<uint8_t>> WorkingImage() const { return working_; }
  std::shared_ptr<const std::vector<uint8_t>> DiskImage() const { return disk_; }

  std::vector<int32_t> UnsavedFaces() const;

  /// Face n's version: a number that each change of the face makes larger.
  uint64_t Version(int32_t n) const { return versions_[n]; }

  /// What a journal found at the start did: nothing; its faces taken as
  /// changes not saved (with damaged records: the journal as it was kept
  /// under aside_path); or, applying to another bank, kept aside under
  /// aside_path (its faces over the bank's in aside_image).
  struct Recovery {
    /// kLinkRefused: a link (a reparse point on Windows) is at the
    /// journal's name; it is left as it is, and no journal is written
    /// through it (journaled() is false while a change is unsaved).
    enum Outcome { kNone, kRestored, kKeptAside, kLinkRefused } outcome = kNone;
    std::vector<int32_t> faces;
    /// The journal's records (1 the first) that were damaged, not applied.
    std::vector<int32_t> damaged;
    std::string aside_path;
    std::vector<uint8_t> aside_image;
  };
  /// Looks for the bank's journal and restores it (once, at the start).
  Recovery Recover();

  /// A journal set aside beside the bank: its file's name and when it was
  /// set aside ("2027-01-04 22:15:00", local time, from its name).
  struct SetAside {
    std::string name;
    std::string date;
  };
  /// The bank's journals set aside, plain files only, oldest first.
  std::vector<SetAside> SetAsideJournals() const;
  /// Removes the set-aside journal of this name (one of SetAsideJournals);
  /// false for any other name, or when it cannot be removed.
  bool RemoveSetAside(const std::string& name);

  /// Makes face n this slot, and writes the journal.
  void SetSlot(int32_t n, const uint8_t slot[kSlotSize]);

  /// Whether the journal holds every unsaved change: false when it could
  /// not be written (a folder that may not be written, a full disk), as
  /// long as that lasts.
  bool journaled() const { return journaled_; }

  enum class SaveOutcome { kSaved, kReadOnly, kChangedOnDisk, kMissing, kUnreadable, kFailed };
  /// Writes the working image in place when the file still holds what was
  /// read; message tells why not.
  SaveOutcome Save(messages::Message* message);
  enum class SaveAsOutcome { kSaved, kExists, kStudioFile, kFailed };
  /// Writes the working image to path (no entry there yet, and no name
  /// that IsStudioFileName counts the studio's); the bank is then that file.
  SaveAsOutcome SaveAs(const std::string& path);
  /// Reads the file again: faces not changed in the page take the file's;
  /// changed_on_disk gets the faces the file changed, kept_yours those of
  /// them that the page changed too. False with message when it cannot be read.
  bool Reload(std::vector<int32_t>* changed_on_disk, std::vector<int32_t>* kept_yours,
              messages::Message* message);

  /// At a stop: the journal removed when nothing is unsaved. True when
  /// the unsaved faces are in the journal (or there are none).
  bool Close();

  std::string JournalPath() const { return path_ + kJournalSuffix; }

 private:
  /// Renames the journal aside (JournalPath()-YYYYMMDD-HHMMSS[-N]); its
  /// new path, "" when it could not be renamed.
  std::string SetJournalAside();
  /// Writes the journal as the images are now (removes it when nothing is
  /// unsaved); sets and returns journaled_.
  bool WriteJournal();
  using Image = std::vector<uint8_t>;
  /// The working image, to be changed: copied first while it is shared.
  Image& OwnWorking();
  /// An image that nothing else holds, to read or copy into: one that
  /// Keep kept, else a new one.
  std::shared_ptr<Image> Spare();
  /// Keeps an image the bank no longer uses for Spare, unless something
  /// else (an answer being sent) still holds it.
  void Keep(std::shared_ptr<Image> image);
  /// The checksum of disk_ (BankChecksum), made when a journal needs it.
  uint64_t DiskChecksum();

  std::string path_;
  std::shared_ptr<Image> disk_;
  std::shared_ptr<Image> working_;
  /// BankChecksum of disk_ once made, and unsaved_[n]: whether face n
  /// differs between the two images.
  std::optional<uint64_t> disk_checksum_;
  std::vector<bool> unsaved_ = std::vector<bool>(kFaceCount + 1, false);
  uint64_t bank_length_;
  bool read_only_;
  std::vector<uint64_t> versions_;
  /// Images no longer used, for Save and Reload to read the file into and
  /// a change to copy into: a Save or a change makes no bank-sized
  /// allocation.
  std::vector<std::shared_ptr<Image>> spares_;
  bool journaled_ = true;
};

}  // namespace studio
