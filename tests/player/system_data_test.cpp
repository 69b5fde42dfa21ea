// Seen lists, read flags and the system.dat image.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "player/scenario/system_image.h"
#include "formats/le_bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Lists {
  std::unique_ptr<SeenReadBlock> block{new SeenReadBlock()};
  SystemDataState state{block.get(), {0, 0}, {0, 0}, 0, 0, 0};
  CSeenReadLists lists{&state};
  std::vector<int16_t> vars = std::vector<int16_t>(kPersistentVariableCount, 0);

  std::vector<std::string> Names(int list) const {
    std::vector<std::string> out;
    for (const SeenNameNode* n = lists.FirstSeen(list); n; n = lists.NextSeen(n)) out.push_back(n->name);
    return out;
  }
  std::vector<std::string> Records() const {
    std::vector<std::string> out;
    for (const ReadFlagRecord* r = lists.FirstRead(); r; r = lists.NextRead(r))
      out.push_back(std::string(r->scriptName) + ":" +
                    std::string(reinterpret_cast<const char*>(r->bits), sizeof r->bits));
    return out;
  }
};

// AddSeenName gives 1 for a new entry and 0 for a duplicate or a list other than 0 or 1. Both
// lists draw nodes from one pool in the block, so nodeCount reaches 5: four in list 0 and one in
// list 1.
TEST(SeenLists, AddKeepsOneEntryPerListInOrder) {
  Lists l;
  EXPECT_EQ(l.lists.AddSeenName(0, "bg01"), 1);
  EXPECT_EQ(l.lists.AddSeenName(0, "BG01"), 0);  // ASCII letters fold
  EXPECT_EQ(l.lists.AddSeenName(0, "bg02"), 1);
  EXPECT_EQ(l.lists.AddSeenName(1, "bg01"), 1);  // the other list
  EXPECT_EQ(l.lists.AddSeenName(0, "\x82\x61"), 1);
  EXPECT_EQ(l.lists.AddSeenName(0, "\x82\x41"), 1);  // trail bytes never fold
  EXPECT_EQ(l.lists.AddSeenName(2, "x"), 0);
  EXPECT_EQ(l.lists.AddSeenName(-1, "x"), 0);
  EXPECT_EQ(l.Names(0), (std::vector<std::string>{"bg01", "bg02", "\x82\x61", "\x82\x41"}));
  EXPECT_EQ(l.Names(1), (std::vector<std::string>{"bg01"}));
  EXPECT_EQ(l.block->nodeCount, 5u);
  EXPECT_TRUE(l.lists.HasSeenName(1, "BG01"));
  EXPECT_FALSE(l.lists.HasSeenName(1, "bg02"));

  // A name longer than 63 bytes is cut at a whole character, and the cut
  // name is what further additions are compared with.
  std::string longName(62, 'n');
  longName += "\x88\xa2tail";
  EXPECT_EQ(l.lists.AddSeenName(1, longName.c_str()), 1);
  EXPECT_EQ(l.Names(1).back(), std::string(62, 'n'));
  EXPECT_EQ(l.lists.AddSeenName(1, (std::string(62, 'n') + "\x88\xa2other").c_str()), 0);
}

TEST(SeenLists, FullPoolsRefuseFurtherEntries) {
  Lists l;
  // i & 1 alternates the lists, and both share kSeenNodes nodes, so the next name fails whichever
  // list it targets.
  for (int i = 0; i < kSeenNodes; ++i) ASSERT_EQ(l.lists.AddSeenName(i & 1, std::to_string(i).c_str()), 1);
  EXPECT_EQ(l.lists.AddSeenName(0, "one more"), 0);
  EXPECT_EQ(l.Names(0).size() + l.Names(1).size(), size_t(kSeenNodes));
  for (int i = 0; i < kReadFlagRecords; ++i)
    ASSERT_NE(l.lists.SetReadFlag(("s" + std::to_string(i)).c_str(), i % 512), nullptr);
  EXPECT_EQ(l.lists.SetReadFlag("new", 0), nullptr);
  EXPECT_EQ(l.lists.TestReadFlag("new", 0), 0);
  EXPECT_NE(l.lists.SetReadFlag("s5", 6), nullptr);  // an existing record still takes bits
  EXPECT_NE(l.lists.TestReadFlag("S5", 6), 0);
}

