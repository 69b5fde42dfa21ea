// The game's system data: the seen lists, read flags and persistent
// variables kept in system.dat across a restart, and the event-picture rule
// that darkens the listed backgrounds.
#include <gtest/gtest.h>

#include <unistd.h>
#include <velmi_device.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "formats/le_bytes.h"

#include "player/app/game_app.h"
#include "player/core/picture.h"
#include "player/scenario/story_tables.h"
#include "player/scenario/system_image.h"
#include "tests/player/box_words.h"
#include "tests/player/save_game_fixture.h"

namespace {

using namespace save_game;

// Writes the history, builds a new application and reads it back. AddSeenName answers 1 for a new
// name and 0 for one already in that list, matching regardless of case, so "BG01" after "bg01" is
// refused while list B, kept apart, takes "bg01" again. SetReadFlag answers null for flag 512: a
// record's 64 bytes hold 512 flags, 0 to 511.
TEST_F(SaveGame, SystemDataSurvivesARestart) {
  EXPECT_EQ(AddSeenName(app.get(), kSeenListA, "bg01"), 1);
  EXPECT_EQ(AddSeenName(app.get(), kSeenListA, "BG01"), 0);
  EXPECT_EQ(AddSeenName(app.get(), kSeenListB, "bg01"), 1);
  EXPECT_NE(SetReadFlag(app.get(), kScript, 300), nullptr);
  EXPECT_EQ(SetReadFlag(app.get(), kScript, 512), nullptr);
  // Persistent variables run from 12,800 to 65,535, 52,736 of them at two bytes each; 12,799 lies
  // just below that range, so only the first two values reach system.dat.
  g_ScriptVariables[12800] = 5;
  g_ScriptVariables[65535] = -7;
  g_ScriptVariables[12799] = 9;  // saved with each game, not here
  app->WriteSystemData();
  Bytes first = ReadFileBytes(dir + "/system.dat");

  app.reset();  // construction clears every variable
  app = NewApp();
  // Flag 300 is clear before ReadSystemData, so the set flag found after it can only have come
  // from the file.
  EXPECT_EQ(TestReadFlag(app.get(), kScript, 300), 0);
  app->ReadSystemData();
  EXPECT_EQ(g_ScriptVariables[12800], 5);
  EXPECT_EQ(g_ScriptVariables[65535], -7);
  EXPECT_EQ(g_ScriptVariables[12799], 0);
  EXPECT_NE(TestReadFlag(app.get(), kScript, 300), 0);
  // Its neighbour 299 stays clear, so setting a flag touches only its own bit.
  EXPECT_EQ(TestReadFlag(app.get(), kScript, 299), 0);
  EXPECT_EQ(AddSeenName(app.get(), kSeenListA, "bg01"), 0);
  EXPECT_EQ(AddSeenName(app.get(), kSeenListB, "bg02"), 1);
  app->WriteSystemData();
  Bytes second = ReadFileBytes(dir + "/system.dat");
  // The only growth is "bg02" with its terminating NUL in list B, five bytes; "bg01" in A was a
  // duplicate and added nothing.
  EXPECT_EQ(second.size(), first.size() + 5);

  // A missing file is an empty history; a damaged one is read up to the damage.
  auto fresh = NewApp();
  // A save folder that does not exist gives no file, which reads as an empty history with no
  // nodes.
  std::strcpy(fresh->savePath, (folder + "none\\").c_str());
  fresh->ReadSystemData();
  EXPECT_EQ(fresh->systemData.block->nodeCount, 0u);
  // Cutting ten bytes falls inside the last read-flag record (its name and 64 flag bytes), so only
  // the three seen names read whole, bg01 in A and bg01 and bg02 in B, and flag 300 is lost.
  second.resize(second.size() - 10);
  ASSERT_TRUE(WriteFileBytes(dir + "/system.dat", second));
  fresh.reset();
  fresh = NewApp();
  fresh->ReadSystemData();
  EXPECT_EQ(fresh->systemData.block->nodeCount, 3u);
  EXPECT_EQ(TestReadFlag(fresh.get(), kScript, 300), 0);
}

// A system.dat laid out by hand: the variables, then each section's count,
// byte length and entries (names NUL-terminated, a record's 64 bit bytes
// after its name).
struct SystemFile {
  // One int16 per persistent variable, all zero by default, written little-endian after the "YMS0"
  // tag.
  std::vector<int16_t> vars = std::vector<int16_t>(kPersistentVariableCount, 0);
  std::vector<std::string> a, b;
  std::vector<std::pair<std::string, Bytes>> records;

