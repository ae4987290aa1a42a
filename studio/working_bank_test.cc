// The working bank's journal: every change on disk at once, brought back
// by the next start when it applies to the bank, kept aside when not.
#include "studio/working_bank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/zip_writer.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using studio::WorkingBank;
using testscratch::ScratchFolder;

// Makes a bank in which neighbouring slots differ. 1,920 × 13 is 128 modulo 256, so without the i
// / 1920 term the slots would only alternate between two contents. With it, slot 0 starts with
// byte 0 and slot 1 with 24,961 modulo 256 = 129, so a slot copied from the wrong neighbour shows.
std::vector<uint8_t> SampleBank() {
  std::vector<uint8_t> bank(kBankSize);
  for (std::size_t i = 0; i < bank.size(); ++i) bank[i] = static_cast<uint8_t>(i * 13 + i / 1920);
  return bank;
}

// A slot of one repeated byte. It can't equal a slot of SampleBank(), where adjacent bytes differ,
// so setting one there is a real change.
std::vector<uint8_t> Slot(uint8_t value) { return std::vector<uint8_t>(kSlotSize, value); }

// Relies on the slots lying end to end: the start of face n + 1 is taken as the end of face n.
std::vector<uint8_t> SlotOf(const std::vector<uint8_t>& image, int32_t n) {
  return {image.begin() + SlotOffset(n), image.begin() + SlotOffset(n + 1)};
}

/// The studio's start as main makes it: the bank read from its file.
std::unique_ptr<WorkingBank> Open() {
  // Recover is left to the caller, so a test can look at the bank before or after the journal is
  // taken up.
  const std::vector<uint8_t> disk = ScratchFolder::Read("mugstore.s5");
  // The fill stands for whatever a short file lacks, and min() below drops what a long one has
  // beyond the bank, so the copy stays inside the image whatever the file's length.
  std::vector<uint8_t> image(kBankSize, kBankFill);
  std::memcpy(image.data(), disk.data(), std::min(disk.size(), image.size()));
  return std::make_unique<WorkingBank>("mugstore.s5", image.data(), false);
}

TEST(WorkingBank, ChangesOutliveAKilledStudioAndSaveKeepsThem) {
  ScratchFolder scratch;
  const std::vector<uint8_t> bank = SampleBank();
  ScratchFolder::Write("mugstore.s5", bank);
  {
    auto working = Open();
    // A first start, with no journal beside the bank.
    EXPECT_EQ(working->Recover().outcome, WorkingBank::Recovery::kNone);
    working->SetSlot(5, Slot(0x11).data());
    working->SetSlot(700, Slot(0x22).data());
    working->SetSlot(9, SlotOf(bank, 9).data());  // the same as saved: no change
    EXPECT_TRUE(working->journaled());
    EXPECT_TRUE(fs::exists("mugstore.s5.studio"));
    // Killed here: no Close, no Save.
  }
  // This object is built from the unchanged bank file, so faces 5 and 700 can reach it only
  // through the journal.
  auto again = Open();
  const WorkingBank::Recovery recovery = again->Recover();
  EXPECT_EQ(recovery.outcome, WorkingBank::Recovery::kRestored);
  // Face 9 is absent: a slot set to its saved bytes must not be journaled as a change.
  EXPECT_EQ(recovery.faces, (std::vector<int32_t>{5, 700}));
  EXPECT_EQ(again->UnsavedFaces(), (std::vector<int32_t>{5, 700}));
  EXPECT_EQ(SlotOf(again->working(), 700), Slot(0x22));
  EXPECT_EQ(ScratchFolder::Read("mugstore.s5"), bank);  // nothing written yet

  messages::Message message;
  ASSERT_EQ(again->Save(&message), WorkingBank::SaveOutcome::kSaved);
  const std::vector<uint8_t> saved = ScratchFolder::Read("mugstore.s5");
  EXPECT_EQ(SlotOf(saved, 5), Slot(0x11));
  // A neighbour of a changed face keeps its bytes, so the save put the slot at the right place and
  // with the right length.
  EXPECT_EQ(SlotOf(saved, 6), SlotOf(bank, 6));
  EXPECT_FALSE(fs::exists("mugstore.s5.studio"));
}