// Block b lives in byte b >> 3 under mask 1 << (b & 7). For example, 255 is byte 31, mask 0x80,
// and 511 is the top bit of byte 63.
TEST(ReadFlags, BlocksZeroTo511AreRemembered) {
  Lists l;
  EXPECT_EQ(l.lists.TestReadFlag("s", 0), 0);  // empty list
  for (int b : {0, 7, 8, 255, 511}) {
    ReadFlagRecord* r = l.lists.SetReadFlag("s", b);
    ASSERT_NE(r, nullptr) << b;
    EXPECT_NE(r->bits[b >> 3] & (1 << (b & 7)), 0) << b;
  }
  // Blocks outside 0..511 are refused before any record is made, so the refused "t" leaves
  // recordCount at 1.
  EXPECT_EQ(l.lists.SetReadFlag("s", 512), nullptr);
  EXPECT_EQ(l.lists.SetReadFlag("t", -1), nullptr);
  EXPECT_EQ(l.block->recordCount, 1u);
  // The range runs one past each end, so -1, 512 and 513 must also read as unset.
  for (int b = -1; b <= 513; ++b) {
    bool set = b == 0 || b == 7 || b == 8 || b == 255 || b == 511;
    EXPECT_EQ(l.lists.TestReadFlag("s", b) != 0, set) << b;
  }
  EXPECT_EQ(l.lists.TestReadFlag("other", 0), 0);
}

// system.dat with a few of everything, placed by hand.
Bytes GoldenSystem() {
  Bytes g(105476, 0);
  std::memcpy(g.data(), "YMS0", 4);
  g[4] = 1;          // variable 12,800
  g[105474] = 0xFE;  // variable 65,535 = -2
  g[105475] = 0xFF;
  // All words are little-endian u32, and each string is stored with its NUL.
  auto u32 = [&](uint32_t v) { AppendLe32(g, v); };
  auto str = [&](const char* s) { g.insert(g.end(), s, s + std::strlen(s) + 1); };
  // Section A has count 2 and byte length 10: "bg01" and "BG02" are 5 bytes each with their NULs.
  u32(2);
  u32(10);
  str("bg01");
  str("BG02");
  // Section B is one name of 6 bytes.
  u32(1);
  u32(6);
  str("s0101");
  // Each record is its NUL-terminated name followed by 64 bit bytes, so the length is 6 + 64 for
  // "s0101" plus 4 + 64 for "s02", which is 138.
  u32(2);
  u32(6 + 64 + 4 + 64);
  str("s0101");
  Bytes bits(64, 0);
  // 0x01 in byte 0 and 0x80 in byte 63 set blocks 0 and 511.
  bits[0] = 0x01;
  bits[63] = 0x80;
  g.insert(g.end(), bits.begin(), bits.end());
  str("s02");
  bits.assign(64, 0);
  // 0x04 in byte 1 sets block 8 + 2 = 10.
  bits[1] = 0x04;
  g.insert(g.end(), bits.begin(), bits.end());
  return g;
}

TEST(SystemData, GoldenImageReadsAndWritesByteForByte) {
  Bytes golden = GoldenSystem();
  // The size is 105476 + (8 + 10) + (8 + 6) + (8 + 138) = 105654.
  ASSERT_EQ(golden.size(), 105654u);
  Lists l;
  // The stale entries check that parsing replaces what the lists held before, rather than merging
  // with it.
  l.lists.AddSeenName(0, "stale");
  l.lists.SetReadFlag("stale", 3);
  ASSERT_EQ(ParseSystemImage(golden.data(), golden.size(), l.vars.data(), &l.lists), SystemCheck::kOk);
  EXPECT_EQ(l.vars[0], 1);
  EXPECT_EQ(l.vars[kPersistentVariableCount - 1], -2);
  EXPECT_EQ(l.Names(0), (std::vector<std::string>{"bg01", "BG02"}));
  EXPECT_EQ(l.Names(1), (std::vector<std::string>{"s0101"}));
  EXPECT_NE(l.lists.TestReadFlag("s0101", 0), 0);
  EXPECT_NE(l.lists.TestReadFlag("s0101", 511), 0);
  EXPECT_EQ(l.lists.TestReadFlag("s0101", 10), 0);
  EXPECT_NE(l.lists.TestReadFlag("s02", 10), 0);
  EXPECT_EQ(l.lists.TestReadFlag("s02", 0), 0);  // the stored bytes replace the creating bit
  EXPECT_EQ(l.lists.TestReadFlag("stale", 3), 0);
  // Rebuilding must give the same bytes, including the case of "BG02" and the order of the names.
  EXPECT_EQ(BuildSystemImage(l.vars.data(), l.lists), golden);
}

