// The player's way out of a run: SIGINT and SIGTERM end it promptly in each
// state, as a close does, and a video driver named without a display (a
// profile's SDL_VIDEODRIVER in a shell without one) ends the start with the
// driver in its words instead of running unseen.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <velmi_device.h>
#include <velmi_x_testing.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/player/rbp_builder.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

const char* SignalName(int signal) { return signal == SIGINT ? "SIGINT" : "SIGTERM"; }

// The program's state once it has shown itself or ended, whichever comes
// first within the time.
enum class Seen { kRunning, kEnded, kNeither };

// Waits until `running` holds or the process has ended (it is left to be
// waited for).
template <class Running>
Seen RunningOrEnded(long process, int seconds, Running running) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    if (running()) return Seen::kRunning;
    siginfo_t info{};
    if (waitid(P_PID, id_t(process), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_t(process))
      return Seen::kEnded;
    if (std::chrono::steady_clock::now() > end) return Seen::kNeither;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

class Signals : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeTempDir("signals");
    ASSERT_FALSE(dir.empty());
    prog = dir + "/prog";
    data = prog + "/data";
    save = data + "/save";
    fs::create_directories(data);
    exe = prog + "/player_ce42";
    std::error_code ec;
    fs::copy_file(PLAYER_CE42, exe, fs::copy_options::overwrite_existing, ec);
    ASSERT_FALSE(ec) << ec.message();
    fs::permissions(exe, fs::status(PLAYER_CE42).permissions());
  }
  void TearDown() override {
    if (HasFailure())
      vtest::KeepScratchFolders();
    else
      vtest::RemoveTree(dir);
  }
  void WriteTitlePack() { ASSERT_TRUE(WritePack(data + "/grpack_v.mlz", TitleSystemPictures(), false)); }
  // Nothing of an earlier run left: the settings, the save folder, the report.
  void Clear() {
    fs::remove(prog + "/velmi.cfg");
    fs::remove_all(save);
    fs::remove(Report());
  }
  std::string Report() const { return dir + "/report.txt"; }
  // The run's report has told a game mode: the game loop runs.
  bool InTheGameLoop() const { return Text(ReadFileBytes(Report())).find(" mode ") != std::string::npos; }
  std::string Script(const std::string& text) {
    const std::string path = dir + "/script.txt";
    EXPECT_TRUE(WriteFileBytes(path, Bytes(text.begin(), text.end())));
    return path;
  }
  // The player with the environment given, the lock in the scratch folder
  // and the report of its modes, without sound.
  long Start(std::vector<std::string> env, const std::string& errFile) {
    env.push_back("VELMI_LOCK_DIR=" + dir);
    env.push_back("VELMI_DEVICE_REPORT=" + Report());
    env.push_back("SDL_AUDIODRIVER=dummy");
    return e2e::StartProgram(exe, env, errFile);
  }
  // Sends the signal and waits for the end: the status, -1 when the program
  // did not end within 30 s.
  static int EndBy(long process, int signal) {
    ::kill(pid_t(process), signal);
    return e2e::WaitForProgram(process, 30);
  }
  // The files a close writes: velmi.cfg beside the program, system.dat.
  void ExpectWrittenAsAtAClose(const std::string& what) {
    EXPECT_GT(ReadFileBytes(prog + "/velmi.cfg").size(), 100u) << what;
    EXPECT_EQ(Text(ReadFileBytes(save + "/system.dat")).substr(0, 4), "YMS0") << what;
  }
  void ExpectNothingWritten(const std::string& what) {
    EXPECT_FALSE(fs::exists(prog + "/velmi.cfg")) << what;
    EXPECT_FALSE(fs::exists(save)) << what;
  }
  std::string dir, prog, data, save, exe;
};

