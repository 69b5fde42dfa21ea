// The converter programs on folders and disks that do not let them do all
// they would: folders the walk cannot read, disks that fill or fail, files
// that may not be replaced.  Their exit status, streams and data folders
// tell what was kept, what was written and what failed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/converter_programs.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/file_io.h"
#include "tests/support/patience.h"
#include "tests/support/temp_folder.h"
#include "tools/sample_game.h"
#include "tools/sample_sounds.h"

using namespace convtest;

// A folder the converter may not list: the run ends, counts it apart from
// the items, and the program fails with the dialog's failure text on the
// error stream.
TEST(ConverterProgram, UnlistableFolderFailsTheRun) {
  const std::string game = vtest::ScratchFolder("e2e", "conv-locked-game");
  ASSERT_TRUE(vtools::WriteSampleGame(game, SmallGame()));
  const std::string folder = vtest::ScratchFolder("e2e", "conv-locked");
  // Root lists any folder: the program runs as an ordinary user instead.
  const std::optional<std::string> prefix = OrdinaryUser();
  if (!prefix) GTEST_SKIP() << "setpriv is not installed";
  if (!prefix->empty()) fs::permissions(folder, fs::perms::all);
  fs::permissions(fs::path(game) / "AdvData" / "CG", fs::perms::none);
  const ProgramRun run = RunConverter(folder, game, *prefix);
  fs::permissions(fs::path(game) / "AdvData" / "CG", fs::perms::owner_all);
  EXPECT_EQ(run.status, 1) << run.errors;
  // The box tells the folder apart from the items (the two of the pack
  // written without it are converted): 読めなかったフォルダまたはリンクが 1 件
  EXPECT_TRUE(Holds(run.errors,
                    "convVelmi: \xE5\xA4\x89\xE6\x8F\x9B\xE3\x82\xA8\xE3\x83\xA9\xE3\x83\xBC: "
                    "\xE8\xAA\xAD\xE3\x82\x81\xE3\x81\xAA\xE3\x81\x8B\xE3\x81\xA3\xE3\x81\x9F\xE3\x83\x95\xE3\x82"
                    "\xA9\xE3\x83\xAB\xE3\x83\x80\xE3\x81\xBE\xE3\x81\x9F\xE3\x81\xAF\xE3\x83\xAA\xE3\x83\xB3\xE3"
                    "\x82\xAF\xE3\x81\x8C 1 "))
      << run.errors;
  EXPECT_FALSE(Holds(run.errors, "\xE5\xA4\x89\xE6\x8F\x9B\xE3\x81\xA7\xE3\x81\x8D\xE3\x81\xAA\xE3\x81\x8B"))
      << run.errors;  // 変換できなか: no item failed
  EXPECT_TRUE(BoxAddsUp(BoxLines(run.errors))) << run.errors;
  EXPECT_TRUE(fs::exists(folder + "/data/grpack.mlz"));
  // The folder is named as one that could not be listed, with why, and the
  // run ends with its summary.
  EXPECT_TRUE(Holds(run.errors, "convVelmi: " + game + "/AdvData/CG: folder cannot be listed (no permission)"))
      << run.errors;
  EXPECT_TRUE(Holds(run.output,
                    "convVelmi: 2 of 2 items converted, 0 failed; the files of 1 folder that could not be listed were "
                    "not counted; data folder: " +
                        folder + "/data; the run failed\n"))
      << run.output;
  EXPECT_TRUE(SummaryAddsUp(run.output)) << run.output;
}

// A pack that cannot be flushed to the disk is a failed pack: the run names
// it and fails, and no older pack is replaced by what did not reach the disk.
// The disk fails the run's first flush of a written file, the pack's.
TEST(ConvertGameProgram, PackThatCannotBeFlushedFails) {
  const std::string game = vtest::ScratchFolder("e2e", "cg-flush-game");
  ASSERT_TRUE(vtools::WriteSampleGame(game, SmallGame()));
  const std::string out = vtest::ScratchFolder("e2e", "cg-flush-out");
  fs::create_directories(out + "/data");
  const std::string pack = out + "/data/grpack.mlz";
  std::ofstream(pack, std::ios::binary) << "older";
  const ProgramRun run =
      RunTool(out, CONVERT_GAME, {"--no-sound", "--screen", "320x240", game, out}, "VELMI_FAIL_FILE_FLUSH=0");
  EXPECT_EQ(run.status, 1) << run.errors;
  EXPECT_TRUE(Holds(run.errors,
                    "grpack.mlz: could not be finished (input/output error (the disk failed)); the earlier pack was "
                    "kept\n"))
      << run.errors;
  EXPECT_FALSE(fs::is_symlink(pack));
  EXPECT_EQ(Slurp(pack), "older");
  EXPECT_FALSE(fs::exists(pack + ".tmp"));
}

// A pack renamed into place whose folder the disk fails to flush is written:
// its items count as converted, its line says the disk did not confirm it,
// with the reason, and the summary counts the file apart from the items; the
// run fails as on any failure line.  The dialog's box tells the file, and no
// data not converted.
TEST(ConverterPrograms, PackTheDiskDidNotConfirmIsNamedAndCountedApart) {
  const std::string game = vtest::ScratchFolder("e2e", "cg-folder-game");
  ASSERT_TRUE(vtools::WriteSampleGame(game, SmallGame()));
  const std::string out = vtest::ScratchFolder("e2e", "cg-folder-out");
  const ProgramRun tool =
      RunTool(out, CONVERT_GAME, {"--no-sound", "--screen", "320x240", game, out}, "VELMI_FAIL_FOLDER_FLUSH=0");
  const std::string folder = vtest::ScratchFolder("e2e", "velmi-folder-out");
  const ProgramRun dialog = RunConverter(folder, game, "VELMI_FAIL_FOLDER_FLUSH=0");
  const struct {
    const char* name;
    const ProgramRun& run;
    const std::string& said;  // the stream with the summary
    std::string lineHead;     // what begins a failure's line
    std::string data;
  } cases[] = {{"convert_game", tool, tool.errors, "convert_game: failed: ", out + "/data"},
               {"convVelmi", dialog, dialog.output, "convVelmi: ", folder + "/data"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.run.status, 1) << c.run.errors;
    EXPECT_TRUE(Holds(c.run.errors, c.lineHead + c.data +
                                        "/grpack.mlz: was written but the disk did not confirm it (input/output "
                                        "error (the disk failed))\n"))
        << c.run.errors;
    EXPECT_TRUE(Holds(
        c.said, std::string(c.name) +
                    ": 3 of 3 items converted, 0 failed, 1 file not confirmed by the disk; data folder: " + c.data +
                    "; the run failed\n"))
        << c.said;
    EXPECT_TRUE(SummaryAddsUp(c.said)) << c.said;
    EXPECT_GT(fs::file_size(c.data + "/grpack.mlz"), 16u);
    EXPECT_FALSE(fs::exists(c.data + "/grpack.mlz.tmp"));
  }
  EXPECT_TRUE(Holds(dialog.errors,
                    "convVelmi: 変換エラー: 書き込みましたが、ディスクが確かめられなかったファイルが 1 件ありました。\n"
                    "convVelmi: data/grpack.mlz: 書き込みましたが、ディスクが書き込みを確かめられませんでした"
                    "（ディスクの読み書きに失敗しました）\n"))
      << dialog.errors;
  EXPECT_FALSE(Holds(dialog.errors, "変換できなかったデータ")) << dialog.errors;
}

namespace {

// Bytes no coder makes smaller: a script of them grows in the pack.
std::string Noise(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    seed = seed * 1664525u + 1013904223u;
    c = char(seed >> 24);
  }
  return bytes;
}

// SmallGame with eight scripts of 24 KB of noise: a pack of about 200 KB,
// which a 64 KB disk or file-size limit stops part-way, with items after it.
vtools::SampleTable OutgrowingGame() {
  vtools::SampleTable table = SmallGame();
  for (int i = 0; i < 8; ++i)
    table.push_back(vtools::TextFile("AdvData\\SCRIPT\\big" + std::to_string(i) + ".mes", Noise(24 * 1024, i + 1)));
  return table;
}
constexpr int kOutgrowingItems = 11;  // chip.rbp, a.zev, a.mes and the eight scripts

}  // namespace

