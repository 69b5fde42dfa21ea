/*
 * Tests of the converter's pack writer and the player's pack reader. Both use one layout, which
 * the byte checks below read back: a 16-byte header (magic, entry count, file size, a zero word),
 * one 84-byte record per entry (a 64-byte name, then stored size, unpacked size, method and offset
 * at +64, +68, +72 and +76), and the entries' data after the directory, which the offsets count
 * from. A writer is driven as Begin with a slot count, AddEntry up to that count, then Finish; the
 * file appears only at Finish. Read wraps the reader so each lookup is copied and freed, and
 * BuildPack lays packs out by hand for the reader's refusals.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "converter/pack_writer.h"
#include "formats/le_bytes.h"
#include "formats/pack_format.h"
#include "player/core/pack_reader.h"
#include "test_data.h"
#include "tests/support/file_io.h"
#include "tests/support/temp_folder.h"

namespace {

using Bytes = std::vector<uint8_t>;
using vtest::ReadBytes;
using vtest::TempFolder;
using vtest::WriteBytes;

// Byte i is seed + 13·i, modulo 256, so seed 1 gives 1, 14, 27…; 13 is odd, so no two bytes within
// any 256 in a row are equal, and bytes read from a shifted place do not match.
Bytes Pattern(size_t n, uint8_t seed) {
  Bytes v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 13);
  return v;
}

// Reads an entry through the player's reader; empty optional-like result.
struct Entry {
  // False when the reader returned null; bytes and size are then left empty and zero.
  bool found = false;
  Bytes bytes;
  DWORD size = 0;
};

// The reader is passed by reference so that consecutive calls share its cached directory; the
// returned buffer is copied and released with LocalFree, so callers own nothing.
Entry Read(PackReader& reader, const std::string& pack, const char* name) {
  Entry e;
  BYTE* data = ReadPackEntry(&reader, pack.c_str(), name, &e.size);
  if (data == nullptr) return e;
  e.found = true;
  e.bytes.assign(data, data + e.size);
  LocalFree(data);
  return e;
}

// A pack laid out by hand, for the reader's refusals.
struct RawEntry {
  std::string name;
  // Written as given into a record, with no checks, so a test can make any field disagree with the
  // data.
  DWORD stored, unpacked, method, offset;
};
// The directory is sized for entries.size() even when countOverride makes the header's count say
// otherwise. Names longer than 64 bytes are cut, and a 64-byte name keeps no terminating zero. The
// size at +8 is written last, over the whole file: one 40-byte entry gives 16 + 84 + 40 = 140.
Bytes BuildPack(const char* magic, const std::vector<RawEntry>& entries, const Bytes& data, long countOverride = -1) {
  Bytes out(RlzDirectorySize(entries.size()), 0);
  std::memcpy(out.data(), magic, 4);
  PutLe32(out.data() + 4, countOverride >= 0 ? static_cast<DWORD>(countOverride) : static_cast<DWORD>(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    BYTE* rec = out.data() + RlzDirectorySize(i);
    std::memcpy(rec, entries[i].name.data(), std::min<size_t>(entries[i].name.size(), 64));
    PutLe32(rec + 64, entries[i].stored);
    PutLe32(rec + 68, entries[i].unpacked);
    PutLe32(rec + 72, entries[i].method);
    PutLe32(rec + 76, entries[i].offset);
  }
  out.insert(out.end(), data.begin(), data.end());
  PutLe32(out.data() + 8, static_cast<DWORD>(out.size()));
  return out;
}

// Two stored entries give 16 + 2·84 = 184 bytes of header and directory, then 100 + 50 bytes of
// data, so 334 in all and b's offset is 100.
TEST(PackWriter, LayoutOfTwoStoredEntries) {
  TempFolder dir("formats");
  const std::string pack = dir.File("grpack.mlz");
  const Bytes a = Pattern(100, 1), b = Pattern(50, 2);
  CPackWriter writer;
  ASSERT_TRUE(writer.Begin(pack.c_str(), 2));
  // Until Finish the bytes go to a file beside the pack with ".tmp" added, which Finish renames
  // onto the pack's name.
  EXPECT_FALSE(std::filesystem::exists(pack));  // nothing complete-looking until Finish
  ASSERT_TRUE(writer.AddEntry("a.rbp", a.data(), 100, FALSE));
  ASSERT_TRUE(writer.AddEntry("AdvData\\mes\\b.mes", b.data(), 50, FALSE));
  ASSERT_TRUE(writer.Finish());
  EXPECT_FALSE(std::filesystem::exists(pack + ".tmp"));

  const Bytes file = ReadBytes(pack);
  ASSERT_EQ(file.size(), 334u);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{'R', 'L', 'Z', '2'}));
  EXPECT_EQ(GetLe32(&file[4]), 2u);
  EXPECT_EQ(GetLe32(&file[8]), 334u);
  EXPECT_EQ(GetLe32(&file[12]), 0u);
  const struct {
    const char* name;
    DWORD offset, size;
  } expected[] = {{"a.rbp", 0, 100}, {"AdvData\\mes\\b.mes", 100, 50}};
  for (int i = 0; i < 2; ++i) {
    const BYTE* rec = &file[16 + 84 * i];
    EXPECT_STREQ(reinterpret_cast<const char*>(rec), expected[i].name);
    // The name field is zero-filled after the name, not just terminated.
    for (size_t k = std::strlen(expected[i].name); k < 64; ++k) EXPECT_EQ(rec[k], 0) << "name tail " << k;
    EXPECT_EQ(GetLe32(rec + 64), expected[i].size);
    EXPECT_EQ(GetLe32(rec + 68), expected[i].size);
    EXPECT_EQ(GetLe32(rec + 72), 0u);
    EXPECT_EQ(GetLe32(rec + 76), expected[i].offset);
    EXPECT_EQ(GetLe32(rec + 80), 0u);
  }
  EXPECT_EQ(Bytes(file.begin() + 184, file.begin() + 284), a);
  EXPECT_EQ(Bytes(file.begin() + 284, file.end()), b);
}

TEST(PackWriter, EmptyPackIsTheHeaderAlone) {
  TempFolder dir("formats");
  const std::string pack = dir.File("voice.mlz");
  CPackWriter writer;
  ASSERT_TRUE(writer.Begin(pack.c_str(), 0));
  ASSERT_TRUE(writer.Finish());
  // With no entries the size field holds 16, the header's own length.
  EXPECT_EQ(ReadBytes(pack), (Bytes{'R', 'L', 'Z', '2', 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(PackWriter, RefusalsKeepThePackConsistent) {
  TempFolder dir("formats");
  const std::string pack = dir.File("p.mlz");
  const std::string name63(63, 'n'), name64(64, 'n');
  const Bytes data = Pattern(10, 3);
  CPackWriter writer;
  ASSERT_TRUE(writer.Begin(pack.c_str(), 4));
  // An entry of no bytes is recorded with method 0 even though coding was asked for.
  EXPECT_TRUE(writer.AddEntry("empty", nullptr, 0, TRUE));                // slot 0
  // A name of 64 bytes would leave no terminator, so it is refused, and the slot stays a
  // placeholder: empty name, all zeros.
  EXPECT_FALSE(writer.AddEntry(name64.c_str(), data.data(), 10, FALSE));  // slot 1: placeholder
  // Coding is asked for here, so the stored size (read at 710) is the coded length and the method
  // is 1.
  EXPECT_TRUE(writer.AddEntry(name63.c_str(), data.data(), 10, TRUE));    // slot 2
  // Slot 3 is never filled.
  ASSERT_TRUE(writer.Finish());

  const Bytes file = ReadBytes(pack);
  const DWORD dirEnd = 16 + 84 * 4;
  // Record 2's stored size is its coded length, the only data in the pack.
  DWORD codedSize = GetLe32(&file[16 + 84 * 2 + 64]);
  ASSERT_EQ(file.size(), dirEnd + codedSize);
  EXPECT_EQ(GetLe32(&file[8]), file.size());
  const struct {
    const char* name;
    DWORD stored, unpacked, method, offset;
  } expected[] = {
      {"empty", 0, 0, 0, 0},
      {"", 0, 0, 0, 0},
      {name63.c_str(), codedSize, 10, 1, 0},
      {"", 0, 0, 0, codedSize},
  };
  // Slot 3, never filled, gets the offset of the end of the data, codedSize, rather than 0, so
  // that it starts where the data before it ends.
  for (int i = 0; i < 4; ++i) {
    const BYTE* rec = &file[16 + 84 * i];
    EXPECT_STREQ(reinterpret_cast<const char*>(rec), expected[i].name) << i;
    EXPECT_EQ(GetLe32(rec + 64), expected[i].stored) << i;
    EXPECT_EQ(GetLe32(rec + 68), expected[i].unpacked) << i;
    EXPECT_EQ(GetLe32(rec + 72), expected[i].method) << i;
    EXPECT_EQ(GetLe32(rec + 76), expected[i].offset) << i;
  }

  PackReader reader;
  // An entry without bytes is a read that returns nothing.
  EXPECT_FALSE(Read(reader, pack, "EMPTY").found);
  // The placeholders' empty name finds nothing either.
  EXPECT_FALSE(Read(reader, pack, "").found);  // the placeholders
  EXPECT_EQ(Read(reader, pack, name63.c_str()).bytes, data);
}

TEST(PackWriter, MoreEntriesThanReservedAreRefused) {
  TempFolder dir("formats");
  const std::string pack = dir.File("p.mlz");
  const Bytes data = Pattern(5, 4);
  CPackWriter writer;
  ASSERT_TRUE(writer.Begin(pack.c_str(), 1));
  EXPECT_TRUE(writer.AddEntry("one", data.data(), 5, FALSE));
  // The second add exceeds the one slot reserved by Begin; the file holds only the first entry: 16
  // + 84 + 5 = 105 bytes.
  EXPECT_FALSE(writer.AddEntry("two", data.data(), 5, FALSE));
  ASSERT_TRUE(writer.Finish());
  EXPECT_EQ(ReadBytes(pack).size(), 16u + 84 + 5);
}

TEST(PackWriter, InterruptedOrFailedRunLeavesNoPack) {
  TempFolder dir("formats");
  const Bytes data = Pattern(64, 5);
  const std::string pack = dir.File("grpack_v.mlz");
  {
    CPackWriter writer;
    ASSERT_TRUE(writer.Begin(pack.c_str(), 3));
    ASSERT_TRUE(writer.AddEntry("x", data.data(), 64, TRUE));
  }  // dropped before Finish
  EXPECT_FALSE(std::filesystem::exists(pack));
  EXPECT_FALSE(std::filesystem::exists(pack + ".tmp"));

  // A pack that cannot be created, and one whose final rename fails.
  CPackWriter writer;
  // After a failed Begin, AddEntry and Finish fail as well, and the same writer can then Begin
  // again.
  EXPECT_FALSE(writer.Begin(dir.File("missing/folder/p.mlz").c_str(), 1));
  EXPECT_FALSE(writer.AddEntry("x", data.data(), 64, FALSE));
  EXPECT_FALSE(writer.Finish());
  const std::string blocked = dir.File("blocked.mlz");
  // A directory stands at the pack's name, so the closing rename fails; the directory survives and
  // the temporary file is removed.
  std::filesystem::create_directories(std::filesystem::path(blocked) / "inside");
  ASSERT_TRUE(writer.Begin(blocked.c_str(), 1));
  ASSERT_TRUE(writer.AddEntry("x", data.data(), 64, FALSE));
  EXPECT_FALSE(writer.Finish());
  EXPECT_TRUE(std::filesystem::is_directory(blocked));
  EXPECT_FALSE(std::filesystem::exists(blocked + ".tmp"));

  // A finished pack replaces the older one in one step.
  const std::string older = dir.File("older.mlz");
  WriteBytes(older, Bytes{'o', 'l', 'd'});
  ASSERT_TRUE(writer.Begin(older.c_str(), 1));
  ASSERT_TRUE(writer.AddEntry("x", data.data(), 64, FALSE));
  // The old three-byte file is replaced whole by the finished pack.
  ASSERT_TRUE(writer.Finish());
  PackReader reader;
  EXPECT_EQ(Read(reader, older, "x").bytes, data);
  EXPECT_FALSE(std::filesystem::exists(older + ".tmp"));
}

TEST(PackReader, FindsEntriesAsWritten) {
  TempFolder dir("formats");
  const std::string pack = dir.File("grpack.mlz");
  const Bytes script = formats_test::ScriptLikeText(5000);
  const Bytes noise = formats_test::RandomBytes(3000, 9);
  const Bytes first = Pattern(20, 6), second = Pattern(30, 7);
  CPackWriter writer;
  ASSERT_TRUE(writer.Begin(pack.c_str(), 6));
  ASSERT_TRUE(writer.AddEntry("AdvData\\mes\\Start.mes", script.data(), 5000, TRUE));
  // Noise coded with LZSS grows past its own 3000 bytes, and the test at 802 shows it is still
  // stored coded.
  ASSERT_TRUE(writer.AddEntry("bg\\noise.rbp", noise.data(), 3000, TRUE));  // codes larger than it is
  ASSERT_TRUE(writer.AddEntry("twice", first.data(), 20, FALSE));
  ASSERT_TRUE(writer.AddEntry("TWICE", second.data(), 30, FALSE));
  // The second byte of a two-byte Shift JIS character is compared as it is, even where it equals
  // the path separator or a letter.
  ASSERT_TRUE(writer.AddEntry("\x83\x5C.rbp", first.data(), 20, FALSE));   // ソ, trail byte '\'
  ASSERT_TRUE(writer.AddEntry("\x83\x61.rbp", second.data(), 30, FALSE));  // ャ, trail byte 'a'
  ASSERT_TRUE(writer.Finish());
  const Bytes file = ReadBytes(pack);
  EXPECT_GT(GetLe32(&file[16 + 84 + 64]), 3000u);  // stored size of the LZSS noise

  PackReader reader;
  struct Case {
    const char* name;
    bool found;
    Bytes bytes;
  };
  // ASCII letters match in either case; among equal names the first listed wins; a name must match
  // in full, so a cut name or an empty one finds nothing.
  const Case cases[] = {
      {"ADVDATA\\MES\\start.MES", true, script},
      {"bg\\noise.rbp", true, noise},
      {"Twice", true, first},  // the first of two equal names
      {"\x83\x5C.RBP", true, first},
      {"\x83\x61.rbp", true, second},
      {"\x83\x41.rbp", false, {}},  // ア: trail bytes are never folded
      {"bg\\noise.rb", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    const Entry e = Read(reader, pack, c.name);
    EXPECT_EQ(e.found, c.found) << c.name;
    EXPECT_EQ(e.bytes, c.bytes) << c.name;
    EXPECT_EQ(e.size, c.bytes.size()) << c.name;
  }

  // A path that differs in case only uses the directory already held.
  const BYTE* held = reader.directory;
  std::string upper = pack;
  // Only the file name is changed to upper case, from the last '/' on, so the folders part of the
  // path stays as it is on disk.
  for (size_t i = upper.rfind('/') + 1; i < upper.size(); ++i) upper[i] = static_cast<char>(toupper(upper[i]));
  EXPECT_TRUE(Read(reader, upper, "twice").found);
  EXPECT_EQ(reader.directory, held);
}

// ReadPackEntryInto places the entry in the caller's area only when it is stored uncoded and fits
// the capacity; then used is 1 and the area itself is returned. Otherwise it allocates a buffer,
// which the caller frees.
TEST(PackReader, ReadsIntoTheCallersBufferWhenItFits) {
  TempFolder dir("formats");
  const std::string pack = dir.File("p.mlz");
  const Bytes a = Pattern(64, 8), text = formats_test::ScriptLikeText(64);
  CPackWriter writer;
  ASSERT_TRUE(writer.Begin(pack.c_str(), 2));
  ASSERT_TRUE(writer.AddEntry("stored", a.data(), 64, FALSE));
  ASSERT_TRUE(writer.AddEntry("coded", text.data(), 64, TRUE));
  ASSERT_TRUE(writer.Finish());

  PackReader reader;
  struct Case {
    const char* name;
    DWORD capacity;
    int used;
    const Bytes* bytes;
  };
  // A 64-byte entry fits 64 but not 63; a coded entry gets its own buffer even with 4096 bytes of
  // room.
  const Case cases[] = {{"stored", 64, 1, &a}, {"stored", 63, 0, &a}, {"coded", 4096, 0, &text}};
  for (const Case& c : cases) {
    int used = -1;
    DWORD size = 0;
    BYTE* data = ReadPackEntryInto(&reader, pack.c_str(), c.name, &size, SharedReadArea, c.capacity, &used);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(used, c.used);
    EXPECT_EQ(data == SharedReadArea, c.used == 1);
    EXPECT_EQ(size, 64u);
    EXPECT_EQ(Bytes(data, data + size), *c.bytes);
    if (!used) LocalFree(data);
  }
}

TEST(PackReader, RefusesDamagedPacks) {
  TempFolder dir("formats");
  const Bytes data = Pattern(40, 9);
  const Bytes coded = {0x03, 'a', 'b', 0x00, 0x10};  // "ab" and a 2-byte match: 4 bytes
  struct Case {
    const char* what;
    Bytes file;
  };
  // Cases that make the whole pack fail to open: each leaves "e" unread. For the wrap case,
  // 0x30C30C31 · 84 is 2^36 + 20, which is 20 in 32 bits, so a 16 + 20 byte directory would look
  // as if it fitted. In the offset case 0xFFFFFFF0 + 40 wraps to 24, inside the 40 data bytes.
  const Case cases[] = {
      {"too short for a header", Bytes{'R', 'L', 'Z', '2', 1, 0}},
      {"wrong magic", BuildPack("RLZ4", {{"e", 40, 40, 0, 0}}, data)},
      {"count beyond the file", BuildPack("RLZ2", {{"e", 40, 40, 0, 0}}, data, 0x40000000)},
      {"count wraps in 32 bits", BuildPack("RLZ2", {{"e", 40, 40, 0, 0}}, data, 0x30C30C31)},
      {"data past the end", BuildPack("RLZ2", {{"e", 40, 40, 0, 1}}, data)},
      {"offset wraps in 32 bits", BuildPack("RLZ2", {{"e", 40, 40, 0, 0xFFFFFFF0}}, data)},
      {"stored sizes disagree", BuildPack("RLZ2", {{"e", 20, 40, 0, 0}}, data)},
      {"unpacked size beyond the stream", BuildPack("RLZ2", {{"e", 5, 100000, 1, 0}}, coded)},
      {"stream shorter than its size", BuildPack("RLZ2", {{"e", 5, 6, 1, 0}}, coded)},
      {"no entries", BuildPack("RLZ2", {}, {})},
      {"unknown compression method", BuildPack("RLZ2", {{"e", 40, 40, 2, 0}}, data)},
  };
  for (const Case& c : cases) {
    const std::string pack = dir.File("bad.mlz");
    WriteBytes(pack, c.file);
    PackReader reader;
    EXPECT_FALSE(Read(reader, pack, "e").found) << c.what;
  }
  // A pack file that does not exist is a lookup that finds nothing.
  EXPECT_FALSE(Read(*std::make_unique<PackReader>(), dir.File("none.mlz"), "e").found);

  // The decoded stream itself, and a name field without a terminator.
  const std::string pack = dir.File("good.mlz");
  const std::string full(64, 'N');
  // The magic RLZ3 is accepted here, unlike RLZ4 and RLZX; the coded entry is followed by a stored
  // one at offset 5, right after its five coded bytes.
  WriteBytes(pack, BuildPack("RLZ3", {{"e", 5, 4, 1, 0}, {full, 40, 40, 0, 5}}, [&] {
               Bytes d = coded;
               d.insert(d.end(), data.begin(), data.end());
               return d;
             }()));
  PackReader reader;
  // The coded entry decodes to four bytes: "ab" and two zeros.
  EXPECT_EQ(Read(reader, pack, "E").bytes, (Bytes{'a', 'b', 0, 0}));
  // A lookup reads an entry whose name fills all 64 bytes, and a longer name does not match it.
  EXPECT_EQ(Read(reader, pack, full.c_str()).bytes, data);
  EXPECT_FALSE(Read(reader, pack, (full + "X").c_str()).found);
}

// An entry listed without bytes reads as not found but is told apart from a
// missing one; a name field without its terminating zero fails the check of
// the whole directory.
TEST(PackReader, EmptyEntriesAndUnterminatedNames) {
  TempFolder dir("formats");
  const std::string pack = dir.File("p.mlz");
  const Bytes data = Pattern(40, 11);
  WriteBytes(pack, BuildPack("RLZ2", {{"e", 40, 40, 0, 0}, {"none", 0, 0, 0, 40}}, data));
  PackReader reader;
  // OpenPackChecked returns 1 for a directory that passes its checks.
  EXPECT_EQ(OpenPackChecked(&reader, pack.c_str()), 1);
  struct Case {
    const char* name;
    int listed, empty;
  };
  // PackListsEntry reports an entry with bytes; PackListsEmptyEntry reports one listed without
  // bytes, matched in either case; a name that is not listed gives 0 from both.
  const Case cases[] = {{"e", 1, 0}, {"NONE", 0, 1}, {"missing", 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(PackListsEntry(&reader, pack.c_str(), c.name), c.listed) << c.name;
    EXPECT_EQ(PackListsEmptyEntry(&reader, pack.c_str(), c.name), c.empty) << c.name;
  }
  EXPECT_FALSE(Read(reader, pack, "none").found);
  // A pack file that does not exist gives 0, not a listed empty entry.
  EXPECT_EQ(PackListsEmptyEntry(&reader, dir.File("absent.mlz").c_str(), "none"), 0);

  const std::string longest(63, 'N'), full(64, 'N');
  for (const std::string* name : {&longest, &full}) {
    WriteBytes(pack, BuildPack("RLZ2", {{"e", 40, 40, 0, 0}, {*name, 0, 0, 0, 40}}, data));
    PackReader fresh;
    // The checked open accepts a 63-byte name but refuses one that fills all 64 bytes with no
    // terminating zero, although a plain lookup reads such an entry (905).
    EXPECT_EQ(OpenPackChecked(&fresh, pack.c_str()), name == &longest ? 1 : 0) << name->size();
  }
}

// The directory places every entry: data back to back in directory order.
// One damaged offset costs its own entry alone, one damaged stored size its
// entry and the one after it (whose start it moves); every other entry still
// reads byte for byte, and no entry is read from another entry's bytes.  The
// damaged entry is a picture, a script (LZSS-coded) or a voice, first, in the
// middle, before a placeholder (an entry of no bytes) and last.
TEST(PackReader, AnEntryOutOfItsPlaceCostsItAndTheOneWhoseBoundItShares) {
  TempFolder dir("formats");
  struct Item {
    std::string name;
    Bytes bytes;
    bool coded;
  };
  struct Kind {
    const char* what;
    Item target;
    Item sameSize;  // the entry after it, of the same size
  };
  const Kind kinds[] = {
      {"picture",
       {"AdvData\\GRP\\bg\\iv_vlm00a.rbp", Pattern(40, 1), false},
       {"AdvData\\GRP\\bg\\bg01.rbp", Pattern(40, 2), false}},
      {"script",
       {"AdvData\\mes\\Start.mes", formats_test::ScriptLikeText(400), true},
       {"AdvData\\mes\\s02.mes", Pattern(40, 3), false}},
      {"voice",
       {"VOICE\\vlm\\vlm_0001.mp3", Pattern(40, 4), false},
       {"VOICE\\dov\\dov_0001.mp3", Pattern(40, 5), false}},
  };
  enum Field { kOffset, kSize };
  struct Row {
    const char* what;
    Field field;
    // The damaged value from the whole directory's offsets and sizes.
    long long (*value)(const std::vector<DWORD>& offsets, const std::vector<DWORD>& sizes, size_t t);
  };
  const Row rows[] = {
      {"offset of the entry before", kOffset,
       [](auto& o, auto&, size_t t) { return t > 0 ? (long long)o[t - 1] : -1; }},
      {"offset of the entry after", kOffset,
       [](auto& o, auto&, size_t t) { return t + 1 < o.size() ? (long long)o[t + 1] : -1; }},
      {"offset one byte on", kOffset, [](auto& o, auto&, size_t t) { return (long long)o[t] + 1; }},
      {"offset one byte back", kOffset, [](auto& o, auto&, size_t t) { return t > 0 ? (long long)o[t] - 1 : -1; }},
      {"offset inside another entry", kOffset,
       [](auto& o, auto& s, size_t t) {
         // The entry two after the target, or the first one when that is past the end; its offset
         // plus half its size lands inside its bytes.
         const size_t other = t + 2 < o.size() ? t + 2 : 0;
         return (long long)(o[other] + s[other] / 2);
       }},
      {"stored size one more", kSize, [](auto&, auto& s, size_t t) { return (long long)s[t] + 1; }},
      {"stored size one less", kSize, [](auto&, auto& s, size_t t) { return (long long)s[t] - 1; }},
  };
  for (const Kind& kind : kinds) {
    for (size_t t : {size_t(0), size_t(1), size_t(2), size_t(5)}) {
      // Six entries, one a placeholder; the damaged one at t.
      std::vector<Item> items = {{"AdvData\\GRP\\bg\\first.rbp", Pattern(30, 6), false},
                                 {"AdvData\\mes\\second.mes", formats_test::ScriptLikeText(300, 3), true},
                                 {"AdvData\\GRP\\ev\\third.rbp", Pattern(50, 7), false},
                                 {"", {}, false},
                                 {"AdvData\\GRP\\ev\\fifth.rbp", Pattern(60, 8), false},
                                 {"AdvData\\GRP\\ev\\sixth.rbp", Pattern(20, 9), false}};
      // The next entry is swapped for the same-size one unless it is the placeholder at index 3 or
      // the target is last, as at t = 2 and t = 5.
      items[t] = kind.target;
      if (t + 1 < items.size() && !items[t + 1].name.empty()) items[t + 1] = kind.sameSize;
      const std::string whole = dir.File("whole.mlz");
      CPackWriter writer;
      // Begin takes as many slots as there are items, so each AddEntry fills one and none is left
      // over.
      ASSERT_TRUE(writer.Begin(whole.c_str(), static_cast<int>(items.size())));
      for (const Item& item : items)
        ASSERT_TRUE(writer.AddEntry(item.name.c_str(), item.bytes.data(), static_cast<DWORD>(item.bytes.size()),
                                    item.coded ? TRUE : FALSE));
      ASSERT_TRUE(writer.Finish());
      const Bytes file = ReadBytes(whole);
      std::vector<DWORD> offsets, sizes;
      // Offsets and sizes are read back from the written directory, since coded entries' sizes are
      // known only after writing.
      for (size_t i = 0; i < items.size(); ++i) {
        sizes.push_back(GetLe32(&file[RlzDirectorySize(i) + 64]));
        offsets.push_back(GetLe32(&file[RlzDirectorySize(i) + 76]));
      }
      // The whole pack reads as written.
      {
        PackReader reader;
        for (const Item& item : items)
          if (!item.name.empty()) EXPECT_EQ(Read(reader, whole, item.name.c_str()).bytes, item.bytes) << item.name;
        // The undamaged placeholder is listed as an empty entry.
        EXPECT_EQ(PackListsEmptyEntry(&reader, whole.c_str(), ""), 1);
      }
      for (const Row& row : rows) {
        const long long value = row.value(offsets, sizes, t);
        // A negative value means the neighbour the row needs does not exist, as with the entry
        // before at t = 0.
        if (value < 0) continue;  // no such neighbour
        SCOPED_TRACE(std::string(kind.what) + " at " + std::to_string(t) + ": " + row.what);
        Bytes damaged = file;
        BYTE* record = damaged.data() + RlzDirectorySize(t);
        if (row.field == kOffset) {
          PutLe32(record + 76, static_cast<DWORD>(value));
        } else {
          PutLe32(record + 64, static_cast<DWORD>(value));
          // A stored entry's sizes agree, so that only its place tells.
          if (GetLe32(record + 72) == RLZ_METHOD_STORED) PutLe32(record + 68, static_cast<DWORD>(value));
        }
        const std::string pack = dir.File("damaged.mlz");
        WriteBytes(pack, damaged);
        PackReader reader;
        for (size_t i = 0; i < items.size(); ++i) {
          // A wrong stored size moves the end of entry t, the bound it shares with the start of
          // entry t + 1, so both are refused; a wrong offset costs entry t alone. With t = 5, the
          // last, t + 1 names no entry.
          const bool refused = i == t || (row.field == kSize && i == t + 1);
          const Item& item = items[i];
          SCOPED_TRACE("entry " + std::to_string(i) + " " + item.name);
          if (item.name.empty()) {
            // The placeholder: whole, or damaged when its start moved.
            EXPECT_EQ(PackListsEmptyEntry(&reader, pack.c_str(), ""), refused ? 0 : 1);
            EXPECT_EQ(PackListsEntry(&reader, pack.c_str(), ""), refused ? 1 : 0);
            continue;
          }
          const Entry e = Read(reader, pack, item.name.c_str());
          EXPECT_EQ(e.found, !refused);
          if (!refused) EXPECT_EQ(e.bytes, item.bytes);
          // A refused entry is told as damaged, not as missing or empty.
          EXPECT_EQ(PackListsEntry(&reader, pack.c_str(), item.name.c_str()), 1);
          EXPECT_EQ(PackListsEmptyEntry(&reader, pack.c_str(), item.name.c_str()), 0);
        }
      }
    }
  }
}

// Every entry of a pack the writer makes lies where its directory places it,
// placeholders and LZSS-coded entries among them.
TEST(PackWriter, EveryEntryLiesWhereTheDirectoryPlacesIt) {
  TempFolder dir("formats");
  const std::string pack = dir.File("p.mlz");
  const Bytes text = formats_test::ScriptLikeText(700), a = Pattern(33, 1);
  CPackWriter writer;
  ASSERT_TRUE(writer.Begin(pack.c_str(), 5));
  ASSERT_TRUE(writer.AddEntry("", nullptr, 0, FALSE));
  ASSERT_TRUE(writer.AddEntry("text", text.data(), 700, TRUE));
  ASSERT_TRUE(writer.AddEntry("", nullptr, 0, FALSE));
  ASSERT_TRUE(writer.AddEntry("a", a.data(), 33, FALSE));
  ASSERT_TRUE(writer.AddEntry("", nullptr, 0, FALSE));
  ASSERT_TRUE(writer.Finish());
  const Bytes file = ReadBytes(pack);
  // The data size is what follows the five records, the same as the sum of the entries' stored
  // sizes.
  const unsigned long long dataSize = file.size() - RlzDirectorySize(5);
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(RlzEntryIsWhole(file.data(), 5, dataSize, i), 1) << i;
  // An index past the count is not whole.
  EXPECT_EQ(RlzEntryIsWhole(file.data(), 5, dataSize, 5), 0);
  // One more data byte than the entries cover fails the last entry, whose end must meet the data's
  // end.
  EXPECT_EQ(RlzEntryIsWhole(file.data(), 5, dataSize + 1, 4), 0);  // data past the last entry's end
}

TEST(PackReader, FailedOpenKeepsThePreviousDirectory) {
  TempFolder dir("formats");
  const std::string good = dir.File("good.mlz"), bad = dir.File("bad.mlz");
  const Bytes data = Pattern(40, 10);
  WriteBytes(good, BuildPack("RLZ2", {{"e", 40, 40, 0, 0}}, data));
  WriteBytes(bad, BuildPack("RLZX", {{"e", 40, 40, 0, 0}}, data));
  PackReader reader;
  ASSERT_TRUE(Read(reader, good, "e").found);
  // The directory held after a good open, and the path it came from, survive a failed open of a
  // damaged pack and of a missing one, and the good pack still reads.
  const BYTE* held = reader.directory;
  EXPECT_FALSE(Read(reader, bad, "e").found);
  EXPECT_FALSE(Read(reader, dir.File("missing.mlz"), "e").found);
  EXPECT_EQ(reader.directory, held);
  EXPECT_STREQ(reader.cachedPath, good.c_str());
  EXPECT_EQ(Read(reader, good, "e").bytes, data);
}

}  // namespace