// SDL_VIDEODRIVER unset, x11, kmsdrm and dummy, with no DISPLAY, headless
// asked for or not.  A driver that cannot start ends the run at once with
// status 1, its words naming the variable, and nothing written; kmsdrm
// starts on a console, where the run goes on.  A run that goes on (headless,
// or on the dummy driver, which shows no window) is ended by SIGINT and by
// SIGTERM as by a close: status 0, velmi.cfg and system.dat written.
TEST_F(Signals, VideoDriversWithoutADisplay) {
  WriteTitlePack();
  const struct {
    const char* driver;  // SDL_VIDEODRIVER; empty: unset
    bool headless;
    const char* words;    // the end of the reason when the start ends; null: the run goes on
    bool either = false;  // the driver may start here or not
  } cases[] = {
      {"", false, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
      {"x11", false, "(SDL_VIDEODRIVER=x11)"},
      {"kmsdrm", false, "(SDL_VIDEODRIVER=kmsdrm)", true},
      {"dummy", false, nullptr},
      {"", true, nullptr},
      {"x11", true, nullptr},
      {"kmsdrm", true, nullptr},
      {"dummy", true, nullptr},
  };
  for (const auto& c : cases) {
    for (const int signal : {SIGINT, SIGTERM}) {
      const std::string what = std::string("SDL_VIDEODRIVER=") + (*c.driver ? c.driver : "(unset)") +
                               (c.headless ? ", VELMI_HEADLESS=1, " : ", ") + SignalName(signal);
      SCOPED_TRACE(what);
      Clear();
      std::vector<std::string> env;
      if (*c.driver) env.push_back(std::string("SDL_VIDEODRIVER=") + c.driver);
      if (c.headless) env.push_back("VELMI_HEADLESS=1");
      const std::string errFile = dir + "/driver.err";
      const long p = Start(env, errFile);
      ASSERT_GT(p, 0);
      const Seen seen = RunningOrEnded(p, 30, [&] { return InTheGameLoop(); });
      if (seen == Seen::kNeither) {
        ADD_FAILURE() << "neither ended nor ran within 30 s";
        e2e::WaitForProgram(p, 0);
        continue;
      }
      if (c.words && (seen == Seen::kEnded || !c.either)) {
        const int status = seen == Seen::kEnded ? e2e::WaitForProgram(p, 30) : EndBy(p, SIGKILL);
        const std::string err = Text(ReadFileBytes(errFile));
        EXPECT_EQ(seen, Seen::kEnded) << "the run went on unseen\n" << err;
        EXPECT_EQ(status, 1) << err;
        EXPECT_NE(err.find("[Error] GAPI"), std::string::npos) << err;
        EXPECT_NE(err.find(std::string(c.words) + "\xEF\xBC\x89"), std::string::npos) << err;  // ）
        EXPECT_NE(err.find("VELMI_HEADLESS=1"), std::string::npos) << err;
        ExpectNothingWritten(what);
        break;  // no signal to send
      }
      ASSERT_EQ(seen, Seen::kRunning) << Text(ReadFileBytes(errFile));
      const int status = EndBy(p, signal);
      const std::string err = Text(ReadFileBytes(errFile));
      EXPECT_EQ(status, 0) << err;
      EXPECT_EQ(err.find("message box"), std::string::npos) << err;
      ExpectWrittenAsAtAClose(what);
    }
  }
}

// On a display (a private Xvfb), each signal ends the run in each state: in
// the game loop, as a close (status 0, the files written); with the game's
// own box up in play (a new game whose script the pack lacks), the box is
// closed and the run ends as a close there does (status 0, the files
// written); with a start-up box up (no game data), the program ends with
// status 1 and writes nothing.
TEST_F(Signals, OnADisplayInEachState) {
  if (!velmi_x_testing::XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
  // The game's own box draws Japanese with an installed face; without one
  // SDL's own box is shown, which runs SDL's loop until it is closed.
  if (!VelmiDeviceDrawMessageBox("\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", 1024, 768, nullptr, nullptr))
    GTEST_SKIP() << "no font with Japanese glyphs is installed: SDL's own box would wait for its close";
  velmi_x_testing::XServer server;
  std::string error;
  ASSERT_TRUE(server.Start(30, &error)) << error;
  const velmi_x_testing::DisplayVariable display(server.display());
  WriteTitlePack();
  const Bytes title = ReadFileBytes(data + "/grpack_v.mlz");
  // A new game chosen at the title, whose script the pack does not hold.
  e2e::DeviceScript newGame;
  newGame.Wait("0 11 3000").Press("C").Wait("0 12 100").Press("DOWN").Press("C");
  const std::string script = Script(newGame.text);
  enum State { kGameLoop, kBoxInPlay, kStartUpBox };
  const struct {
    const char* what;
    State state;
    int status;
  } cases[] = {
      {"the game loop", kGameLoop, 0},
      {"the game's box in play", kBoxInPlay, 0},
      {"a start-up box", kStartUpBox, 1},
  };
  for (const auto& c : cases) {
    for (const int signal : {SIGINT, SIGTERM}) {
      const std::string what = std::string(c.what) + ", " + SignalName(signal);
      SCOPED_TRACE(what);
      Clear();
      fs::remove(data + "/grpack_v.mlz");
      if (c.state != kStartUpBox) {
        ASSERT_TRUE(WriteFileBytes(data + "/grpack_v.mlz", title));
      }
      std::vector<std::string> env = {"DISPLAY=" + server.display()};
      // Scripted input on the display: VELMI_HEADLESS=0 keeps the window.
      if (c.state == kBoxInPlay) env.insert(env.end(), {"VELMI_HEADLESS=0", "VELMI_DEVICE_SCRIPT=" + script});
      const std::string errFile = dir + "/display.err";
      const long p = Start(env, errFile);
      ASSERT_GT(p, 0);
      bool ready = false;
      if (c.state == kGameLoop) {
        ready = velmi_x_testing::TopWindowShown(30) &&
                RunningOrEnded(p, 30, [&] { return InTheGameLoop(); }) == Seen::kRunning;
      } else {
        // The game's window and the box above it; the box's text is on the
        // error stream as it opens.
        ready = velmi_x_testing::TopWindowsShown(2, 120) &&
                RunningOrEnded(p, 30, [&] {
                  return Text(ReadFileBytes(errFile)).find("message box [Error] ") != std::string::npos;
                }) == Seen::kRunning;
      }
      if (!ready) {
        const int status = EndBy(p, SIGKILL);
        ADD_FAILURE() << "the state was not reached (status " << status << ")\n" << Text(ReadFileBytes(errFile));
        continue;
      }
      const int status = EndBy(p, signal);
      const std::string err = Text(ReadFileBytes(errFile));
      EXPECT_EQ(status, c.status) << err;
      // One box: the one the signal closed.
      const size_t box = err.find("message box [Error] ");
      EXPECT_EQ(box != std::string::npos, c.state != kGameLoop) << err;
      if (box != std::string::npos) {
        EXPECT_EQ(err.find("message box [Error] ", box + 1), std::string::npos) << err;
      }
      if (c.state == kStartUpBox) {
        ExpectNothingWritten(what);
      } else {
        ExpectWrittenAsAtAClose(what);
      }
    }
  }
}

// A system.dat marked read-only (mode 444), which the run may not replace,
// at a run on a display ended by SIGTERM: its line alone on the error
// stream, no box (a box at the end is for the user's own quit), status 1, as
// at a close.
TEST_F(Signals, AFileNotWrittenAtASignalIsToldInItsLineAlone) {
  if (!velmi_x_testing::XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
  velmi_x_testing::XServer server;
  std::string error;
  ASSERT_TRUE(server.Start(30, &error)) << error;
  const velmi_x_testing::DisplayVariable display(server.display());
  WriteTitlePack();
  Clear();
  fs::create_directories(save);
  // The variables and three empty lists.
  Bytes systemBytes(4 + 105472 + 3 * 8, 0);
  std::memcpy(systemBytes.data(), "YMS0", 4);
  ASSERT_TRUE(WriteFileBytes(save + "/system.dat", systemBytes));
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  fs::permissions(save + "/system.dat", readOnly);
  const std::string errFile = dir + "/read_only.err";
  const long p = Start({"DISPLAY=" + server.display()}, errFile);
  ASSERT_GT(p, 0);
  const bool ready =
      velmi_x_testing::TopWindowShown(30) && RunningOrEnded(p, 30, [&] { return InTheGameLoop(); }) == Seen::kRunning;
  if (!ready) EndBy(p, SIGKILL);
  ASSERT_TRUE(ready) << Text(ReadFileBytes(errFile));
  const int status = EndBy(p, SIGTERM);
  const std::string err = Text(ReadFileBytes(errFile));
  EXPECT_EQ(status, 1) << err;
  EXPECT_NE(err.find("player_ce42: system.dat could not be written: " + save + "/system.dat: the file is read-only\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("message box"), std::string::npos) << err;
  EXPECT_EQ(ReadFileBytes(save + "/system.dat"), systemBytes);
  EXPECT_GT(ReadFileBytes(prog + "/velmi.cfg").size(), 100u);
  fs::permissions(save + "/system.dat", readOnly | fs::perms::owner_write);
}

}  // namespace