TEST(WorkingBank, AJournalGoesWhenNothingIsUnsaved) {
  ScratchFolder scratch;
  const std::vector<uint8_t> bank = SampleBank();
  ScratchFolder::Write("mugstore.s5", bank);
  auto working = Open();
  // Taken before the change, since only the growth of the number counts, not its value.
  const uint64_t version = working->Version(3);
  working->SetSlot(3, Slot(0x33).data());
  EXPECT_GT(working->Version(3), version);
  ASSERT_TRUE(fs::exists("mugstore.s5.studio"));
  // What counts as unsaved is the difference from the saved bank, not the number of calls: with
  // the saved bytes back there is nothing to keep, and the journal goes at once.
  working->SetSlot(3, SlotOf(bank, 3).data());  // undone
  EXPECT_FALSE(fs::exists("mugstore.s5.studio"));
  working->SetSlot(4, Slot(0x44).data());
  // Close succeeds with face 4 unsaved because the journal holds it; the test of the planted link
  // has the opposite case.
  EXPECT_TRUE(working->Close());
  EXPECT_TRUE(fs::exists("mugstore.s5.studio"));  // kept for the next start
}

TEST(WorkingBank, AJournalOfAnotherBankIsKeptAsideAndNeverApplied) {
  ScratchFolder scratch;
  const std::vector<uint8_t> bank = SampleBank();
  ScratchFolder::Write("mugstore.s5", bank);
  // The temporary object ends with this statement, without Close or Save, and leaves a journal
  // holding face 12 alone.
  Open()->SetSlot(12, Slot(0x55).data());
  // Another program writes the bank meanwhile.
  std::vector<uint8_t> changed = bank;
  // One bit of a face the journal does not hold. The length stays the same and face 12 is
  // untouched, so only a check over the whole bank can tell that the journal was made for other
  // contents.
  changed[SlotOffset(100)] ^= 1;
  ScratchFolder::Write("mugstore.s5", changed);

  auto again = Open();
  const WorkingBank::Recovery recovery = again->Recover();
  EXPECT_EQ(recovery.outcome, WorkingBank::Recovery::kKeptAside);
  EXPECT_TRUE(again->UnsavedFaces().empty());
  EXPECT_FALSE(fs::exists("mugstore.s5.studio"));
  ASSERT_FALSE(recovery.aside_path.empty());
  EXPECT_TRUE(fs::exists(recovery.aside_path));
  // The faces are reported though none was applied, so that the user can be told what the journal
  // holds.
  EXPECT_EQ(recovery.faces, std::vector<int32_t>{12});
  // The faces to copy from: the bank as it is, with the journal's over it.
  EXPECT_EQ(SlotOf(recovery.aside_image, 12), Slot(0x55));
  // Face 100 comes from the bank as it is now, not as it was when the journal was written.
  EXPECT_EQ(SlotOf(recovery.aside_image, 100), SlotOf(changed, 100));
}