TEST(SystemData, EmptyListsGiveThreeZeroCountPairs) {
  Lists l;
  Bytes image = BuildSystemImage(l.vars.data(), l.lists);
  // The 24 bytes are three count/length pairs of zero u32s, one per section.
  ASSERT_EQ(image.size(), 105476u + 24);
  EXPECT_EQ(std::memcmp(image.data(), "YMS0", 4), 0);
  for (size_t i = 4; i < image.size(); ++i) ASSERT_EQ(image[i], 0) << i;
}

TEST(SystemData, FullPoolsRoundTrip) {
  Lists l;
  // i * 7 wraps into int16_t for the higher indices. The round trip compares the wrapped values.
  for (int i = 0; i < kPersistentVariableCount; ++i) l.vars[i] = int16_t(i * 7);
  // Names of 63 bytes fill every node and record: the image is far larger
  // than the 327,680 bytes a fixed image would hold.
  auto name = [](char tag, int i) {
    // Padding to exactly 63 bytes gives names at the limit that are never cut, so the names read
    // back equal those added.
    std::string s = tag + std::to_string(i);
    return s + std::string(63 - s.size(), '_');
  };
  // Every third name goes to list 1 and the rest to list 0, so both lists and their order are
  // tested.
  for (int i = 0; i < kSeenNodes; ++i) ASSERT_EQ(l.lists.AddSeenName(i % 3 == 0, name('n', i).c_str()), 1);
  for (int i = 0; i < kReadFlagRecords; ++i)
    ASSERT_NE(l.lists.SetReadFlag(name('r', i).c_str(), (i * 13) % 512), nullptr);
  Bytes image = BuildSystemImage(l.vars.data(), l.lists);
  EXPECT_GT(image.size(), 327680u);

  Lists back;
  ASSERT_EQ(ParseSystemImage(image.data(), image.size(), back.vars.data(), &back.lists), SystemCheck::kOk);
  EXPECT_EQ(back.vars, l.vars);
  EXPECT_EQ(back.Names(0), l.Names(0));
  EXPECT_EQ(back.Names(1), l.Names(1));
  EXPECT_EQ(back.Records(), l.Records());
  EXPECT_EQ(BuildSystemImage(back.vars.data(), back.lists), image);
}