// A disk that fills during the pack: the item that met it and the pack are
// named with the true reason, once each; the items after it are counted in
// the pack's line, not named one by one; no temporary file stays.
TEST(ConvertGameProgram, AFullDiskIsNamedOnceWithItsReason) {
  const std::string game = vtest::ScratchFolder("e2e", "cg-full-game");
  ASSERT_TRUE(vtools::WriteSampleGame(game, OutgrowingGame()));
  const std::string out = vtest::ScratchFolder("e2e", "cg-full-out");
  const std::string streams = vtest::ScratchFolder("e2e", "cg-full-streams");
  // A 64 KB disk of its own, mounted in a mount namespace of the run: the
  // listing of its data folder is taken before the namespace goes.
  std::string script = "mount -t tmpfs -o size=64k tmpfs " + Quoted(out) + " || exit 99; env -u VELMI_MODULE_PATH " +
                       Quoted(CONVERT_GAME) + " --no-sound --screen 320x240 " + Quoted(game) + " " + Quoted(out) +
                       " >" + Quoted(streams + "/out.txt") + " 2>" + Quoted(streams + "/err.txt") +
                       "; status=$?; ls -A " + Quoted(out + "/data") + " >" + Quoted(streams + "/listing.txt") +
                       "; exit $status";
  const std::optional<int> status = RunWithOwnMounts(script, streams + "/err.txt");
  if (!status) GTEST_SKIP() << "no mount namespace with a tmpfs here (unshare -m and mount need privileges)";
  const std::string errors = Slurp(streams + "/err.txt"), listing = Slurp(streams + "/listing.txt");

  EXPECT_EQ(*status, 1) << errors;
  EXPECT_EQ(CountOf(errors, ": the pack could not be written (disk full)"), 1) << errors;
  EXPECT_TRUE(Holds(errors, "convert_game: failed: " + out + "/data/grpack.mlz: could not be finished (disk full)"))
      << errors;
  EXPECT_TRUE(Holds(errors, " later items were not written")) << errors;
  EXPECT_FALSE(Holds(errors, "system error")) << errors;
  EXPECT_LE(CountOf(errors, "convert_game: failed: "), 2) << errors;
  // No item counts as converted in a pack that was not finished.
  const std::string items = std::to_string(kOutgrowingItems);
  EXPECT_TRUE(Holds(errors, "convert_game: 0 of " + items + " items converted, " + items + " failed; data folder: "))
      << errors;
  EXPECT_TRUE(SummaryAddsUp(errors)) << errors;
  EXPECT_FALSE(Holds(listing, ".tmp")) << listing;
  EXPECT_FALSE(Holds(listing, "grpack.mlz")) << listing;
}

// A file-size limit stops the pack: both programs end (they are not killed
// half-way), name it "file too large" and leave no temporary file.
TEST(ConverterPrograms, AFileSizeLimitIsNamedAndLeavesNoTemporaryFile) {
  if (std::system("command -v prlimit >/dev/null 2>&1") != 0) GTEST_SKIP() << "prlimit is not installed";
  const std::string game = vtest::ScratchFolder("e2e", "fsize-game");
  ASSERT_TRUE(vtools::WriteSampleGame(game, OutgrowingGame()));
  const std::string limit = "prlimit --fsize=65536";

  const std::string out = vtest::ScratchFolder("e2e", "fsize-cg");
  const ProgramRun tool = RunTool(out, CONVERT_GAME, {"--no-sound", "--screen", "320x240", game, out}, "", limit);
  const std::string folder = vtest::ScratchFolder("e2e", "fsize-velmi");
  const ProgramRun dialog = RunConverter(folder, game, limit);

  const struct {
    const char* name;
    const ProgramRun& run;
    std::string data;
  } cases[] = {{"convert_game", tool, out + "/data"}, {"convVelmi", dialog, folder + "/data"}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.run.status, 1) << c.name << ": " << c.run.errors;
    EXPECT_TRUE(Holds(c.run.errors, "/data/grpack.mlz: could not be finished (file too large)"))
        << c.name << ": " << c.run.errors;
    EXPECT_FALSE(Holds(c.run.errors, "system error")) << c.name << ": " << c.run.errors;
    EXPECT_FALSE(AnyTemporary(Listing(c.data))) << c.name;
    EXPECT_FALSE(fs::exists(c.data + "/grpack.mlz")) << c.name;
  }
  EXPECT_TRUE(Holds(tool.errors, "convert_game: 0 of " + std::to_string(kOutgrowingItems) + " items converted"))
      << tool.errors;
  EXPECT_TRUE(SummaryAddsUp(tool.errors)) << tool.errors;
}

