// The converter programs and the voice pack: a damaged field of the voice
// index costs only its voices, over an earlier complete output; a pack that
// cannot be created says what became of the earlier one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "formats/le_bytes.h"
#include "formats/pack_format.h"
#include "tests/e2e/converter_programs.h"
#include "tests/support/file_io.h"
#include "tests/support/temp_folder.h"
#include "tools/sample_game.h"
#include "tools/sample_sounds.h"

using namespace convtest;

namespace {

// The small game with a voice index of four voices.
vtools::SampleTable GameWithVoices(std::vector<uint8_t> index) {
  vtools::SampleTable table = SmallGame();
  table.push_back(vtools::BytesFile("AdvData\\voice.dat", std::move(index)));
  return table;
}

std::vector<uint8_t> FourVoices() {
  return vtools::VoiceIndexFile({{"a.pcm", vtools::VoiceBody::Deflated, 500, 22050, 1, 0.2},
                                 {"b.pcm", vtools::VoiceBody::Deflated, 600, 22050, 1, 0.2},
                                 {"c.pcm", vtools::VoiceBody::Deflated, 700, 22050, 1, 0.2},
                                 {"d.pcm", vtools::VoiceBody::Deflated, 800, 22050, 1, 0.2}});
}

// A pack's entries: name ("" for a placeholder) and stored bytes.
std::vector<std::pair<std::string, std::vector<uint8_t>>> Entries(const std::vector<uint8_t>& pack) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> entries;
  if (pack.size() < RLZ_HEADER_SIZE) return entries;
  RlzPackHeader h;
  LoadRlzPackHeader(pack.data(), &h);
  const uint64_t directory = RlzDirectorySize(h.entryCount);
  if (directory > pack.size()) return entries;
  for (uint32_t i = 0; i < h.entryCount; ++i) {
    RlzPackEntry e;
    LoadRlzPackEntry(pack.data() + RlzDirectorySize(i), &e);
    std::vector<uint8_t> data;
    const uint64_t at = directory + e.dataOffset;
    if (at + e.storedSize <= pack.size()) data.assign(pack.begin() + long(at), pack.begin() + long(at + e.storedSize));
    entries.emplace_back(std::string(e.name, strnlen(e.name, RLZ_NAME_SIZE)), std::move(data));
  }
  return entries;
}

// The names of a pack's entries, "" for a placeholder.
std::vector<std::string> EntryNames(const std::vector<uint8_t>& pack) {
  std::vector<std::string> names;
  for (const auto& entry : Entries(pack)) names.push_back(entry.first);
  return names;
}

// A voice index of these voices in which every record that names no sound
// has an empty body: its offset is the next record's, or the file's size.
std::vector<uint8_t> EmptyPlaceholderIndex(const std::vector<vtools::SampleVoiceOptions>& voices) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> records;
  for (const vtools::SampleVoiceOptions& v : voices)
    records.push_back({v.name, v.body == vtools::VoiceBody::Other ? std::vector<uint8_t>{} : vtools::VoiceBodyImage(v)});
  return vtools::VoiceIndexOfBodies(records);
}

}  // namespace

// Over an earlier complete output, a voice index whose first record's sound
// offset is damaged (16, inside the index) gives a new pack of the other
// voices, the damaged one failed and named with its field and record; the
// voices are never "0 items".
TEST(ConvertGameProgram, ADamagedFirstVoiceOffsetCostsOneVoice) {
  const std::string game = vtest::ScratchFolder("e2e", "voice-offset-game");
  std::vector<uint8_t> index = FourVoices();
  ASSERT_TRUE(vtools::WriteSampleGame(game, GameWithVoices(index)));
  const std::string out = vtest::ScratchFolder("e2e", "voice-offset-out");
  const ProgramRun first = RunTool(out, CONVERT_GAME, {"--screen", "320x240", game, out});
  ASSERT_EQ(first.status, 0) << first.errors;
  const std::string pack = out + "/data/voice.mlz";
  ASSERT_EQ(EntryNames(vtest::ReadBytes(pack)),
            (std::vector<std::string>{"VOICE\\a.mp3", "VOICE\\b.mp3", "VOICE\\c.mp3", "VOICE\\d.mp3"}));

  PutLe32(index.data() + 4 + 60, 16);
  ASSERT_TRUE(vtools::WriteSampleGame(game, GameWithVoices(index)));
  const ProgramRun run = RunTool(out, CONVERT_GAME, {"--screen", "320x240", game, out});
  EXPECT_EQ(run.status, 1) << run.errors;
  EXPECT_TRUE(Holds(run.errors, "convert_game: failed: " + game +
                                    "/AdvData/voice.dat (voice a.pcm): the sound offset of record 0 is damaged: it "
                                    "points into the index\n"))
      << run.errors;
  EXPECT_EQ(CountOf(run.errors, "convert_game: failed: "), 1) << run.errors;
  EXPECT_TRUE(Holds(run.errors, "convert_game: voices: 4 items\n")) << run.errors;
  EXPECT_FALSE(Holds(run.errors, "voices: 0 items")) << run.errors;
  EXPECT_TRUE(Holds(run.errors, "convert_game: 6 of 7 items converted, 1 failed; data folder: ")) << run.errors;
  EXPECT_TRUE(SummaryAddsUp(run.errors)) << run.errors;
  EXPECT_EQ(EntryNames(vtest::ReadBytes(pack)),
            (std::vector<std::string>{"", "VOICE\\b.mp3", "VOICE\\c.mp3", "VOICE\\d.mp3"}));
  EXPECT_FALSE(AnyTemporary(Listing(out + "/data")));
}

