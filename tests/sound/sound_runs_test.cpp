// The sound steps of a conversion run over sample desktop games: every music
// track, effect and voice entry is decoded by mpg123 or oggdec and checked
// against the tone it was made from; failures and placeholders as counted.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "converter/conv_file_make.h"
#include "converter/sound/voice_index.h"
#include "formats/le_bytes.h"
#include "formats/pack_format.h"
#include "sound_fixtures.h"
#include "tools/sample_sounds.h"
#include "tests/support/disk_flushes.h"
#include "tests/support/file_io.h"

namespace {

using namespace soundtest;
namespace fs = std::filesystem;

struct PackEntry {
  std::string name;
  Bytes data;
  DWORD method;
};

std::vector<PackEntry> ReadPack(const Bytes& pack) {
  std::vector<PackEntry> out;
  if (pack.size() < RLZ_HEADER_SIZE) return out;
  RlzPackHeader h;
  LoadRlzPackHeader(pack.data(), &h);
  EXPECT_TRUE(IsRlzPackMagic(pack.data()));
  EXPECT_EQ(pack.size(), h.totalSize);
  const uint64_t dir = RlzDirectorySize(h.entryCount);
  if (dir > pack.size()) return out;
  for (DWORD i = 0; i < h.entryCount; ++i) {
    RlzPackEntry e;
    LoadRlzPackEntry(pack.data() + RlzDirectorySize(i), &e);
    EXPECT_EQ(e.storedSize, e.unpackedSize);
    EXPECT_LE(dir + e.dataOffset + e.storedSize, pack.size());
    PackEntry p{std::string(e.name, strnlen(e.name, RLZ_NAME_SIZE)), {}, e.method};
    if (dir + e.dataOffset + e.storedSize <= pack.size())
      p.data.assign(pack.begin() + long(dir + e.dataOffset), pack.begin() + long(dir + e.dataOffset + e.storedSize));
    out.push_back(p);
  }
  return out;
}

// Checks one encoded sound against its tone: target rate and channels, the
// length (MP3 adds the coder's delay and padding) and the frequency.
void CheckSound(const Bytes& coded, int encoder, int rate44k, int stereo, double seconds, double hz,
                const std::string& what) {
  SCOPED_TRACE(what);
  Pcm got;
  std::string err;
  ASSERT_TRUE(encoder == 0 ? DecodeMp3(coded, &got, &err) : DecodeOgg(coded, &got, &err)) << err;
  EXPECT_EQ(rate44k ? 44100 : 22050, got.rate);
  EXPECT_EQ(stereo ? 2 : 1, got.channels);
  const double extra = encoder == 0 ? 0.07 : 0.0;
  EXPECT_NEAR(seconds + extra, got.seconds(), encoder == 0 ? 0.08 : 0.03);
  EXPECT_NEAR(hz, DominantHz(got), 10);
}

struct Job {
  explicit Job(const fs::path& game, const fs::path& out, int encoder) {
    const int bitrates[2] = {7, 4}, rates[2] = {1, 0};
    job = new CConvFileMake(bitrates, rates, 1, 80);
    std::snprintf(job->m_sourceFolder, sizeof job->m_sourceFolder, "%s", game.c_str());
    std::snprintf(job->m_outputFolder, sizeof job->m_outputFolder, "%s", out.c_str());
    job->m_doPictures = 0;
    job->m_encoder = encoder;
  }
  ~Job() { delete job; }
  CConvFileMake* job;
};

class SoundRuns : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    setenv("VELMI_MODULE_PATH", VELMI_MODULE_DIR, 1);
    unsetenv("VELMI_REGISTRY");
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : test)
      if (c == '/') c = '_';
    root_ = fs::path(TempDir()) / ("velmi_sound_runs_" + std::to_string(getpid()) + "_" + test);
    fs::remove_all(root_);
    fs::create_directories(root_ / "out");
  }
  void TearDown() override { fs::remove_all(root_); }

  // Music and effects: each file that the table made decodes, or is absent
  // when the converter passes it over.
  void CheckMusicAndEffects(vtools::SampleSize size, int encoder) {
    const char* ext = encoder == 0 ? "mp3" : "ogg";
    for (int kind = 0; kind < 2; ++kind) {
      const auto rows = kind == 0 ? vtools::SampleMusic(size) : vtools::SampleEffects(size);
      for (const vtools::SoundRow& r : rows) {
        char name[32];
        std::snprintf(name, sizeof name, "%03d.%s", r.number, ext);
        const fs::path file = root_ / "out" / "data" / (kind == 0 ? "bgm" : "se") / name;
        const bool converted =
            r.spec.shape != vtools::SoundShape::Compressed && (kind == 1 || r.spec.shape == vtools::SoundShape::Pcm);
        ASSERT_EQ(converted, fs::exists(file)) << r.path;
        if (converted) CheckSound(vtest::ReadBytes(file), encoder, 1, 1, r.spec.seconds, r.spec.hz, r.path);
      }
    }
  }

  fs::path root_;
};