// A pack whose temporary file cannot be removed (its folder is read-only
// to the user) is named with that file; the dialog's box names the failed
// items relative to the game's and the output folder.
TEST(ConverterProgram, NamesTheFileLeftBehind) {
  const std::optional<std::string> user = OrdinaryUser();
  if (!user || user->empty()) GTEST_SKIP() << "needs root and setpriv to make a folder read-only to the run";
  const std::string game = vtest::ScratchFolder("e2e", "left-game");
  vtools::SampleTable table = SmallGame();
  table.push_back(vtools::TextFile("AdvData\\CG\\broken.zev", "not a picture"));
  ASSERT_TRUE(vtools::WriteSampleGame(game, table));
  const std::string folder = vtest::ScratchFolder("e2e", "left-run");
  // The data folder is the owner's; the run makes the pack's temporary file
  // there, held at once (VELMI_CONVERT_HOLD) while the folder is made
  // read-only to it: the file is written, but neither renamed nor removed.
  for (const char* sub : {"/data", "/data/bgm", "/data/se"}) fs::create_directories(folder + sub);
  const std::string temporary = folder + "/data/grpack.mlz.tmp", release = folder + "/release";
  fs::permissions(folder, fs::perms::all);
  fs::permissions(folder + "/data", fs::perms::all);
  std::thread readOnly([&] {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(vtest::kPatienceSeconds);
    while (!fs::exists(release + ".reached") && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    fs::permissions(folder + "/data", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
    std::ofstream(release).put('\n');
  });
  const ProgramRun run = RunConverter(folder, game, "VELMI_CONVERT_HOLD='pictures:" + release + "' " + *user);
  readOnly.join();
  fs::permissions(folder + "/data", fs::perms::owner_all);

  EXPECT_EQ(run.status, 1) << run.errors;
  EXPECT_TRUE(Holds(run.errors, "convVelmi: " + folder +
                                    "/data/grpack.mlz: could not be finished (no permission); "
                                    "there was no earlier pack; " +
                                    temporary + " was left behind"))
      << run.errors;
  EXPECT_GT(fs::file_size(temporary), 3u);
  // The box: its count, then each failure, relative to the game folder or
  // the output folder, in Japanese.
  // 変換できなかったデータが 4 件ありました。
  EXPECT_TRUE(Holds(run.errors,
                    "\xE5\xA4\x89\xE6\x8F\x9B\xE3\x81\xA7\xE3\x81\x8D\xE3\x81\xAA\xE3\x81\x8B\xE3\x81\xA3"
                    "\xE3\x81\x9F\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF\xE3\x81\x8C 4 "))
      << run.errors;
  // "AdvData/CG/broken.zev: 変換できる画像ではありません"
  EXPECT_TRUE(Holds(run.errors,
                    "\nconvVelmi: AdvData/CG/broken.zev: \xE5\xA4\x89\xE6\x8F\x9B\xE3\x81\xA7\xE3\x81\x8D\xE3\x82\x8B"
                    "\xE7\x94\xBB\xE5\x83\x8F"))
      << run.errors;
  // "data/grpack.mlz: 完成できませんでした"
  EXPECT_TRUE(Holds(run.errors, "\nconvVelmi: data/grpack.mlz: \xE5\xAE\x8C\xE6\x88\x90\xE3\x81\xA7\xE3\x81\x8D"))
      << run.errors;
  EXPECT_TRUE(Holds(run.output, "convVelmi: 0 of 4 items converted, 4 failed; data folder: ")) << run.output;
  EXPECT_TRUE(SummaryAddsUp(run.output)) << run.output;
}

// A disk that fills during the sound effects, or a file-size limit that
// stops the larger files: each cause is told once (the first file of a stage
// that could not be written, one line for the stage's later ones, a pack),
// the stage goes on with the files that fit, the box puts the causes first
// and its counts add up to its first line's, and the summary's to its total.
// The full-count folder's pictures and music take about 350 KB; its sound
// effects about 2 KB each, the one short one far less.
TEST(ConverterPrograms, AFullDiskIsToldOncePerCause) {
  const std::string game = vtest::ScratchFolder("e2e", "cause-game");
  vtools::SampleTable table = vtools::SampleGameTable(vtools::SampleSize::Full);
  const std::string shortEffect = "220";
  table.push_back(vtools::BytesFile("AdvData\\SE\\" + shortEffect + ".pcm",
                                    vtools::SoundImage({vtools::SoundShape::Pcm, 440, 22050, 1, 0.01})));
  ASSERT_TRUE(vtools::WriteSampleGame(game, table));
  const std::string root = vtest::ScratchFolder("e2e", "cause");
  const std::string registry = root + "/registry.txt";
  std::ofstream(registry, std::ios::binary)
      << "[HKEY_CURRENT_USER\\Software\\TORVAL\\QR2]\nDataDir=sz:" << e2e::PlayerPath(game) << "\\\n";
  struct Runs {
    std::string toolErrors, dialogErrors, dialogOutput;
    std::string effects;  // the sound effects convert_game wrote
  };
  // Both programs, each in an output folder of its own, after `setup`.
  const auto runBoth = [&](const std::string& name, const std::string& setup, const std::string& prefix) {
    const std::string tool = root + "/" + name + "-tool", dialog = root + "/" + name + "-dialog",
                      streams = root + "/" + name;
    for (const std::string& f : {tool, dialog, streams}) fs::create_directories(f);
    // The streams go through pipes: a file-size limit is the programs' own.
    const std::string script = setup + " env -u VELMI_MODULE_PATH -u VELMI_REGISTRY " + prefix + " " +
                               Quoted(CONVERT_GAME) + " --screen 320x240 " + Quoted(game) + " " + Quoted(tool) +
                               " 2>&1 >/dev/null | cat >" + Quoted(streams + "/tool-err.txt") + "; ls " +
                               Quoted(tool + "/data/se") + " >" + Quoted(streams + "/effects.txt") + "; cd " +
                               Quoted(dialog) + " && { VELMI_HEADLESS=1 VELMI_REGISTRY=" + Quoted(registry) +
                               " WINEPREFIX=" + Quoted(dialog + "/no-wine") + " " + prefix + " " + Quoted(CONV_VELMI) +
                               " 2>&1 1>&3 3>&- | cat >" + Quoted(streams + "/dialog-err.txt") + "; } 3>&1 | cat >" +
                               Quoted(streams + "/dialog-out.txt") + "; exit 0";
    // A disk of its own is mounted in a mount namespace of the runs.
    const int raw =
        std::system(((setup.empty() ? "sh -c " : "unshare -m sh -c ") + Quoted(script) + " 2>/dev/null").c_str());
    std::optional<Runs> runs;
    if (!WIFEXITED(raw) || WEXITSTATUS(raw) != 0) return runs;
    runs = Runs{Slurp(streams + "/tool-err.txt"), Slurp(streams + "/dialog-err.txt"),
                Slurp(streams + "/dialog-out.txt"), Slurp(streams + "/effects.txt")};
    return runs;
  };
  const auto disk = [&](const std::string& folder) {
    return "mount -t tmpfs -o size=640k tmpfs " + Quoted(root + "/" + folder) + " || exit 99;";
  };
  const struct {
    const char* name;
    std::string setup, prefix, reason;
    int mostLines;  // the disk: an effect, the later ones, the voice pack; the limit: two a stage
  } cases[] = {
      {"disk", disk("disk-tool") + disk("disk-dialog"), "", "disk full", 3},
      {"limit", "", "prlimit --fsize=1024", "file too large", 8},
  };
  bool noDisk = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Runs> runs = runBoth(c.name, c.setup, c.prefix);
    if (!runs) {
      EXPECT_FALSE(c.setup.empty()) << "the runs did not start";
      noDisk = true;
      continue;
    }
    const std::string& errors = runs->toolErrors;
    const std::string said = "(" + c.reason + ")";
    EXPECT_LE(CountOf(errors, said), c.mostLines) << errors;
    EXPECT_EQ(CountOf(errors, " later sound effects were not written " + said), 1) << errors;
    EXPECT_TRUE(SummaryAddsUp(errors)) << errors;
    EXPECT_TRUE(SummaryAddsUp(runs->dialogOutput)) << runs->dialogOutput;
    // Every stage's items are in the total, the voices of the pack that
    // could not be created too.
    EXPECT_EQ(SummaryTotal(errors), StageItems(errors)) << errors;
    // Under the limit the short effect, after the first that failed, fits.
    if (c.setup.empty()) {
      EXPECT_TRUE(Holds(runs->effects, shortEffect + ".mp3")) << runs->effects;
    }
    // The box: the voice pack is shown, not counted among the rest.
    const std::vector<std::string> box = BoxLines(runs->dialogErrors);
    EXPECT_TRUE(BoxAddsUp(box)) << runs->dialogErrors;
    ASSERT_GE(box.size(), 3u) << runs->dialogErrors;
    bool voicePackShown = false;
    for (const std::string& line : box) voicePackShown = voicePackShown || Holds(line, "voice.mlz");
    EXPECT_TRUE(voicePackShown) << runs->dialogErrors;
  }
  if (noDisk) GTEST_SKIP() << "no mount namespace with a tmpfs here (unshare -m and mount need privileges)";
}

namespace {

// SmallGame with music tracks 001 and 003 and effect 002; track 003 lasts
// `longSeconds`.
vtools::SampleTable GameWithSounds(double longSeconds) {
  vtools::SampleTable table = SmallGame();
  table.push_back(
      vtools::BytesFile("AdvData\\MUSIC\\001.pcm", vtools::SoundImage({vtools::SoundShape::Pcm, 440, 22050, 1, 0.3})));
  table.push_back(vtools::BytesFile("AdvData\\MUSIC\\003.pcm",
                                    vtools::SoundImage({vtools::SoundShape::Pcm, 550, 22050, 1, longSeconds})));
  table.push_back(
      vtools::BytesFile("AdvData\\SE\\002.pcm", vtools::SoundImage({vtools::SoundShape::Wave16, 660, 22050, 1, 0.3})));
  return table;
}

}  // namespace

// A music or effect file that cannot be written is named with the system's
// reason (a folder at its name, a disk that fills); an earlier file of its
// name is kept whole, and said to be; no temporary file stays.
TEST(ConvertGameProgram, MusicAndEffectWritesThatFailAreNamedWithTheirReason) {
  const std::string game = vtest::ScratchFolder("e2e", "sound-fail-game");
  // Track 003 codes to about 100 KB: more than the small disk below holds.
  ASSERT_TRUE(vtools::WriteSampleGame(game, GameWithSounds(12)));

  // A folder at the name of track 001.
  const std::string out = vtest::ScratchFolder("e2e", "sound-fail-folder");
  fs::create_directories(out + "/data/bgm/001.mp3");
  const ProgramRun run = RunTool(out, CONVERT_GAME, {"--screen", "320x240", game, out});
  EXPECT_EQ(run.status, 1) << run.errors;
  EXPECT_TRUE(Holds(run.errors, "convert_game: failed: " + game + "/AdvData/MUSIC/001.pcm: cannot write " + out +
                                    "/data/bgm/001.mp3 (a folder has that name)\n"))
      << run.errors;
  EXPECT_FALSE(Holds(run.errors, "system error")) << run.errors;
  EXPECT_TRUE(fs::is_directory(out + "/data/bgm/001.mp3"));
  EXPECT_FALSE(AnyTemporary(Listing(out + "/data/bgm")));
  EXPECT_TRUE(Holds(run.errors, "convert_game: 5 of 6 items converted, 1 failed; data folder: ")) << run.errors;

  // A 64 KB disk of its own that holds an earlier track 003: the new one
  // does not fit.  What the run left is read before the namespace goes.
  const std::string full = vtest::ScratchFolder("e2e", "sound-fail-full");
  const std::string streams = vtest::ScratchFolder("e2e", "sound-fail-streams");
  const std::string script =
      "mount -t tmpfs -o size=64k tmpfs " + Quoted(full) + " || exit 99; mkdir -p " + Quoted(full + "/data/bgm") +
      " && printf earlier >" + Quoted(full + "/data/bgm/003.mp3") + " || exit 99; env -u VELMI_MODULE_PATH " +
      Quoted(CONVERT_GAME) + " --screen 320x240 " + Quoted(game) + " " + Quoted(full) + " >" +
      Quoted(streams + "/out.txt") + " 2>" + Quoted(streams + "/err.txt") + "; status=$?; ls -A " +
      Quoted(full + "/data/bgm") + " " + Quoted(full + "/data/se") + " >" + Quoted(streams + "/listing.txt") +
      "; cat " + Quoted(full + "/data/bgm/003.mp3") + " >" + Quoted(streams + "/003.mp3") + "; exit $status";
  const std::optional<int> status = RunWithOwnMounts(script, streams + "/err.txt");
  if (!status) GTEST_SKIP() << "no mount namespace with a tmpfs here (unshare -m and mount need privileges)";
  const std::string errors = Slurp(streams + "/err.txt"), listing = Slurp(streams + "/listing.txt");
  EXPECT_EQ(*status, 1) << errors;
  EXPECT_TRUE(Holds(errors, "convert_game: failed: " + game + "/AdvData/MUSIC/003.pcm: cannot write " + full +
                                "/data/bgm/003.mp3 (disk full); the earlier file was kept\n"))
      << errors;
  EXPECT_FALSE(Holds(errors, "system error")) << errors;
  EXPECT_EQ(Slurp(streams + "/003.mp3"), "earlier");
  EXPECT_FALSE(Holds(listing, ".tmp")) << listing;
}

// A run killed while it writes a music file leaves every file whole: the
// earlier one or the new one.  The next run replaces what the killed one
// left (its temporary file too) and leaves the data folder byte for byte as
// a clean run does.  The run is held once it has made the temporary file of
// track 003 (VELMI_CONVERT_HOLD) and killed there; the first part of the
// track is put in that file, as a write cut short by the kill leaves it.
TEST(ConvertGameProgram, ARunKilledMidWriteLeavesWholeFilesAndTheNextRunEndsClean) {
  const std::string game = vtest::ScratchFolder("e2e", "killed-game");
  ASSERT_TRUE(vtools::WriteSampleGame(game, GameWithSounds(3)));  // track 003: about 24 KB
  const std::string clean = vtest::ScratchFolder("e2e", "killed-clean");
  const ProgramRun reference = RunTool(clean, CONVERT_GAME, {"--screen", "320x240", game, clean});
  ASSERT_EQ(reference.status, 0) << reference.errors;
  const auto cleanFiles = FilesBelow(clean + "/data");
  ASSERT_EQ(cleanFiles.count("bgm/003.mp3"), 1u);
  ASSERT_GT(cleanFiles.at("bgm/003.mp3").size(), 16384u);
  EXPECT_FALSE(AnyTemporary(Listing(clean + "/data/bgm")));
  EXPECT_FALSE(AnyTemporary(Listing(clean + "/data/se")));

  // An earlier run's files.
  const std::string out = vtest::ScratchFolder("e2e", "killed-out");
  const std::map<std::string, std::string> earlier = {
      {"bgm/001.mp3", "earlier 001"}, {"bgm/003.mp3", "earlier 003"}, {"se/002.mp3", "earlier 002"}};
  for (const auto& [name, text] : earlier) ASSERT_TRUE(vtest::WriteText(out + "/data/" + name, text));

  const std::string release = vtest::ScratchFolder("e2e", "killed-hold") + "/release";
  const long run = e2e::StartProgram(CONVERT_GAME, {"VELMI_CONVERT_HOLD=music file 003.mp3:" + release},
                                     out + "/err.txt", {"--screen", "320x240", game, out}, "", out + "/out.txt");
  ASSERT_GT(run, 0);
  const bool reached = e2e::ReachedOrEnded(release + ".reached", run);
  ::kill(pid_t(run), SIGKILL);
  int endedBy = 0;
  const int status = e2e::WaitForProgram(run, vtest::kPatienceSeconds, &endedBy);
  ASSERT_TRUE(reached) << "the run did not make the temporary file of track 003: " << Slurp(out + "/err.txt");
  ASSERT_TRUE(status == -3 && endedBy == SIGKILL) << "the run ended before it was killed: " << status;

  // Track 001 was replaced before the kill, 003 and 002 not yet: each file
  // is whole, the earlier one or the clean run's.
  EXPECT_EQ(vtest::ReadBytes(out + "/data/bgm/001.mp3"), cleanFiles.at("bgm/001.mp3"));
  EXPECT_EQ(vtest::ReadText(out + "/data/bgm/003.mp3"), "earlier 003");
  EXPECT_EQ(vtest::ReadText(out + "/data/se/002.mp3"), "earlier 002");

  // What the killed run left at the temporary name: a plain file, the first
  // bytes of the track in it.
  const std::string left = out + "/data/bgm/003.mp3.tmp";
  ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(left)));
  const std::vector<uint8_t>& track = cleanFiles.at("bgm/003.mp3");
  ASSERT_TRUE(vtest::WriteBytes(left, std::vector<uint8_t>(track.begin(), track.begin() + 1024)));
  const ProgramRun again = RunTool(out, CONVERT_GAME, {"--screen", "320x240", game, out});
  EXPECT_EQ(again.status, 0) << again.errors;
  const auto files = FilesBelow(out + "/data");
  EXPECT_EQ(files.size(), cleanFiles.size());
  for (const auto& [name, bytes] : cleanFiles) {
    ASSERT_EQ(files.count(name), 1u) << name;
    EXPECT_TRUE(files.at(name) == bytes) << name;
  }
  for (const auto& entry : files) EXPECT_EQ(cleanFiles.count(entry.first), 1u) << entry.first;
}