/// The entries of the scratch folder, sorted.
std::vector<std::string> FilesLeft() {
  // Only the top level is listed, directories included: a file inside a subfolder shows as the
  // subfolder's name. The iterator's order is unspecified, hence the sort. The path "." needs a
  // ScratchFolder in place as the current folder.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WorkingBank, ASaveCutShortAtAnyPointLosesNothingAndLeavesNoFalseJournal) {
  // What a kill leaves at each point of Save: the new bank's temporary
  // file written but not yet in place; the bank in place but its journal
  // not yet removed; both done.
  enum Point { kTemporaryWritten, kBankReplaced, kJournalRemoved };
  // What the next start should find: the outcome and faces Recover reports, then the folder after
  // it. The leftover temporary file outlives Recover in the first case and goes with the Save at
  // the end of the loop; the stale journal of the second is gone after Recover already.
  const struct {
    Point point;
    WorkingBank::Recovery::Outcome outcome;
    std::vector<int32_t> restored;
    std::vector<std::string> left;  // at the start, before any Save
  } cases[] = {
      {kTemporaryWritten,
       WorkingBank::Recovery::kRestored,
       {5, 6},
       {"mugstore.s5", "mugstore.s5.studio", "mugstore.s5.tmp1-1"}},
      {kBankReplaced, WorkingBank::Recovery::kNone, {}, {"mugstore.s5"}},
      {kJournalRemoved, WorkingBank::Recovery::kNone, {}, {"mugstore.s5"}},
  };
  for (const auto& c : cases) {
    ScratchFolder scratch;
    const std::vector<uint8_t> bank = SampleBank();
    ScratchFolder::Write("mugstore.s5", bank);
    std::vector<uint8_t> saved = bank;
    {
      auto working = Open();
      working->SetSlot(5, Slot(0x15).data());
      working->SetSlot(6, Slot(0x16).data());
      // The image Save writes, or would have written; all three cases must end with exactly these
      // bytes on disk.
      saved = working->working();
      // Read before Save, which removes the journal; the second case needs these bytes to put it
      // back.
      const std::vector<uint8_t> journal = ScratchFolder::Read("mugstore.s5.studio");
      if (c.point == kTemporaryWritten) {
        // A day old, so that no running process of its number keeps it.
        ScratchFolder::Write("mugstore.s5.tmp1-1", saved);
        fs::last_write_time("mugstore.s5.tmp1-1",
                            fs::file_time_type::clock::now() - std::chrono::hours(48));
      } else {
        messages::Message message;
        ASSERT_EQ(working->Save(&message), WorkingBank::SaveOutcome::kSaved);
        // The journal returns beside a bank that already holds its changes. It was made against
        // the old bank, yet it must be dropped as done, not kept aside like the journal of a bank
        // another program changed.
        if (c.point == kBankReplaced) ScratchFolder::Write("mugstore.s5.studio", journal);
      }
    }
    auto again = Open();
    const WorkingBank::Recovery recovery = again->Recover();
    EXPECT_EQ(recovery.outcome, c.outcome) << c.point;
    EXPECT_EQ(recovery.faces, c.restored) << c.point;
    EXPECT_EQ(FilesLeft(), c.left) << c.point;
    EXPECT_TRUE(again->SetAsideJournals().empty()) << c.point;
    // Whatever the point, the faces the page was told were taken are in
    // the bank once it is saved, and nothing but the bank is left.
    messages::Message message;
    // In the last two cases nothing is unsaved by now, and Save must still report kSaved.
    ASSERT_EQ(again->Save(&message), WorkingBank::SaveOutcome::kSaved) << messages::Text(message);
    EXPECT_EQ(ScratchFolder::Read("mugstore.s5"), saved) << c.point;
    EXPECT_EQ(FilesLeft(), std::vector<std::string>{"mugstore.s5"}) << c.point;
  }
}

