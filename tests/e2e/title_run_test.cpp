// The player builds started headless: the logo and the title come first, the
// title menu starts a new game, and its quit item asks and closes the player
// through the window's close, writing velmi.cfg and system.dat.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/player_builds.h"
#include "tests/support/file_io.h"
#include "tests/support/patience.h"
#include "tests/support/temp_folder.h"
#include "tests/player/rbp_builder.h"

namespace {
namespace fs = std::filesystem;

class TitleEndToEnd : public ::testing::TestWithParam<int> {
 protected:
  // Runs the build with the script; the exit code, and the mode report in out.
  void SetUp() override {
    static int runs = 0;
    const std::string name = e2e::kPlayerBuilds[GetParam()].name;
    root = vtest::ScratchFolder("e2e", "title-" + name + "-" + std::to_string(++runs));
  }
  int Run(const std::string& script, std::string* report, const std::vector<std::string>& env = {}) {
    const e2e::PlayerBuild& r = e2e::kPlayerBuilds[GetParam()];
    fs::create_directories(root + "/prog/data");
    EXPECT_TRUE(WritePack(root + "/prog/data/" + r.pack, TitleSystemPictures(), false));
    const std::string exe = root + "/prog/" + fs::path(r.player).filename().string();
    fs::copy_file(r.player, exe);
    fs::permissions(exe, fs::perms::owner_exec, fs::perm_options::add);
    std::ofstream(root + "/script.txt", std::ios::binary) << script;
    std::vector<std::string> environment = {"VELMI_HEADLESS=1", "VELMI_LOCK_DIR=" + root,
                                            "VELMI_DEVICE_SCRIPT=" + root + "/script.txt",
                                            "VELMI_DEVICE_REPORT=" + root + "/report.txt"};
    environment.insert(environment.end(), env.begin(), env.end());
    const int code = e2e::RunProgram(exe, environment, root + "/player.err", vtest::kPatienceSeconds);
    *report = vtest::ReadText(root + "/report.txt");
    return code;
  }
  std::string root;
};

using Script = e2e::DeviceScript;

TEST_P(TitleEndToEnd, QuitFromTheTitleMenuClosesAndWritesTheSettings) {
  std::string report;
  Script s;
  s.Wait("0 11 3000").Line(1, "shot " + root + "/title.png").Press("C").Wait("0 12 100").Press("UP").Press("C");
  s.Wait("35 * 100").Press("DOWN").Press("C").Line(200, "quit");
  EXPECT_EQ(Run(s.text, &report), 0) << vtest::ReadText(root + "/player.err");
  // The logo first, then the title's phases, the menu, the question, the close.
  EXPECT_LT(report.find(" mode 0 1\n"), report.find(" mode 0 11\n")) << report;
  EXPECT_NE(report.find(" mode 0 12\n"), std::string::npos) << report;
  // The question keeps the phase word of the title menu under it.
  EXPECT_NE(report.find(" mode 35 12\n"), std::string::npos) << report;
  EXPECT_NE(report.find(" mode 999 999\n"), std::string::npos) << report;
  EXPECT_EQ(report.find("timeout"), std::string::npos) << report;
  EXPECT_GT(vtest::ReadBytes(root + "/title.png").size(), 8u);
  const std::string cfg = vtest::ReadText(root + "/prog/velmi.cfg");
  EXPECT_NE(cfg.find("[SYSTEM_CONFIG]\r\n"), std::string::npos) << cfg;
  EXPECT_GT(vtest::ReadBytes(root + "/prog/data/save/system.dat").size(), 0u);
  if (HasFailure()) vtest::KeepScratchFolders();
}

TEST_P(TitleEndToEnd, NewGameLeavesTheTitleForTheStory) {
  std::string report;
  Script s;
  s.Wait("0 11 3000").Press("C").Wait("0 12 100").Press("DOWN").Press("C").Wait("99 0 600").Line(5, "quit");
  EXPECT_EQ(Run(s.text, &report), 0) << vtest::ReadText(root + "/player.err");
  for (const char* phase : {" mode 0 13\n", " mode 0 14\n", " mode 0 15\n", " mode 0 17\n", " mode 99 0\n"})
    EXPECT_NE(report.find(phase), std::string::npos) << phase << report;
  EXPECT_EQ(report.find("timeout"), std::string::npos) << report;
  if (HasFailure()) vtest::KeepScratchFolders();
}

// A wait's limit counts the device's frames whether or not the game reports
// a mode: paused by the pop-up menu's ｼｽﾃﾑ休止, or with the menu left open, a
// wait for a mode that never comes runs out at its limit and closes the
// player.  On the fake clock, as the tour runs.
TEST_P(TitleEndToEnd, AWaitRunsOutAtItsLimitPausedOrUnderTheMenu) {
  const struct {
    const char* name;
    std::vector<const char*> keys;  // after the title waits for a key
  } cases[] = {
      // The menu opens with its cursor on no item: UP goes to the last one
      // (終了), UP again to ｼｽﾃﾑ休止, and C chooses it.
      {"pause", {"START", "UP", "UP", "C"}},
      {"menu left open", {"START"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Script s;
    s.Wait("0 11 3000");
    for (const char* key : c.keys) s.Press(key);
    const int limit = 30;
    const int waitFrame = s.frame + 1;  // after the title's report of phase 11
    s.Wait(("55 * " + std::to_string(limit)).c_str());
    std::string report;
    EXPECT_EQ(Run(s.text, &report, {"VELMI_FAKE_CLOCK=1000"}), 0) << vtest::ReadText(root + "/player.err");
    const size_t title = report.find(" mode 0 11\n");
    ASSERT_NE(title, std::string::npos) << report;
    const int base = std::atoi(report.c_str() + report.rfind('\n', title) + 1);
    EXPECT_NE(report.find("\n" + std::to_string(base + waitFrame + limit) + " timeout 55\n"), std::string::npos)
        << "the title's key wait at frame " << base << "\n"
        << report;
    fs::remove_all(root + "/prog");
    fs::remove(root + "/report.txt");
  }
  if (HasFailure()) vtest::KeepScratchFolders();
}

// ce42, then ce30.
INSTANTIATE_TEST_SUITE_P(Builds, TitleEndToEnd, ::testing::Values(1, 0), e2e::PlayerBuildName);

}  // namespace