// A cause of the music folder stops every track: the first is named, the
// later ones are told in one line with how many of them kept the file of an
// earlier run, whatever the cause (a read-only disk mounted over the folder,
// a folder the run may not write, a file where the folder goes); the effects
// are written all the same.
TEST(ConvertGameProgram, EachCauseOfTheMusicFolderIsToldInTwoLines) {
  const std::string game = vtest::ScratchFolder("e2e", "bgm-cause-game");
  vtools::SampleTable table = SmallGame();
  constexpr int kTracks = 6;
  for (int i = 0; i < kTracks; ++i)
    table.push_back(vtools::BytesFile("AdvData\\MUSIC\\00" + std::to_string(i) + ".pcm",
                                      vtools::SoundImage({vtools::SoundShape::Pcm, 440.0 + 20 * i, 22050, 1, 0.2})));
  table.push_back(
      vtools::BytesFile("AdvData\\SE\\002.pcm", vtools::SoundImage({vtools::SoundShape::Wave16, 660, 22050, 1, 0.2})));
  ASSERT_TRUE(vtools::WriteSampleGame(game, table));
  const std::optional<std::string> user = OrdinaryUser();
  enum class Setup { kReadOnlyMount, kNoWritePermission, kFileAtTheFolder };
  const struct {
    const char* name;
    Setup setup;
    std::string reason;
  } cases[] = {
      {"read-only", Setup::kReadOnlyMount, "read-only disk"},
      {"unwritable", Setup::kNoWritePermission, "no permission"},
      {"file", Setup::kFileAtTheFolder, "a file has the folder's name"},
  };
  std::vector<std::string> skipped;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = vtest::ScratchFolder("e2e", std::string("bgm-cause-") + c.name);
    const std::string bgm = out + "/data/bgm";
    // An earlier run's data folder, where the folder stays one.
    const bool earlier = c.setup != Setup::kFileAtTheFolder;
    if (earlier) {
      const ProgramRun first = RunTool(out, CONVERT_GAME, {"--screen", "320x240", game, out});
      ASSERT_EQ(first.status, 0) << first.errors;
    }
    ProgramRun run;
    if (c.setup == Setup::kReadOnlyMount) {
      const std::string script = "mount --bind " + Quoted(bgm) + " " + Quoted(bgm) + " && mount -o remount,ro,bind " +
                                 Quoted(bgm) + " " + Quoted(bgm) + " || exit 99; env -u VELMI_MODULE_PATH " +
                                 Quoted(CONVERT_GAME) + " --screen 320x240 " + Quoted(game) + " " + Quoted(out) + " >" +
                                 Quoted(out + "/out.txt") + " 2>" + Quoted(out + "/err.txt");
      const std::optional<int> status = RunWithOwnMounts(script, out + "/err.txt");
      if (!status) {
        skipped.push_back(std::string(c.name) + ": no mount namespace here (unshare -m and mount need privileges)");
        continue;
      }
      run = {*status, Slurp(out + "/err.txt"), Slurp(out + "/out.txt")};
    } else if (c.setup == Setup::kNoWritePermission) {
      if (!user || user->empty()) {
        skipped.push_back(std::string(c.name) + ": needs root and setpriv to keep the run from writing a folder");
        continue;
      }
      // The rest of the data folder is the run's to write; the music folder
      // is not.
      for (const std::string& f : {out, out + "/data", out + "/data/se"}) fs::permissions(f, fs::perms::all);
      fs::permissions(bgm, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
      run = RunTool(out, CONVERT_GAME, {"--screen", "320x240", game, out}, "", *user);
    } else {
      ASSERT_TRUE(vtest::WriteText(bgm, "a file where the music folder goes"));
      run = RunTool(out, CONVERT_GAME, {"--screen", "320x240", game, out});
    }

    const std::string said = "(" + c.reason + ")";
    EXPECT_EQ(run.status, 1) << run.errors;
    EXPECT_EQ(CountOf(run.errors, said), 2) << run.errors;
    EXPECT_EQ(CountOf(run.errors, "convert_game: failed: "), 2) << run.errors;
    EXPECT_TRUE(Holds(run.errors, "convert_game: failed: " + game + "/AdvData/MUSIC/000.pcm: cannot write " + bgm +
                                      "/000.mp3 " + said + (earlier ? "; the earlier file was kept" : "") + "\n"))
        << run.errors;
    EXPECT_TRUE(Holds(run.errors,
                      "convert_game: failed: " + bgm + "/001.mp3 and " + std::to_string(kTracks - 2) +
                          " later music tracks were not written " + said +
                          (earlier ? "; " + std::to_string(kTracks - 1) + " earlier files were kept in " + bgm + "\n"
                                   : std::string("\n"))))
        << run.errors;
    const std::string total = std::to_string(3 + kTracks + 1);
    EXPECT_TRUE(Holds(run.errors, "convert_game: 4 of " + total + " items converted, " + std::to_string(kTracks) +
                                      " failed; data folder: "))
        << run.errors;
    EXPECT_TRUE(SummaryAddsUp(run.errors)) << run.errors;
    if (earlier) {
      EXPECT_FALSE(AnyTemporary(Listing(bgm)));
      fs::permissions(bgm, fs::perms::owner_all);
    }
  }
  for (const std::string& s : skipped) std::fprintf(stderr, "skipped %s\n", s.c_str());
  if (!skipped.empty()) GTEST_SKIP() << skipped.size() << " cases could not be set up here";
}

namespace {

// A game whose pictures lie in AdvData/GRP and whose effect lies in
// AdvData/SE, as the desktop game keeps them.
vtools::SampleTable GameWithPictureFolder() {
  vtools::SampleTable table;
  table.push_back(vtools::TextFile("QR2.exe", "marker"));
  table.push_back(vtools::PictureFile("AdvData\\GRP\\a.zev", {vtools::ZevVariant::Deflate, 24, 16, 16}));
  table.push_back(vtools::PictureFile("AdvData\\GRP\\b.zev", {vtools::ZevVariant::Deflate, 24, 24, 16}));
  table.push_back(vtools::TextFile("AdvData\\SCRIPT\\a.mes", "script"));
  table.push_back(
      vtools::BytesFile("AdvData\\SE\\000.pcm", vtools::SoundImage({vtools::SoundShape::Wave16, 660, 22050, 1, 0.05})));
  return table;
}

// The number after `head` in the first (or the last) place the text holds
// it, or -1.
int NumberAfter(const std::string& text, const std::string& head, bool last) {
  const size_t at = last ? text.rfind(head) : text.find(head);
  return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + head.size());
}

// The lines of a stream that begin with `head`.
int LinesBeginning(const std::string& text, const std::string& head) {
  int n = text.rfind(head, 0) == 0 ? 1 : 0;
  return n + CountOf(text, "\n" + head);
}

}  // namespace