  // Builds the bytes in file order: tag, variables, then lists A and B and the records, each
  // prefixed by its entry count and byte length, so a test can damage any of those words at a
  // known offset.
  Bytes Image() const {
    Bytes out = {'Y', 'M', 'S', '0'};
    for (int16_t v : vars) AppendLe16(out, uint16_t(v));
    auto section = [&out](uint32_t count, const Bytes& entries) {
      AppendLe32(out, count);
      AppendLe32(out, uint32_t(entries.size()));
      out.insert(out.end(), entries.begin(), entries.end());
    };
    auto names = [](const std::vector<std::string>& list) {
      Bytes entries;
      // The + 1 copies each name's terminating NUL, which is how the file separates names.
      for (const std::string& n : list) entries.insert(entries.end(), n.c_str(), n.c_str() + n.size() + 1);
      return entries;
    };
    section(uint32_t(a.size()), names(a));
    section(uint32_t(b.size()), names(b));
    Bytes entries;
    for (const auto& [name, bits] : records) {
      entries.insert(entries.end(), name.c_str(), name.c_str() + name.size() + 1);
      entries.insert(entries.end(), bits.begin(), bits.end());
    }
    section(uint32_t(records.size()), entries);
    return out;
  }
};

SystemFile WholeHistory() {
  SystemFile f;
  // Values at both ends and at indices 497 and 498 make a cut inside the variables visible: a
  // 1,000-byte file holds (1000 - 4) / 2 = 498 variables, indices 0 to 497.
  f.vars[0] = 1;
  f.vars[497] = 0x1234;  // the last variable of a file cut at 1,000 bytes
  f.vars[498] = 0x5678;
  f.vars[kPersistentVariableCount - 1] = -2;
  f.a = {"bg01", "BG02"};
  f.b = {"s0101"};
  // Bits in the first and last byte of the first record show all 64 bytes survive a round trip.
  Bytes bits(64, 0);
  bits[0] = 0x01;
  bits[63] = 0x80;
  f.records.push_back({"s0101", bits});
  bits.assign(64, 0);
  bits[1] = 0x04;
  f.records.push_back({"s02", bits});
  return f;
}

// The history the game holds, in the form of a file.
SystemFile HeldHistory(CGameApp* app) {
  SystemFile f;
  // Copies the live script variables of the persistent range, so the comparison covers exactly
  // what system.dat stores.
  f.vars.assign(g_ScriptVariables + kPersistentVariableFirst,
                g_ScriptVariables + kPersistentVariableFirst + kPersistentVariableCount);
  CSeenReadLists lists(&app->systemData);
  // Each list is walked in the order it is held, and the tests compare that order to the file's
  // entry by entry.
  for (const SeenNameNode* n = lists.FirstSeen(kSeenListA); n; n = lists.NextSeen(n)) f.a.push_back(n->name);
  for (const SeenNameNode* n = lists.FirstSeen(kSeenListB); n; n = lists.NextSeen(n)) f.b.push_back(n->name);
  for (const ReadFlagRecord* r = lists.FirstRead(); r; r = lists.NextRead(r))
    f.records.push_back({r->scriptName, Bytes(r->bits, r->bits + sizeof r->bits)});
  return f;
}

// One damaged word or one cut of system.dat: what is read, the one line and
// the box that tell it, system.dat written again with every section that
// read whole, and the damaged file kept byte for byte beside it (replacing
// an older copy, and never written through a link standing at its name).
TEST_F(SaveGame, ADamagedSystemFileKeepsWhatReadsWhole) {
  const SystemFile whole = WholeHistory();
  const Bytes golden = whole.Image();
  // 4 tag bytes + 2 × 52,736 variables = 105,476, where list A's count begins; A adds 8 + 10
  // ("bg01", "BG02" with NULs), B 8 + 6, the records 8 + 70 + 68, giving 105,654.
  ASSERT_EQ(golden.size(), 105654u);
  // Each length word sits four bytes after its count; bCount = 105,476 + 18 and rCount = 105,494 +
  // 14 follow from the section sizes.
  const size_t aCount = 105476, aLength = 105480, bCount = 105494, bLength = 105498, rCount = 105508, rLength = 105512;
  const std::string system = dir + "/system.dat", copy = system + ".damaged";
  const std::string lineStart = "system.dat could be read only in part: " + system + ": ";
  const std::string byLengthA = "seen list A: its count is damaged; its 2 names were read by its byte length";
  const std::string byCountA = "seen list A: its byte length is damaged; its 2 names were read by its count";
  const std::string byLengthB = "seen list B: its count is damaged; its 1 name was read by its byte length";
  const std::string byCountB = "seen list B: its byte length is damaged; its 1 name was read by its count";
  const std::string byLengthR = "read flags: its count is damaged; its 2 records were read by its byte length";
  const std::string byCountR = "read flags: its byte length is damaged; its 2 records were read by its count";
  // Expected readings for cuts: varsOnly when the file ends before list A, cutVars when it ends at
  // byte 1,000 or 1,001 (498 variables, the rest zero), onlyA, noRecords, and oneRecord when the
  // last record is one byte short.
  SystemFile varsOnly = whole;
  varsOnly.a.clear();
  varsOnly.b.clear();
  varsOnly.records.clear();
  SystemFile cutVars = varsOnly;
  for (int i = 498; i < kPersistentVariableCount; ++i) cutVars.vars[i] = 0;
  SystemFile onlyA = varsOnly;
  onlyA.a = whole.a;
  SystemFile noRecords = whole;
  noRecords.records.clear();
  SystemFile oneRecord = whole;
  oneRecord.records.pop_back();
  const SystemFile nothing;
  // A damaged count is recovered by the byte length and a damaged length by the count, so either
  // alone still reads the whole history; the lengths 9, 11, 5, 7, 137 and 139 sit one either side
  // of the true 10, 6 and 138.
  const struct Case {
    std::string what;
    size_t at;       // the word's offset, or the length the file is cut to
    uint32_t value;  // the word put there; unused for a cut
    bool cut;
    const SystemFile* read;
    std::string damage;  // what the line says after the path
  } cases[] = {
      {"A count 0", aCount, 0, false, &whole, byLengthA},
      {"A count one less", aCount, 1, false, &whole, byLengthA},
      {"A count one more", aCount, 3, false, &whole, byLengthA},
      {"A count all ones", aCount, 0xFFFFFFFFu, false, &whole, byLengthA},
      {"A length 0", aLength, 0, false, &whole, byCountA},
      {"A length one less", aLength, 9, false, &whole, byCountA},
      {"A length one more", aLength, 11, false, &whole, byCountA},
      {"A length all ones", aLength, 0xFFFFFFFFu, false, &whole, byCountA},
      {"B count 0", bCount, 0, false, &whole, byLengthB},
      {"B count one more", bCount, 2, false, &whole, byLengthB},
      {"B count all ones", bCount, 0xFFFFFFFFu, false, &whole, byLengthB},
      {"B length 0", bLength, 0, false, &whole, byCountB},
      {"B length one less", bLength, 5, false, &whole, byCountB},
      {"B length one more", bLength, 7, false, &whole, byCountB},
      {"B length all ones", bLength, 0xFFFFFFFFu, false, &whole, byCountB},
      {"records count 0", rCount, 0, false, &whole, byLengthR},
      {"records count one less", rCount, 1, false, &whole, byLengthR},
      {"records count one more", rCount, 3, false, &whole, byLengthR},
      {"records count all ones", rCount, 0xFFFFFFFFu, false, &whole, byLengthR},
      {"records length 0", rLength, 0, false, &whole, byCountR},
      {"records length one less", rLength, 137, false, &whole, byCountR},
      {"records length one more", rLength, 139, false, &whole, byCountR},
      {"records length all ones", rLength, 0xFFFFFFFFu, false, &whole, byCountR},
      {"cut inside the tag", 3, 0, true, &nothing,
       "the persistent variables end after 0 of 52736; seen list A: missing; seen list B: missing; read flags: "
       "missing"},
      {"cut inside the variables", 1000, 0, true, &cutVars,
       "the persistent variables end after 498 of 52736; seen list A: missing; seen list B: missing; read flags: "
       "missing"},
      {"cut inside a variable", 1001, 0, true, &cutVars,
       "the persistent variables end after 498 of 52736; seen list A: missing; seen list B: missing; read flags: "
       "missing"},
      {"cut at A", aCount, 0, true, &varsOnly, "seen list A: missing; seen list B: missing; read flags: missing"},
      {"cut at B", bCount, 0, true, &onlyA, "seen list B: missing; read flags: missing"},
      {"cut at the records", rCount, 0, true, &noRecords, "read flags: missing"},
      {"cut one byte short", golden.size() - 1, 0, true, &oneRecord,
       "read flags: damaged; 1 record was read before the damage"},
  };
  for (const Case& c : cases) {
    Bytes damaged = golden;
    // A cut shortens the file to at; any other case writes value over the four bytes at at.
    if (c.cut)
      damaged.resize(c.at);
    else
      PutLe32(&damaged[c.at], c.value);
    ASSERT_TRUE(WriteFileBytes(system, damaged)) << c.what;
    // An older copy is replaced, and a link at the copy's name is replaced,
    // not written through.
    std::filesystem::remove(copy);
    // elsewhere is reset to "old" on every pass, so a write through a link would show there.
    std::filesystem::remove(dir + "/elsewhere");
    ASSERT_TRUE(WriteFileBytes(dir + "/elsewhere", Bytes{'o', 'l', 'd'})) << c.what;
    // The "one more" cases put a symbolic link at the copy's name, pointing at elsewhere; the rest
    // leave an ordinary older copy.
    if (c.what.find("one more") != std::string::npos) {
      ASSERT_EQ(symlink((dir + "/elsewhere").c_str(), copy.c_str()), 0) << c.what;
    } else {
      ASSERT_TRUE(WriteFileBytes(copy, Bytes{'o', 'l', 'd'})) << c.what;
    }
    app.reset();
    app = NewApp();
    // Boxes shown by earlier cases are counted first, so exactly one new box is required.
    const size_t boxesBefore = VelmiDeviceMessageBoxes().size();
    testing::internal::CaptureStderr();
    app->ReadSystemData();
    const std::string err = testing::internal::GetCapturedStderr();
    const SystemFile read = HeldHistory(app.get());
    EXPECT_EQ(read.vars, c.read->vars) << c.what;
    EXPECT_EQ(read.a, c.read->a) << c.what;
    EXPECT_EQ(read.b, c.read->b) << c.what;
    EXPECT_EQ(read.records, c.read->records) << c.what;
    EXPECT_NE(err.find(": " + lineStart + c.damage + "\n"), std::string::npos) << c.what << "\n" << err;
    // find equal to rfind means the partial-read line appears at most once; with the check above,
    // exactly once.
    EXPECT_EQ(err.find("could be read only in part"), err.rfind("could be read only in part")) << c.what;
    const std::vector<std::string> boxes = VelmiDeviceMessageBoxes();
    ASSERT_EQ(boxes.size(), boxesBefore + 1) << c.what;
    EXPECT_EQ(boxes.back(), "Error: " + box_words::kSystemDataPartial + "\n" + box_words::kSystemDataCopyLabel + copy)
        << c.what;
    // Nothing is written before the run's first write of system.dat.
    EXPECT_EQ(ReadFileBytes(system), damaged) << c.what;
    EXPECT_EQ(ReadFileBytes(copy), (Bytes{'o', 'l', 'd'})) << c.what;

    // The first write makes the copy from the damaged bytes, replacing a link at that name rather
    // than writing through it, then writes system.dat with only what read whole.
    ASSERT_EQ(app->WriteSystemData(), 1) << c.what;
    EXPECT_EQ(ReadFileBytes(copy), damaged) << c.what;
    EXPECT_FALSE(std::filesystem::is_symlink(copy)) << c.what;
    EXPECT_EQ(ReadFileBytes(dir + "/elsewhere"), (Bytes{'o', 'l', 'd'})) << c.what;
    EXPECT_EQ(ReadFileBytes(system), c.read->Image()) << c.what;
    // The copy is made once: the next write leaves it alone.
    ASSERT_TRUE(WriteFileBytes(copy, Bytes{'k', 'e', 'p', 't'})) << c.what;
    ASSERT_EQ(app->WriteSystemData(), 1) << c.what;
    EXPECT_EQ(ReadFileBytes(copy), (Bytes{'k', 'e', 'p', 't'})) << c.what;
  }

  // A whole file reads as before: no line, no box, no copy.
  ASSERT_TRUE(WriteFileBytes(system, golden));
  // With the copy removed first, its absence after the write shows that a whole file makes no
  // copy.
  std::filesystem::remove(copy);
  app.reset();
  app = NewApp();
  const size_t boxesBefore = VelmiDeviceMessageBoxes().size();
  testing::internal::CaptureStderr();
  app->ReadSystemData();
  // A whole file prints nothing.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(VelmiDeviceMessageBoxes().size(), boxesBefore);
  const SystemFile read = HeldHistory(app.get());
  EXPECT_EQ(read.vars, whole.vars);
  EXPECT_EQ(read.a, whole.a);
  EXPECT_EQ(read.b, whole.b);
  EXPECT_EQ(read.records, whole.records);
  ASSERT_EQ(app->WriteSystemData(), 1);
  // Rewriting a whole history reproduces the golden bytes exactly.
  EXPECT_EQ(ReadFileBytes(system), golden);
  EXPECT_FALSE(std::filesystem::exists(copy));
}

// A copy that cannot be written (a folder stands at its name) leaves
// system.dat as it was, told in a line; the copy is tried again at the next
// write.
TEST_F(SaveGame, ADamagedSystemFileIsNotReplacedWithoutItsCopy) {
  Bytes damaged = WholeHistory().Image();
  // Offset 105,476 is list A's count.
  PutLe32(&damaged[105476], 0);
  const std::string system = dir + "/system.dat", copy = system + ".damaged";
  ASSERT_TRUE(WriteFileBytes(system, damaged));
  // A folder at the copy's name makes the copy fail.
  std::filesystem::create_directories(copy);
  app.reset();
  app = NewApp();
  app->ReadSystemData();
  testing::internal::CaptureStderr();
  // The write returns 0 and leaves the damaged system.dat untouched, because it is replaced only
  // after its copy exists.
  EXPECT_EQ(app->WriteSystemData(), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("system.dat.damaged could not be written: " + copy), std::string::npos) << err;
  EXPECT_EQ(ReadFileBytes(system), damaged);
  std::filesystem::remove(copy);
  // With the folder gone, the next write makes the copy and then rewrites system.dat whole.
  EXPECT_EQ(app->WriteSystemData(), 1);
  EXPECT_EQ(ReadFileBytes(copy), damaged);
  EXPECT_EQ(ReadFileBytes(system), WholeHistory().Image());
}

// Each case fills a background with white, sets the word to 7, applies the rule and checks one
// pixel and the word. Only story mode with a listed name darkens: dispFreeMode 1 scales each
// channel to 64/256 (0xF8 × 64 >> 8 = 62, 0xFC × 64 >> 8 = 63) and mode 2 gives black, both
// setting the word to 1; every other case leaves white and 0.
TEST_F(SaveGame, EventPictureRuleDarkensListedBackgrounds) {
  const struct {
    int mode, dispFree;
    bool listed;
    uint16_t pixel;  // after the rule, from white
    int word;
  } cases[] = {
      {MODE_STORY, 1, true, PackRgb565(0xF8 * 64 >> 8, 0xFC * 64 >> 8, 0xF8 * 64 >> 8), 1},
      {MODE_STORY, 2, true, 0x0000, 1},
      {MODE_STORY, 0, true, 0xFFFF, 0},
      {MODE_STORY, 3, true, 0xFFFF, 0},
      {MODE_STORY, 1, false, 0xFFFF, 0},
      {MODE_CG, 1, true, 0xFFFF, 0},
  };
  for (const auto& c : cases) {
    app->gameMode = c.mode;
    app->settings.dispFreeMode = c.dispFree;
    std::strcpy(app->stage.backgroundName, c.listed ? g_EventPictureNames[0] : "bg\bg01");
    // Starting the word at 7 shows the rule overwrites it in every case.
    app->systemData.eventPicture = 7;
    auto* picture = new CPicture;
    ASSERT_EQ(CPicture::CreateBlank(picture, 4, 4, 0xFF, 2), 1);
    // The slot's old picture is deleted before the new one takes its place; the last one is
    // deleted after the loop.
    delete app->pictures[kSlotBackground];
    app->pictures[kSlotBackground] = picture;
    app->ApplyEventPictureRule();
    EXPECT_EQ(picture->GetPixels()[5], c.pixel) << c.mode << " " << c.dispFree << " " << c.listed;
    EXPECT_EQ(app->systemData.eventPicture, c.word) << c.mode << " " << c.dispFree << " " << c.listed;
    // Frees only the pixels; the object itself is deleted on the next pass or after the loop.
    picture->FreePixels();
  }
  delete app->pictures[kSlotBackground];
  app->pictures[kSlotBackground] = nullptr;
  app->ApplyEventPictureRule();  // no picture: nothing to darken
  EXPECT_EQ(app->systemData.eventPicture, 0);
}

// The list ends at its first empty string. Matching ignores case, as "BG\\IV_AK02B" shows; an
// empty name matches nothing though it equals the terminator, and a null list matches nothing.
TEST(EventPictures, NamesCompareAsShiftJis) {
  const char* const list[] = {"bg\\iv_ak01a", "bg\\iv_ak02b", ""};
  EXPECT_EQ(IsEventPictureName(list, "bg\\iv_ak01a"), 1);
  EXPECT_EQ(IsEventPictureName(list, "BG\\IV_AK02B"), 1);
  EXPECT_EQ(IsEventPictureName(list, "bg\\iv_ak03a"), 0);
  EXPECT_EQ(IsEventPictureName(list, ""), 0);
  EXPECT_EQ(IsEventPictureName(nullptr, "bg\\iv_ak01a"), 0);
}

}  // namespace
