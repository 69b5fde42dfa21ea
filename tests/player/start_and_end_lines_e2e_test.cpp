// What the player writes on the error stream at a start it refuses and at
// the end of a run on a display, on the real program: a second start while a
// first runs from the same program folder says so in one line, naming the
// configuration that runs there, and ends with status 0, creating nothing; a
// run on a display ends without
// LeakSanitizer's list of the suppressions it used (a build with the
// sanitizer), which would stand among the program's own lines.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <velmi_device.h>
#include <velmi_x_testing.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/player/rbp_builder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/patience.h"

namespace {

namespace fs = std::filesystem;

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

std::string Lower(std::string s) {
  for (char& ch : s) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

// Every file and folder below a folder.
std::set<std::string> Listing(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) names.insert(entry.path().string());
  return names;
}

// The ce42 player in a program folder of its own, with the title's pictures.
class StartAndEndLines : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeTempDir("start_end_lines");
    ASSERT_FALSE(dir.empty());
    prog = dir + "/prog";
    fs::create_directories(prog + "/data");
    exe = prog + "/player_ce42";
    fs::copy_file(PLAYER_CE42, exe);
    fs::permissions(exe, fs::status(PLAYER_CE42).permissions());
    ASSERT_TRUE(WritePack(prog + "/data/grpack_v.mlz", TitleSystemPictures(), false));
  }
  void TearDown() override {
    if (HasFailure())
      vtest::KeepScratchFolders();
    else
      vtest::RemoveTree(dir);
  }
  std::string dir, prog, exe;
};

// The first run is headless: it has no window for the second start to bring
// forward, and the second start's line is all the user sees.
TEST_F(StartAndEndLines, ASecondStartSaysThePlayerRunsFromThatFolder) {
  const std::string shot = dir + "/first.png", go = dir + "/go";
  const std::string script = "10 shot " + shot + "\n20 waitfile " + go + "\n1 quit\n";
  ASSERT_TRUE(WriteFileBytes(dir + "/first.script", Bytes(script.begin(), script.end())));
  const long first = e2e::StartProgram(
      exe, {"VELMI_HEADLESS=1", "VELMI_LOCK_DIR=" + dir, "VELMI_DEVICE_SCRIPT=" + dir + "/first.script"},
      dir + "/first.err");
  ASSERT_GT(first, 0);
  // The first run holds its program folder from its start, before its
  // frames: once its tenth frame's shot is there, it runs.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!fs::exists(shot) && std::chrono::steady_clock::now() < end) {
    siginfo_t info{};
    ASSERT_NE(waitid(P_PID, id_t(first), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_t(first), true)
        << "the first run ended\n"
        << Text(ReadFileBytes(dir + "/first.err"));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(fs::exists(shot)) << Text(ReadFileBytes(dir + "/first.err"));
  const std::set<std::string> before = Listing(prog);

  const int status = e2e::RunProgram(exe, {"VELMI_HEADLESS=1", "VELMI_LOCK_DIR=" + dir}, dir + "/second.err", 60);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Text(ReadFileBytes(dir + "/second.err")),
            "player_ce42: player_ce42 already runs from the program folder " + prog + "/\n");
  EXPECT_EQ(Listing(prog), before);

  ASSERT_TRUE(WriteFileBytes(go, Bytes()));
  EXPECT_EQ(e2e::WaitForProgram(first, 120), 0) << Text(ReadFileBytes(dir + "/first.err"));
  EXPECT_NE(Text(ReadFileBytes(dir + "/first.err")).find("player_ce42: brought to the front by a second start\n"),
            std::string::npos);
}

TEST_F(StartAndEndLines, ARunOnADisplayEndsWithoutTheSanitizersSuppressions) {
  if (!velmi_x_testing::XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
  velmi_x_testing::XServer server;
  std::string error;
  ASSERT_TRUE(server.Start(vtest::kPatienceSeconds, &error)) << error;
  const std::string script = "30 quit\n";
  ASSERT_TRUE(WriteFileBytes(dir + "/quit.script", Bytes(script.begin(), script.end())));
  const int status = e2e::RunProgram(exe,
                                     {"VELMI_HEADLESS=0", "VELMI_LOCK_DIR=" + dir,
                                      "VELMI_DEVICE_SCRIPT=" + dir + "/quit.script", "DISPLAY=" + server.display(),
                                      "SDL_AUDIODRIVER=dummy"},
                                     dir + "/quit.err", 120);
  const std::string err = Text(ReadFileBytes(dir + "/quit.err"));
  EXPECT_EQ(status, 0) << err;
  EXPECT_EQ(err.find("Suppressions used"), std::string::npos) << err;
  EXPECT_EQ(err.find("LeakSanitizer"), std::string::npos) << err;
}

}  // namespace

// One of SDL's video drivers that draw on no screen named (in SDL_VIDEODRIVER,
// in any case), no display and no headless switch: a start-up box (no game
// data) is answered as in a headless run, so the start ends with the lines
// and the status of one, instead of waiting for an answer nobody can give.
class StartUpBoxWithoutScreen : public StartAndEndLines, public ::testing::WithParamInterface<const char*> {};

TEST_P(StartUpBoxWithoutScreen, IsAnsweredAsInAHeadlessRun) {
  const std::string driver = GetParam();
  const std::vector<std::string> drivers = VelmiDeviceVideoDrivers();
  if (std::none_of(drivers.begin(), drivers.end(),
                   [&](const std::string& name) { return Lower(name) == Lower(driver); }))
    GTEST_SKIP() << "the SDL here has no video driver " << driver;
  const std::string empty = dir + "/empty", emptyExe = empty + "/player_ce42";
  fs::create_directories(empty);
  fs::copy_file(PLAYER_CE42, emptyExe);
  fs::permissions(emptyExe, fs::status(PLAYER_CE42).permissions());
  const std::string headlessErr = dir + "/headless.err", driverErr = dir + "/driver.err";
  const int headless = e2e::RunProgram(emptyExe, {"VELMI_HEADLESS=1", "VELMI_LOCK_DIR=" + dir, "SDL_AUDIODRIVER=dummy"},
                                       headlessErr, vtest::kPatienceSeconds);
  const std::string headlessLines = Text(ReadFileBytes(headlessErr));
  ASSERT_NE(headlessLines.find("message box"), std::string::npos) << headlessLines;
  EXPECT_EQ(headless, 1) << headlessLines;
  // Neither DISPLAY nor WAYLAND_DISPLAY reaches the program.
  const int status =
      e2e::RunProgram(emptyExe, {"SDL_VIDEODRIVER=" + driver, "VELMI_LOCK_DIR=" + dir, "SDL_AUDIODRIVER=dummy"},
                      driverErr, vtest::kPatienceSeconds);
  EXPECT_EQ(status, 1) << (status == -1 ? "the box waited for an answer (killed after the patience limit)\n" : "")
                       << Text(ReadFileBytes(driverErr));
  EXPECT_EQ(Text(ReadFileBytes(driverErr)), headlessLines);
  EXPECT_EQ(Listing(empty), (std::set<std::string>{emptyExe}));
}

INSTANTIATE_TEST_SUITE_P(Drivers, StartUpBoxWithoutScreen,
                         ::testing::Values("dummy", "offscreen", "evdev", "OffScreen"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param) == "OffScreen" ? std::string("OffScreenInAnotherCase")
                                                                         : std::string(info.param);
                         });