TEST_P(SoundRuns, SmallSampleGame) {
  const int encoder = GetParam();
  vtools::SampleTable table;
  vtools::AddSoundRows(table, vtools::SampleSize::Small);
  // Files the converter cannot code: a head without channels, an empty file,
  // one too short to hold a head.
  Bytes bad = vtools::SoundImage({vtools::SoundShape::Pcm, 440, 22050, 1, 0.1});
  bad[14] = 0;
  table.push_back(vtools::BytesFile("AdvData\\SE\\100.pcm", bad));
  table.push_back(vtools::BytesFile("AdvData\\SE\\101.pcm", {}));
  table.push_back(vtools::BytesFile("AdvData\\MUSIC\\040.pcm", {1, 2, 3}));
  ASSERT_TRUE(vtools::WriteSampleGame((root_ / "game").string(), table));
  // A stale result from an earlier run must not survive a failed encode.
  fs::create_directories(root_ / "out" / "data" / "se");
  std::ofstream(root_ / "out" / "data" / "se" / (encoder == 0 ? "100.mp3" : "100.ogg")) << "stale";

  Job j(root_ / "game", root_ / "out", encoder);
  j.job->Run();
  ASSERT_TRUE(j.job->IsFinished());

  const auto music = vtools::SampleMusic(vtools::SampleSize::Small);
  const auto effects = vtools::SampleEffects(vtools::SampleSize::Small);
  const auto voices = vtools::SampleVoices(vtools::SampleSize::Small);
  const int files = int(music.size() + effects.size()) + 3;
  EXPECT_EQ(files + int(voices.size()), j.job->TotalCount());
  EXPECT_EQ(j.job->TotalCount(), j.job->DoneCount());
  EXPECT_EQ(3, j.job->FailureCount());
  EXPECT_FALSE(fs::exists(root_ / "out" / "data" / "se" / (encoder == 0 ? "100.mp3" : "100.ogg")));
  EXPECT_FALSE(fs::exists(root_ / "out" / "data" / "se" / (encoder == 0 ? "101.mp3" : "101.ogg")));
  CheckMusicAndEffects(vtools::SampleSize::Small, encoder);

  const std::vector<PackEntry> pack = ReadPack(vtest::ReadBytes((root_ / "out" / "data" / "voice.mlz").string()));
  ASSERT_EQ(voices.size(), pack.size());
  const char* ext = encoder == 0 ? ".mp3" : ".ogg";
  const std::map<std::string, std::string> names = {{"v0001.pcm", "VOICE\\v0001"},
                                                    {"v0002.pcm", "VOICE\\v0002"},
                                                    {"v0003.pcm", "VOICE\\v0003"},
                                                    {"chara\\v0005.PCM", "VOICE\\chara\\v0005"},
                                                    {"chara\\sub\\a.b.pcm", "VOICE\\chara\\sub\\a.b"}};
  for (size_t i = 0; i < voices.size(); ++i) {
    const vtools::SampleVoiceOptions& v = voices[i];
    EXPECT_EQ(0u, pack[i].method);
    if (v.body == vtools::VoiceBody::Other) {
      EXPECT_EQ("", pack[i].name);
      EXPECT_TRUE(pack[i].data.empty());
      continue;
    }
    EXPECT_EQ(names.at(v.name) + ext, pack[i].name);
    const double hz = v.body == vtools::VoiceBody::Coded ? vtools::CodedVoiceHz(v) : v.hz;
    CheckSound(pack[i].data, encoder, 0, 0, v.seconds, hz, v.name);
  }
}

INSTANTIATE_TEST_SUITE_P(Encoders, SoundRuns, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param == 0 ? "Mp3" : "Ogg"; });

Bytes Index(const std::vector<std::pair<Bytes, Bytes>>& records) {
  Bytes b(4);
  b[0] = uint8_t(records.size());
  uint32_t offset = uint32_t(4 + 64 * records.size());
  for (const auto& [name, body] : records) {
    Bytes n = name;
    n.resize(60, 0);
    b.insert(b.end(), n.begin(), n.end());
    AppendLe32(b, offset);
    offset += uint32_t(body.size());
  }
  for (const auto& r : records) b.insert(b.end(), r.second.begin(), r.second.end());
  return b;
}
Bytes Name(const std::string& s) { return Bytes(s.begin(), s.end()); }

bool AnyTemporary(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".tmp") return true;
  return false;
}

TEST_F(SoundRuns, VoiceRecordsThatCannotBeConverted) {
  const Bytes good = vtools::VoiceBodyImage({"x.pcm", vtools::VoiceBody::Deflated, 500, 22050, 1, 0.2});
  Bytes broken = good;
  broken[40] ^= 0xFF;  // the deflated stream no longer inflates
  Bytes overclaim = vtools::VoiceBodyImage({"y.pcm", vtools::VoiceBody::Coded, 700, 22050, 1, 0.2});
  overclaim[4] = 0xFF;  // far more samples than its coded blocks carry
  overclaim[5] = 0xFF;
  overclaim[6] = 0xFF;
  const std::vector<std::pair<Bytes, Bytes>> records = {
      {Name("ok.pcm"), good},
      {Bytes(60, 'a'), good},                       // no terminator
      {Name(std::string(55, 'l') + ".pcm"), good},  // too long for the entry
      {Name("broken.pcm"), broken},
      {Name("claims.pcm"), overclaim},
      {Name("short.pcm"), Bytes(10, 0)},
      {Name("ok2.pcm"), good},
  };
  vtools::SampleTable table = {vtools::BytesFile("AdvData\\voice.dat", Index(records))};
  ASSERT_TRUE(vtools::WriteSampleGame((root_ / "game").string(), table));
  Job j(root_ / "game", root_ / "out", 0);
  j.job->m_doMusic = 0;
  j.job->Run();
  EXPECT_EQ(7, j.job->TotalCount());
  EXPECT_EQ(7, j.job->DoneCount());
  EXPECT_EQ(5, j.job->FailureCount());
  const auto pack = ReadPack(vtest::ReadBytes((root_ / "out" / "data" / "voice.mlz").string()));
  ASSERT_EQ(7u, pack.size());
  EXPECT_EQ("VOICE\\ok.mp3", pack[0].name);
  EXPECT_EQ("VOICE\\ok2.mp3", pack[6].name);
  for (int i = 1; i < 6; ++i) {
    EXPECT_EQ("", pack[i].name) << i;
    EXPECT_TRUE(pack[i].data.empty()) << i;
  }
  CheckSound(pack[6].data, 0, 0, 0, 0.2, 500, "ok2");
}

