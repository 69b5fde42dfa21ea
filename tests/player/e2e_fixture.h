// The fixture of the end-to-end tests of each player build (EndToEnd): a
// scratch folder with the program installed, its runs on device scripts
// and their reports; and the helpers those tests share.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/player_builds.h"
#include "tests/player/rbp_builder.h"
#include "tests/support/temp_folder.h"

namespace player_e2e {

// A build with its player of the test scene.
struct Build : e2e::PlayerBuild {
  const char* scene;
};

// The scene player of each row of e2e::kPlayerBuilds.
inline const char* const kScenes[] = {SCENE_CE30, SCENE_CE42, SCENE_CE50};
static_assert(std::size(kScenes) == std::size(e2e::kPlayerBuilds));

inline std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The player started headless (see e2e::StartProgram).
inline long Spawn(const std::string& exe, std::vector<std::string> extraEnv, const std::string& errFile) {
  extraEnv.insert(extraEnv.begin(), "VELMI_HEADLESS=1");
  return e2e::StartProgram(exe, extraEnv, errFile);
}

inline int WaitFor(long process, int seconds) { return e2e::WaitForProgram(process, seconds); }

// Copies a program with its permissions, as an installation would.
inline bool InstallProgram(const std::string& from, const std::string& to) {
  std::error_code ec;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  if (!ec) std::filesystem::permissions(to, std::filesystem::status(from).permissions(), ec);
  return !ec;
}

class EndToEnd : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    b = {e2e::kPlayerBuilds[GetParam()], kScenes[GetParam()]};
    dir = MakeTempDir(b.name);
    ASSERT_FALSE(dir.empty());
    std::filesystem::create_directories(dir + "/prog/data");
  }
  void TearDown() override {
    if (HasFailure())
      vtest::KeepScratchFolders();  // for a look at what the player left
    else
      vtest::RemoveTree(dir);
  }
  // Into dir/prog, or into the folder given.
  std::string Install(const char* exe, std::string folder = "") {
    if (folder.empty()) folder = dir + "/prog";
    std::filesystem::create_directories(folder);
    std::string target = folder + "/" + std::string(std::strrchr(exe, '/') + 1);
    EXPECT_TRUE(InstallProgram(exe, target));
    return target;
  }
  std::string Script(const std::string& text) {
    std::string path = dir + "/script.txt";
    WriteFileBytes(path, Bytes(text.begin(), text.end()));
    return path;
  }
  std::vector<std::string> Env(const std::string& script) {
    return {"VELMI_LOCK_DIR=" + dir, "VELMI_DEVICE_SCRIPT=" + script};
  }
  // A run of exe on a device script with a fresh device report: its exit
  // status, its error stream and the report.
  struct ReportedRun {
    int status;
    std::string err, report;
  };
  ReportedRun RunReported(const std::string& exe, const std::string& script, std::vector<std::string> extraEnv = {},
                          int seconds = 60) {
    std::vector<std::string> env = Env(Script(script));
    env.push_back("VELMI_DEVICE_REPORT=" + dir + "/report.txt");
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::filesystem::remove(dir + "/report.txt");
    const int status = WaitFor(Spawn(exe, env, dir + "/run.err"), seconds);
    return {status, Text(ReadFileBytes(dir + "/run.err")), Text(ReadFileBytes(dir + "/report.txt"))};
  }
  // The player's file name, with which its error lines start.
  std::string PlayerName() const { return std::strrchr(b.player, '/') + 1; }
  // The converter's screen option for this build, as the boxes that say how
  // to convert again give it.
  std::string ScreenOption() const { return b.screenW == 640 ? "--screen 640x480" : "--screen 320x240"; }
  // A run of exe on the pack in place into a new game, on the fake clock,
  // with no saves and a velmi.cfg of one setting: the title menu's new game
  // chosen, and a quit 30 frames after the story's mode (99) comes; *run
  // holds its outcome.
  void RunNewGame(const std::string& exe, ReportedRun* run) {
    std::filesystem::remove_all(dir + "/prog/data/save");
    const std::string cfg = "[MUSIC_CONFIG]\r\nMASTER_VOL=50\r\n";
    ASSERT_TRUE(WriteFileBytes(dir + "/prog/velmi.cfg", Bytes(cfg.begin(), cfg.end())));
    e2e::DeviceScript newGame;
    newGame.Wait("0 11 3000").Press("C").Wait("0 12 100").Press("DOWN").Press("C").Wait("99 * 600").Line(30, "quit");
    *run = RunReported(exe, newGame.text, {"VELMI_FAKE_CLOCK=100000"}, 120);
  }
  Build b;
  std::string dir;
};

}  // namespace player_e2e