// A folder or a link of the game folder that the walk cannot take (a link
// that loops, a link whose target is not there, a folder that may not be
// read, one that may not be searched) is named once with the disk's reason,
// and the run fails.  A picture pack of an earlier run stays byte for byte,
// and a line says so and why; without one the pack is written from what was
// found, and its line names what it lacks, its items converted.
TEST(ConverterPrograms, AnIncompleteWalkKeepsTheEarlierPicturePack) {
  enum class Break { kLoop, kDangling, kNoRead, kNoSearch };
  const struct {
    const char* name;
    const char* entry;  // below AdvData
    Break how;
    bool earlier;        // a pack of an earlier run is there
    const char* reason;  // the disk's
  } cases[] = {
      {"loop", "GRP", Break::kLoop, true, "a link leads round in a loop"},
      {"loop-first", "GRP", Break::kLoop, false, "a link leads round in a loop"},
      {"dangling", "GRP", Break::kDangling, true, "not found"},
      {"dangling-first", "GRP", Break::kDangling, false, "not found"},
      {"no-read", "GRP", Break::kNoRead, true, "no permission"},
      {"no-read-first", "GRP", Break::kNoRead, false, "no permission"},
      {"no-search", "GRP", Break::kNoSearch, true, "no permission"},
      {"no-search-first", "GRP", Break::kNoSearch, false, "no permission"},
  };
  const std::optional<std::string> user = OrdinaryUser();
  std::vector<std::string> skipped;
  for (const auto& c : cases) {
    for (const bool dialog : {false, true}) {
      const std::string program = dialog ? "convVelmi" : "convert_game";
      SCOPED_TRACE(std::string(c.name) + " " + program);
      const bool permission = c.how == Break::kNoRead || c.how == Break::kNoSearch;
      if (permission && !user) {
        skipped.push_back(std::string(c.name) + ": setpriv is not installed (root reads any folder)");
        break;
      }
      const std::string prefix = permission ? *user : "";
      const std::string tag = std::string("walk-") + c.name + (dialog ? "-dialog" : "-tool");
      const std::string game = vtest::ScratchFolder("e2e", tag + "-game");
      ASSERT_TRUE(vtools::WriteSampleGame(game, GameWithPictureFolder()));
      const std::string out = vtest::ScratchFolder("e2e", tag + "-out");
      fs::permissions(out, fs::perms::all);
      const std::string data = out + "/data";
      const std::string pack = data + (dialog ? "/grpack.mlz" : "/grpack_v.mlz");
      const auto run = [&] {
        return dialog ? RunConverter(out, game, prefix)
                      : RunTool(out, CONVERT_GAME, {"--no-sound", game, out}, "", prefix);
      };
      std::vector<uint8_t> before;
      if (c.earlier) {
        const ProgramRun first = run();
        ASSERT_EQ(first.status, 0) << first.errors;
        before = vtest::ReadBytes(pack);
        ASSERT_GT(before.size(), 16u);
      }

      const fs::path entry = fs::path(game) / "AdvData" / c.entry;
      if (c.how == Break::kLoop || c.how == Break::kDangling) {
        fs::remove_all(entry);
        fs::create_symlink(c.how == Break::kLoop ? std::string(c.entry) : game + "/no-such-disk/" + c.entry, entry);
      } else {
        fs::permissions(entry, c.how == Break::kNoRead ? fs::perms::none
                                                       : fs::perms::owner_read | fs::perms::owner_write |
                                                             fs::perms::group_read | fs::perms::others_read);
      }
      const ProgramRun broken = run();
      if (permission) fs::permissions(entry, fs::perms::owner_all);

      const std::string head = dialog ? "convVelmi: " : "convert_game: failed: ";
      const std::string named = game + "/AdvData/" + c.entry;
      const std::string why = std::string(" (") + c.reason + ")";
      const std::string& said = dialog ? broken.output : broken.errors;
      EXPECT_EQ(broken.status, 1) << broken.errors;
      EXPECT_TRUE(Holds(broken.errors, head + named + ": " +
                                           (permission ? "folder cannot be listed" : "link cannot be followed") + why +
                                           "; nothing "))
          << broken.errors;
      EXPECT_EQ(LinesBeginning(broken.errors, head + named), 1) << broken.errors;
      if (c.earlier) {
        EXPECT_TRUE(vtest::ReadBytes(pack) == before);
        EXPECT_TRUE(Holds(broken.errors, head + pack +
                                             ": the earlier pack was kept, not replaced, as the game folder "
                                             "was not read whole: " +
                                             named + why))
            << broken.errors;
      } else {
        EXPECT_GT(fs::file_size(pack), 16u);
        EXPECT_TRUE(Holds(broken.errors, head + pack + ": written without the items of " + named + why))
            << broken.errors;
      }
      // The picture stage's items are the failed ones over an earlier pack,
      // else the converted ones; every count adds up.
      const int items = NumberAfter(said, "pictures and scripts: ", false);
      EXPECT_EQ(NumberAfter(said, " items converted, ", true), c.earlier ? items : 0) << said;
      EXPECT_TRUE(SummaryAddsUp(said)) << said;
      if (dialog) {
        EXPECT_TRUE(BoxAddsUp(BoxLines(broken.errors))) << broken.errors;
      }
    }
  }
  for (const std::string& s : skipped) std::fprintf(stderr, "skipped %s\n", s.c_str());
  if (!skipped.empty()) GTEST_SKIP() << skipped.size() << " cases could not be set up here";
}

// Source files of one stage that may not be read are each named with why:
// a read is not folded into one line as the writes a cause of the folder
// stops are.
TEST(ConvertGameProgram, EachSourceFileThatMayNotBeReadHasItsLine) {
  const std::optional<std::string> user = OrdinaryUser();
  if (!user) GTEST_SKIP() << "setpriv is not installed (root reads any file)";
  const std::string game = vtest::ScratchFolder("e2e", "unreadable-game");
  vtools::SampleTable table = SmallGame();
  const std::vector<std::string> scripts = {"a", "b", "c"};
  for (const std::string& s : scripts) {
    if (s != "a") table.push_back(vtools::TextFile("AdvData\\SCRIPT\\" + s + ".mes", "script " + s));
  }
  ASSERT_TRUE(vtools::WriteSampleGame(game, table));
  const std::string out = vtest::ScratchFolder("e2e", "unreadable-out");
  fs::permissions(out, fs::perms::all);
  for (const std::string& s : scripts) fs::permissions(game + "/AdvData/SCRIPT/" + s + ".mes", fs::perms::none);
  const ProgramRun run = RunTool(out, CONVERT_GAME, {"--no-sound", "--screen", "320x240", game, out}, "", *user);
  for (const std::string& s : scripts) fs::permissions(game + "/AdvData/SCRIPT/" + s + ".mes", fs::perms::owner_all);
  EXPECT_EQ(run.status, 1) << run.errors;
  for (const std::string& s : scripts)
    EXPECT_TRUE(Holds(run.errors, "convert_game: failed: " + game + "/AdvData/SCRIPT/" + s +
                                      ".mes: cannot be read (no permission)\n"))
        << run.errors;
  EXPECT_EQ(CountOf(run.errors, "convert_game: failed: "), 3) << run.errors;
  EXPECT_TRUE(Holds(run.errors, "convert_game: 2 of 5 items converted, 3 failed; data folder: ")) << run.errors;
}

namespace {

// SmallGame with three music tracks, three effects and a voice index of one
// voice: each stage has a first file and later ones.
vtools::SampleTable GameOfEveryStage() {
  vtools::SampleTable table = SmallGame();
  for (int i = 0; i < 3; ++i) {
    const std::string n = "00" + std::to_string(i) + ".pcm";
    table.push_back(vtools::BytesFile("AdvData\\MUSIC\\" + n,
                                      vtools::SoundImage({vtools::SoundShape::Pcm, 440.0 + 40 * i, 22050, 1, 0.2})));
    table.push_back(vtools::BytesFile("AdvData\\SE\\" + n,
                                      vtools::SoundImage({vtools::SoundShape::Wave16, 660.0 + 40 * i, 22050, 1, 0.2})));
  }
  table.push_back(vtools::BytesFile(
      "AdvData\\voice.dat", vtools::VoiceIndexFile({{"v.pcm", vtools::VoiceBody::Deflated, 500, 22050, 1, 0.2}})));
  return table;
}

}  // namespace

