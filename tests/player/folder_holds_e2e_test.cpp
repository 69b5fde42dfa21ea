// One player at a time per program folder and per data folder, on the real
// programs: a start while another run holds its program folder or its data
// folder, whatever the configurations, the lock folders (environments) and
// the point the first run is at (held there through VELMI_PLAYER_HOLD),
// brings the first forward and ends with status 0 and one line naming the
// folder and the configuration that runs there, having created nothing; the
// first run then ends as it would have alone.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/player_builds.h"
#include "tests/player/rbp_builder.h"
#include "tests/support/patience.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Every file and folder below a folder, with its size.
std::set<std::string> Listing(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    names.insert(entry.path().string() + (entry.is_regular_file() ? " " + std::to_string(entry.file_size()) : ""));
  return names;
}

// Two program folders (a and b), each with velmi.cfg naming the one data
// folder beside them, which holds the packs of every configuration.
class FolderHolds : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeTempDir("folder_holds");
    ASSERT_FALSE(dir.empty());
    fs::create_directories(dir + "/data");
    for (const char* pack : {"grpack.mlz", "grpack_v.mlz"})
      ASSERT_TRUE(WritePack(dir + "/data/" + pack, TitleSystemPictures(), false));
    const std::string cfg = "[MUSIC_CONFIG]\r\nMASTER_VOL=60\r\n[GAME_INST_FOLDER]\r\nDATA01=..\\data\\\r\n";
    for (const char* prog : {"a", "b"}) {
      fs::create_directories(dir + "/" + prog);
      ASSERT_TRUE(WriteFileBytes(dir + "/" + prog + "/velmi.cfg", Bytes(cfg.begin(), cfg.end())));
    }
    const std::string quit = "5 quit\n";
    ASSERT_TRUE(WriteFileBytes(dir + "/quit.script", Bytes(quit.begin(), quit.end())));
  }
  void TearDown() override {
    if (HasFailure())
      vtest::KeepScratchFolders();
    else
      vtest::RemoveTree(dir);
  }
  // The player of a build installed in a program folder.
  std::string Install(const e2e::PlayerBuild& b, const std::string& prog) {
    const std::string exe = dir + "/" + prog + "/" + fs::path(b.player).filename().string();
    std::error_code ec;
    fs::copy_file(b.player, exe, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::permissions(exe, fs::status(b.player).permissions(), ec);
    EXPECT_FALSE(ec) << ec.message();
    return exe;
  }
  // A headless run that quits after a few frames, with its lock folder.
  long Start(const std::string& exe, const std::string& lockDir, const std::string& hold, const std::string& errFile) {
    std::vector<std::string> env = {"VELMI_HEADLESS=1", "VELMI_LOCK_DIR=" + lockDir,
                                    "VELMI_DEVICE_SCRIPT=" + dir + "/quit.script", "SDL_AUDIODRIVER=dummy"};
    if (!hold.empty()) env.push_back("VELMI_PLAYER_HOLD=" + hold);
    return e2e::StartProgram(exe, env, errFile);
  }
  std::string dir;
};

const e2e::PlayerBuild& Build(const char* name) {
  for (const e2e::PlayerBuild& b : e2e::kPlayerBuilds)
    if (std::string(b.name) == name) return b;
  return e2e::kPlayerBuilds[0];
}