TEST(SystemData, DamagedImagesKeepEverySectionThatReadsWhole) {
  const Bytes golden = GoldenSystem();
  // These offsets follow the golden layout: A's count at 105476, its length 4 bytes later, B's
  // count after A's 8 + 10 bytes, and the record count after B's 8 + 6.
  const size_t aCount = 105476, aLength = 105480, bCount = 105494, rCount = 105508, rLength = 105512;
  struct Case {
    const char* what;
    size_t cutAt;                                    // 0: keep the length
    std::vector<std::pair<size_t, uint32_t>> words;  // u32 values put at offsets
    SystemCheck expect;
    size_t namesA, namesB, records;
    int16_t firstVariable;  // 55 before the read
  };
  const Case cases[] = {
      {"no lists", aCount, {}, SystemCheck::kDamaged, 0, 0, 0, 1},
      {"variables cut", 1000, {}, SystemCheck::kShort, 0, 0, 0, 1},
      {"nothing", 0 + 1, {}, SystemCheck::kShort, 0, 0, 0, 0},
      {"huge A length", 0, {{aLength, 0xFFFFFFF0u}}, SystemCheck::kDamaged, 2, 1, 2, 1},
      {"huge A count", 0, {{aCount, 0xFFFFFFFFu}}, SystemCheck::kDamaged, 2, 1, 2, 1},
      {"A count below its names", 0, {{aCount, 1}}, SystemCheck::kDamaged, 2, 1, 2, 1},
      {"huge B count", 0, {{bCount, 1000000}}, SystemCheck::kDamaged, 2, 1, 2, 1},
      {"last record cut", golden.size() - 1, {}, SystemCheck::kDamaged, 2, 1, 1, 1},
      {"record length past the end", 0, {{rLength, 139}}, SystemCheck::kDamaged, 2, 1, 2, 1},
      {"record count 1 of 2", 0, {{rCount, 1}}, SystemCheck::kDamaged, 2, 1, 2, 1},
      {"record count 3", 0, {{rCount, 3}}, SystemCheck::kDamaged, 2, 1, 2, 1},
      {"record section missing", rCount + 4, {}, SystemCheck::kDamaged, 2, 1, 0, 1},
      // A's count and its second name's NUL damaged: neither word frames A,
      // whose first name is kept; B and the records, found where A's length
      // ends, read whole.
      {"A count and a name damaged", 0, {{aCount, 3}, {aCount + 14, 0x58323047u}}, SystemCheck::kDamaged, 1, 1, 2, 1},
  };
  for (const Case& c : cases) {
    Bytes image = golden;
    // A cutAt of 0 keeps the full length, which is why the "nothing" case cuts to 0 + 1 bytes.
    if (c.cutAt) image.resize(c.cutAt);
    // The overwrites go to the offsets above, on the copy that may already be cut.
    for (auto [at, v] : c.words) PutLe32(&image[at], v);
    Lists l;
    // The value 55 shows whether the variables were replaced: 1 comes from the image, and 0 in the
    // one-byte case shows the variables were overwritten even though none could be read.
    l.vars[0] = 55;
    EXPECT_EQ(ParseSystemImage(image.data(), image.size(), l.vars.data(), &l.lists), c.expect) << c.what;
    EXPECT_EQ(l.Names(0).size(), c.namesA) << c.what;
    EXPECT_EQ(l.Names(1).size(), c.namesB) << c.what;
    EXPECT_EQ(l.Records().size(), c.records) << c.what;
    EXPECT_EQ(l.vars[0], c.firstVariable) << c.what;
  }
  Lists l;
  // A null buffer with length 0 reports kShort, like any image too short to hold the variables.
  EXPECT_EQ(ParseSystemImage(nullptr, 0, l.vars.data(), &l.lists), SystemCheck::kShort);

  // Bytes after the last section: everything is read, and the file is told
  // as not whole.
  Bytes longer = golden;
  // One trailing byte leaves every section readable but turns the result into kDamaged, with the
  // count of extra bytes given in the report.
  longer.push_back(0);
  Lists back;
  SystemReadReport report;
  EXPECT_EQ(ParseSystemImage(longer.data(), longer.size(), back.vars.data(), &back.lists, &report),
            SystemCheck::kDamaged);
  EXPECT_EQ(report.bytesAfter, 1u);
  EXPECT_EQ(back.Records().size(), 2u);
}

TEST(SystemData, RecordsBeyondThePoolAreSkipped) {
  Lists full;
  for (int i = 0; i < kReadFlagRecords; ++i) full.lists.SetReadFlag(("r" + std::to_string(i)).c_str(), 1);
  Bytes image = BuildSystemImage(full.vars.data(), full.lists);
  // Append one more record to the last section and fix its words.
  const char extra[] = "extra";
  // This walks back from the end over each record's 64 bit bytes, its name and NUL, and then the
  // 8-byte count/length header, to find where the records section starts.
  size_t sectionAt = image.size() - (size_t(kReadFlagRecords) * 64);
  for (int i = 0; i < kReadFlagRecords; ++i) sectionAt -= ("r" + std::to_string(i)).size() + 1;
  sectionAt -= 8;
  image.insert(image.end(), extra, extra + sizeof extra);
  image.insert(image.end(), 64, 0xFF);
  auto put = [&](size_t at, uint32_t v) { PutLe32(&image[at], v); };
  // The new length covers all record bytes, including the appended one, so the section stays
  // framed consistently while holding one record more than the pool takes.
  uint32_t length = uint32_t(image.size() - sectionAt - 8);
  put(sectionAt, kReadFlagRecords + 1);
  put(sectionAt + 4, length);
  Lists back;
  // The extra record is read past and dropped without marking the image damaged.
  EXPECT_EQ(ParseSystemImage(image.data(), image.size(), back.vars.data(), &back.lists), SystemCheck::kOk);
  EXPECT_EQ(back.Records(), full.Records());
  EXPECT_EQ(back.lists.TestReadFlag("extra", 0), 0);
}

}  // namespace