TEST(WorkingBank, JournalsSetAsideAreListedAndRemovedOnlyWhenAsked) {
  ScratchFolder scratch;
  const std::vector<uint8_t> bank = SampleBank();
  ScratchFolder::Write("mugstore.s5", bank);
  // The digits after the journal's name are the date and time that SetAside gives back:
  // 20270104-221500 becomes 2027-01-04 22:15:00. The -2 on the next file tells apart a second one
  // of the same second.
  ScratchFolder::Write("mugstore.s5.studio-20270104-221500", {1});
  ScratchFolder::Write("mugstore.s5.studio-20270104-221500-2", {2});
  // Not set aside by this bank's studio: never listed, never removed.
  ScratchFolder::Write("mugstore.s5.studio-notes", {3});
  ScratchFolder::Write("other.s5.studio-20270104-221500", {4});
  // The name has the right form, but a folder is no journal: it must be neither listed nor
  // removed.
  fs::create_directory("mugstore.s5.studio-20270101-000000");
  {
    // A whole session, from Recover to Close, with a journal made and removed on the way, must
    // leave the set-aside files alone.
    auto working = Open();
    EXPECT_EQ(working->Recover().outcome, WorkingBank::Recovery::kNone);
    working->SetSlot(8, Slot(0x08).data());
    messages::Message message;
    ASSERT_EQ(working->Save(&message), WorkingBank::SaveOutcome::kSaved);
    EXPECT_TRUE(working->Close());
  }
  auto working = Open();
  working->Recover();
  const std::vector<WorkingBank::SetAside> listed = working->SetAsideJournals();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].name, "mugstore.s5.studio-20270104-221500");
  EXPECT_EQ(listed[0].date, "2027-01-04 22:15:00");
  EXPECT_EQ(listed[1].name, "mugstore.s5.studio-20270104-221500-2");
  // Names that must be refused: the bank itself, an ending that is no date, another bank's
  // journal, the folder, and a path whose last part is a listed name. Only a name exactly as
  // listed may remove a file.
  for (const char* name :
       {"mugstore.s5", "mugstore.s5.studio-notes", "other.s5.studio-20270104-221500",
        "mugstore.s5.studio-20270101-000000", "../mugstore.s5.studio-20270104-221500"}) {
    EXPECT_FALSE(working->RemoveSetAside(name)) << name;
  }
  // The bank, two set-aside journals, the notes, the other bank's journal and the folder: the
  // refusals removed nothing.
  EXPECT_EQ(FilesLeft().size(), 6u);
  EXPECT_TRUE(working->RemoveSetAside("mugstore.s5.studio-20270104-221500"));
  EXPECT_FALSE(fs::exists("mugstore.s5.studio-20270104-221500"));
  ASSERT_EQ(working->SetAsideJournals().size(), 1u);
  EXPECT_EQ(working->SetAsideJournals()[0].name, "mugstore.s5.studio-20270104-221500-2");
}

TEST(WorkingBank, ALinkPlantedAtTheJournalsNameIsNeverWrittenThrough) {
  ScratchFolder scratch;
  const std::vector<uint8_t> bank = SampleBank();
  ScratchFolder::Write("mugstore.s5", bank);
  ScratchFolder::Write("elsewhere/target", {'o', 'k'});
  auto working = Open();
  // Journaling works first, so the later false from journaled() comes from the link and not from
  // the folder.
  working->SetSlot(5, Slot(0x05).data());
  ASSERT_TRUE(fs::exists("mugstore.s5.studio"));
  // Planted while the studio runs, in the journal's place.
  fs::remove("mugstore.s5.studio");
  // With the error_code overload, a system that does not permit links skips the test instead of
  // throwing.
  std::error_code error;
  fs::create_symlink("elsewhere/target", "mugstore.s5.studio", error);
  if (error) GTEST_SKIP() << "no symbolic link can be made here: " << error.message();

  working->SetSlot(6, Slot(0x06).data());
  // The change is still taken into memory; only its journal is refused, and journaled() has to say
  // so.
  EXPECT_FALSE(working->journaled());
  messages::Message message;
  // Save does not depend on the journal: face 6, which was never journaled, reaches the bank from
  // memory. Close then succeeds because nothing is left unsaved.
  ASSERT_EQ(working->Save(&message), WorkingBank::SaveOutcome::kSaved);
  EXPECT_EQ(SlotOf(ScratchFolder::Read("mugstore.s5"), 6), Slot(0x06));
  EXPECT_TRUE(working->Close());

  // The next start neither reads, moves nor removes it.
  auto again = Open();
  EXPECT_EQ(again->Recover().outcome, WorkingBank::Recovery::kLinkRefused);
  again->SetSlot(7, Slot(0x07).data());
  EXPECT_FALSE(again->journaled());
  EXPECT_FALSE(again->Close());  // face 7 is in no journal
  EXPECT_TRUE(fs::is_symlink("mugstore.s5.studio"));
  EXPECT_EQ(ScratchFolder::Read("elsewhere/target"), (std::vector<uint8_t>{'o', 'k'}));
  EXPECT_EQ(FilesLeft(),
            (std::vector<std::string>{"elsewhere", "mugstore.s5", "mugstore.s5.studio"}));
}

