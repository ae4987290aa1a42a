#include "studio/working_bank.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <utility>

#include "archive/zip_writer.h"
#include "bank/bank_file.h"
#include "companion/load_bank.h"
#include "companion/text.h"
#include "platform/platform.h"

namespace studio {
namespace {

// The journal's layout (working_bank.h): a header of the magic, the
// bank's length and checksum, the count and the header's own CRC, then
// each record's face number, slot and CRC. MUGJRNL1, the journal before
// the CRCs, is still read.
constexpr char kMagic[8] = {'M', 'U', 'G', 'J', 'R', 'N', 'L', '2'};
constexpr char kMagicWithoutCrcs[8] = {'M', 'U', 'G', 'J', 'R', 'N', 'L', '1'};
constexpr std::size_t kCountAt = sizeof kMagic + 8 + 8;
constexpr std::size_t kHeaderBytes = kCountAt + 4 + 4;
constexpr std::size_t kRecordBytes = 2 + kSlotSize + 4;
constexpr std::size_t kHeaderBytesWithoutCrcs = kCountAt + 4;
constexpr std::size_t kRecordBytesWithoutCrcs = 2 + kSlotSize;
constexpr std::size_t kMaxJournalBytes = kHeaderBytes + kFaceCount * kRecordBytes;
/// What follows "-" in the name of a journal set aside: when it was.
constexpr char kAsideStamp[] = "%Y%m%d-%H%M%S";

// Low byte first, whatever the machine's own byte order: face 700 in two bytes becomes 0xBC, 0x02.
void PutLittle(std::vector<uint8_t>* out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint64_t GetLittle(const uint8_t* in, int bytes) {
  uint64_t value = 0;
  // The cast comes before the shift because a byte would otherwise be promoted to int, too narrow
  // for shifts of up to 56 bits.
  for (int i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(in[i]) << (8 * i);
  return value;
}

/// The length of the file at path, -1 when it cannot be read.
int64_t LengthOf(const std::string& path) {
  uint8_t unused;
  // A buffer of size 0 asks for the length alone, without contents.
  const platform::FileHead head = platform::ReadFileHead(path.c_str(), &unused, 0);
  return head.outcome == platform::FileHead::kRead ? head.length : -1;
}

}  // namespace

bool IsStudioFileName(const std::string& name) {
  const std::string lower = companion::Lower(name);
  const std::string journal = companion::Lower(kJournalSuffix);
  if (lower.size() > journal.size() &&
      lower.compare(lower.size() - journal.size(), journal.size(), journal) == 0) {
    return true;
  }
  const std::size_t aside = lower.rfind(journal + '-');
  if (aside != std::string::npos && aside > 0) return true;
  const std::size_t temporary = lower.rfind(".tmp");
  return temporary != std::string::npos && temporary > 0 &&
         platform::TemporaryFileProcess(lower, lower.substr(0, temporary)).has_value();
}

// Both images must reach to the end of slot n; there is no bounds check here.
bool SlotsDiffer(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int32_t n) {
  return std::memcmp(a.data() + SlotOffset(n), b.data() + SlotOffset(n), kSlotSize) != 0;
}

uint64_t BankChecksum(const uint8_t* bytes, std::size_t size) {
  uint64_t hash = 0xcbf29ce484222325u;
  for (std::size_t i = 0; i < size; ++i) {
    hash ^= bytes[i];
    // Unsigned arithmetic wraps at 64 bits, which the hash relies on. Changing the constants or
    // the order of the two steps would make existing journals stop matching their banks.
    hash *= 0x100000001b3u;
  }
  return hash;
}

std::vector<uint8_t> EncodeJournal(const std::vector<int32_t>& faces,
                                   const std::vector<uint8_t>& working, uint64_t bank_length,
                                   uint64_t disk_checksum) {
  std::vector<uint8_t> out(kMagic, kMagic + sizeof kMagic);
  out.reserve(kHeaderBytes + faces.size() * kRecordBytes);
  PutLittle(&out, bank_length, 8);
  PutLittle(&out, disk_checksum, 8);
  PutLittle(&out, faces.size(), 4);
  PutLittle(&out, archive::Crc32(out.data(), out.size()), 4);
  for (const int32_t n : faces) {
    const std::size_t record = out.size();
    PutLittle(&out, static_cast<uint64_t>(n), 2);
    out.insert(out.end(), working.begin() + SlotOffset(n), working.begin() + SlotOffset(n + 1));
    PutLittle(&out, archive::Crc32(out.data() + record, 2 + kSlotSize), 4);
  }
  return out;
}

std::vector<uint8_t> EncodeJournal(const std::vector<uint8_t>& disk,
                                   const std::vector<uint8_t>& working, uint64_t bank_length) {
  std::vector<int32_t> faces;
  for (int32_t n = 1; n <= kFaceCount; ++n) {
    if (SlotsDiffer(disk, working, n)) faces.push_back(n);
  }
  return EncodeJournal(faces, working, bank_length, BankChecksum(disk.data(), disk.size()));
}

std::optional<Journal> DecodeJournal(const std::vector<uint8_t>& bytes) {
  const bool crcs =
      bytes.size() >= sizeof kMagic && std::memcmp(bytes.data(), kMagic, sizeof kMagic) == 0;
  const bool old = bytes.size() >= sizeof kMagic &&
                   std::memcmp(bytes.data(), kMagicWithoutCrcs, sizeof kMagic) == 0;
  const std::size_t header_bytes = crcs ? kHeaderBytes : kHeaderBytesWithoutCrcs;
  const std::size_t record_bytes = crcs ? kRecordBytes : kRecordBytesWithoutCrcs;
  if ((!crcs && !old) || bytes.size() < header_bytes) return std::nullopt;
  if (crcs &&
      archive::Crc32(bytes.data(), kCountAt + 4) != GetLittle(bytes.data() + kCountAt + 4, 4)) {
    return std::nullopt;
  }
  Journal journal;
  journal.bank_length = GetLittle(bytes.data() + 8, 8);
  journal.checksum = GetLittle(bytes.data() + 16, 8);
  const uint64_t count = GetLittle(bytes.data() + kCountAt, 4);
  if (count > static_cast<uint64_t>(kFaceCount) ||
      bytes.size() != header_bytes + count * record_bytes) {
    return std::nullopt;
  }
  std::vector<bool> seen(kFaceCount + 1, false);
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* record = bytes.data() + header_bytes + i * record_bytes;
    const auto n = static_cast<int32_t>(GetLittle(record, 2));
    // A damaged record is told by its place; its face number may be the
    // part that is damaged, and is never taken.
    if (crcs && archive::Crc32(record, 2 + kSlotSize) != GetLittle(record + 2 + kSlotSize, 4)) {
      journal.damaged.push_back(static_cast<int32_t>(i + 1));
      continue;
    }
    if (n < 1 || n > kFaceCount || seen[n]) return std::nullopt;
    seen[n] = true;
    journal.faces.emplace_back(n, std::vector<uint8_t>(record + 2, record + 2 + kSlotSize));
  }
  return journal;
}

WorkingBank::WorkingBank(std::string path, const uint8_t* disk, bool read_only)
    : path_(std::move(path)),
      disk_(std::make_shared<Image>(disk, disk + kBankSize)),
      working_(disk_),
      bank_length_(static_cast<uint64_t>(std::max<int64_t>(0, LengthOf(path_)))),
      read_only_(read_only),
      versions_(kFaceCount + 1, 1) {}

std::vector<uint8_t>& WorkingBank::OwnWorking() {
  // Shared with disk_ (after a Save), or with an answer being sent.
  if (working_.use_count() > 1) {
    std::shared_ptr<Image> copy = Spare();
    *copy = *working_;
    working_ = std::move(copy);
  }
  return *working_;
}

std::shared_ptr<std::vector<uint8_t>> WorkingBank::Spare() {
  while (!spares_.empty()) {
    std::shared_ptr<Image> spare = std::move(spares_.back());
    spares_.pop_back();
    if (spare.use_count() == 1) return spare;
  }
  return std::make_shared<Image>();
}

void WorkingBank::Keep(std::shared_ptr<Image> image) {
  // Only an image that nothing else holds, which is then never seen again.
  if (image.use_count() == 1 && spares_.size() < 2) spares_.push_back(std::move(image));
}

std::vector<int32_t> WorkingBank::UnsavedFaces() const {
  std::vector<int32_t> faces;
  for (int32_t n = 1; n <= kFaceCount; ++n) {
    if (unsaved_[n]) faces.push_back(n);
  }
  return faces;
}

std::string WorkingBank::SetJournalAside() {
  const std::string journal_path = JournalPath();
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::strftime(stamp, sizeof stamp, kAsideStamp, std::localtime(&now));
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string aside = journal_path;
    aside += '-';
    aside += stamp;
    if (attempt > 0) {
      aside += '-';
      aside += std::to_string(attempt);
    }
    if (platform::RenameOwnFile(journal_path, aside)) return aside;
  }
  return "";
}

WorkingBank::Recovery WorkingBank::Recover() {
  Recovery recovery;
  const std::string journal_path = JournalPath();
  if (!platform::EntryExists(journal_path.c_str())) return recovery;
  // A link at the journal's name is no journal of ours: neither read,
  // moved nor removed, and nothing is written through it.
  if (platform::IsLink(journal_path)) {
    recovery.outcome = Recovery::kLinkRefused;
    return recovery;
  }
  // A journal that cannot be read whole (too long, say) is none of ours.
  std::vector<uint8_t> bytes;
  int64_t length = -1;
  const bool read = platform::ReadWholeFile(journal_path, kMaxJournalBytes, &bytes, &length) ==
                    platform::WholeFile::kRead;
  const std::optional<Journal> journal = read ? DecodeJournal(bytes) : std::nullopt;
  if (journal) recovery.damaged = journal->damaged;
  const bool applies =
      journal && journal->bank_length == bank_length_ && journal->checksum == DiskChecksum();
  // A journal whose faces the bank already holds is one that a Save cut
  // short left behind: the bank was written, the journal not yet removed.
  const bool held =
      journal && journal->damaged.empty() &&
      std::all_of(journal->faces.begin(), journal->faces.end(), [&](const auto& face) {
        return std::memcmp(disk_->data() + SlotOffset(face.first), face.second.data(), kSlotSize) ==
               0;
      });
  if (held && !applies) {
    platform::RemoveOwnFile(journal_path);
    return recovery;
  }
  if (applies) {
    for (const auto& [n, slot] : journal->faces) {
      std::memcpy(OwnWorking().data() + SlotOffset(n), slot.data(), kSlotSize);
      ++versions_[n];
      unsaved_[n] = SlotsDiffer(*working_, *disk_, n);
      if (unsaved_[n]) recovery.faces.push_back(n);
    }
    if (recovery.faces.empty() && recovery.damaged.empty()) {
      platform::RemoveOwnFile(journal_path);
      return recovery;
    }
    recovery.outcome = Recovery::kRestored;
    // The damaged records' bytes are kept aside as they are; the journal
    // holds the faces restored from then on.
    if (!recovery.damaged.empty()) {
      recovery.aside_path = SetJournalAside();
      WriteJournal();
    }
    return recovery;
  }
  // Another bank's changes, or no journal at all: kept, under a name of
  // its own, and never applied.
  recovery.aside_path = SetJournalAside();
  recovery.outcome = Recovery::kKeptAside;
  if (journal) {
    recovery.aside_image = *disk_;
    for (const auto& [n, slot] : journal->faces) {
      std::memcpy(recovery.aside_image.data() + SlotOffset(n), slot.data(), kSlotSize);
      recovery.faces.push_back(n);
    }
  }
  return recovery;
}

std::vector<WorkingBank::SetAside> WorkingBank::SetAsideJournals() const {
  std::vector<SetAside> found;
  const std::string folder = platform::ParentPath(path_);
  const std::string prefix = platform::PathName(JournalPath()) + '-';
  std::vector<std::string> names;
  platform::ListFolder(folder.empty() ? "." : folder, &names);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    // NAME.studio-YYYYMMDD-HHMMSS, and -N after it for a second one that second.
    const std::string stamp = name.substr(prefix.size());
    const auto digits = [&](std::size_t from, std::size_t count) {
      return stamp.size() >= from + count &&
             std::all_of(stamp.begin() + from, stamp.begin() + from + count,
                         [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!digits(0, 8) || stamp.size() < 15 || stamp[8] != '-' || !digits(9, 6) ||
        (stamp.size() > 15 && (stamp[15] != '-' || !digits(16, stamp.size() - 16)))) {
      continue;
    }
    const std::string path = platform::JoinPath(folder, name);
    if (platform::IsLink(path) || platform::KindOfEntry(path) != platform::EntryKind::kFile) {
      continue;
    }
    found.push_back({name, stamp.substr(0, 4) + '-' + stamp.substr(4, 2) + '-' +
                               stamp.substr(6, 2) + ' ' + stamp.substr(9, 2) + ':' +
                               stamp.substr(11, 2) + ':' + stamp.substr(13, 2)});
  }
  return found;
}

bool WorkingBank::RemoveSetAside(const std::string& name) {
  for (const SetAside& aside : SetAsideJournals()) {
    if (aside.name == name) {
      return platform::RemoveOwnFile(platform::JoinPath(platform::ParentPath(path_), name));
    }
  }
  return false;
}

bool WorkingBank::WriteJournal() {
  const std::string journal_path = JournalPath();
  const std::vector<int32_t> unsaved = UnsavedFaces();
  if (unsaved.empty()) {
    // Nothing unsaved is nothing to lose: a link at the journal's name is
    // left as it is, and refused when there is something to write.
    platform::RemoveOwnFile(journal_path);
    journaled_ = true;
  } else {
    const std::vector<uint8_t> bytes =
        EncodeJournal(unsaved, *working_, bank_length_, DiskChecksum());
    journaled_ = platform::WriteOwnFileAtomically(journal_path.c_str(), bytes.data(), bytes.size());
  }
  return journaled_;
}

void WorkingBank::SetSlot(int32_t n, const uint8_t slot[kSlotSize]) {
  std::memcpy(OwnWorking().data() + SlotOffset(n), slot, kSlotSize);
  ++versions_[n];
  unsaved_[n] = SlotsDiffer(*working_, *disk_, n);
  WriteJournal();
}

WorkingBank::SaveOutcome WorkingBank::Save(messages::Message* message) {
  if (read_only_) return SaveOutcome::kReadOnly;
  // Read into memory kept for it: a Save makes no bank-sized allocation.
  std::shared_ptr<Image> on_disk = Spare();
  const bool read = companion::ReadBankImage(path_, on_disk.get(), message);
  const bool same = read && *on_disk == *disk_;
  Keep(std::move(on_disk));
  if (!read) return SaveOutcome::kUnreadable;
  if (!same) return SaveOutcome::kChangedOnDisk;
  switch (WriteBankFile(path_.c_str(), working_->data())) {
    case BankWrite::kWritten:
      // One image for both, until the next change copies the working one.
      Keep(std::exchange(disk_, working_));
      disk_checksum_.reset();
      unsaved_.assign(kFaceCount + 1, false);
      bank_length_ = kBankSize;
      platform::RemoveOwnFile(JournalPath());
      return SaveOutcome::kSaved;
    case BankWrite::kMissing:
      return SaveOutcome::kMissing;
    case BankWrite::kReadOnly:
      return SaveOutcome::kReadOnly;
    case BankWrite::kFailed:
      break;
  }
  return SaveOutcome::kFailed;
}

WorkingBank::SaveAsOutcome WorkingBank::SaveAs(const std::string& path) {
  // The bank's own journal among them: written over, it would be removed
  // as the old bank's journal once the new bank is written.
  if (IsStudioFileName(platform::PathName(path))) return SaveAsOutcome::kStudioFile;
  if (platform::EntryExists(path.c_str())) return SaveAsOutcome::kExists;
  if (!platform::WriteFileAtomically(path.c_str(), working_->data(), working_->size())) {
    return SaveAsOutcome::kFailed;
  }
  // The old bank's file is as it was: its journal goes, as nothing of it
  // is unsaved now but in the new file.
  platform::RemoveOwnFile(JournalPath());
  path_ = path;
  Keep(std::exchange(disk_, working_));
  disk_checksum_.reset();
  unsaved_.assign(kFaceCount + 1, false);
  bank_length_ = kBankSize;
  read_only_ = false;
  return SaveAsOutcome::kSaved;
}

bool WorkingBank::Reload(std::vector<int32_t>* changed_on_disk, std::vector<int32_t>* kept_yours,
                         messages::Message* message) {
  std::shared_ptr<Image> on_disk = Spare();
  if (!companion::ReadBankImage(path_, on_disk.get(), message)) {
    Keep(std::move(on_disk));
    return false;
  }
  // The file as it was read last: nothing to take.
  const bool unchanged = *on_disk == *disk_;
  for (int32_t n = 1; n <= kFaceCount && !unchanged; ++n) {
    if (!SlotsDiffer(*on_disk, *disk_, n)) continue;
    // A face changed in the page stays the page's; any other becomes the file's.
    if (unsaved_[n]) {
      kept_yours->push_back(n);
      unsaved_[n] = SlotsDiffer(*on_disk, *working_, n);
    } else {
      changed_on_disk->push_back(n);
      std::memcpy(OwnWorking().data() + SlotOffset(n), on_disk->data() + SlotOffset(n), kSlotSize);
      ++versions_[n];
    }
  }
  if (unchanged) {
    Keep(std::move(on_disk));
  } else {
    Keep(std::exchange(disk_, std::move(on_disk)));
    disk_checksum_.reset();
  }
  bank_length_ = static_cast<uint64_t>(std::max<int64_t>(0, LengthOf(path_)));
  read_only_ = platform::IsReadOnly(path_.c_str());
  // The journal now applies to the file as it is.
  WriteJournal();
  return true;
}

// Rewrites the journal even if an earlier attempt failed, which gives unsaved faces one more
// chance to reach the disk.
bool WorkingBank::Close() { return WriteJournal(); }

uint64_t WorkingBank::DiskChecksum() {
  if (!disk_checksum_) disk_checksum_ = BankChecksum(disk_->data(), disk_->size());
  return *disk_checksum_;
}

}  // namespace studio