TEST_F(FolderHolds, AStartWhereAnotherRunHoldsAFolderIsRefused) {
  enum Refusal { kProgramFolder, kDataFolder };
  const struct {
    const char* what;
    const char *first, *second;  // the builds
    const char* secondProg;      // the second's program folder ("a": the first's)
    const char* hold;            // where the first run is held
    bool otherLockDir;           // the second run has another lock folder (another environment)
    Refusal refusal;
  } cases[] = {
      {"ce30 beside ce42 in one program folder", "ce42", "ce30", "a", "data-folder", false, kProgramFolder},
      {"two starts at once", "ce42", "ce42", "a", "program-folder", false, kProgramFolder},
      {"two program folders, one data folder", "ce42", "ce30", "b", "data-folder", false, kDataFolder},
      {"a start while the first writes system.dat at its end", "ce30", "ce30", "a", "system-dat", false,
       kProgramFolder},
      {"a start while the first writes velmi.cfg at its end", "ce50", "ce42", "a", "settings", false, kProgramFolder},
      {"two environments", "ce42", "ce42", "a", "program-folder", true, kProgramFolder},
      {"two environments, two program folders", "ce30", "ce50", "b", "settings", true, kDataFolder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const e2e::PlayerBuild &first = Build(c.first), &second = Build(c.second);
    const std::string firstExe = Install(first, "a"), secondExe = Install(second, c.secondProg);
    const std::string release = dir + "/release", firstErr = dir + "/first.err", secondErr = dir + "/second.err";
    fs::remove(release);
    fs::remove(release + ".reached");
    const long p = Start(firstExe, dir, std::string(c.hold) + ":" + release, firstErr);
    ASSERT_GT(p, 0);
    if (!e2e::ReachedOrEnded(release + ".reached", p)) {
      ADD_FAILURE() << "the first run did not reach its hold\n" << Text(ReadFileBytes(firstErr));
      e2e::WaitForProgram(p, 0);
      continue;
    }
    const std::set<std::string> before = Listing(dir + "/a"), beforeB = Listing(dir + "/b"),
                                beforeData = Listing(dir + "/data");
    const std::string lockDir = c.otherLockDir ? dir + "/other-lock" : dir;
    fs::create_directories(lockDir);
    const int status = e2e::WaitForProgram(Start(secondExe, lockDir, "", secondErr), vtest::kPatienceSeconds);
    const std::string err = Text(ReadFileBytes(secondErr));
    EXPECT_EQ(status, 0) << err;
    const std::string name =
        fs::path(second.player).filename().string() + ": " + fs::path(first.player).filename().string();
    if (c.refusal == kProgramFolder)
      EXPECT_EQ(err, name + " already runs from the program folder " + dir + "/a/\n");
    else
      EXPECT_EQ(err, name + " already runs on the data folder " + dir + "/data/\n");
    EXPECT_EQ(Listing(dir + "/a"), before);
    EXPECT_EQ(Listing(dir + "/b"), beforeB);
    EXPECT_EQ(Listing(dir + "/data"), beforeData);

    ASSERT_TRUE(WriteFileBytes(release, Bytes()));
    EXPECT_EQ(e2e::WaitForProgram(p, vtest::kPatienceSeconds), 0) << Text(ReadFileBytes(firstErr));
    // The request to come forward reaches a run held at its start through a
    // shared lock folder (a run at its end has nothing to bring forward).
    const bool broughtForward =
        Text(ReadFileBytes(firstErr)).find("brought to the front by a second start\n") != std::string::npos;
    const bool atStart = std::string(c.hold).find("folder") != std::string::npos;
    if (atStart) {
      EXPECT_EQ(broughtForward, !c.otherLockDir) << Text(ReadFileBytes(firstErr));
    }
    EXPECT_NE(Text(ReadFileBytes(dir + "/a/velmi.cfg")).find("MASTER_VOL=60\r\n"), std::string::npos);
    EXPECT_EQ(Text(ReadFileBytes(dir + "/data/save/system.dat")).substr(0, 4), "YMS0");
    fs::remove(firstExe);
    fs::remove(secondExe);
  }
}

// A data folder that is the program folder itself (DATA01=.\) is held by
// the program folder's hold: the run goes on, and ends as it would alone.
// Where the system has no file locks to give (ENOLCK, reached through
// VELMI_NO_LOCKS_LEFT), a start cannot hold its program folder: it ends with
// status 1 and the box that names the folder and the reason, having created
// nothing; it does not run unheld.
TEST_F(FolderHolds, AStartWithNoFileLocksLeftFailsWithItsReason) {
  for (const e2e::PlayerBuild& b : e2e::kPlayerBuilds) {
    SCOPED_TRACE(b.name);
    const std::string exe = Install(b, "a"), err = dir + "/nolocks.err";
    const std::set<std::string> before = Listing(dir + "/a"), beforeData = Listing(dir + "/data");
    const std::vector<std::string> env = {"VELMI_HEADLESS=1", "VELMI_LOCK_DIR=" + dir,
                                          "VELMI_DEVICE_SCRIPT=" + dir + "/quit.script", "SDL_AUDIODRIVER=dummy",
                                          "VELMI_NO_LOCKS_LEFT=1"};
    const long p = e2e::StartProgram(exe, env, err);
    ASSERT_GT(p, 0);
    EXPECT_EQ(e2e::WaitForProgram(p, vtest::kPatienceSeconds), 1);
    const std::string text = Text(ReadFileBytes(err));
    // フォルダを確保できませんでした: <folder> / ファイルをロックできません。
    EXPECT_NE(text.find("\xE3\x83\x95\xE3\x82\xA9\xE3\x83\xAB\xE3\x83\x80\xE3\x82\x92\xE7\xA2\xBA\xE4\xBF\x9D"
                        "\xE3\x81\xA7\xE3\x81\x8D\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93\xE3\x81\xA7\xE3\x81\x97"
                        "\xE3\x81\x9F: " +
                        dir + "/a"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB\xE3\x82\x92\xE3\x83\xAD\xE3\x83\x83"
                        "\xE3\x82\xAF\xE3\x81\xA7\xE3\x81\x8D\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93"),
              std::string::npos)
        << text;
    EXPECT_EQ(Listing(dir + "/a"), before);
    EXPECT_EQ(Listing(dir + "/data"), beforeData);
  }
}

TEST_F(FolderHolds, ADataFolderThatIsTheProgramFolderIsHeldOnce) {
  const std::string cfg = "[GAME_INST_FOLDER]\r\nDATA01=.\\\r\n";
  ASSERT_TRUE(WriteFileBytes(dir + "/a/velmi.cfg", Bytes(cfg.begin(), cfg.end())));
  ASSERT_TRUE(WritePack(dir + "/a/grpack_v.mlz", TitleSystemPictures(), false));
  const std::string errFile = dir + "/own.err";
  const int status = e2e::WaitForProgram(Start(Install(Build("ce42"), "a"), dir, "", errFile), vtest::kPatienceSeconds);
  EXPECT_EQ(status, 0) << Text(ReadFileBytes(errFile));
  EXPECT_EQ(Text(ReadFileBytes(dir + "/a/save/system.dat")).substr(0, 4), "YMS0") << Text(ReadFileBytes(errFile));
  EXPECT_FALSE(fs::exists(dir + "/data/save"));
}

}  // namespace
