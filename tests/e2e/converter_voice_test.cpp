// The converter programs and the voice pack: a damaged field of the voice
// index costs only its voices, over an earlier complete output; a pack that
// cannot be created says what became of the earlier one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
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

// The names of a pack's entries, "" for a placeholder.
std::vector<std::string> EntryNames(const std::vector<uint8_t>& pack) {
  std::vector<std::string> names;
  if (pack.size() < RLZ_HEADER_SIZE) return names;
  RlzPackHeader h;
  LoadRlzPackHeader(pack.data(), &h);
  if (RlzDirectorySize(h.entryCount) > pack.size()) return names;
  for (uint32_t i = 0; i < h.entryCount; ++i) {
    RlzPackEntry e;
    LoadRlzPackEntry(pack.data() + RlzDirectorySize(i), &e);
    names.emplace_back(e.name, strnlen(e.name, RLZ_NAME_SIZE));
  }
  return names;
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