// An index file cut short takes the voices whose sound lay beyond its end:
// one cause, told once for the index with their count; each keeps its
// place in the pack as a placeholder and counts as failed.  A cut that
// leaves no voice writes no pack.
TEST_F(SoundRuns, VoicesBeyondTheEndOfACutIndexAreOneLine) {
  const Bytes good = vtools::VoiceBodyImage({"x.pcm", vtools::VoiceBody::Deflated, 500, 22050, 1, 0.2});
  std::vector<std::pair<Bytes, Bytes>> five;
  for (int i = 0; i < 5; ++i) five.push_back({Name("v" + std::to_string(i) + ".pcm"), good});
  Bytes cut = Index(five);
  cut.resize(4 + 64 * 5 + 2 * good.size() + 10);  // into the third voice's sound
  Bytes pastTheEnd = Index({{Name("far.pcm"), good}});
  pastTheEnd[67] = 0x7F;  // its offset far beyond the file
  const std::string index = (root_ / "game" / "AdvData" / "voice.dat").string();
  const fs::path packPath = root_ / "out" / "data" / "voice.mlz";
  const struct {
    const char* what;
    Bytes file;
    int32_t voices, outside;
    std::vector<std::string> lines;
  } cases[] = {
      {"three cut away", cut, 5, 3, {index + ": the file is cut short: the sounds of 3 voices lie outside it"}},
      {"one past the end",
       pastTheEnd,
       1,
       1,
       {index + ": the file is cut short: the sound of 1 voice lies outside it",
        packPath.string() + ": not written, as the damaged voice index gave no voice; there was no earlier pack"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_ / "out" / "data");
    ASSERT_TRUE(vtools::WriteSampleGame((root_ / "game").string(), {vtools::BytesFile("AdvData\\voice.dat", c.file)}));
    Job j(root_ / "game", root_ / "out", 0);
    j.job->m_doMusic = 0;
    j.job->Run();
    EXPECT_EQ(c.voices, j.job->TotalCount());
    EXPECT_EQ(c.outside, j.job->FailedItemCount());
    EXPECT_EQ(c.voices - c.outside, j.job->ConvertedCount());
    const std::vector<CConvFileMake::Failure> failures = j.job->TakeFailures();
    ASSERT_EQ(c.lines.size(), failures.size());
    for (size_t i = 0; i < failures.size(); ++i) EXPECT_EQ(FailureText(failures[i]), c.lines[i]);
    EXPECT_EQ(failures[0].items, c.outside);
    // The box counts the voices: 音声 N 件.
    const std::string box = FailureBoxLine(failures[0], (root_ / "game").c_str(), (root_ / "out").c_str());
    EXPECT_NE(box.find("\x89\xB9\x90\xBA " + std::to_string(c.outside) + " \x8C\x8F"), std::string::npos) << box;
    if (c.outside == c.voices) {
      EXPECT_FALSE(fs::exists(packPath));
      continue;
    }
    const auto pack = ReadPack(vtest::ReadBytes(packPath.string()));
    ASSERT_EQ(size_t(c.voices), pack.size());
    for (int i = 0; i < c.voices; ++i) EXPECT_EQ(i < c.voices - c.outside, !pack[size_t(i)].name.empty()) << i;
  }
}

// The places ParseVoiceIndex gives the records, one letter each: '.' in
// order inside the file, 'o' outside a file cut short, 'i' its offset points
// into the index, 'p' past the end while later ones lie inside, 'x' out of
// order, 'e' its sound ends at the next record's damaged offset, 's' its
// offset equals another's, 'c' it and another are out of order with each
// other, 'z' its offset is the end of the file.
std::string Places(const std::vector<VoiceRecord>& records) {
  std::string out;
  for (const VoiceRecord& r : records) out += ".oipxescz"[int(r.place)];
  return out;
}

// One damaged field of a voice index costs only the records whose sounds it
// bounds, each failed and named with the field and the record; no single
// field, the count or an offset, decides how many records the index holds,
// and no voice is stored with another voice's sound.  Each row: what the
// parser makes of the file, then a run over it whose voices are byte for
// byte those of the whole index's run.
TEST_F(SoundRuns, ADamagedVoiceIndexFieldCostsOnlyTheVoicesItBounds) {
  // Four deflated voices and a RIFF one, each of its own tone.
  std::vector<std::pair<Bytes, Bytes>> five;
  for (int i = 0; i < 5; ++i) {
    const vtools::VoiceBody kind = i == 4 ? vtools::VoiceBody::Wave : vtools::VoiceBody::Deflated;
    five.push_back({Name("v" + std::to_string(i) + ".pcm"),
                    vtools::VoiceBodyImage({"x.pcm", kind, 500.0 + 100 * i, 22050, 1, 0.2})});
  }
  const Bytes whole = Index(five);
  // Bytes after each sound that hold no offset: 1 and 16 after deflated
  // streams, 7 after the RIFF image.
  std::vector<std::pair<Bytes, Bytes>> padded = five;
  padded[1].second.resize(padded[1].second.size() + 1, 0xA5);
  padded[3].second.resize(padded[3].second.size() + 16, 0x5A);
  padded[4].second.resize(padded[4].second.size() + 7, 0x77);
  const auto swapped = [&](int a, int b) {
    Bytes file = whole;
    const uint32_t offsetA = GetLe32(file.data() + 4 + 64 * a + 60);
    PutLe32(file.data() + 4 + 64 * a + 60, GetLe32(file.data() + 4 + 64 * b + 60));
    PutLe32(file.data() + 4 + 64 * b + 60, offsetA);
    return file;
  };
  const auto offsetAt = [](const Bytes& b, int record) { return GetLe32(b.data() + 4 + 64 * record + 60); };
  const auto withOffset = [&](int record, uint32_t offset) {
    Bytes b = whole;
    PutLe32(b.data() + 4 + 64 * record + 60, offset);
    return b;
  };
  const auto withCount = [&](uint32_t count) {
    Bytes b = whole;
    PutLe32(b.data(), count);
    return b;
  };
  // A count of 3 whose bytes after its records are no records: the fourth
  // record's name does not end inside its 60 bytes.
  Bytes notRecords = withCount(3);
  std::fill(notRecords.begin() + 4 + 64 * 3, notRecords.begin() + 4 + 64 * 3 + 60, 'n');
  Bytes cut = whole;
  cut.resize(offsetAt(whole, 2) + 10);  // into the third voice's sound
  // The five voices with records that name no sound (placeholders) put in
  // before the voices numbered in `before` (5: after the last), each with
  // `body`: none, so that its offset is the next record's (for the last
  // one, the file's size).
  const auto withPlaceholders = [&](const std::vector<int>& before, const Bytes& body = {}) {
    static const char* const kNames[] = {"readme.txt", "noext", "v9.pcm.bak"};
    std::vector<std::pair<Bytes, Bytes>> records;
    for (int v = 0; v <= 5; ++v) {
      for (const int b : before)
        if (b == v) records.push_back({Name(kNames[records.size() % 3]), body});
      if (v < 5) records.push_back(five[size_t(v)]);
    }
    return Index(records);
  };
  const auto moved = [](Bytes b, int record, uint32_t offset) {
    PutLe32(b.data() + 4 + 64 * record + 60, offset);
    return b;
  };
  // Records 0 v0, 1 v1, 2 a placeholder, 3 v2, 4 v3, 5 v4.
  const Bytes emptyInTheMiddle = withPlaceholders({2});
  const Bytes fullInTheMiddle = withPlaceholders({2}, Bytes(40, 'r'));
  // Records 0 to 4 the voices, 5 a placeholder.
  const Bytes emptyLast = withPlaceholders({5});
  const std::string index = (root_ / "game" / "AdvData" / "voice.dat").string();
  const auto voice = [&](int n) { return index + " (voice v" + std::to_string(n) + ".pcm): "; };
  const std::string overrun = index +
                              ": its record count is larger than its index, which holds 5 records before the sound "
                              "data; the records beyond them were not counted";
  const auto countDamaged = [&](int count) {
    return index + ": its record count, " + std::to_string(count) +
           ", is damaged: its index holds 5 records, which were all read; copy AdvData/voice.dat from the game again";
  };
  const struct {
    const char* what;
    Bytes file;
    std::string places;
    uint64_t beyond;
    int32_t converted, failed;
    std::vector<std::string> lines;
    int32_t records = 5;
    uint64_t pastCount = 0;
    std::vector<std::string> notes = {};
  } cases[] = {
      {"whole", whole, ".....", 0, 5, 0, {}},
      {"the first offset 16",
       withOffset(0, 16),
       "i....",
       0,
       4,
       1,
       {voice(0) + "the sound offset of record 0 is damaged: it points into the index"}},
      {"the first offset inside the index, past its own record: the records after it still count",
       withOffset(0, 200),
       "i....",
       0,
       4,
       1,
       {voice(0) + "the sound offset of record 0 is damaged: it points into the index"}},
      {"a middle offset inside the index, past its own record",
       withOffset(2, 4 + 64 * 3 + 8),
       ".ei..",
       0,
       3,
       2,
       {voice(1) + "its sound ends at the sound offset of record 2, which is damaged and out of order with it",
        voice(2) + "the sound offset of record 2 is damaged: it points into the index"}},
      {"a middle offset past the end of the file",
       withOffset(2, uint32_t(whole.size()) + 1000),
       ".ep..",
       0,
       3,
       2,
       {voice(1) + "its sound ends at the sound offset of record 2, which is damaged and out of order with it",
        voice(2) + "the sound offset of record 2 is damaged: it points past the end of the file, while later "
                   "offsets lie inside it"}},
      {"a middle offset out of order: the sound before it still lies in order",
       withOffset(2, offsetAt(whole, 4) + 1),
       "..x..",
       0,
       4,
       1,
       {voice(2) + "the sound offset of record 2 is damaged: it is out of order with the offsets around it"}},
      {"a count one too large", withCount(6), ".....", 1, 5, 0, {overrun}},
      {"a count of 2000", withCount(2000), ".....", 1995, 5, 0, {overrun}},
      {"a file cut inside the sounds",
       cut,
       "..ooo",
       0,
       2,
       3,
       {index + ": the file is cut short: the sounds of 3 voices lie outside it"}},
      {"a count one too small", withCount(4), ".....", 0, 5, 0, {countDamaged(4)}, 5, 1},
      {"a count of half", withCount(2), ".....", 0, 5, 0, {countDamaged(2)}, 5, 3},
      {"a count of 1", withCount(1), ".....", 0, 5, 0, {countDamaged(1)}, 5, 4},
      {"a count of 0", withCount(0), ".....", 0, 5, 0, {countDamaged(0)}, 5, 5},
      {"a count too small, followed by bytes that are no records",
       notRecords,
       "...",
       0,
       3,
       0,
       {},
       3,
       0,
       {index + ": the file holds bytes that its index of 3 records does not name; they were not read"}},
      {"an offset equal to the one before",
       withOffset(2, offsetAt(whole, 1)),
       ".ss..",
       0,
       3,
       2,
       {voice(1) + "the sound offset of record 1 equals record 2's",
        voice(2) + "the sound offset of record 2 equals record 1's"}},
      {"an offset equal to the one after",
       withOffset(2, offsetAt(whole, 3)),
       "..ss.",
       0,
       3,
       2,
       {voice(2) + "the sound offset of record 2 equals record 3's",
        voice(3) + "the sound offset of record 3 equals record 2's"}},
      {"a swapped pair",
       swapped(2, 3),
       "..cc.",
       0,
       3,
       2,
       {voice(2) + "the sound offset of record 2 is out of order with record 3's",
        voice(3) + "the sound offset of record 3 is out of order with record 2's"}},
      {"an offset moved to the middle of another sound",
       withOffset(1, offsetAt(whole, 3) + 100),
       ".x...",
       0,
       4,
       1,
       {voice(1) + "the sound offset of record 1 is damaged: it is out of order with the offsets around it"}},
      {"an offset moved to the start of the next-but-one sound",
       withOffset(1, offsetAt(whole, 3)),
       ".x...",
       0,
       4,
       1,
       {voice(1) + "the sound offset of record 1 is damaged: it is out of order with the offsets around it"}},
      {"the last offset equal to the file's size",
       withOffset(4, uint32_t(whole.size())),
       "....z",
       0,
       4,
       1,
       {voice(4) + "the sound offset of record 4 is the end of the file, which leaves it no sound"}},
      {"bytes after sounds that hold no offset", Index(padded), ".....", 0, 5, 0, {}},
      // A placeholder's empty body (its offset the next record's) is whole
      // and makes no pair: every voice converts as the whole index's.
      {"an empty placeholder first", withPlaceholders({0}), "......", 0, 5, 0, {}, 6},
      {"an empty placeholder in the middle", emptyInTheMiddle, "......", 0, 5, 0, {}, 6},
      {"two empty placeholders in a row", withPlaceholders({3, 3}), ".......", 0, 5, 0, {}, 7},
      {"an empty placeholder last, its offset the file's size", emptyLast, "......", 0, 5, 0, {}, 6},
      {"empty placeholders first, in the middle and last", withPlaceholders({0, 2, 2, 5}), ".........", 0, 5, 0, {},
       9},
      // Two sounds at one offset stay a pair beside an empty placeholder.
      {"an empty placeholder before two sounds at one offset",
       moved(emptyInTheMiddle, 4, offsetAt(emptyInTheMiddle, 3)),
       "...ss.",
       0,
       3,
       2,
       {voice(2) + "the sound offset of record 3 equals record 4's",
        voice(3) + "the sound offset of record 4 equals record 3's"},
       6},
      {"two sounds at one offset with an empty placeholder between them",
       moved(emptyInTheMiddle, 1, offsetAt(emptyInTheMiddle, 2)),
       ".s.s..",
       0,
       3,
       2,
       {voice(1) + "the sound offset of record 1 equals record 3's",
        voice(2) + "the sound offset of record 3 equals record 1's"},
       6},
      // A sound whose offset is the next placeholder's has an empty sound:
      // the two offsets cannot both be right.
      {"a sound at the offset of the placeholder after it",
       moved(fullInTheMiddle, 1, offsetAt(fullInTheMiddle, 2)),
       ".ss...",
       0,
       4,
       1,
       {voice(1) + "the sound offset of record 1 equals record 2's"},
       6},
      {"a sound at the end of the file before an empty last placeholder",
       moved(emptyLast, 4, uint32_t(emptyLast.size())),
       "....z.",
       0,
       4,
       1,
       {voice(4) + "the sound offset of record 4 is the end of the file, which leaves it no sound"},
       6},
  };
  std::map<std::string, Bytes> clean;  // the whole index's voices, by entry name
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<VoiceRecord> records;
    uint64_t beyond = 0;
    VoiceIndexCount counted;
    ASSERT_TRUE(ParseVoiceIndex(c.file.data(), c.file.size(), c.file.size(), &records, &beyond, &counted));
    EXPECT_EQ(Places(records), c.places);
    EXPECT_EQ(beyond, c.beyond);
    EXPECT_EQ(counted.pastCount, c.pastCount);
    EXPECT_EQ(counted.unnamedBytes, !c.notes.empty());

    fs::remove_all(root_ / "out" / "data");
    ASSERT_TRUE(vtools::WriteSampleGame((root_ / "game").string(), {vtools::BytesFile("AdvData\\voice.dat", c.file)}));
    Job j(root_ / "game", root_ / "out", 0);
    j.job->m_doMusic = 0;
    j.job->Run();
    EXPECT_EQ(c.records, j.job->TotalCount());
    EXPECT_EQ(c.converted, j.job->ConvertedCount());
    EXPECT_EQ(c.failed, j.job->FailedItemCount());
    std::vector<std::string> lines, notes;
    for (const CConvFileMake::Failure& f : j.job->TakeFailures()) lines.push_back(FailureText(f));
    EXPECT_EQ(lines, c.lines);
    for (const CConvFileMake::Failure& f : j.job->TakeNotes()) notes.push_back(FailureText(f));
    EXPECT_EQ(notes, c.notes);
    // The pack keeps every record's place; the voices converted are in it,
    // each byte for byte the whole index's voice of its name.
    const auto pack = ReadPack(vtest::ReadBytes((root_ / "out" / "data" / "voice.mlz").string()));
    EXPECT_EQ(size_t(c.records), pack.size());
    if (pack.size() != size_t(c.records)) continue;
    if (clean.empty()) {
      for (const PackEntry& e : pack) clean[e.name] = e.data;
    }
    int32_t named = 0;
    for (const PackEntry& e : pack) {
      if (e.name.empty()) continue;
      ++named;
      ASSERT_EQ(clean.count(e.name), 1u) << e.name;
      EXPECT_TRUE(e.data == clean[e.name]) << e.name << " holds another sound";
    }
    EXPECT_EQ(c.converted, named);
  }
}

