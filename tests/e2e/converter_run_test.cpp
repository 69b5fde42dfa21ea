// The converter programs run without a display, as a script would run them:
// their exit status and error stream tell whether the data folder is complete,
// and what failed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "formats/le_bytes.h"
#include "tests/e2e/converter_programs.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/patience.h"
#include "tests/support/temp_folder.h"
#include "tools/game_pictures.h"
#include "tools/sample_game.h"
#include "tools/sample_sounds.h"

using namespace convtest;

TEST(ConverterProgram, CleanRunSucceedsAndRefusalsFail) {
  const std::string game = vtest::ScratchFolder("e2e", "conv-game");
  ASSERT_TRUE(vtools::WriteSampleGame(game, SmallGame()));
  const std::string ok = vtest::ScratchFolder("e2e", "conv-ok");
  const ProgramRun clean = RunConverter(ok, game);
  EXPECT_EQ(clean.status, 0) << clean.errors;
  EXPECT_TRUE(fs::exists(ok + "/data/grpack.mlz"));

  // No game folder proposed: nothing starts, and the error stream says why.
  const std::string none = vtest::ScratchFolder("e2e", "conv-none");
  const ProgramRun refused = RunConverter(none, "");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.errors.find("no desktop game folder"), std::string::npos) << refused.errors;
  EXPECT_FALSE(fs::exists(none + "/data/grpack.mlz"));

  // A folder without the game's program is refused with the dialog's text,
  // and a line that names the folder tried and the ways to name another.
  const std::string wrong = vtest::ScratchFolder("e2e", "conv-wrong");
  const ProgramRun notGame = RunConverter(wrong, wrong);
  EXPECT_EQ(notGame.status, 1);
  EXPECT_NE(notGame.errors.find("\xE3\x81\xAE\xE3\x83\x95\xE3\x82\xA9\xE3\x83\xAB\xE3\x83\x80"),  // "のフォルダ"
            std::string::npos)
      << notGame.errors;
  EXPECT_TRUE(Holds(notGame.errors, "tried " + wrong)) << notGame.errors;
  EXPECT_TRUE(Holds(notGame.errors, "VELMI_REGISTRY")) << notGame.errors;
  EXPECT_TRUE(Holds(notGame.errors, "convert_game")) << notGame.errors;
  // The warning box is printed once, where errors go.
  EXPECT_FALSE(Holds(notGame.output, "\xE3\x81\xAE\xE3\x83\x95\xE3\x82\xA9\xE3\x83\xAB\xE3\x83\x80")) << notGame.output;

  // The clean run ends with one summary line.
  EXPECT_TRUE(Holds(clean.output, "convVelmi: 3 of 3 items converted, 0 failed; data folder: " + ok + "/data"))
      << clean.output;
  EXPECT_TRUE(SummaryAddsUp(clean.output)) << clean.output;
}