// The folders of the data folder that the disk will not make or follow are
// told by their own cause: a read-only disk or a folder the user may not
// write, where "data" cannot be made, gives each of today's lines (one a
// stage's cause) the reason of "data"; a music folder that is a link to
// itself gives its tracks' two lines "a link leads round in a loop".  The
// box says it alike, and nothing is said to be "not found".
TEST(ConverterProgram, OutputFoldersThatCannotBeMadeOrFollowedAreToldByTheirCause) {
  const std::string game = vtest::ScratchFolder("e2e", "made-game");
  ASSERT_TRUE(vtools::WriteSampleGame(game, GameOfEveryStage()));
  const std::optional<std::string> user = OrdinaryUser();
  enum class Setup { kReadOnlyMount, kNoWritePermission, kMusicFolderLoops };
  const struct {
    const char* name;
    Setup setup;
    std::string reason;    // English, with the folder as the output folder's "data" when it names one
    std::string japanese;  // the box's words
    int lines;             // lines that give the reason
  } cases[] = {
      {"read-only disk", Setup::kReadOnlyMount, "/data could not be created (read-only disk))",
       "data を作成できませんでした（読み取り専用のディスクです）", 6},
      {"no permission", Setup::kNoWritePermission, "/data could not be created (no permission))",
       "data を作成できませんでした（権限がありません）", 6},
      {"music folder loops", Setup::kMusicFolderLoops, "(a link leads round in a loop)", "リンクが循環しています", 2},
  };
  std::vector<std::string> skipped;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = vtest::ScratchFolder("e2e", std::string("made-") + c.name);
    const std::string streams = vtest::ScratchFolder("e2e", std::string("made-streams-") + c.name);
    fs::permissions(streams, fs::perms::all);
    const std::string registry = streams + "/registry.txt";
    std::ofstream(registry, std::ios::binary)
        << "[HKEY_CURRENT_USER\\Software\\TORVAL\\QR2]\nDataDir=sz:" << e2e::PlayerPath(game) << "\\\n";
    std::string prefix;
    if (c.setup == Setup::kNoWritePermission) {
      if (!user) {
        skipped.push_back(std::string(c.name) + ": root without setpriv writes any folder");
        continue;
      }
      prefix = *user;
      fs::permissions(out, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    }
    if (c.setup == Setup::kMusicFolderLoops) {
      fs::create_directories(out + "/data");
      fs::create_symlink("bgm", out + "/data/bgm");
    }
    const std::string run = "cd " + Quoted(out) + " && VELMI_HEADLESS=1 VELMI_REGISTRY=" + Quoted(registry) +
                            " WINEPREFIX=" + Quoted(streams + "/no-wine") + " " + prefix + " " + Quoted(CONV_VELMI) +
                            " >" + Quoted(streams + "/out.txt") + " 2>" + Quoted(streams + "/err.txt");
    ProgramRun result;
    if (c.setup == Setup::kReadOnlyMount) {
      // The output folder, read-only on a mount of its own.
      const std::optional<int> status =
          RunWithOwnMounts("mount --bind " + Quoted(out) + " " + Quoted(out) + " && mount -o remount,ro,bind " +
                               Quoted(out) + " " + Quoted(out) + " || exit 99; " + run,
                           streams + "/err.txt");
      if (!status) {
        skipped.push_back(std::string(c.name) + ": no mount namespace here (unshare -m and mount need privileges)");
        continue;
      }
      result = {*status, Slurp(streams + "/err.txt"), Slurp(streams + "/out.txt")};
    } else {
      result = convtest::Run(run, streams);
    }
    fs::permissions(out, fs::perms::owner_all);
    const std::string reason = c.setup == Setup::kMusicFolderLoops ? c.reason : "(" + out + c.reason;
    EXPECT_EQ(result.status, 1) << result.errors;
    EXPECT_EQ(CountOf(result.errors, reason), c.lines) << result.errors;
    EXPECT_EQ(CountOf(result.errors, c.japanese), c.lines) << result.errors;
    for (const char* said : {"not found", "\xE8\xA6\x8B\xE3\x81\xA4\xE3\x81\x8B\xE3\x82\x8A", "system error"})
      EXPECT_FALSE(Holds(result.errors, said)) << said << ": " << result.errors;  // 見つかり
    EXPECT_TRUE(BoxAddsUp(BoxLines(result.errors))) << result.errors;
    EXPECT_TRUE(SummaryAddsUp(result.output)) << result.output;
    if (c.setup == Setup::kMusicFolderLoops) {
      // The other stages are written.
      EXPECT_TRUE(fs::is_regular_file(out + "/data/grpack.mlz"));
      EXPECT_TRUE(fs::is_regular_file(out + "/data/se/002.mp3"));
      EXPECT_TRUE(fs::is_regular_file(out + "/data/voice.mlz"));
    } else {
      EXPECT_FALSE(fs::exists(out + "/data"));
      // The pack's line says there was no earlier pack, and the last line
      // that no data folder was made.
      EXPECT_TRUE(Holds(result.errors, "convVelmi: " + out + "/data/grpack.mlz: cannot be created " + reason +
                                           "; no picture or script was converted; there was no earlier pack\n"))
          << result.errors;
      EXPECT_TRUE(Holds(result.output, "convVelmi: 0 of 10 items converted, 10 failed; no data folder was made (" +
                                           out + "/data could not be created)\n"))
          << result.output;
    }
  }
  for (const std::string& s : skipped) std::fprintf(stderr, "skipped %s\n", s.c_str());
  if (!skipped.empty()) GTEST_SKIP() << skipped.size() << " cases could not be set up here";
}