// A damaged voice index that gives no voice writes no pack: an earlier one
// stays byte for byte, and the line says which.  A well-formed index
// replaces it, also one of no record.
TEST_F(SoundRuns, ADamagedVoiceIndexWithoutAVoiceKeepsTheEarlierPack) {
  const Bytes good = vtools::VoiceBodyImage({"x.pcm", vtools::VoiceBody::Deflated, 500, 22050, 1, 0.2});
  Bytes damaged = Index({{Name("v0.pcm"), good}});
  PutLe32(damaged.data() + 64, 16);  // its one offset points into the index
  const Bytes earlier = {'R', 'L', 'Z', '2', 'e', 'a', 'r', 'l', 'i', 'e', 'r'};
  const fs::path pack = root_ / "out" / "data" / "voice.mlz";
  const std::string index = (root_ / "game" / "AdvData" / "voice.dat").string();
  const std::string game = (root_ / "game").string(), out = (root_ / "out").string();
  // 。以前のパックはそのまま残っています / 。以前のパックはありませんでした
  const std::string keptWords =
      "\x81\x42\x88\xC8\x91O\x82\xCC\x83p\x83"
      "b\x83N\x82\xCD\x82\xBB\x82\xCC\x82\xDC\x82\xDC\x8E"
      "c\x82\xC1\x82\xC4"
      "\x82\xA2\x82\xDC\x82\xB7";
  const std::string noneWords =
      "\x81\x42\x88\xC8\x91O\x82\xCC\x83p\x83"
      "b\x83N\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5"
      "\x82\xBD";
  const struct {
    const char* what;
    Bytes file;
    bool earlierThere;
    std::string lastLine;  // "" for none
    uintmax_t packSize;    // 0: the earlier pack, or none
  } cases[] = {
      {"damaged, no earlier pack", damaged, false,
       pack.string() + ": not written, as the damaged voice index gave no voice; there was no earlier pack", 0},
      {"damaged, an earlier pack", damaged, true,
       pack.string() + ": not written, as the damaged voice index gave no voice; the earlier pack was kept", 0},
      {"no record fits, an earlier pack",
       {0xFF, 0xFF, 0xFF, 0x7F, 1, 2},
       true,
       index + ": the voice index is damaged; no voice was converted; copy AdvData/voice.dat from the game again; the "
               "earlier pack was kept",
       0},
      {"well-formed, no record", {0, 0, 0, 0}, true, "", 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_ / "out" / "data");
    fs::create_directories(root_ / "out" / "data");
    if (c.earlierThere) {
      ASSERT_TRUE(vtest::WriteBytes(pack.string(), earlier));
    }
    ASSERT_TRUE(vtools::WriteSampleGame(game, {vtools::BytesFile("AdvData\\voice.dat", c.file)}));
    Job j(root_ / "game", root_ / "out", 0);
    j.job->m_doMusic = 0;
    j.job->Run();
    const std::vector<CConvFileMake::Failure> failures = j.job->TakeFailures();
    if (c.lastLine.empty()) {
      EXPECT_TRUE(failures.empty());
    } else {
      ASSERT_FALSE(failures.empty());
      EXPECT_EQ(FailureText(failures.back()), c.lastLine);
      const std::string box = FailureBoxLine(failures.back(), game.c_str(), out.c_str());
      const std::string& words = c.earlierThere ? keptWords : noneWords;
      EXPECT_EQ(box.compare(box.size() - words.size(), words.size(), words), 0) << box;
      // The damaged index's box says the next step: ゲームの AdvData/voice.dat をもう一度コピーしてください
      if (c.lastLine.find("copy AdvData/voice.dat") != std::string::npos) {
        EXPECT_NE(box.find("\x83Q\x81[\x83\x80\x82\xCC AdvData/voice.dat \x82\xF0\x82\xE0\x82\xA4\x88\xEA\x93x\x83R"
                           "\x83s\x81[\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2"),
                  std::string::npos)
            << box;
      }
    }
    if (c.packSize != 0) {
      EXPECT_EQ(fs::file_size(pack), c.packSize);
    } else if (c.earlierThere) {
      EXPECT_EQ(vtest::ReadBytes(pack), earlier);
    } else {
      EXPECT_FALSE(fs::exists(pack));
    }
    EXPECT_FALSE(AnyTemporary(root_ / "out" / "data"));
  }
}