// A voice pack that cannot be created (a folder where its temporary file
// goes) says whether an earlier pack was kept, on the error stream and in
// the box, by both programs; the earlier pack stays byte for byte.
TEST(ConverterPrograms, AVoicePackNotCreatedSaysWhetherTheEarlierOneWasKept) {
  const std::string game = vtest::ScratchFolder("e2e", "voice-kept-game");
  ASSERT_TRUE(vtools::WriteSampleGame(game, GameWithVoices(FourVoices())));
  // 。以前のパックはそのまま残っています / 。以前のパックはありませんでした
  const std::string kept = "。以前のパックはそのまま残っています\n", none = "。以前のパックはありませんでした\n";
  const struct {
    const char* name;  // of the case and its folder
    bool dialog;
    bool earlier;
  } cases[] = {{"convert_game-none", false, false},
               {"convert_game-earlier", false, true},
               {"convVelmi-none", true, false},
               {"convVelmi-earlier", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = vtest::ScratchFolder("e2e", std::string("voice-kept-") + c.name);
    const std::string data = out + "/data";
    if (c.earlier) {
      const ProgramRun first = RunTool(out, CONVERT_GAME, {"--screen", "320x240", game, out});
      ASSERT_EQ(first.status, 0) << first.errors;
    }
    fs::create_directories(data + "/voice.mlz.tmp");
    const std::vector<uint8_t> before = c.earlier ? vtest::ReadBytes(data + "/voice.mlz") : std::vector<uint8_t>{};
    const ProgramRun run =
        c.dialog ? RunConverter(out, game) : RunTool(out, CONVERT_GAME, {"--screen", "320x240", game, out});
    EXPECT_EQ(run.status, 1) << run.errors;
    const std::string head =
        (c.dialog ? "convVelmi: " : "convert_game: failed: ") + data + "/voice.mlz: cannot be created (";
    const std::string tail = std::string("; no voice was converted; ") +
                             (c.earlier ? "the earlier pack was kept\n" : "there was no earlier pack\n");
    const size_t at = run.errors.find(head);
    ASSERT_NE(at, std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.compare(run.errors.find('\n', at) + 1 - tail.size(), tail.size(), tail), 0) << run.errors;
    if (c.dialog) {
      // data/voice.mlz: 作成できませんでした（…）。音声は変換されていません（4 件）。以前のパックは…
      const size_t box = run.errors.find("convVelmi: data/voice.mlz: 作成できませんでした（");
      ASSERT_NE(box, std::string::npos) << run.errors;
      const std::string words = "。音声は変換されていません（4 件）" + (c.earlier ? kept : none);
      EXPECT_EQ(run.errors.compare(run.errors.find('\n', box) + 1 - words.size(), words.size(), words), 0)
          << run.errors;
      EXPECT_TRUE(BoxAddsUp(BoxLines(run.errors))) << run.errors;
    }
    if (c.earlier) {
      EXPECT_EQ(vtest::ReadBytes(data + "/voice.mlz"), before);
    } else {
      EXPECT_FALSE(fs::exists(data + "/voice.mlz"));
    }
    EXPECT_TRUE(fs::is_directory(data + "/voice.mlz.tmp"));
  }
}

// Over an earlier complete output, a voice index whose record count is too
// small (half, or 0) with records after it: every record is read and
// converted into a pack byte for byte the clean run's, and one line names
// the damaged count, the records read and the next step; the run fails.
TEST(ConvertGameProgram, AVoiceCountTooSmallReadsEveryRecord) {
  const std::string game = vtest::ScratchFolder("e2e", "voice-count-game");
  const std::vector<uint8_t> index = FourVoices();
  ASSERT_TRUE(vtools::WriteSampleGame(game, GameWithVoices(index)));
  const std::string out = vtest::ScratchFolder("e2e", "voice-count-out");
  const ProgramRun first = RunTool(out, CONVERT_GAME, {"--screen", "320x240", game, out});
  ASSERT_EQ(first.status, 0) << first.errors;
  const std::string pack = out + "/data/voice.mlz";
  const std::vector<uint8_t> complete = vtest::ReadBytes(pack);
  ASSERT_EQ(EntryNames(complete),
            (std::vector<std::string>{"VOICE\\a.mp3", "VOICE\\b.mp3", "VOICE\\c.mp3", "VOICE\\d.mp3"}));

  for (const uint32_t count : {2u, 0u}) {
    SCOPED_TRACE("count " + std::to_string(count));
    std::vector<uint8_t> damaged = index;
    PutLe32(damaged.data(), count);
    ASSERT_TRUE(vtools::WriteSampleGame(game, GameWithVoices(damaged)));
    const ProgramRun run = RunTool(out, CONVERT_GAME, {"--screen", "320x240", game, out});
    EXPECT_EQ(run.status, 1) << run.errors;
    EXPECT_TRUE(Holds(run.errors, "convert_game: failed: " + game + "/AdvData/voice.dat: its record count, " +
                                      std::to_string(count) +
                                      ", is damaged: its index holds 4 records, which were all read; copy "
                                      "AdvData/voice.dat from the game again\n"))
        << run.errors;
    EXPECT_EQ(CountOf(run.errors, "voice.dat"), 2) << run.errors;  // the line names it, and the step
    EXPECT_TRUE(Holds(run.errors, "convert_game: voices: 4 items\n")) << run.errors;
    EXPECT_TRUE(Holds(run.errors, "convert_game: 7 of 7 items converted, 0 failed; data folder: ")) << run.errors;
    EXPECT_TRUE(SummaryAddsUp(run.errors)) << run.errors;
    EXPECT_TRUE(vtest::ReadBytes(pack) == complete);
    EXPECT_FALSE(AnyTemporary(Listing(out + "/data")));
  }
}

// Over an earlier complete output, a voice index whose records that name no
// sound have empty bodies (the offset of one the next record's, of the last
// the file's size) is well-formed: first, in the middle, two in a row or
// last, the run succeeds and every voice is byte for byte the clean run's.
TEST(ConvertGameProgram, EmptyPlaceholderBodiesConvertAsAWholeIndex) {
  using vtools::SampleVoiceOptions;
  const std::vector<SampleVoiceOptions> sample = vtools::SampleVoices(vtools::SampleSize::Small);
  ASSERT_EQ(sample[3].name, "readme.txt");
  const std::string game = vtest::ScratchFolder("e2e", "voice-empty-game");
  ASSERT_TRUE(vtools::WriteSampleGame(game, GameWithVoices(vtools::VoiceIndexFile(sample))));
  const std::string out = vtest::ScratchFolder("e2e", "voice-empty-out");
  const ProgramRun first = RunTool(out, CONVERT_GAME, {"--screen", "320x240", game, out});
  ASSERT_EQ(first.status, 0) << first.errors;
  const std::string pack = out + "/data/voice.mlz";
  std::map<std::string, std::vector<uint8_t>> clean;
  for (auto& [name, data] : Entries(vtest::ReadBytes(pack)))
    if (!name.empty()) clean[name] = std::move(data);
  ASSERT_EQ(clean.size(), 5u);

  const SampleVoiceOptions readme = sample[3], noext{"noext", vtools::VoiceBody::Other};
  std::vector<SampleVoiceOptions> sounds = sample;
  sounds.erase(sounds.begin() + 3);
  const auto with = [&](std::initializer_list<std::pair<size_t, SampleVoiceOptions>> put) {
    std::vector<SampleVoiceOptions> voices = sounds;
    for (const auto& [at, v] : put) voices.insert(voices.begin() + long(at), v);
    return voices;
  };
  const struct {
    const char* what;
    std::vector<SampleVoiceOptions> voices;
  } cases[] = {
      {"in the middle", sample},
      {"first", with({{0, readme}})},
      {"two in a row", with({{3, readme}, {4, noext}})},
      {"last", with({{5, readme}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(vtools::WriteSampleGame(game, GameWithVoices(EmptyPlaceholderIndex(c.voices))));
    const ProgramRun run = RunTool(out, CONVERT_GAME, {"--screen", "320x240", game, out});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_FALSE(Holds(run.errors, "failed: ")) << run.errors;
    EXPECT_TRUE(Holds(run.errors, "convert_game: voices: " + std::to_string(c.voices.size()) + " items\n"))
        << run.errors;
    // Three pictures and scripts, five voices, the placeholders passed over.
    const size_t placeholders = c.voices.size() - 5;
    EXPECT_TRUE(Holds(run.errors, "convert_game: 8 of " + std::to_string(3 + c.voices.size()) +
                                      " items converted, 0 failed, " + std::to_string(placeholders) +
                                      " passed over; data folder: "))
        << run.errors;
    EXPECT_TRUE(SummaryAddsUp(run.errors)) << run.errors;
    const auto entries = Entries(vtest::ReadBytes(pack));
    ASSERT_EQ(entries.size(), c.voices.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      SCOPED_TRACE(c.voices[i].name);
      if (c.voices[i].body == vtools::VoiceBody::Other) {
        EXPECT_EQ(entries[i].first, "");
        EXPECT_TRUE(entries[i].second.empty());
        continue;
      }
      EXPECT_EQ(clean.count(entries[i].first), 1u) << entries[i].first;
      if (clean.count(entries[i].first) == 1)
        EXPECT_TRUE(entries[i].second == clean[entries[i].first]) << entries[i].first << " is not the clean run's";
    }
    EXPECT_FALSE(AnyTemporary(Listing(out + "/data")));
  }
}