// Arguments are answered before anything is done: in a folder where a game is
// known, "--help" tells the usage and any other argument is refused; neither
// starts a conversion.
TEST(ConverterProgram, ArgumentsAreAnsweredBeforeAnythingStarts) {
  const std::string game = vtest::ScratchFolder("e2e", "conv-args-game");
  ASSERT_TRUE(vtools::WriteSampleGame(game, SmallGame()));
  const struct {
    const char* arguments;
    int status;
    const char* output;  // on the standard output
    const char* errors;  // on the error stream
  } cases[] = {
      {"--help", 0, "usage: convVelmi", ""},
      {"-h", 0, "VELMI_REGISTRY", ""},
      {"--bogus", 2, "", "unknown argument: --bogus"},
      {"somewhere", 2, "", "unknown argument: somewhere"},
  };
  for (const auto& c : cases) {
    const std::string folder = vtest::ScratchFolder("e2e", std::string("conv-args") + c.arguments);
    const ProgramRun run = RunConverter(folder, game, "", c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments << ": " << run.errors;
    EXPECT_TRUE(Holds(run.output, c.output)) << c.arguments << ": " << run.output;
    EXPECT_TRUE(Holds(run.errors, c.errors)) << c.arguments << ": " << run.errors;
    EXPECT_FALSE(fs::exists(folder + "/data")) << c.arguments;
  }
}

// convert_game checks its folders and the encoder module before it converts
// anything: each refusal names what it refused, with status 2 and no data
// folder written.
TEST(ConvertGameProgram, RefusesBeforeConverting) {
  const std::string game = vtest::ScratchFolder("e2e", "cg-game");
  ASSERT_TRUE(vtools::WriteSampleGame(game, SmallGame()));
  const std::string notGame = vtest::ScratchFolder("e2e", "cg-not-game");
  const std::string root = vtest::ScratchFolder("e2e", "cg-refusals");
  const std::string locked = root + "/locked";
  fs::create_directories(locked);
  const std::optional<std::string> user = OrdinaryUser();
  // The encoder module is looked for beside the program: a copy of it alone.
  const std::string alone = root + "/alone";
  fs::create_directories(alone);
  fs::copy_file(CONVERT_GAME, alone + "/convert_game");
  const std::string lone = alone + "/convert_game";

  const std::string none = root + "/none";
  // An output folder whose "data" is a file.
  const std::string dataFile = root + "/data-file";
  fs::create_directories(dataFile);
  std::ofstream(dataFile + "/data") << "not a folder";
  // A game, whole but for its folder's name: "gamé".
  const std::string accented = root + "/gam\xC3\xA9";
  ASSERT_TRUE(vtools::WriteSampleGame(accented, SmallGame()));
  const std::string katakana = root + "/\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88";  // ソフト
  fs::create_directories(katakana);
  const struct {
    const char* name;
    std::string program;
    std::vector<std::string> arguments;
    std::string environment;
    int status;
    std::string said;  // on the standard output with status 0, else on the error stream
  } cases[] = {
      {"help", CONVERT_GAME, {"--help"}, "", 0, "VELMI_MODULE_PATH"},
      {"help on the exit status", CONVERT_GAME, {"--help"}, "", 0, "2: refused before anything was converted"},
      {"help on a file not confirmed", CONVERT_GAME, {"--help"}, "", 0, "or the disk did not confirm a file written"},
      {"short help", CONVERT_GAME, {"-h"}, "", 0, "usage: convert_game"},
      {"unknown argument", CONVERT_GAME, {"--fast", game, root}, "", 2, "unknown argument: --fast"},
      {"bad screen", CONVERT_GAME, {"--screen", "800x600", game, root}, "", 2, "800x600"},
      {"one folder", CONVERT_GAME, {game}, "", 2, "the output folder is missing"},
      {"missing game folder", CONVERT_GAME, {"--no-sound", none, root}, "", 2, none + " does not exist"},
      {"game folder without QR2.exe", CONVERT_GAME, {"--no-sound", notGame, root}, "", 2, notGame + " holds no QR2"},
      {"missing output folder", CONVERT_GAME, {"--no-sound", game, none}, "", 2, none + " does not exist"},
      {"output folder not writable", CONVERT_GAME, {"--no-sound", game, locked}, "", 2, "cannot write in " + locked},
      {"data is not a folder",
       CONVERT_GAME,
       {"--no-sound", game, dataFile},
       "",
       2,
       dataFile + "/data exists and is not a folder"},
      // Folders that code page 932 cannot hold are named as they are, not
      // through Shift-JIS (which made "gamé" "gamﾃｩ", said to be missing).
      {"game folder code page 932 cannot hold",
       CONVERT_GAME,
       {"--no-sound", accented, root},
       "",
       2,
       "the game folder " + accented +
           " has a name that code page 932 (Shift-JIS, which the converter's paths use) "
           "cannot hold: use a folder whose name, and the names of the folders above it, are in Japanese or ASCII "
           "characters; nothing was converted"},
      {"output folder code page 932 cannot hold",
       CONVERT_GAME,
       {"--no-sound", game, accented},
       "",
       2,
       "the output folder " + accented + " has a name that code page 932"},
      {"game folder ソフト without QR2.exe",
       CONVERT_GAME,
       {"--no-sound", katakana, root},
       "",
       2,
       "the game folder " + katakana + " holds no QR2.exe"},
      {"no encoder module", lone, {game, root}, "", 2, "VELMI_MODULE_PATH (not set)"},
      {"a wrong module folder", lone, {game, root}, "VELMI_MODULE_PATH=" + root, 2, "VELMI_MODULE_PATH (" + root},
  };
  for (const auto& c : cases) {
    std::string prefix;
    if (c.arguments.back() == locked) {
      if (!user) continue;  // root without setpriv: the folder is writable to it
      prefix = *user;
      fs::permissions(root, fs::perms::all);
      fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    }
    const std::string streams = vtest::ScratchFolder("e2e", std::string("cg-streams-") + std::to_string(&c - cases));
    fs::permissions(streams, fs::perms::all);
    const ProgramRun run = RunTool(streams, c.program, c.arguments, c.environment, prefix);
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_EQ(run.status, c.status) << c.name << ": " << run.errors;
    EXPECT_TRUE(Holds(c.status == 0 ? run.output : run.errors, c.said)) << c.name << ": " << run.output << run.errors;
    EXPECT_FALSE(fs::exists(root + "/data")) << c.name;
    EXPECT_FALSE(fs::exists(locked + "/data")) << c.name;
    EXPECT_FALSE(fs::exists(accented + "/data")) << c.name;
    EXPECT_TRUE(fs::is_regular_file(dataFile + "/data")) << c.name;
  }
}

// Before it converts, convert_game tests writing in the output folder and
// its data folder with a file made new under a name nobody uses,
// "convert_game-probe-<n>.tmp" for n from 0 to 99.  With every one of those
// names taken, the refusal says what stands there, kind by kind, and to
// remove them; each stays as it is, a read-only file and a hard link to one
// of the user's with their modes.  One name free is enough: the run goes on
// and leaves nothing of its test.
TEST(ConvertGameProgram, EveryNameOfItsWriteTestTakenIsToldAndLeftAlone) {
  const std::string game = vtest::ScratchFolder("e2e", "cg-probe-game");
  ASSERT_TRUE(vtools::WriteSampleGame(game, SmallGame()));
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  enum class Mix { kFiles, kKinds, kAllButOne };
  const struct {
    const char* name;
    Mix mix;
    bool inData;  // the names taken in the data folder, not the output folder
    int status;
    std::string said;  // what stands there, as the refusal says it
  } cases[] = {
      {"files", Mix::kFiles, false, 2, "100 files stand there"},
      {"every kind", Mix::kKinds, false, 2, "97 files, 1 link, 1 folder and 1 pipe or device stand there"},
      {"in the data folder", Mix::kFiles, true, 2, "100 files stand there"},
      {"one name free", Mix::kAllButOne, false, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = vtest::ScratchFolder("e2e", std::string("cg-probe-") + std::to_string(&c - cases));
    const std::string user = out + "-user", folder = c.inData ? out + "/data" : out;
    fs::create_directories(folder);
    fs::create_directories(user);
    std::ofstream(user + "/mine.txt") << "mine";
    fs::permissions(user + "/mine.txt", readOnly);
    const int taken = c.mix == Mix::kAllButOne ? 99 : 100;
    for (int n = 0; n < taken; ++n) {
      const std::string name = folder + "/convert_game-probe-" + std::to_string(n) + ".tmp";
      if (c.mix == Mix::kKinds && n == 0) {
        fs::create_symlink(user + "/mine.txt", name);
      } else if (c.mix == Mix::kKinds && n == 1) {
        fs::create_directory(name);
      } else if (c.mix == Mix::kKinds && n == 2) {
        ASSERT_EQ(mkfifo(name.c_str(), 0600), 0) << name;
      } else if (n == 3) {
        fs::create_hard_link(user + "/mine.txt", name);
      } else {
        std::ofstream(name) << "taken " << n;
        if (n == 4) fs::permissions(name, readOnly);
      }
    }
    const ProgramRun run = RunTool(out, CONVERT_GAME, {"--no-sound", "--screen", "320x240", game, out});
    EXPECT_EQ(run.status, c.status) << run.errors;
    if (c.status == 2) {
      EXPECT_TRUE(Holds(run.errors, "convert_game: cannot write in " + folder +
                                        " (the names its test file may take, convert_game-probe-0.tmp to "
                                        "convert_game-probe-99.tmp, are all taken: " +
                                        c.said + "; remove them); nothing was converted\n"))
          << run.errors;
      EXPECT_FALSE(Holds(run.errors, "system error")) << run.errors;
      EXPECT_FALSE(fs::exists(out + "/data/grpack.mlz"));
    } else {
      EXPECT_TRUE(Holds(run.errors, " 0 failed")) << run.errors;
      EXPECT_FALSE(fs::exists(fs::symlink_status(folder + "/convert_game-probe-99.tmp")));
    }
    // Everything at the names stays as it stood.
    for (int n = 0; n < taken; ++n) {
      const std::string name = folder + "/convert_game-probe-" + std::to_string(n) + ".tmp";
      const fs::file_status at = fs::symlink_status(name);
      if (c.mix == Mix::kKinds && n == 0) {
        EXPECT_TRUE(fs::is_symlink(at)) << name;
      } else if (c.mix == Mix::kKinds && n == 1) {
        EXPECT_TRUE(fs::is_directory(at)) << name;
      } else if (c.mix == Mix::kKinds && n == 2) {
        EXPECT_TRUE(fs::is_fifo(at)) << name;
      } else if (n == 3) {
        EXPECT_TRUE(fs::exists(at) && fs::equivalent(user + "/mine.txt", name)) << name;
      } else {
        EXPECT_EQ(Slurp(name), "taken " + std::to_string(n)) << name;
        if (n == 4) EXPECT_EQ(fs::status(name).permissions(), readOnly) << name;
      }
    }
    EXPECT_EQ(Slurp(user + "/mine.txt"), "mine");
    EXPECT_EQ(fs::status(user + "/mine.txt").permissions(), readOnly);
  }
}

// A run that cannot start its worker (no thread may be made) is refused as
// the others are: status 2, nothing written.
TEST(ConvertGameProgram, RefusesWhenTheRunCannotStart) {
  const std::optional<std::string> user = OrdinaryUser();
  if (!user || std::system("command -v prlimit >/dev/null 2>&1") != 0) GTEST_SKIP() << "setpriv or prlimit missing";
  // As root, a user of its own: another test's process of the same user
  // would use up the one process the limit allows.
  const std::string identity = user->empty() ? std::string() : *e2e::OrdinaryUserPrefix(61000 + getpid() % 1000);
  const std::string game = vtest::ScratchFolder("e2e", "cg-nothread-game");
  ASSERT_TRUE(vtools::WriteSampleGame(game, SmallGame()));
  const std::string out = vtest::ScratchFolder("e2e", "cg-nothread-out");
  fs::permissions(out, fs::perms::all);
  // One process for the user: the program runs, its worker thread cannot.
  // The leak check would need a thread of its own.
  const ProgramRun run = RunTool(out, CONVERT_GAME, {"--no-sound", game, out}, "ASAN_OPTIONS=detect_leaks=0",
                                 "prlimit --nproc=1 " + identity);
  EXPECT_EQ(run.status, 2) << run.errors;
  EXPECT_TRUE(Holds(run.errors, "convert_game: the conversion could not start")) << run.errors;
  EXPECT_TRUE(Holds(run.errors, "nothing was converted")) << run.errors;
  EXPECT_FALSE(fs::exists(out + "/data"));
}

// Names that code page 932 holds work, those whose Shift-JIS ends in the
// byte 0x5C too (ソ is 83 5C, 表 95 5C, 能 94 5C): the data folder is written
// where it was named and the summary names it in UTF-8 with '/'.
TEST(ConvertGameProgram, JapaneseFolderNamesWork) {
  const std::string root = vtest::ScratchFolder("e2e", "cg-japanese");
  const std::string game = root + "/\xE8\x83\xBD/\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88";  // 能/ソフト
  ASSERT_TRUE(vtools::WriteSampleGame(game, SmallGame()));
  const std::string out = root + "/\xE8\xA1\xA8";  // 表
  fs::create_directories(out);
  const ProgramRun run = RunTool(root, CONVERT_GAME, {"--no-sound", "--screen", "320x240", game, out});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_TRUE(Holds(run.errors, "convert_game: 3 of 3 items converted, 0 failed; data folder: " + out + "/data"))
      << run.errors;
  EXPECT_TRUE(SummaryAddsUp(run.errors)) << run.errors;
  EXPECT_TRUE(fs::exists(out + "/data/grpack.mlz"));
}

// Where the progress goes to a file or a pipe, each stage is a line as it
// starts and its items are counted in whole lines (no carriage returns
// running into one line); the same for headless convVelmi's standard output.
TEST(ConverterPrograms, ProgressInALogIsWholeLines) {
  const std::string game = vtest::ScratchFolder("e2e", "progress-game");
  ASSERT_TRUE(vtools::WriteSampleGame(game, SmallGame()));
  const std::string out = vtest::ScratchFolder("e2e", "progress-cg");
  const ProgramRun cg = RunTool(out, CONVERT_GAME, {"--screen", "320x240", game, out});
  EXPECT_EQ(cg.status, 0) << cg.errors;
  EXPECT_EQ(cg.errors.find('\r'), std::string::npos) << cg.errors;
  for (const char* line :
       {"convert_game: pictures and scripts: 3 items\n", "convert_game: pictures and scripts: 3 / 3\n",
        "convert_game: music: 0 items\n", "convert_game: sound effects: 0 items\n"})
    EXPECT_TRUE(Holds(cg.errors, line)) << line << cg.errors;
  EXPECT_LT(cg.errors.find("pictures and scripts: 3 items"), cg.errors.find("pictures and scripts: 3 / 3"));

  const std::string folder = vtest::ScratchFolder("e2e", "progress-cv");
  const ProgramRun cv = RunConverter(folder, game);
  EXPECT_EQ(cv.status, 0) << cv.errors;
  for (const char* line : {"convVelmi: pictures and scripts: 3 items\n", "convVelmi: pictures and scripts: 3 / 3\n",
                           "convVelmi: music: 0 items\n", "convVelmi: sound effects: 0 items\n"})
    EXPECT_TRUE(Holds(cv.output, line)) << line << cv.output;
  // Not the label's text at every tick: 変換データ数
  EXPECT_FALSE(Holds(cv.output, "\xE5\xA4\x89\xE6\x8F\x9B\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF\xE6\x95\xB0"))
      << cv.output;
}

// convVelmi's folders reach the user in UTF-8 with '/': a proposed folder
// and an output folder with Japanese names work; an output folder (its
// current folder) whose name code page 932 cannot hold is refused, named as
// it is, with what to do; a store named in VELMI_REGISTRY that cannot be read
// is named on the error stream.
TEST(ConverterProgram, FolderNamesAndStoresAreToldTruly) {
  const std::string root = vtest::ScratchFolder("e2e", "conv-names");
  const std::string katakana = "/\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88";  // ソフト
  const std::string sjisKatakana = "/\x83\x5C\x83t\x83g";                // the same in code page 932
  const std::string game = root + "/game" + katakana;
  ASSERT_TRUE(vtools::WriteSampleGame(game, SmallGame()));

  // A game in ソフト converted into 表.
  const std::string table = root + "/\xE8\xA1\xA8";
  fs::create_directories(table);
  const ProgramRun japanese = RunConverter(table, root + "/game" + sjisKatakana);
  EXPECT_EQ(japanese.status, 0) << japanese.errors;
  EXPECT_TRUE(Holds(japanese.output, "convVelmi: 3 of 3 items converted, 0 failed; data folder: " + table + "/data"))
      << japanese.output;
  EXPECT_TRUE(SummaryAddsUp(japanese.output)) << japanese.output;

  // No QR2.exe in a folder named ソフト: the folder tried, as it is named.
  const std::string empty = root + "/empty" + katakana;
  fs::create_directories(empty);
  const std::string tried = vtest::ScratchFolder("e2e", "conv-names-tried");
  const ProgramRun notGame = RunConverter(tried, root + "/empty" + sjisKatakana);
  EXPECT_EQ(notGame.status, 1);
  EXPECT_TRUE(Holds(notGame.errors, "convVelmi: tried " + empty + "/ (it holds no QR2.exe)")) << notGame.errors;

  // Run from "outé": refused before anything is written there or elsewhere.
  const std::string accented = root + "/out\xC3\xA9";
  fs::create_directories(accented);
  const ProgramRun refused = RunConverter(accented, root + "/game" + sjisKatakana);
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(Holds(refused.errors, "convVelmi: the output folder (the current folder) " + accented +
                                        " has a name that code page 932 (Shift-JIS, which the converter's paths use) "
                                        "cannot hold: run convVelmi from a folder whose name"))
      << refused.errors;
  EXPECT_TRUE(Holds(refused.errors, "Japanese or ASCII characters")) << refused.errors;
  // The box says it too, naming the folder: 出力先のフォルダ名に使えない文字があります。
  EXPECT_TRUE(Holds(refused.errors,
                    "\xE5\x87\xBA\xE5\x8A\x9B\xE5\x85\x88\xE3\x81\xAE\xE3\x83\x95\xE3\x82"
                    "\xA9\xE3\x83\xAB\xE3\x83\x80\xE5\x90\x8D\xE3\x81\xAB\xE4\xBD\xBF\xE3"
                    "\x81\x88\xE3\x81\xAA\xE3\x81\x84\xE6\x96\x87\xE5\xAD\x97"))
      << refused.errors;
  EXPECT_TRUE(Holds(refused.errors, "\nconvVelmi: " + accented + "\n")) << refused.errors;
  EXPECT_FALSE(Holds(refused.output, accented)) << refused.output;
  EXPECT_FALSE(fs::exists(accented + "/data"));
  EXPECT_FALSE(fs::exists(root + "/out?"));

  // A store that is missing, a folder or a file the user may not read:
  // named, with why in the words both programs use.
  const std::string unreadable = root + "/unreadable-store.txt";
  std::ofstream(unreadable) << "[HKEY_CURRENT_USER\\Software\\TORVAL\\QR2]\n";
  fs::permissions(unreadable, fs::perms::none);
  const std::optional<std::string> user = OrdinaryUser();
  const struct {
    std::string store;
    const char* why;
  } stores[] = {{root + "/no-store.txt", "not found"}, {root, "a folder has that name"}, {unreadable, "no permission"}};
  for (const auto& c : stores) {
    // Root reads any file: the unreadable store is read by an ordinary user.
    const bool asUser = c.store == unreadable;
    if (asUser && !user) {
      std::fprintf(stderr, "skipped the unreadable store: root without setpriv reads any file\n");
      continue;
    }
    const std::string folder = vtest::ScratchFolder("e2e", "conv-names-store");
    if (asUser) fs::permissions(folder, fs::perms::all);
    const ProgramRun run = RunConverter(folder, "", asUser ? *user : "", "", c.store);
    EXPECT_EQ(run.status, 1) << c.store;
    EXPECT_TRUE(Holds(run.errors, "convVelmi: VELMI_REGISTRY names " + c.store + ", which cannot be read (" + c.why +
                                      "): no game folder is taken from it"))
        << run.errors;
    EXPECT_TRUE(Holds(run.errors, "no desktop game folder")) << run.errors;
  }
}

// A run of convert_game names each item it could not convert, says where
// the data folder is, and fails.
TEST(ConvertGameProgram, NamesFailedItems) {
  const std::string game = vtest::ScratchFolder("e2e", "cg-bad-game");
  vtools::SampleTable table = SmallGame();
  table.push_back(vtools::TextFile("AdvData\\CG\\broken.zev", "not a picture"));
  ASSERT_TRUE(vtools::WriteSampleGame(game, table));
  const std::string out = vtest::ScratchFolder("e2e", "cg-bad-out");
  const ProgramRun run = RunTool(out, CONVERT_GAME, {"--no-sound", "--screen", "320x240", game, out});
  EXPECT_EQ(run.status, 1) << run.errors;
  EXPECT_TRUE(Holds(run.errors, "convert_game: failed: " + game + "/AdvData/CG/broken.zev: not a picture"))
      << run.errors;
  EXPECT_TRUE(Holds(run.errors, "convert_game: 3 of 4 items converted, 1 failed; data folder: " + out + "/data"))
      << run.errors;
  EXPECT_TRUE(SummaryAddsUp(run.errors)) << run.errors;
  EXPECT_FALSE(Holds(run.errors, " 0 / 0")) << run.errors;
  EXPECT_TRUE(fs::exists(out + "/data/grpack.mlz"));
}

namespace {

// Another program holding a lock in a process of its own until the end of
// the scope: an fcntl read lock on the whole file (as lockf takes it), or
// a flock.  The process ends when its pipe closes, or at the latest after
// the guard of patience.
class LockingProcess {
 public:
  LockingProcess(const std::string& path, bool flockIt) {
    int report[2], hold[2];
    if (pipe(report) != 0 || pipe(hold) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      alarm(vtest::kPatienceSeconds);
      close(report[0]);
      close(hold[1]);
      const int fd = open(path.c_str(), O_RDONLY);
      struct flock lock {};
      lock.l_type = F_RDLCK;
      lock.l_whence = SEEK_SET;
      const bool locked = fd >= 0 && (flockIt ? flock(fd, LOCK_EX | LOCK_NB) : fcntl(fd, F_SETLK, &lock)) == 0;
      const char byte = locked ? 1 : 0;
      (void)!write(report[1], &byte, 1);
      char end;
      (void)!read(hold[0], &end, 1);
      _exit(0);
    }
    close(report[1]);
    close(hold[0]);
    hold_ = hold[1];
    char byte = 0;
    locked_ = pid_ > 0 && read(report[0], &byte, 1) == 1 && byte == 1;
    close(report[0]);
  }
  ~LockingProcess() {
    if (hold_ >= 0) close(hold_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  bool Locked() const { return locked_; }

 private:
  pid_t pid_ = -1;
  int hold_ = -1;
  bool locked_ = false;
};

}  // namespace

// Another program's lock refuses nothing: with another process's read lock
// on the whole of a source picture, or its flock of the output folder (as
// `flock out convert_game ...` takes), convert_game converts the game whole.
TEST(ConvertGameProgram, AnotherProgramsLockRefusesNothing) {
  const std::string root = vtest::ScratchFolder("e2e", "cg-foreign-lock");
  const std::string game = root + "/game", out = root + "/out";
  ASSERT_TRUE(vtools::WriteSampleGame(game, SmallGame()));
  fs::create_directories(out);
  const struct {
    const char* what;
    std::string path;
    bool flockIt;
  } locks[] = {{"a read lock on a picture", game + "/AdvData/CG/a.zev", false},
               {"a flock of the output folder", out, true}};
  for (const auto& lock : locks) {
    SCOPED_TRACE(lock.what);
    LockingProcess locker(lock.path, lock.flockIt);
    ASSERT_TRUE(locker.Locked());
    const ProgramRun run = RunTool(root, CONVERT_GAME, {"--no-sound", "--screen", "320x240", game, out});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_TRUE(Holds(run.errors, "convert_game: 3 of 3 items converted, 0 failed; data folder: " + out + "/data"))
        << run.errors;
  }
}

// The summary counts each item once: converted, failed or passed over by
// design (a track whose flag means no file, a voice record that is not a
// sound), adding up to the total; voices it could not count are said.
TEST(ConvertGameProgram, SummaryCountsEachItemOnce) {
  std::vector<uint8_t> track(32, 0);
  track[8] = 1;  // transform-coded: the game's own tracks of this kind give no file
  std::vector<uint8_t> index = {1, 0, 0, 0};
  const std::string name = "a.txt";
  index.insert(index.end(), name.begin(), name.end());
  index.resize(4 + 60, 0);
  index.insert(index.end(), {68, 0, 0, 0, 'b', 'o', 'd', 'y'});  // offset 68: the body after the record
  // A voice index of three voices cut into the second one's sound: the
  // second and the third lie outside it.
  std::vector<uint8_t> cut = vtools::VoiceIndexFile({{"a.pcm", vtools::VoiceBody::Deflated, 500, 22050, 1, 0.2},
                                                     {"b.pcm", vtools::VoiceBody::Deflated, 600, 22050, 1, 0.2},
                                                     {"c.pcm", vtools::VoiceBody::Deflated, 700, 22050, 1, 0.2}});
  cut.resize(size_t(GetLe32(cut.data() + 4 + 64 + 60)) + 10);  // the second record's offset
  // A voice index of two voices whose count says ten: the records beyond the
  // two are read from the first voice's sound.
  std::vector<uint8_t> overrun = vtools::VoiceIndexFile({{"a.pcm", vtools::VoiceBody::Deflated, 500, 22050, 1, 0.5},
                                                         {"b.pcm", vtools::VoiceBody::Deflated, 600, 22050, 1, 0.5}});
  overrun[0] = 10;
  const struct {
    const char* name;
    std::vector<vtools::SampleFile> extra;
    int status;
    std::string summary;
    std::string line = {};  // a failure's line, after the game folder
  } cases[] = {
      {"passed over",
       {vtools::BytesFile("AdvData\\MUSIC\\000.pcm", track), vtools::BytesFile("AdvData\\voice.dat", index)},
       0,
       "convert_game: 3 of 5 items converted, 0 failed, 2 passed over; data folder: "},
      {"damaged voice index",
       {vtools::BytesFile("AdvData\\voice.dat", {0xFF, 0xFF, 0xFF, 0x7F, 1, 2})},
       1,
       "convert_game: 3 of 3 items converted, 0 failed; the voices were not counted: the voice index is damaged; "
       "data folder: "},
      {"damaged voice index, the run's end",
       {vtools::BytesFile("AdvData\\voice.dat", {0xFF, 0xFF, 0xFF, 0x7F, 1, 2})},
       1,
       "/data; the run failed\n"},
      {"cut voice index",
       {vtools::BytesFile("AdvData\\voice.dat", cut)},
       1,
       "convert_game: 4 of 6 items converted, 2 failed; data folder: ",
       "/AdvData/voice.dat: the file is cut short: the sounds of 2 voices lie outside it\n"},
      {"voice count larger than its index",
       {vtools::BytesFile("AdvData\\voice.dat", overrun)},
       1,
       "convert_game: 5 of 5 items converted, 0 failed; data folder: ",
       "/AdvData/voice.dat: its record count is larger than its index, which holds 2 records before the sound "
       "data; the records beyond them were not counted\n"},
  };
  for (const auto& c : cases) {
    const std::string game = vtest::ScratchFolder("e2e", std::string("sum-game-") + c.name);
    vtools::SampleTable table = SmallGame();
    table.insert(table.end(), c.extra.begin(), c.extra.end());
    ASSERT_TRUE(vtools::WriteSampleGame(game, table)) << c.name;
    const std::string out = vtest::ScratchFolder("e2e", std::string("sum-out-") + c.name);
    const ProgramRun run = RunTool(out, CONVERT_GAME, {"--screen", "320x240", game, out});
    EXPECT_EQ(run.status, c.status) << c.name << ": " << run.errors;
    EXPECT_TRUE(Holds(run.errors, c.summary)) << c.name << ": " << run.errors;
    EXPECT_TRUE(SummaryAddsUp(run.errors)) << c.name << ": " << run.errors;
    if (!c.line.empty()) {
      EXPECT_TRUE(Holds(run.errors, "convert_game: failed: " + game + c.line)) << c.name << ": " << run.errors;
      EXPECT_EQ(CountOf(run.errors, "convert_game: failed: "), 1) << c.name << ": " << run.errors;
    }
  }
}

// A picture whose header disagrees with its data (a height halved, a width
// halved, a 32-bit picture's variant read as the LZ one) is named as one
// the converter cannot decode and fails the run; a whole picture beside
// them is converted.  LZ pictures that compress well, whose stream is
// shorter than a row (a grid, a keyed grid, one colour), are failed too, and
// 24- and 32-bit deflate pictures whose last row's filter byte is damaged
// (above 4: the row's data are left after the rows).
TEST(ConvertGameProgram, APictureWhoseHeaderDisagreesWithItsDataFails) {
  constexpr int kLastFilter = -1;  // the last row's filter byte becomes the value
  const auto damaged = [](vtools::SamplePictureOptions spec, int offset, uint16_t value) {
    vtools::ZevOptions options;
    options.variant = spec.variant;
    options.filters = spec.filters;
    std::vector<uint8_t> file = vtools::WriteZev(vtools::DrawSamplePicture("damaged", spec), options);
    if (offset != kLastFilter) {
      PutLe16(&file[size_t(offset)], value);
      return file;
    }
    // Rows of filter 0: the last filter byte stands w x p bytes before the end.
    std::vector<uint8_t> rows(size_t(spec.width + 1) * spec.height * 4);
    uLongf size = static_cast<uLongf>(rows.size());
    EXPECT_EQ(uncompress(rows.data(), &size, &file[20], static_cast<uLong>(file.size() - 20)), Z_OK);
    rows.resize(size);
    uint8_t& filter = rows[rows.size() - 1 - size_t(spec.width) * (spec.bitsPerPixel / 8)];
    EXPECT_EQ(filter, 0);
    filter = static_cast<uint8_t>(value);
    uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
    file.resize(20 + packedSize);
    EXPECT_EQ(compress(&file[20], &packedSize, rows.data(), static_cast<uLong>(rows.size())), Z_OK);
    file.resize(20 + packedSize);
    return file;
  };
  using V = vtools::ZevVariant;
  using L = vtools::PictureLook;
  const struct {
    const char* name;
    vtools::SamplePictureOptions spec;
    int offset;
    uint16_t value;
  } pictures[] = {
      {"sky.zev", {V::Deflate, 24, 80, 60}, 10, 30},
      {"face.zev", {V::Deflate, 32, 40, 40}, 12, 0},
      {"lz.zev", {V::Lz, 24, 40, 30}, 8, 20},
      {"town_h300.zev", {V::Lz, 24, 800, 600, L::Grid}, 10, 300},
      {"town_w796.zev", {V::Lz, 24, 800, 600, L::Grid}, 8, 796},
      {"town_code8.zev", {V::Lz, 24, 800, 600, L::Grid}, 16, 8},
      {"sam_w50.zev", {V::Lz, 8, 100, 50, L::KeyedGrid, 8}, 8, 50},
      {"onecolour_h20.zev", {V::Lz, 8, 40, 40, L::Grid, 1}, 10, 20},
      {"lastrow24.zev", {V::Deflate, 24, 40, 30, L::Grid, 8, {0}}, kLastFilter, 5},
      {"lastrow32.zev", {V::Deflate, 32, 40, 30, L::AlphaShape, 8, {0}}, kLastFilter, 200},
  };
  const std::string game = vtest::ScratchFolder("e2e", "cg-header-game");
  vtools::SampleTable table = SmallGame();
  for (const auto& p : pictures)
    table.push_back(vtools::BytesFile(std::string("AdvData\\CG\\") + p.name, damaged(p.spec, p.offset, p.value)));
  ASSERT_TRUE(vtools::WriteSampleGame(game, table));
  const std::string out = vtest::ScratchFolder("e2e", "cg-header-out");
  const ProgramRun run = RunTool(out, CONVERT_GAME, {"--no-sound", "--screen", "320x240", game, out});
  EXPECT_EQ(run.status, 1) << run.errors;
  for (const auto& p : pictures) {
    EXPECT_TRUE(Holds(run.errors, "convert_game: failed: " + game + "/AdvData/CG/" + p.name +
                                      ": not a picture the converter can decode (damaged or of an unknown kind)\n"))
        << p.name << ": " << run.errors;
  }
  EXPECT_EQ(CountOf(run.errors, "convert_game: failed: "), 10) << run.errors;
  EXPECT_TRUE(Holds(run.errors, "convert_game: 3 of 13 items converted, 10 failed; data folder: " + out + "/data"))
      << run.errors;
  EXPECT_TRUE(SummaryAddsUp(run.errors)) << run.errors;
}

// The wide deflate palette pictures of the sample game with their variant
// damaged (0, 1, 3 or -1: the LZ variant) are each failed and named; the
// same pictures whole, beside them, are converted.
TEST(ConvertGameProgram, DeflatePicturesWhoseVariantIsDamagedFail) {
  const std::string game = vtest::ScratchFolder("e2e", "variant-game");
  vtools::SampleTable table = SmallGame();
  std::vector<std::string> names;
  for (const vtools::GamePicture& p : vtools::GamePictures()) {
    const std::string name = p.path.substr(p.path.rfind('\\') + 1);
    if (name.rfind("thumbnail_", 0) != 0 && name != "scenereplay_dummychip.ZEV" && name != "interviewChip_00.ZEV" &&
        name != "chip_fenira.ZEV" && name != "movestop.ZEV")
      continue;
    names.push_back(name);
    vtools::ZevOptions options;
    options.deflateLevel = 1;  // as the sample game writes them
    const std::vector<uint8_t> file =
        vtools::WriteZev(vtools::DrawGamePicture(name, p.width, p.height, p.kind), options);
    ASSERT_EQ(GetLe16(&file[12]), 2u) << name;
    table.push_back(vtools::BytesFile("AdvData\\GRP\\whole\\" + name, file));
    for (const int variant : {0, 1, 3, -1}) {
      std::vector<uint8_t> damaged = file;
      PutLe16(&damaged[12], static_cast<uint32_t>(variant) & 0xFFFF);
      table.push_back(vtools::BytesFile("AdvData\\GRP\\v" + std::to_string(variant) + "\\" + name, damaged));
    }
  }
  ASSERT_EQ(names.size(), 12u);
  ASSERT_TRUE(vtools::WriteSampleGame(game, table));
  const std::string out = vtest::ScratchFolder("e2e", "variant-out");
  const ProgramRun run = RunTool(out, CONVERT_GAME, {"--no-sound", "--screen", "320x240", game, out});
  EXPECT_EQ(run.status, 1) << run.errors;
  for (const std::string& name : names) {
    for (const int variant : {0, 1, 3, -1}) {
      EXPECT_TRUE(Holds(run.errors, "convert_game: failed: " + game + "/AdvData/GRP/v" + std::to_string(variant) + "/" +
                                        name +
                                        ": not a picture the converter can decode (damaged or of an unknown "
                                        "kind)\n"))
          << name << " " << variant << ": " << run.errors;
    }
  }
  EXPECT_EQ(CountOf(run.errors, "convert_game: failed: "), 48) << run.errors;
  EXPECT_TRUE(Holds(run.errors, "convert_game: 15 of 63 items converted, 48 failed; data folder: " + out + "/data"))
      << run.errors;
}

// A plain music track or sound effect whose file holds a sample frame or
// more after the length its header gives is converted to that length, and
// one note (no failure) says how many bytes of samples were left out; less
// than a frame after it, or a whole file, gives no note.
TEST(ConvertGameProgram, SamplesAfterASoundsLengthAreTold) {
  const struct {
    const char* file;  // below AdvData
    int channels;
    int64_t less;   // the header's length this many bytes less than the samples; -1: half of them
    uint32_t told;  // bytes the note tells (0: no note)
  } sounds[] = {
      {"MUSIC\\000.pcm", 1, -1, 8820 - 4410},  // 0.2 s of 16-bit mono at 22,050 Hz: 8,820 bytes
      {"MUSIC\\001.pcm", 2, 4, 4},             // one stereo frame
      {"MUSIC\\002.pcm", 1, 1, 0},             // less than a frame
      {"SE\\000.pcm", 2, -1, 17640 - 8820},
      {"SE\\001.pcm", 1, 2, 2},  // one mono frame
      {"SE\\002.pcm", 1, 0, 0},  // whole
  };
  const std::string game = vtest::ScratchFolder("e2e", "cg-pcm-game");
  vtools::SampleTable table = SmallGame();
  for (const auto& s : sounds) {
    std::vector<uint8_t> file = vtools::SoundImage({vtools::SoundShape::Pcm, 440, 22050, s.channels, 0.2});
    const uint32_t samples = GetLe32(&file[4]);
    ASSERT_EQ(samples, 8820u * uint32_t(s.channels));
    PutLe32(&file[4], s.less < 0 ? samples / 2 : uint32_t(samples - s.less));
    table.push_back(vtools::BytesFile(std::string("AdvData\\") + s.file, file));
  }
  ASSERT_TRUE(vtools::WriteSampleGame(game, table));
  const std::string out = vtest::ScratchFolder("e2e", "cg-pcm-out");
  const ProgramRun run = RunTool(out, CONVERT_GAME, {"--screen", "320x240", game, out});
  EXPECT_EQ(run.status, 0) << run.errors;
  int notes = 0;
  for (const auto& s : sounds) {
    std::string shown = s.file;
    shown.replace(shown.find('\\'), 1, "/");
    const std::string tail = ": the " + std::to_string(s.told) + " bytes of samples after the length its header gives";
    EXPECT_EQ(CountOf(run.errors, "convert_game: " + game + "/AdvData/" + shown + tail + " were not converted\n"),
              s.told > 0 ? 1 : 0)
        << shown << ": " << run.errors;
    notes += s.told > 0;
  }
  EXPECT_EQ(CountOf(run.errors, " bytes of samples after "), notes) << run.errors;
  EXPECT_FALSE(Holds(run.errors, "failed: ")) << run.errors;
  EXPECT_TRUE(Holds(run.errors, "convert_game: 9 of 9 items converted, 0 failed; data folder: " + out + "/data"))
      << run.errors;
  for (const char* f : {"bgm/000.mp3", "bgm/001.mp3", "bgm/002.mp3", "se/000.mp3", "se/001.mp3", "se/002.mp3"})
    EXPECT_TRUE(fs::exists(out + "/data/" + f)) << f;
}

// A WAVE sound effect whose samples were cut by its "data" chunk's size or
// by its RIFF size is converted as far as they go, with the note a ".pcm"
// whose length is short gets; a WAVE with a further chunk after its data, a
// pad byte or bytes after its RIFF chunk gets none.  So does a voice whose
// own ".pcm" length is shorter than its inflated samples, or whose WAVE
// "data" size was cut.
TEST(ConvertGameProgram, SamplesAfterAWavesLengthAreTold) {
  using Bytes = std::vector<uint8_t>;
  // 0.2 s of 16-bit mono at 22,050 Hz: 8,820 bytes of samples from byte 44,
  // the "data" size at 40.
  const Bytes wave = vtools::SoundImage({vtools::SoundShape::Wave16, 440, 22050, 1, 0.2});
  ASSERT_EQ(GetLe32(&wave[40]), 8820u);
  Bytes dataCut = wave;
  PutLe32(&dataCut[40], 4410);
  Bytes riffCut = wave;
  PutLe32(&riffCut[4], 36 + 4410);
  Bytes list = wave;
  AppendTag(list, "LIST");
  AppendLe32(list, 10);
  for (const char c : std::string("INFOabcdef")) list.push_back(uint8_t(c));
  PutLe32(&list[4], uint32_t(list.size() - 8));
  // 0.2 s of 8-bit mono at 11,025 Hz: 2,205 bytes and a pad byte.
  const Bytes odd = vtools::SoundImage({vtools::SoundShape::Wave8, 440, 11025, 1, 0.2});
  ASSERT_EQ(GetLe32(&odd[40]), 2205u);
  Bytes trailing = wave;
  trailing.resize(wave.size() + 300, 0x33);
  // The file ends inside the LIST chunk the RIFF size holds: the samples
  // are whole.
  Bytes listCut = list;
  listCut.resize(list.size() - 6);
  const struct {
    const char* file;  // below AdvData
    Bytes image;
    uint32_t told;  // bytes the note tells (0: no note)
  } effects[] = {
      {"SE\\000.pcm", dataCut, 4410}, {"SE\\001.pcm", riffCut, 4410}, {"SE\\002.pcm", list, 0},
      {"SE\\003.pcm", odd, 0},        {"SE\\004.pcm", trailing, 0}, {"SE\\005.pcm", listCut, 0},
  };
  // Voices: a deflated one whose head's length is half its samples, a WAVE
  // one whose "data" size is half, a whole one.
  Bytes shortHead = vtools::VoiceBodyImage({"a.pcm", vtools::VoiceBody::Deflated, 500, 22050, 1, 0.2});
  ASSERT_EQ(GetLe32(&shortHead[4]), 8820u);
  PutLe32(&shortHead[4], 4410);
  const Bytes index = vtools::VoiceIndexOfBodies(
      {{"a.pcm", shortHead},
       {"b.pcm", dataCut},
       {"c.pcm", vtools::VoiceBodyImage({"c.pcm", vtools::VoiceBody::Deflated, 700, 22050, 1, 0.2})}});

  const std::string game = vtest::ScratchFolder("e2e", "wave-length-game");
  vtools::SampleTable table = SmallGame();
  for (const auto& e : effects) table.push_back(vtools::BytesFile(std::string("AdvData\\") + e.file, e.image));
  table.push_back(vtools::BytesFile("AdvData\\voice.dat", index));
  ASSERT_TRUE(vtools::WriteSampleGame(game, table));
  const std::string out = vtest::ScratchFolder("e2e", "wave-length-out");
  const ProgramRun run = RunTool(out, CONVERT_GAME, {"--screen", "320x240", game, out});
  EXPECT_EQ(run.status, 0) << run.errors;
  const std::string tail = " bytes of samples after the length its header gives were not converted\n";
  for (const auto& e : effects) {
    std::string shown = e.file;
    shown.replace(shown.find('\\'), 1, "/");
    EXPECT_EQ(CountOf(run.errors, "convert_game: " + game + "/AdvData/" + shown + ": the "), e.told > 0 ? 1 : 0)
        << shown << ": " << run.errors;
    if (e.told > 0) {
      EXPECT_TRUE(Holds(run.errors, "convert_game: " + game + "/AdvData/" + shown + ": the " +
                                        std::to_string(e.told) + tail))
          << shown << ": " << run.errors;
    }
  }
  for (const char* voice : {"a.pcm", "b.pcm"}) {
    EXPECT_TRUE(Holds(run.errors, "convert_game: " + game + "/AdvData/voice.dat (voice " + voice + "): the 4410" + tail))
        << voice << ": " << run.errors;
  }
  EXPECT_EQ(CountOf(run.errors, " bytes of samples after "), 4) << run.errors;
  EXPECT_FALSE(Holds(run.errors, "failed: ")) << run.errors;
  EXPECT_TRUE(Holds(run.errors, "convert_game: 12 of 12 items converted, 0 failed; data folder: " + out + "/data"))
      << run.errors;
  EXPECT_TRUE(SummaryAddsUp(run.errors)) << run.errors;
  for (const char* f :
       {"se/000.mp3", "se/001.mp3", "se/002.mp3", "se/003.mp3", "se/004.mp3", "se/005.mp3", "voice.mlz"})
    EXPECT_TRUE(fs::exists(out + "/data/" + f)) << f;
}