TEST_F(SoundRuns, VoiceIndexEdges) {
  // No records: a pack of its 16-byte head; nothing counted.
  ASSERT_TRUE(
      vtools::WriteSampleGame((root_ / "game").string(), {vtools::BytesFile("AdvData\\voice.dat", {0, 0, 0, 0})}));
  {
    Job j(root_ / "game", root_ / "out", 1);
    j.job->Run();
    EXPECT_EQ(0, j.job->TotalCount());
    EXPECT_EQ(0, j.job->FailureCount());
    EXPECT_EQ(16u, fs::file_size(root_ / "out" / "data" / "voice.mlz"));
  }
  // A count whose records run past the file: no pack, one failure.
  fs::remove(root_ / "out" / "data" / "voice.mlz");
  ASSERT_TRUE(vtools::WriteSampleGame((root_ / "game").string(),
                                      {vtools::BytesFile("AdvData\\voice.dat", {0xFF, 0xFF, 0xFF, 0x7F, 1, 2})}));
  {
    Job j(root_ / "game", root_ / "out", 1);
    j.job->Run();
    EXPECT_EQ(1, j.job->FailureCount());
    EXPECT_FALSE(fs::exists(root_ / "out" / "data" / "voice.mlz"));
  }
  // No index at all: no pack, nothing counted.
  fs::remove(root_ / "game" / "AdvData" / "voice.dat");
  {
    Job j(root_ / "game", root_ / "out", 1);
    j.job->Run();
    EXPECT_EQ(0, j.job->TotalCount());
    EXPECT_EQ(0, j.job->FailureCount());
    EXPECT_FALSE(fs::exists(root_ / "out" / "data" / "voice.mlz"));
  }
}