// Files of an earlier run that may not be replaced are kept byte for byte and
// told in words of their own, by both programs: a read-only music track and
// a read-only pack ("the file is read-only", refused whoever runs the
// program), a folder at an effect's temporary name (named: the path in the
// way); the pack's line says the earlier pack was kept.
TEST(ConverterPrograms, FilesThatMayNotBeReplacedAreKeptAndToldInTheirOwnWords) {
  const std::string game = vtest::ScratchFolder("e2e", "kept-game");
  ASSERT_TRUE(vtools::WriteSampleGame(game, GameWithSounds(0.3)));
  const std::string store = vtest::ScratchFolder("e2e", "kept-store");
  const struct {
    const char* name;
    bool dialog;
    std::string lineHead;  // what begins a failure's line
  } cases[] = {{"convert_game", false, "convert_game: failed: "}, {"convVelmi", true, "convVelmi: "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = vtest::ScratchFolder("e2e", std::string("kept-") + c.name);
    const ProgramRun first = RunTool(out, CONVERT_GAME, {"--screen", "320x240", game, out});
    ASSERT_EQ(first.status, 0) << first.errors;
    const std::string data = out + "/data";
    for (const char* file : {"/bgm/001.mp3", "/grpack.mlz"})
      fs::permissions(data + file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::create_directories(data + "/se/002.mp3.tmp");
    const auto before = FilesBelow(data);
    const ProgramRun run =
        c.dialog ? RunConverter(out, game) : RunTool(out, CONVERT_GAME, {"--screen", "320x240", game, out});
    EXPECT_EQ(run.status, 1) << run.errors;
    for (const std::string& line : {
             game + "/AdvData/MUSIC/001.pcm: cannot write " + data +
                 "/bgm/001.mp3 (the file is read-only); the earlier file was kept\n",
             data + "/grpack.mlz: could not be finished (the file is read-only); the earlier pack was kept\n",
             game + "/AdvData/SE/002.pcm: cannot write " + data + "/se/002.mp3 (" + data +
                 "/se/002.mp3.tmp is a folder); the earlier file was kept\n",
         })
      EXPECT_TRUE(Holds(run.errors, c.lineHead + line)) << line << run.errors;
    EXPECT_FALSE(Holds(run.errors, "no permission")) << run.errors;
    // Every file of the earlier run is as it was but track 003, replaced.
    const auto after = FilesBelow(data);
    for (const auto& [name, bytes] : before)
      EXPECT_TRUE(name == "bgm/003.mp3" || (after.count(name) && after.at(name) == bytes)) << name;
    EXPECT_TRUE(fs::is_directory(data + "/se/002.mp3.tmp"));
    if (c.dialog) {
      // The box, in Japanese: the pack's items counted, the earlier pack kept.
      for (const char* words : {"（読み取り専用のファイルです）。以前のファイルはそのまま残っています",
                                "data/grpack.mlz: 完成できませんでした（読み取り専用のファイルです）。"
                                "書き込んだ 3 件も変換されていません。以前のパックはそのまま残っています\n",
                                "（data/se/002.mp3.tmp がフォルダです）。以前のファイルはそのまま残っています"})
        EXPECT_TRUE(Holds(run.errors, words)) << words << run.errors;
      EXPECT_TRUE(BoxAddsUp(BoxLines(run.errors))) << run.errors;
    }
    for (const char* file : {"/bgm/001.mp3", "/grpack.mlz"})
      fs::permissions(data + file, fs::perms::owner_write, fs::perm_options::add);
  }
}

namespace {

// GameWithPictureFolder with a music track: each sound stage has a file.
vtools::SampleTable GameWithSoundFolders() {
  vtools::SampleTable table = GameWithPictureFolder();
  table.push_back(
      vtools::BytesFile("AdvData\\MUSIC\\000.pcm", vtools::SoundImage({vtools::SoundShape::Pcm, 440, 22050, 1, 0.05})));
  return table;
}

}  // namespace

// A music or effect folder the walk cannot take (a link that loops, a link
// whose target is not there, a folder that may not be read), its name in
// any case of letters: the sound stages read those folders by name, and no
// picture is held back for it.  The picture pack is written whole, over an
// earlier one too, its items converted.  With sound the folder is told once
// and fails the run, and its stage keeps its earlier files; without sound it
// is told in a line of its own that does not say "failed:", and the run
// succeeds.  A folder that may be searched but not listed (mode 0111) gives
// its stage every file it opens by name: with sound a note, once, that other
// files in it were not looked for, and the run succeeds; a track in it that
// cannot be read fails as that track, and the folder with it, never hidden
// under that note.  A folder below
// one of them that may not be read is a folder of the game like any other:
// the picture in it is missed, an earlier pack is kept, and the run fails,
// with or without sound.  A link to a single picture that leads nowhere is
// told once and counts no item.
TEST(ConvertGameProgram, AMusicOrEffectFolderNotReadHoldsNoPictureBack) {
  enum class Break { kLoop, kDangling, kNoRead, kSearchOnly, kSearchOnlyTrack, kSubfolder };
  const std::optional<std::string> user = OrdinaryUser();
  const std::string game = vtest::ScratchFolder("e2e", "sound-walk-game");
  ASSERT_TRUE(vtools::WriteSampleGame(game, GameWithSoundFolders()));
  const std::string cleanOut = vtest::ScratchFolder("e2e", "sound-walk-clean");
  const ProgramRun clean = RunTool(cleanOut, CONVERT_GAME, {"--no-sound", game, cleanOut});
  ASSERT_EQ(clean.status, 0) << clean.errors;
  const std::vector<uint8_t> cleanPack = vtest::ReadBytes(cleanOut + "/data/grpack_v.mlz");
  std::vector<std::string> skipped;
  int row = 0;
  for (const char* folder : {"MUSIC", "se"}) {
    for (const Break how : {Break::kLoop, Break::kDangling, Break::kNoRead, Break::kSearchOnly, Break::kSearchOnlyTrack,
                            Break::kSubfolder}) {
      for (const bool sound : {true, false}) {
        for (const bool earlier : {true, false}) {
          const bool music = std::string(folder) == "MUSIC";
          const bool searchOnly = how == Break::kSearchOnly || how == Break::kSearchOnlyTrack;
          const bool permission = how == Break::kNoRead || searchOnly || how == Break::kSubfolder;
          const std::string name = std::string(folder) +
                                   (how == Break::kLoop              ? " loop"
                                    : how == Break::kDangling        ? " dangling"
                                    : how == Break::kNoRead          ? " 000"
                                    : how == Break::kSearchOnly      ? " 111"
                                    : how == Break::kSearchOnlyTrack ? " 111 track 000"
                                                                     : " subfolder 000") +
                                   (sound ? " sound" : " no-sound") + (earlier ? " earlier" : " first");
          SCOPED_TRACE(name);
          if (permission && !user) {
            skipped.push_back(name + ": setpriv is not installed (root reads any folder)");
            continue;
          }
          const std::string tag = "sound-walk-" + std::to_string(row++);
          const std::string broken = vtest::ScratchFolder("e2e", tag + "-game");
          ASSERT_TRUE(vtools::WriteSampleGame(broken, GameWithSoundFolders()));
          // The folder, spelled as the row says, is broken.
          const fs::path entry = fs::path(broken) / "AdvData" / folder;
          fs::rename(fs::path(broken) / "AdvData" / (music ? "MUSIC" : "SE"), entry);
          // The place named in the lines: the folder, or its subfolder with
          // a picture in it.
          fs::path place = entry;
          if (how == Break::kSubfolder) {
            place = entry / "sub";
            fs::create_directory(place);
            fs::copy_file(fs::path(broken) / "AdvData" / "GRP" / "a.zev", place / "c.zev");
          }
          // The track the stage opens by name, unreadable.
          const fs::path track = entry / "000.pcm";
          if (how == Break::kSearchOnlyTrack) fs::permissions(track, fs::perms::none);
          if (permission) {
            fs::permissions(place, searchOnly ? fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec
                                              : fs::perms::none);
          } else {
            fs::remove_all(entry);
            fs::create_symlink(how == Break::kLoop ? std::string(folder) : broken + "/no-such-disk/" + folder, entry);
          }
          const std::string out = vtest::ScratchFolder("e2e", tag + "-out");
          const std::string data = out + "/data";
          const std::string stageFile = data + (music ? "/bgm/000.mp3" : "/se/000.mp3");
          if (earlier) {
            ASSERT_TRUE(vtest::WriteText(data + "/grpack_v.mlz", "earlier pack"));
            ASSERT_TRUE(vtest::WriteText(stageFile, "earlier file"));
          }
          for (const auto& f : fs::recursive_directory_iterator(out)) fs::permissions(f.path(), fs::perms::all);
          fs::permissions(out, fs::perms::all);
          std::vector<std::string> arguments = {game, out};
          arguments[0] = broken;
          if (!sound) arguments.insert(arguments.begin(), "--no-sound");
          const ProgramRun run = RunTool(out, CONVERT_GAME, arguments, "", permission ? *user : std::string());
          if (permission) fs::permissions(place, fs::perms::owner_all);
          if (how == Break::kSearchOnlyTrack) fs::permissions(track, fs::perms::owner_all);

          const std::string named = place.string();
          const std::string what = permission            ? "folder cannot be listed (no permission)"
                                   : how == Break::kLoop ? "link cannot be followed (a link leads round in a loop)"
                                                         : "link cannot be followed (not found)";
          const std::string clause = permission ? "; the files of 1 folder that could not be listed were not counted"
                                                : "; what 1 link that could not be followed leads to was not counted";
          const std::string kind = music ? "music tracks" : "sound effects";
          const std::string pack = data + "/grpack_v.mlz";
          EXPECT_EQ(CountOf(run.errors, named + ":"), 1) << run.errors;
          if (how == Break::kSubfolder) {
            // A folder of pictures the walk missed, whatever its place.
            EXPECT_EQ(run.status, 1) << run.errors;
            EXPECT_TRUE(
                Holds(run.errors, "convert_game: failed: " + named + ": " + what + "; nothing in it was converted\n"))
                << run.errors;
            if (earlier) {
              EXPECT_EQ(vtest::ReadText(pack), "earlier pack");
              EXPECT_TRUE(Holds(run.errors, "convert_game: failed: " + pack +
                                                ": the earlier pack was kept, not replaced, as the game folder was "
                                                "not read whole: " +
                                                named + " (no permission); no picture or script was converted\n"))
                  << run.errors;
            } else {
              EXPECT_TRUE(vtest::ReadBytes(pack) == cleanPack);
              EXPECT_TRUE(Holds(run.errors, "convert_game: failed: " + pack + ": written without the items of " +
                                                named +
                                                " (no permission), as the game folder was not read whole; there was "
                                                "no earlier pack to keep\n"))
                  << run.errors;
            }
            const std::string counts =
                earlier ? (sound ? "2 of 6 items converted, 4 failed" : "0 of 4 items converted, 4 failed")
                        : (sound ? "6 of 6 items converted, 0 failed" : "4 of 4 items converted, 0 failed");
            EXPECT_TRUE(Holds(run.errors, "convert_game: " + counts + clause + "; data folder: " + data +
                                              (earlier ? "\n" : "; the run failed\n")))
                << run.errors;
            if (sound) {
              EXPECT_NE(vtest::ReadText(stageFile), "earlier file");
            }
            continue;
          }
          // The pack is the clean run's, over an earlier one too.
          EXPECT_TRUE(vtest::ReadBytes(pack) == cleanPack);
          EXPECT_FALSE(Holds(run.errors, "grpack_v.mlz:")) << run.errors;
          if (sound && how == Break::kSearchOnly) {
            // Every file the stage looks for was opened by name.
            EXPECT_EQ(run.status, 0) << run.errors;
            EXPECT_TRUE(Holds(run.errors, "convert_game: " + named + ": " + what + "; the " + kind +
                                              " in it were read by name, other files in it were not looked for\n"))
                << run.errors;
            EXPECT_FALSE(Holds(run.errors, "failed:")) << run.errors;
            EXPECT_TRUE(
                Holds(run.errors, "convert_game: 6 of 6 items converted, 0 failed; data folder: " + data + "\n"))
                << run.errors;
            EXPECT_NE(vtest::ReadText(stageFile), "earlier file");
          } else if (sound && how == Break::kSearchOnlyTrack) {
            // The track fails as itself, and the folder is not told read by
            // name: a file it opens by name could not be read.
            EXPECT_EQ(run.status, 1) << run.errors;
            EXPECT_TRUE(Holds(run.errors, "convert_game: failed: " + broken + "/AdvData/" + (music ? "MUSIC" : "SE") +
                                              "/000.pcm: cannot be read (no permission)\n"))
                << run.errors;
            EXPECT_FALSE(Holds(run.errors, "read by name")) << run.errors;
            EXPECT_TRUE(
                Holds(run.errors, "convert_game: failed: " + named + ": " + what + "; nothing in it was converted\n"))
                << run.errors;
            EXPECT_TRUE(
                Holds(run.errors, "convert_game: 5 of 6 items converted, 1 failed" + clause + "; data folder: "))
                << run.errors;
            EXPECT_FALSE(fs::exists(stageFile));
          } else if (sound) {
            EXPECT_EQ(run.status, 1) << run.errors;
            EXPECT_TRUE(Holds(run.errors, "convert_game: failed: " + named + ": " + what +
                                              (how == Break::kNoRead ? "; nothing in it was converted\n"
                                                                     : "; nothing it leads to was converted\n")))
                << run.errors;
            EXPECT_TRUE(Holds(run.errors, "convert_game: 5 of 5 items converted, 0 failed" + clause +
                                              "; data folder: " + data + "; the run failed\n"))
                << run.errors;
            if (earlier) {
              EXPECT_EQ(vtest::ReadText(stageFile), "earlier file");
            }
          } else {
            EXPECT_EQ(run.status, 0) << run.errors;
            const bool folderMiss = how != Break::kLoop && how != Break::kDangling;
            EXPECT_TRUE(Holds(run.errors, "convert_game: " + named + ": " + what +
                                              (folderMiss ? "; the " + kind + " in it were not asked for\n"
                                                          : "; the " + kind + " it leads to were not asked for\n")))
                << run.errors;
            EXPECT_FALSE(Holds(run.errors, "failed:")) << run.errors;
            EXPECT_TRUE(
                Holds(run.errors, "convert_game: 4 of 4 items converted, 0 failed; data folder: " + data + "\n"))
                << run.errors;
          }
        }
      }
    }
  }

  // A link to a picture that leads nowhere: one line, no item of the total.
  const std::string gone = vtest::ScratchFolder("e2e", "sound-walk-gone-game");
  ASSERT_TRUE(vtools::WriteSampleGame(gone, GameWithSoundFolders()));
  fs::create_symlink(gone + "/no-such-disk/gone.zev", gone + "/AdvData/GRP/gone.zev");
  const std::string out = vtest::ScratchFolder("e2e", "sound-walk-gone-out");
  const ProgramRun run = RunTool(out, CONVERT_GAME, {"--no-sound", gone, out});
  EXPECT_EQ(run.status, 1) << run.errors;
  EXPECT_EQ(LinesBeginning(run.errors, "convert_game: failed: " + gone + "/AdvData/GRP/gone.zev: "), 1) << run.errors;
  EXPECT_TRUE(Holds(run.errors, "convert_game: failed: " + gone +
                                    "/AdvData/GRP/gone.zev: link cannot be followed (not found); nothing it leads to "
                                    "was converted\n"))
      << run.errors;
  EXPECT_TRUE(Holds(run.errors,
                    "convert_game: 4 of 4 items converted, 0 failed; what 1 link that could not be followed leads to "
                    "was not counted; data folder: " +
                        out + "/data; the run failed\n"))
      << run.errors;
  for (const std::string& s : skipped) std::fprintf(stderr, "skipped %s\n", s.c_str());
  if (!skipped.empty()) GTEST_SKIP() << skipped.size() << " rows could not be set up here";
}

// Whatever stands at the temporary name of a pack or a track is never
// opened, emptied, written or removed: a link leading to a user's file, to
// nothing or to a folder, a named pipe, a folder.  Beside a link or a pipe
// the run writes under a name of its own and is whole, the final name a
// plain file; a folder fails its file with a line naming the folder.  The
// user's files stay byte for byte.  A plain file there, read-only or
// not, is one a killed run left: the run, which holds the folder, removes
// it.  A hard link there to a read-only file of the user's is no run's file
// (a run's has one link): both programs leave it and the file's mode as
// they stand, at the three packs' and the tracks' temporary names and at
// names of the form a run's own takes, and write beside it as beside
// another run's file.  A run that met a pipe is bounded by the tests'
// patience.
TEST(ConvertGameProgram, WhatStandsAtATemporaryNameIsLeftAlone) {
  enum class At {
    kLinkToFile,
    kLinkToNothing,
    kLinkToFolder,
    kPipe,
    kFolder,
    kLeftFile,
    kReadOnlyLeftFile,
    kHardLinkToReadOnlyFile
  };
  const struct {
    At at;
    const char* what;
    bool dialog = false;  // convVelmi, headless
  } cases[] = {
      {At::kLinkToFile, "link-to-file"},
      {At::kLinkToNothing, "link-to-nothing"},
      {At::kLinkToFolder, "link-to-folder"},
      {At::kPipe, "pipe"},
      {At::kFolder, "folder"},
      {At::kLeftFile, "left-file"},
      {At::kReadOnlyLeftFile, "read-only-left-file"},
      {At::kHardLinkToReadOnlyFile, "hard-link-to-read-only-file"},
      {At::kHardLinkToReadOnlyFile, "hard-link-to-read-only-file-convVelmi", true},
  };
  const std::string game = vtest::ScratchFolder("e2e", "cg-at-tmp-game");
  ASSERT_TRUE(vtools::WriteSampleGame(game, GameWithSound()));
  const std::vector<std::string> names = {"data/grpack.mlz", "data/voice.mlz", "data/bgm/000.mp3", "data/se/000.mp3"};
  // Temporary names of no file this run writes: the other picture pack's,
  // and names of the form a run's own takes.
  const std::vector<std::string> others = {"data/grpack_v.mlz.tmp", "data/voice.mlz.4242-7.tmp",
                                           "data/bgm/000.mp3.99-1.tmp"};
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  for (const auto& c : cases) {
    const std::string out = vtest::ScratchFolder("e2e", std::string("cg-at-tmp-") + c.what);
    const std::string user = vtest::ScratchFolder("e2e", std::string("cg-at-tmp-user-") + c.what);
    fs::create_directories(out + "/data/bgm");
    fs::create_directories(out + "/data/se");
    for (size_t i = 0; i < names.size(); ++i) {
      const std::string tmp = out + "/" + names[i] + ".tmp", mine = user + "/" + std::to_string(i);
      std::ofstream(mine + ".txt", std::ios::binary) << "notes " << i;
      fs::create_directories(mine + ".folder");
      std::ofstream(mine + ".folder/inside.txt", std::ios::binary) << "inside " << i;
      switch (c.at) {
        case At::kLinkToFile:
          fs::create_symlink(mine + ".txt", tmp);
          break;
        case At::kLinkToNothing:
          fs::create_symlink(mine + ".missing", tmp);
          break;
        case At::kLinkToFolder:
          fs::create_directory_symlink(mine + ".folder", tmp);
          break;
        case At::kPipe:
          ASSERT_EQ(mkfifo(tmp.c_str(), 0600), 0) << tmp;
          break;
        case At::kFolder:
          fs::create_directories(tmp);
          std::ofstream(tmp + "/inside.txt", std::ios::binary) << "inside " << i;
          break;
        case At::kLeftFile:
        case At::kReadOnlyLeftFile:
          std::ofstream(tmp, std::ios::binary) << "left by a killed run";
          if (c.at == At::kReadOnlyLeftFile) fs::permissions(tmp, fs::perms::owner_read);
          break;
        case At::kHardLinkToReadOnlyFile:
          fs::permissions(mine + ".txt", readOnly);
          fs::create_hard_link(mine + ".txt", tmp);
          break;
      }
    }
    const bool hardLink = c.at == At::kHardLinkToReadOnlyFile;
    std::vector<std::string> planted;
    for (const std::string& name : names) planted.push_back(out + "/" + name + ".tmp");
    if (hardLink) {
      for (size_t i = 0; i < others.size(); ++i) {
        const std::string mine = user + "/other" + std::to_string(i) + ".txt";
        std::ofstream(mine, std::ios::binary) << "other notes " << i;
        fs::permissions(mine, readOnly);
        fs::create_hard_link(mine, out + "/" + others[i]);
        planted.push_back(out + "/" + others[i]);
      }
    }
    const std::string patience = "timeout -s KILL " + std::to_string(vtest::kPatienceSeconds);
    const ProgramRun run = c.dialog ? RunConverter(out, game, patience)
                                    : RunTool(out, CONVERT_GAME, {"--screen", "320x240", game, out}, "", patience);
    const bool folder = c.at == At::kFolder;
    EXPECT_EQ(run.status, folder ? 1 : 0) << c.what << "\n" << run.errors;
    if (!folder) {
      EXPECT_TRUE(Holds(run.output + run.errors, " 0 failed")) << c.what << "\n" << run.errors;
    }
    for (size_t i = 0; i < names.size(); ++i) {
      const std::string final = out + "/" + names[i], tmp = final + ".tmp", mine = user + "/" + std::to_string(i);
      if (folder) {
        EXPECT_TRUE(Holds(run.errors, tmp + " is a folder")) << c.what << "\n" << run.errors;
        EXPECT_FALSE(fs::exists(fs::symlink_status(final))) << c.what << ": " << final;
      } else {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(final))) << c.what << ": " << final;
        EXPECT_GT(fs::exists(final) ? fs::file_size(final) : 0, 0u) << c.what << ": " << final;
      }
      EXPECT_EQ(Slurp(mine + ".txt"), "notes " + std::to_string(i)) << c.what << ": " << names[i];
      EXPECT_EQ(Slurp(mine + ".folder/inside.txt"), "inside " + std::to_string(i)) << c.what << ": " << names[i];
      EXPECT_FALSE(fs::exists(fs::symlink_status(mine + ".missing"))) << c.what << ": " << names[i];
      const fs::file_status at = fs::symlink_status(tmp);
      switch (c.at) {
        case At::kLinkToFile:
        case At::kLinkToNothing:
        case At::kLinkToFolder:
          EXPECT_TRUE(fs::is_symlink(at)) << c.what << ": " << tmp;
          if (fs::is_symlink(at)) {
            EXPECT_EQ(fs::read_symlink(tmp).string(),
                      mine + (c.at == At::kLinkToFile ? ".txt" : c.at == At::kLinkToNothing ? ".missing" : ".folder"))
                << c.what;
          }
          break;
        case At::kPipe:
          EXPECT_TRUE(fs::is_fifo(at)) << c.what << ": " << tmp;
          break;
        case At::kFolder:
          EXPECT_TRUE(fs::is_directory(at)) << c.what << ": " << tmp;
          EXPECT_EQ(Slurp(tmp + "/inside.txt"), "inside " + std::to_string(i)) << c.what;
          break;
        case At::kLeftFile:
        case At::kReadOnlyLeftFile:
          EXPECT_FALSE(fs::exists(at)) << c.what << ": " << tmp;
          break;
        case At::kHardLinkToReadOnlyFile:
          EXPECT_TRUE(fs::is_regular_file(at) && fs::equivalent(mine + ".txt", tmp)) << c.what << ": " << tmp;
          EXPECT_EQ(fs::status(mine + ".txt").permissions(), readOnly) << c.what << ": " << tmp;
          break;
      }
    }
    if (hardLink) {
      for (size_t i = 0; i < others.size(); ++i) {
        const std::string mine = user + "/other" + std::to_string(i) + ".txt", at = out + "/" + others[i];
        EXPECT_EQ(Slurp(mine), "other notes " + std::to_string(i)) << c.what << ": " << at;
        EXPECT_EQ(fs::status(mine).permissions(), readOnly) << c.what << ": " << at;
        EXPECT_TRUE(fs::exists(at) && fs::equivalent(mine, at)) << c.what << ": " << at;
      }
    }
    // Nothing of the run's own is left beside what stood there.
    for (const std::string& left : Temporaries(out))
      EXPECT_TRUE(std::find(planted.begin(), planted.end(), left) != planted.end()) << c.what << ": " << left;
  }
}