TEST(WorkingBank, AJournalThatCannotBeReadIsKeptAsideAndNotApplied) {
  ScratchFolder scratch;
  ScratchFolder::Write("mugstore.s5", SampleBank());
  // Four bytes, fewer than the 32 of a journal's header, so no face can be read from it and
  // aside_image stays empty. The file itself is still kept, byte for byte.
  ScratchFolder::Write("mugstore.s5.studio", {'M', 'U', 'G', 'J'});
  auto working = Open();
  const WorkingBank::Recovery recovery = working->Recover();
  EXPECT_EQ(recovery.outcome, WorkingBank::Recovery::kKeptAside);
  EXPECT_TRUE(recovery.aside_image.empty());
  EXPECT_TRUE(working->UnsavedFaces().empty());
  EXPECT_EQ(ScratchFolder::Read(recovery.aside_path), (std::vector<uint8_t>{'M', 'U', 'G', 'J'}));
}

TEST(WorkingBank, ADamagedRecordIsNeverAppliedAndTheSoundOnesAre) {
  const std::vector<uint8_t> bank = SampleBank();
  std::vector<uint8_t> working = bank;
  std::memset(working.data() + SlotOffset(5), 0x05, kSlotSize);
  std::memset(working.data() + SlotOffset(6), 0x06, kSlotSize);
  std::memset(working.data() + SlotOffset(700), 0x70, kSlotSize);
  const std::vector<uint8_t> journal = studio::EncodeJournal(bank, working, kBankSize);
  // A 32-byte header, then 1,926 bytes for each changed face: 2 for its number, 1,920 for the slot
  // and 4 for the CRC. Three faces make 5,810 bytes.
  ASSERT_EQ(journal.size(), 32u + 3 * 1926);
  // A byte of record 2 (face 6) flipped in each of its parts.
  const std::size_t record = 32 + 1926;
  const struct {
    const char* part;
    std::size_t at;
  } flips[] = {
      {"face number, low byte", record},      {"face number, high byte", record + 1},
      {"slot, first byte", record + 2},       {"slot, a middle byte", record + 2 + 960},
      {"slot, last byte", record + 2 + 1919}, {"CRC", record + 1923},
  };
  for (const auto& flip : flips) {
    ScratchFolder scratch;
    ScratchFolder::Write("mugstore.s5", bank);
    std::vector<uint8_t> spoilt = journal;
    // In the low byte of the number this turns face 6 into 22, which is a valid face: only the CRC
    // shows the damage, and without that check face 22 would be overwritten. In the high byte it
    // makes 4,102, beyond the last face.
    spoilt[flip.at] ^= 0x10;
    ScratchFolder::Write("mugstore.s5.studio", spoilt);
    auto again = Open();
    const WorkingBank::Recovery recovery = again->Recover();
    EXPECT_EQ(recovery.outcome, WorkingBank::Recovery::kRestored) << flip.part;
    EXPECT_EQ(recovery.faces, (std::vector<int32_t>{5, 700})) << flip.part;
    // Damaged records are named by their place in the journal, counted from 1, since the face
    // number inside may itself be what is damaged.
    EXPECT_EQ(recovery.damaged, std::vector<int32_t>{2}) << flip.part;
    // No face but the sound records' changed: face 6 as the bank has it.
    EXPECT_EQ(again->UnsavedFaces(), (std::vector<int32_t>{5, 700})) << flip.part;
    EXPECT_EQ(SlotOf(again->working(), 700), Slot(0x70)) << flip.part;
    // The journal as it was is kept aside; the journal holds what was restored.
    EXPECT_EQ(ScratchFolder::Read(recovery.aside_path), spoilt) << flip.part;
    // Written anew with the two sound records, so another kill before a save would lose neither
    // face 5 nor face 700.
    EXPECT_EQ(ScratchFolder::Read("mugstore.s5.studio"),
              studio::EncodeJournal(bank, again->working(), kBankSize))
        << flip.part;
  }
  // A damaged header: nothing of the journal is taken.
  for (const std::size_t at : {8u, 16u, 24u, 28u}) {
    std::vector<uint8_t> spoilt = journal;
    // Unlike a damaged record, which costs only its own face, one changed bit here must make the
    // whole decode fail.
    spoilt[at] ^= 0x01;
    EXPECT_FALSE(studio::DecodeJournal(spoilt)) << "header byte " << at;
  }
}