// Sounds cut short (the head or the "data" chunk claims more than the file
// holds): coded as far as they go, and counted, so the run reports them.
TEST_F(SoundRuns, SoundsCutShortAreCodedAndCounted) {
  Bytes track = vtools::SoundImage({vtools::SoundShape::Pcm, 440, 22050, 1, 0.5});
  track.resize(track.size() - 4000);
  Bytes effect = vtools::SoundImage({vtools::SoundShape::Wave16, 440, 22050, 1, 0.5});
  effect.resize(effect.size() - 4000);
  const Bytes whole = vtools::SoundImage({vtools::SoundShape::Pcm, 440, 22050, 1, 0.5});
  ASSERT_TRUE(vtools::WriteSampleGame((root_ / "game").string(), {vtools::BytesFile("AdvData\\MUSIC\\001.pcm", track),
                                                                  vtools::BytesFile("AdvData\\SE\\002.pcm", effect),
                                                                  vtools::BytesFile("AdvData\\SE\\003.pcm", whole)}));
  Job j(root_ / "game", root_ / "out", 0);
  j.job->Run();
  EXPECT_EQ(3, j.job->TotalCount());
  EXPECT_EQ(2, j.job->FailureCount());
  for (const char* f : {"bgm/001.mp3", "se/002.mp3", "se/003.mp3"})
    EXPECT_TRUE(fs::exists(root_ / "out" / "data" / f)) << f;
}

// A plain ".pcm" whose file holds samples after the length its header gives
// is converted to that length, and one note tells the bytes left out; the
// run fails nothing.  Less than a sample frame after it is no note.
TEST_F(SoundRuns, SamplesAfterTheLengthAreLeftOutWithANote) {
  Bytes track = vtools::SoundImage({vtools::SoundShape::Pcm, 440, 22050, 1, 0.6});
  PutLe32(&track[4], GetLe32(&track[4]) / 2);
  Bytes effect = vtools::SoundImage({vtools::SoundShape::Pcm, 660, 22050, 1, 0.6});
  PutLe32(&effect[4], GetLe32(&effect[4]) - 2);
  Bytes odd = vtools::SoundImage({vtools::SoundShape::Pcm, 550, 22050, 1, 0.6});
  PutLe32(&odd[4], GetLe32(&odd[4]) - 1);
  ASSERT_TRUE(vtools::WriteSampleGame((root_ / "game").string(), {vtools::BytesFile("AdvData\\MUSIC\\001.pcm", track),
                                                                  vtools::BytesFile("AdvData\\SE\\002.pcm", effect),
                                                                  vtools::BytesFile("AdvData\\SE\\003.pcm", odd)}));
  Job j(root_ / "game", root_ / "out", 0);
  j.job->Run();
  EXPECT_EQ(3, j.job->ConvertedCount());
  EXPECT_EQ(0, j.job->FailureCount());
  const std::vector<CConvFileMake::Failure> notes = j.job->TakeNotes();
  ASSERT_EQ(2u, notes.size());
  const std::string game = (root_ / "game").string();
  EXPECT_EQ(FailureText(notes[0]), game +
                                       "/AdvData/MUSIC/001.pcm: the 13230 bytes of samples after the length its "
                                       "header gives were not converted");
  EXPECT_EQ(FailureText(notes[1]),
            game + "/AdvData/SE/002.pcm: the 2 bytes of samples after the length its header gives were not converted");
  const fs::path data = root_ / "out" / "data";
  CheckSound(vtest::ReadBytes(data / "bgm" / "001.mp3"), 0, 1, 1, 0.3, 440, "001");
  CheckSound(vtest::ReadBytes(data / "se" / "002.mp3"), 0, 1, 1, 0.6, 660, "002");
  CheckSound(vtest::ReadBytes(data / "se" / "003.mp3"), 0, 1, 1, 0.6, 550, "003");
}

