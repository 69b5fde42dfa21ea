// The player builds on game data that is missing, damaged or out of reach,
// started headless: the start without data, a program folder code page 932
// cannot name, pack entries that do not load and pictures the pack lacks,
// each told once in its box with the pack and how to convert again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "formats/pack_format.h"
#include "tests/player/box_words.h"
#include "tests/player/e2e_fixture.h"
#include "tests/player/rbp_builder.h"
#include "tools/mes_text.h"

namespace {

using namespace player_e2e;

// Without game data the start says what is missing, where it was looked for
// (each folder once, in the form a DATA value takes) and how to make it with
// the build's screen, ends with a failure status and writes nothing: the
// user's velmi.cfg stays as it was, no save folder, no system.dat.  A pack
// whose directory holds a name that does not end within its field is
// refused at the start like a pack cut short.  A DATA value with '/' and no
// closing separator is found.
TEST_P(EndToEnd, WithoutGameDataTheStartIsToldAndWritesNothing) {
  const std::string data = dir + "/prog/data", game = dir + "/game";
  ASSERT_TRUE(WritePack(dir + "/good.mlz", TitleSystemPictures(), false));
  const Bytes good = ReadFileBytes(dir + "/good.mlz");
  std::filesystem::create_directories(game);
  ASSERT_TRUE(WriteFileBytes(game + "/" + b.pack, good));
  Bytes unterminated = good;
  std::fill_n(unterminated.begin() + RLZ_HEADER_SIZE, RLZ_NAME_SIZE, uint8_t('x'));
  enum PackKind { kNone, kEmpty, kCut, kUnterminated };
  const struct {
    const char* what;
    std::string folders;  // the GAME_INST_FOLDER lines
    PackKind pack;        // what data/ beside the program holds
    int status;
    const char* key = "";  // the key the list names data/ beside the program by
  } cases[] = {
      {"no data folder", "", kNone, 1},
      {"a DATA folder that is missing", "DATA01=..\\missing\\\r\n", kNone, 1},
      {"an empty pack", "", kEmpty, 1},
      {"a pack cut short", "", kCut, 1},
      {"a name without its end", "", kUnterminated, 1},
      {"DATA01 naming data/ beside the program", "DATA01=.\\data\r\n", kNone, 1, "DATA01: "},
      {"a DATA folder named with slashes", "DATA02=" + game + "\r\n", kNone, 0},
  };
  std::string exe = Install(b.player);
  for (const auto& c : cases) {
    std::filesystem::remove_all(data);
    std::filesystem::remove_all(game + "/save");
    if (c.pack != kNone) {
      std::filesystem::create_directories(data);
      const Bytes bytes = c.pack == kEmpty          ? Bytes{}
                          : c.pack == kUnterminated ? unterminated
                                                    : Bytes(good.begin(), good.end() - 40);
      ASSERT_TRUE(WriteFileBytes(data + "/" + b.pack, bytes));
    }
    const std::string cfg = "[MUSIC_CONFIG]\r\nMASTER_VOL=50\r\n[GAME_INST_FOLDER]\r\n" + c.folders;
    WriteFileBytes(dir + "/prog/velmi.cfg", Bytes(cfg.begin(), cfg.end()));
    const ReportedRun run = RunReported(exe, "30 quit\n");
    const int status = run.status;
    const std::string& err = run.err;
    EXPECT_EQ(status, c.status) << c.what << "\n" << err;
    if (c.status == 0) {
      EXPECT_EQ(err.find("message box"), std::string::npos) << c.what << "\n" << err;
      EXPECT_TRUE(std::filesystem::is_directory(game + "/save")) << c.what;
      continue;
    }
    // The box, on the error stream and in the report, names the pack, the
    // folders tried in order, each once and with '/' between its folders,
    // and the converter's screen that makes the pack; the line starts with
    // the program's name.
    const size_t box = err.find(PlayerName() + ": message box [Error] ");
    ASSERT_NE(box, std::string::npos) << c.what << "\n" << err;
    const std::string own = dir + "/prog/data/";
    EXPECT_NE(err.find(std::string(": ") + b.pack + "\n", box), std::string::npos) << c.what << "\n" << err;
    EXPECT_NE(err.find("  " + std::string(c.key) + own + "\n", box), std::string::npos) << c.what << "\n" << err;
    EXPECT_EQ(err.find(own, box), err.rfind(own)) << c.what << "\n" << err;
    EXPECT_EQ(err.find('\\', box), std::string::npos) << c.what << "\n" << err;
    EXPECT_NE(err.find("convVelmi", box), std::string::npos) << c.what << "\n" << err;
    const bool narrow = b.screenW == 320;
    EXPECT_NE(err.find(narrow ? "320*240" : "640*480", box), std::string::npos) << c.what << "\n" << err;
    EXPECT_NE(err.find(narrow ? "--screen 320x240" : "--screen 640x480", box), std::string::npos) << c.what << "\n"
                                                                                                  << err;
    if (c.folders.find("missing") != std::string::npos) {
      EXPECT_LT(err.find("  DATA01: " + dir + "/missing/\n", box), err.find("  " + own)) << c.what << "\n" << err;
    }
    const std::string& report = run.report;
    EXPECT_NE(report.find(" message [Error] "), std::string::npos) << c.what << "\n" << report;
    EXPECT_NE(report.find(b.pack), std::string::npos) << c.what << "\n" << report;
    // Told before the first frame is drawn.
    EXPECT_EQ(report.rfind("0 message [Error] ", 0), 0u) << c.what << "\n" << report;
    // Nothing written.
    EXPECT_EQ(Text(ReadFileBytes(dir + "/prog/velmi.cfg")), cfg) << c.what;
    EXPECT_FALSE(std::filesystem::exists(data + "/save")) << c.what;
    EXPECT_FALSE(std::filesystem::exists(dir + "/prog/velmi.cfg.tmp")) << c.what;
  }
}

// The program's folder: a name that code page 932 cannot hold is told as
// that, by its own name, and the start ends as without game data (failure
// status, nothing written) though the data is there; names it holds work,
// those whose Shift-JIS ends in the byte of '\\' too.
TEST_P(EndToEnd, ProgramFolderNamesOutsideCodePage932AreTold) {
  ASSERT_TRUE(WritePack(dir + "/good.mlz", TitleSystemPictures(), false));
  const Bytes good = ReadFileBytes(dir + "/good.mlz");
  const struct {
    const char* what;
    std::string folder;
    int status;
  } cases[] = {
      // pé
      {"a folder named outside code page 932", dir + "/p\xC3\xA9", 1},
      // ソフト/表/能: 83 5C, 95 5C and 94 5C end in the byte of '\\'.
      {"folders whose names end in the byte of a backslash",
       dir + "/\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88/\xE8\xA1\xA8/\xE8\x83\xBD", 0},
  };
  // コードページ 932 / 見つかりません
  const std::string codePage = "\xE3\x82\xB3\xE3\x83\xBC\xE3\x83\x89\xE3\x83\x9A\xE3\x83\xBC\xE3\x82\xB8 932";
  const std::string notFound = "\xE8\xA6\x8B\xE3\x81\xA4\xE3\x81\x8B\xE3\x82\x8A\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93";
  for (const auto& c : cases) {
    std::filesystem::create_directories(c.folder + "/data");
    ASSERT_TRUE(WriteFileBytes(c.folder + "/data/" + b.pack, good));
    const std::string exe = Install(b.player, c.folder);
    const ReportedRun run = RunReported(exe, "30 quit\n");
    const int status = run.status;
    const std::string& err = run.err;
    EXPECT_EQ(status, c.status) << c.what << "\n" << err;
    if (c.status == 0) {
      EXPECT_EQ(err.find("message box"), std::string::npos) << c.what << "\n" << err;
      EXPECT_TRUE(std::filesystem::is_directory(c.folder + "/data/save")) << c.what;
      EXPECT_GT(ReadFileBytes(c.folder + "/velmi.cfg").size(), 100u) << c.what;
      continue;
    }
    const size_t box = err.find("message box [Error] ");
    ASSERT_NE(box, std::string::npos) << c.what << "\n" << err;
    EXPECT_NE(err.find(codePage, box), std::string::npos) << c.what << "\n" << err;
    EXPECT_NE(err.find("\n" + PlayerName() + ":   " + c.folder + "/\n", box), std::string::npos) << c.what << "\n"
                                                                                                 << err;
    EXPECT_EQ(err.find(notFound), std::string::npos) << c.what << "\n" << err;
    const std::string& report = run.report;
    EXPECT_NE(report.find(" message [Error] "), std::string::npos) << c.what << "\n" << report;
    EXPECT_NE(report.find(c.folder + "/ | "), std::string::npos) << c.what << "\n" << report;
    // Nothing written.
    EXPECT_FALSE(std::filesystem::exists(c.folder + "/velmi.cfg")) << c.what;
    EXPECT_FALSE(std::filesystem::exists(c.folder + "/data/save")) << c.what;
  }
}

// The file span [first, end) of a pack entry's stored bytes, or the whole
// data area after the directory for an empty name.
std::pair<size_t, size_t> PackSpan(const Bytes& pack, const std::string& name) {
  RlzPackHeader header;
  LoadRlzPackHeader(pack.data(), &header);
  const size_t dataStart = size_t(RlzDirectorySize(header.entryCount));
  if (name.empty()) return {dataStart, pack.size()};
  for (uint32_t i = 0; i < header.entryCount; ++i) {
    RlzPackEntry e;
    LoadRlzPackEntry(pack.data() + RlzDirectorySize(i), &e);
    if (name == e.name) return {dataStart + e.dataOffset, dataStart + e.dataOffset + e.storedSize};
  }
  return {0, 0};
}

// Every 7th byte of the span (its 1st, 8th, ...) turned over.
void FlipEvery7th(Bytes& bytes, std::pair<size_t, size_t> span) {
  for (size_t i = span.first; i < span.second; i += 7) bytes[i] ^= 0xFF;
}

size_t CountOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A pack whose directory reads but whose entries do not passes the start-up
// check.  A listed picture that does not load is told once in the
// damaged-data box naming the entry, the pack and the converter with this
// build's screen, and the run ends with status 1 as on any failed picture.  A listed
// script that does not read is told the same way and the game goes on with
// no code; so does a script the pack lacks, in a box that says the pack does
// not hold it.
TEST_P(EndToEnd, DamagedPackEntriesAreToldOnce) {
  const std::string script = "AdvData\\mes\\fst_1216_a1_cmn.mes";
  std::vector<std::pair<std::string, Bytes>> entries = TitleSystemPictures();
  std::string error;
  Bytes story;
  ASSERT_TRUE(vtools::AssembleMes("OP_MESSAGE \"abc\"\nOP_WAIT_PAGE 0\n", &story, &error)) << error;
  ASSERT_TRUE(WritePack(dir + "/title.mlz", entries, true));
  entries.push_back({script, story});
  ASSERT_TRUE(WritePack(dir + "/story.mlz", entries, true));
  const Bytes title = ReadFileBytes(dir + "/title.mlz"), good = ReadFileBytes(dir + "/story.mlz");
  const std::string screen = ScreenOption();
  const std::string pack = dir + "/prog/data/" + b.pack;
  const std::string logo = "AdvData\\grp\\system\\logo.rbp";
  enum Damage { kNone, kEveryEntry, kAfterLogo, kScript };
  const struct {
    const char* what;
    Damage damage;
    bool withScript;
    std::string told;  // the entry the box names; empty: no box
    int status;
  } cases[] = {
      {"every entry damaged", kEveryEntry, true, logo, 1},
      // The message window and the title pictures of one frame each fail.
      {"every entry after the logo damaged", kAfterLogo, true, "AdvData\\GRP\\SYSTEM\\Messwin.rbp", 1},
      {"the script damaged", kScript, true, script, 0},
      {"the script missing", kNone, false, script, 0},
  };
  const std::string exe = Install(b.player);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bytes = c.withScript ? good : title;
    const std::pair<size_t, size_t> all = PackSpan(bytes, "");
    if (c.damage == kEveryEntry) FlipEvery7th(bytes, all);
    if (c.damage == kAfterLogo) FlipEvery7th(bytes, {PackSpan(bytes, logo).second, all.second});
    if (c.damage == kScript) FlipEvery7th(bytes, PackSpan(bytes, script));
    ASSERT_TRUE(WriteFileBytes(dir + "/prog/data/" + b.pack, bytes));
    ReportedRun run;
    ASSERT_NO_FATAL_FAILURE(RunNewGame(exe, &run));
    const int status = run.status;
    const std::string &err = run.err, &report = run.report;
    EXPECT_EQ(status, c.status) << err;
    if (c.told.empty()) {
      EXPECT_EQ(report.find(" message ["), std::string::npos) << report;
      EXPECT_NE(report.find(" mode 99 "), std::string::npos) << report;
      continue;
    }
    ASSERT_EQ(CountOf(report, " message [Error] "), 1u) << report;
    const std::string box = report.substr(report.find(" message [Error] "));
    const std::string line = box.substr(0, box.find('\n'));
    // The entry is named with '/' between its folders, in the box and on the
    // error stream.
    std::string shown = c.told;
    for (char& ch : shown)
      if (ch == '\\') ch = '/';
    EXPECT_NE(line.find(": " + shown + " | "), std::string::npos) << line;
    EXPECT_NE(err.find(": " + shown + "\n"), std::string::npos) << err;
    EXPECT_NE(line.find(": " + pack + " | "), std::string::npos) << line;
    EXPECT_NE(line.find("convVelmi"), std::string::npos) << line;
    EXPECT_NE(line.find(screen), std::string::npos) << line;
    EXPECT_NE(err.find("message box [Error] "), std::string::npos) << err;
    if (c.damage == kAfterLogo) {
      // Each line starts with the program's name; entries have '/'.
      const size_t notLoaded = CountOf(err, "picture not loaded: ");
      EXPECT_GT(notLoaded, 1u) << err;
      const std::string player = PlayerName();
      EXPECT_EQ(CountOf(err, player + ": picture not loaded: AdvData/"), notLoaded) << err;
    }
    if (c.status == 0) {
      // The story goes on without code until the scripted close.
      EXPECT_NE(report.find(" mode 99 "), std::string::npos) << report;
      EXPECT_NE(Text(ReadFileBytes(dir + "/prog/velmi.cfg")).find("[SYSTEM_CONFIG]"), std::string::npos);
      continue;
    }
    // The run ends as any run on a failed picture: its files are written
    // whole, no temporary file is left.
    EXPECT_FALSE(std::filesystem::exists(dir + "/prog/velmi.cfg.tmp"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/prog/data/save/system.dat.tmp"));
  }
}

// A picture the converter could not make is left in the pack without bytes.
// The damaged-data box tells it once a run as a picture whose conversion
// failed, with the pack and the converter with this build's screen; the run
// then goes on as for any failed picture of its kind: a picture ends it with
// status 1, the rule picture's transition runs without it and the game goes
// on.  An empty script is told in a box of its own, that the pack holds it
// empty, and the story stops where it stands while the game goes on.
TEST_P(EndToEnd, UnconvertedPicturesAreToldOnce) {
  const std::string script = "AdvData\\mes\\fst_1216_a1_cmn.mes", logo = "AdvData\\grp\\system\\logo.rbp",
                    rule = "AdvData\\grp\\SYSTEM\\eff.rbp";
  std::string error;
  Bytes story;
  ASSERT_TRUE(vtools::AssembleMes("OP_MESSAGE \"abc\"\nOP_WAIT_PAGE 0\n", &story, &error)) << error;
  const std::string screen = ScreenOption();
  const std::string pack = dir + "/prog/data/" + b.pack;
  const struct {
    const char* what;
    std::string empty;  // the entry the pack lists without bytes
    const std::string& headline;
    const std::string& label;  // before the entry
    int status;
  } cases[] = {
      {"the logo", logo, box_words::kDataDamaged, box_words::kUnconvertedPictureLabel, 1},
      {"the rule picture", rule, box_words::kRuleDamaged, box_words::kUnconvertedPictureLabel, 0},
      {"the script", script, box_words::kScriptEmpty, box_words::kEmptyScriptLabel, 0},
  };
  const std::string exe = Install(b.player);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::pair<std::string, Bytes>> entries = TitleSystemPictures();
    entries.push_back({script, story});
    if (c.empty == rule) entries.push_back({rule, {}});
    for (auto& e : entries)
      if (e.first == c.empty) e.second.clear();
    ASSERT_TRUE(WritePack(pack, entries, true));
    ReportedRun run;
    ASSERT_NO_FATAL_FAILURE(RunNewGame(exe, &run));
    EXPECT_EQ(run.status, c.status) << run.err;
    ASSERT_EQ(CountOf(run.report, " message [Error] "), 1u) << run.report;
    const std::string box = run.report.substr(run.report.find(" message [Error] "));
    const std::string line = box.substr(0, box.find('\n'));
    std::string shown = c.empty;  // the entry as the box shows it, '/' between folders
    std::replace(shown.begin(), shown.end(), '\\', '/');
    EXPECT_EQ(line.rfind(" message [Error] " + c.headline + " | " + c.label + shown + " | ", 0), 0u) << line;
    EXPECT_NE(line.find(": " + pack + " | "), std::string::npos) << line;
    EXPECT_NE(line.find(screen), std::string::npos) << line;
    EXPECT_EQ(CountOf(run.err, "message box [Error] "), 1u) << run.err;
    if (c.status == 0) {
      // The story reaches its page and the run ends at the scripted close.
      EXPECT_NE(run.report.find(" mode 99 "), std::string::npos) << run.report;
      EXPECT_NE(Text(ReadFileBytes(dir + "/prog/velmi.cfg")).find("[SYSTEM_CONFIG]"), std::string::npos);
    } else {
      EXPECT_EQ(CountOf(run.err, "picture not loaded: "), 1u) << run.err;
    }
  }
}

// A story naming a picture the pack does not list (data converted from
// another version of the game, a damaged name) ends the run with status 1
// after a box that names the entry looked for, the pack and how to convert
// again, told once however many pictures of the frame are missing.
TEST_P(EndToEnd, PicturesThePackLacksAreToldOnce) {
  const std::string screen = ScreenOption();
  const std::string pack = dir + "/prog/data/" + b.pack;
  const struct {
    const char* what;
    std::string story;  // the new game's script
    std::string told;   // the entry the box names, '/' between its folders
    size_t notLoaded;   // lines "picture not loaded: " on the error stream
  } cases[] = {
      {"a background", "OP_BACKGROUND \"bg\\\\absent\"\nOP_MESSAGE \"abc\"\nOP_WAIT_PAGE 0\n",
       "AdvData/GRP/bg/absent.rbp", 1},
      // 背景: told in UTF-8.
      {"a background named in Japanese",
       "OP_BACKGROUND \"bg\\\\\xE8\x83\x8C\xE6\x99\xAF\"\nOP_MESSAGE \"abc\"\nOP_WAIT_PAGE 0\n",
       "AdvData/GRP/bg/\xE8\x83\x8C\xE6\x99\xAF.rbp", 1},
      {"a background and a character of one frame",
       "OP_BACKGROUND \"bg\\\\absent\"\nOP_CHARACTER \"ch\\\\gone\"\nOP_MESSAGE \"abc\"\nOP_WAIT_PAGE 0\n",
       "AdvData/GRP/bg/absent.rbp", 2},
  };
  const std::string exe = Install(b.player);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    Bytes story;
    ASSERT_TRUE(vtools::AssembleMes(c.story, &story, &error)) << error;
    std::vector<std::pair<std::string, Bytes>> entries = TitleSystemPictures();
    entries.push_back({"AdvData\\mes\\fst_1216_a1_cmn.mes", story});
    ASSERT_TRUE(WritePack(pack, entries, true));
    ReportedRun run;
    ASSERT_NO_FATAL_FAILURE(RunNewGame(exe, &run));
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(CountOf(run.err, "picture not loaded: "), c.notLoaded) << run.err;
    // The line names the entry looked for, as the box does.
    EXPECT_NE(run.err.find(PlayerName() + ": picture not loaded: " + c.told + "\n"), std::string::npos) << run.err;
    ASSERT_EQ(CountOf(run.err, "message box [Error] "), 1u) << run.err;
    const std::string box = run.err.substr(run.err.find("message box [Error] "));
    const std::string whole =
        "message box [Error] " +
        box_words::NamedLines(
            PlayerName(), box_words::kPictureNotInPack + "\n" + box_words::kMissingPictureLabel + c.told + "\n" +
                              box_words::kSearchedPackLabel + pack +
                              "\n\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF\xE3\x83\x95\xE3\x82\xA9\xE3\x83\xAB\xE3\x83\x80");
    EXPECT_EQ(box.rfind(whole, 0), 0u) << box;
    EXPECT_NE(box.find("convVelmi"), std::string::npos) << box;
    EXPECT_NE(box.find(screen), std::string::npos) << box;
    EXPECT_EQ(CountOf(run.report, " message [Error] "), 1u) << run.report;
  }
}

}  // namespace