TEST(WorkingBank, DecodesOnlyWholeJournals) {
  std::vector<uint8_t> disk = SampleBank(), working = disk;
  std::memset(working.data() + SlotOffset(2), 1, kSlotSize);
  // The last face. 783 is 3 × 256 + 15, so its number needs both bytes, and a reader that took
  // only the low one would give 15.
  std::memset(working.data() + SlotOffset(783), 2, kSlotSize);
  const std::vector<uint8_t> bytes = studio::EncodeJournal(disk, working, kBankSize);
  const std::optional<studio::Journal> journal = studio::DecodeJournal(bytes);
  ASSERT_TRUE(journal);
  EXPECT_EQ(journal->bank_length, kBankSize);
  // The checksum is that of the bank on disk, not of the working image: it ties the journal to the
  // file it applies to.
  EXPECT_EQ(journal->checksum, studio::BankChecksum(disk.data(), disk.size()));
  ASSERT_EQ(journal->faces.size(), 2u);
  EXPECT_EQ(journal->faces[1].first, 783);
  EXPECT_EQ(journal->faces[1].second, Slot(2));

  const std::size_t first_record = 32, record_bytes = 1926;
  // A record changed and its CRC made to match, so that what is refused
  // is what the record says, not its CRC.
  const auto resealed = [&](std::vector<uint8_t>* b, std::size_t record) {
    const std::size_t at = first_record + record * record_bytes;
    const uint32_t crc = archive::Crc32(b->data() + at, record_bytes - 4);
    for (int i = 0; i < 4; ++i)
      (*b)[at + record_bytes - 4 + i] = static_cast<uint8_t>(crc >> 8 * i);
  };
  // A whole journal of two faces has 3,884 bytes, so the first two cases are one byte off. Face
  // numbers are stored low byte first: 0x10 and 3 make 16 + 768 = 784, one past the last face. The
  // valid numbers run from 1 to 783.
  const struct {
    const char* name;
    std::function<void(std::vector<uint8_t>*)> spoil;
  } cases[] = {
      {"cut short", [](auto* b) { b->pop_back(); }},
      {"a byte more", [](auto* b) { b->push_back(0); }},
      {"another magic", [](auto* b) { (*b)[0] = 'X'; }},
      {"face 0",
       [&](auto* b) { (*b)[first_record] = 0, (*b)[first_record + 1] = 0, resealed(b, 0); }},
      {"face 784",
       [&](auto* b) { (*b)[first_record] = 0x10, (*b)[first_record + 1] = 3, resealed(b, 0); }},
      {"a face twice",
       [&](auto* b) {
         (*b)[first_record + record_bytes] = (*b)[first_record];
         (*b)[first_record + record_bytes + 1] = (*b)[first_record + 1];
         // Record 1 now names face 2, as record 0 does, but holds another slot. Its CRC is right
         // again, so the repeated number is the only reason to refuse it.
         resealed(b, 1);
       }},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case, so that one fault never hides behind another.
    std::vector<uint8_t> spoilt = bytes;
    c.spoil(&spoilt);
    EXPECT_FALSE(studio::DecodeJournal(spoilt)) << c.name;
  }
}

}  // namespace