// A game of one music track (001) and one effect (002), converted to MP3.
void WriteTrackAndEffect(const fs::path& game) {
  ASSERT_TRUE(vtools::WriteSampleGame(
      game.string(),
      {vtools::BytesFile("AdvData\\MUSIC\\001.pcm", vtools::SoundImage({vtools::SoundShape::Pcm, 440, 22050, 1, 0.3})),
       vtools::BytesFile("AdvData\\SE\\002.pcm",
                         vtools::SoundImage({vtools::SoundShape::Wave16, 660, 22050, 1, 0.3}))}));
}

// Each music and effect file is on the disk under its temporary name before
// the rename replaces the earlier file; each folder is flushed once, at the
// end of its stage, and no temporary file stays.
TEST_F(SoundRuns, EachFileIsFlushedBeforeItReplacesTheEarlierOne) {
  WriteTrackAndEffect(root_ / "game");
  const fs::path data = root_ / "out" / "data";
  ASSERT_TRUE(vtest::WriteText((data / "bgm" / "001.mp3").string(), "earlier"));
  vtest::DiskFlushLog log;
  Job j(root_ / "game", root_ / "out", 0);
  j.job->Run();
  EXPECT_EQ(0, j.job->FailureCount());
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"flush 001.mp3.tmp", "move 001.mp3.tmp 001.mp3", "flush bgm",
                                                   "flush 002.mp3.tmp", "move 002.mp3.tmp 002.mp3", "flush se"}));
  CheckSound(vtest::ReadBytes(data / "bgm" / "001.mp3"), 0, 1, 1, 0.3, 440, "001");
  CheckSound(vtest::ReadBytes(data / "se" / "002.mp3"), 0, 1, 1, 0.3, 660, "002");
  EXPECT_FALSE(AnyTemporary(data / "bgm"));
  EXPECT_FALSE(AnyTemporary(data / "se"));

  // A folder that cannot be flushed holds files written and renamed, their
  // items converted: the disk did not confirm the files renamed into it in
  // the stage, a failure of the run told with why, apart from the data not
  // converted.
  ASSERT_TRUE(
      vtools::WriteSampleGame((root_ / "game").string(),
                              {vtools::BytesFile("AdvData\\MUSIC\\003.pcm",
                                                 vtools::SoundImage({vtools::SoundShape::Pcm, 550, 22050, 1, 0.3}))}));
  log.Clear();
  VelmiFailFlushFileBuffers(2);  // 001.mp3.tmp and 003.mp3.tmp are flushed, their folder is not
  Job again(root_ / "game", root_ / "out", 0);
  again.job->Run();
  const std::vector<CConvFileMake::Failure> failures = again.job->TakeFailures();
  ASSERT_EQ(1u, failures.size());
  const std::string bgm = (data / "bgm").string();
  EXPECT_EQ(FailureText(failures[0]), bgm +
                                          ": was written but the disk did not confirm it (input/output error (the "
                                          "disk failed)); 2 files were renamed into it");
  EXPECT_EQ(1, again.job->FailureCount());
  EXPECT_EQ(0, again.job->UnconvertedCount());
  EXPECT_EQ(2, again.job->UnconfirmedFileCount());
  EXPECT_EQ(RunSummary(*again.job), "3 of 3 items converted, 0 failed, 2 files not confirmed by the disk");
  // 書き込みましたが、ディスクが確かめられなかったファイルが 2 件ありました。
  const std::string filesLine =
      "\x8F\x91\x82\xAB\x8D\x9E\x82\xDD\x82\xDC\x82\xB5\x82\xBD\x82\xAA\x81"
      "A\x83"
      "f\x83"
      "B\x83X\x83N\x82\xAA\x8Am\x82\xA9\x82\xDF\x82\xE7\x82\xEA\x82\xC8\x82\xA9\x82\xC1\x82\xBD\x83t\x83@\x83"
      "C\x83\x8B\x82\xAA 2 \x8C\x8F\x82\xA0\x82\xE8\x82\xDC\x82\xB5\x82\xBD\x81"
      "B";
  const std::string game = (root_ / "game").string(), out = (root_ / "out").string();
  EXPECT_EQ(FailureBox(failures, game.c_str(), out.c_str()),
            filesLine + "\n" + FailureBoxLine(failures[0], game.c_str(), out.c_str()));
  CheckSound(vtest::ReadBytes(data / "bgm" / "003.mp3"), 0, 1, 1, 0.3, 550, "003");
}

// A music or effect file that cannot be written is named with the system's
// reason (a path in the way named with it); the earlier file of its name
// stays byte for byte, with the line saying so, and its temporary file is
// removed (but a folder in its place).  The other file is written.
TEST_F(SoundRuns, AFailedWriteKeepsTheEarlierFileAndSaysWhy) {
  WriteTrackAndEffect(root_ / "game");
  const fs::path data = root_ / "out" / "data";
  const std::string game = (root_ / "game").string(), out = (root_ / "out").string();
  const Bytes earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
  enum class Setup { kFlushFails, kDiskFull, kFolderAtTheName, kFolderAtTheTemporaryName, kReadOnly, kInUse };
  const struct {
    const char* what;
    Setup setup;
    const char* file;    // below data
    const char* source;  // below the game folder
    std::string reason;
    bool kept;
  } cases[] = {
      {"the disk fails the flush", Setup::kFlushFails, "bgm/001.mp3", "AdvData/MUSIC/001.pcm",
       "input/output error (the disk failed)", true},
      {"a full disk", Setup::kDiskFull, "se/002.mp3", "AdvData/SE/002.pcm", "disk full", true},
      {"a folder at the name", Setup::kFolderAtTheName, "bgm/001.mp3", "AdvData/MUSIC/001.pcm",
       "a folder has that name", false},
      {"a folder at the temporary name", Setup::kFolderAtTheTemporaryName, "se/002.mp3", "AdvData/SE/002.pcm",
       out + "/data/se/002.mp3.tmp is a folder", true},
      {"a read-only file", Setup::kReadOnly, "bgm/001.mp3", "AdvData/MUSIC/001.pcm", "the file is read-only", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(data);
    fs::create_directories(data / "bgm");
    fs::create_directories(data / "se");
    const fs::path file = data / c.file;
    const fs::path other = data / (std::string(c.file) == "bgm/001.mp3" ? "se/002.mp3" : "bgm/001.mp3");
    vtest::DiskFlushLog log;
    if (c.setup == Setup::kFolderAtTheName) {
      fs::create_directories(file);
    } else {
      ASSERT_TRUE(vtest::WriteBytes(file.string(), earlier));
    }
    if (c.setup == Setup::kFlushFails) VelmiFailFlushFileBuffers(0);
    // The track's write is the second of the run, after the other file's.
    if (c.setup == Setup::kDiskFull) VelmiFailWriteFile(1);
    const std::string temporary = file.string() + ".tmp";
    if (c.setup == Setup::kFolderAtTheTemporaryName) fs::create_directories(temporary);
    if (c.setup == Setup::kReadOnly) fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
    // The temporary file held open, shared with nobody, as another program would.
    const HANDLE held = c.setup == Setup::kInUse ? CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr,
                                                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)
                                                 : INVALID_HANDLE_VALUE;
    ASSERT_TRUE(c.setup != Setup::kInUse || held != INVALID_HANDLE_VALUE);
    Job j(root_ / "game", root_ / "out", 0);
    j.job->Run();
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    EXPECT_EQ(1, j.job->FailureCount());
    const std::vector<CConvFileMake::Failure> failures = j.job->TakeFailures();
    ASSERT_EQ(1u, failures.size());
    EXPECT_EQ(FailureText(failures[0]), game + "/" + c.source + ": cannot write " + out + "/data/" + c.file + " (" +
                                            c.reason + ")" + (c.kept ? "; the earlier file was kept" : ""));
    // 。以前のファイルはそのまま残っています
    const std::string kept =
        "\x81\x42\x88\xC8\x91O\x82\xCC\x83t\x83@\x83\x43\x83\x8B\x82\xCD\x82\xBB\x82\xCC\x82\xDC\x82\xDC"
        "\x8E\x63\x82\xC1\x82\xC4\x82\xA2\x82\xDC\x82\xB7";
    const std::string box = FailureBoxLine(failures[0], game.c_str(), out.c_str());
    EXPECT_EQ(c.kept, box.size() > kept.size() && box.compare(box.size() - kept.size(), kept.size(), kept) == 0) << box;
    if (c.kept) {
      EXPECT_EQ(earlier, vtest::ReadBytes(file));
    } else {
      EXPECT_TRUE(fs::is_directory(file));
    }
    if (c.setup == Setup::kFolderAtTheTemporaryName) {
      EXPECT_TRUE(fs::is_directory(temporary));
      fs::remove(temporary);
    }
    // The other program's file, whose open was refused, is not touched.
    if (c.setup == Setup::kInUse) {
      EXPECT_TRUE(fs::is_regular_file(temporary));
      fs::remove(temporary);
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(temporary)));
    EXPECT_FALSE(AnyTemporary(data / "bgm"));
    EXPECT_FALSE(AnyTemporary(data / "se"));
    EXPECT_TRUE(fs::is_regular_file(other));
    fs::permissions(file, fs::perms::owner_all, fs::perm_options::add);
  }
  VelmiFailWriteFile(-1);

  // Another program's file open at the temporary name, shared with nobody,
  // is a plain file there: it is not opened, the file is written beside it
  // and replaces the earlier one, and it stays as it was.
  fs::remove_all(data);
  fs::create_directories(data / "se");
  ASSERT_TRUE(vtest::WriteBytes((data / "se" / "002.mp3").string(), earlier));
  const std::string temporary = (data / "se" / "002.mp3.tmp").string();
  const HANDLE held =
      CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  Job j(root_ / "game", root_ / "out", 0);
  j.job->Run();
  CloseHandle(held);
  EXPECT_EQ(0, j.job->FailureCount());
  EXPECT_NE(earlier, vtest::ReadBytes(data / "se" / "002.mp3"));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(temporary)));
  EXPECT_EQ(0u, fs::file_size(temporary));
  fs::remove(temporary);
  EXPECT_FALSE(AnyTemporary(data / "bgm"));
  EXPECT_FALSE(AnyTemporary(data / "se"));
}

// The full-count folder: 48 tracks and 230 effects (the compressed ones
// passed over) and the whole voice index, coded to MP3 and all decoded.
TEST_F(SoundRuns, FullCountSampleGame) {
  vtools::SampleTable table;
  vtools::AddSoundRows(table, vtools::SampleSize::Full);
  ASSERT_TRUE(vtools::WriteSampleGame((root_ / "game").string(), table));
  Job j(root_ / "game", root_ / "out", 0);
  j.job->Run();
  const auto voices = vtools::SampleVoices(vtools::SampleSize::Full);
  EXPECT_EQ(48 + 230 + int(voices.size()), j.job->TotalCount());
  EXPECT_EQ(j.job->TotalCount(), j.job->DoneCount());
  EXPECT_EQ(0, j.job->FailureCount());
  CheckMusicAndEffects(vtools::SampleSize::Full, 0);
  const auto pack = ReadPack(vtest::ReadBytes((root_ / "out" / "data" / "voice.mlz").string()));
  ASSERT_EQ(voices.size(), pack.size());
  for (size_t i = 0; i < voices.size(); ++i) {
    const vtools::SampleVoiceOptions& v = voices[i];
    if (v.body == vtools::VoiceBody::Other) {
      EXPECT_EQ("", pack[i].name);
      continue;
    }
    const double hz = v.body == vtools::VoiceBody::Coded ? vtools::CodedVoiceHz(v) : v.hz;
    CheckSound(pack[i].data, 0, 0, 0, v.seconds, hz, v.name);
  }
}

}  // namespace
