// The player's way out of a run: SIGINT, SIGTERM and SIGHUP end it promptly
// in each state, as a close does; an error stream whose reader has gone does
// not end it; the loss of its display ends it as a close does, without a
// box; and a video driver named without a display (a profile's
// SDL_VIDEODRIVER in a shell without one) ends the start with the driver in
// its words instead of running unseen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <velmi_device.h>
#include <velmi_display_proxy.h>
#include <velmi_x_testing.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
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

const char* SignalName(int signal) { return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "SIGHUP"; }

// The signals that end a run from outside: SIGHUP comes when the terminal
// the program was started from closes.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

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
    return e2e::WaitForProgram(process, vtest::kPatienceSeconds);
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
  // The game's own box draws Japanese with an installed face; without one
  // SDL's own box is shown, which runs SDL's loop until it is closed.
  static bool OwnBoxDrawn() {
    return VelmiDeviceDrawMessageBox("\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", 1024, 768, nullptr, nullptr);
  }
  // A new game chosen at the title, whose script the pack does not hold: the
  // game's box in play.
  static e2e::DeviceScript NewGameWithoutItsScript() {
    e2e::DeviceScript s;
    s.Wait("0 11 3000").Press("C").Wait("0 12 100").Press("DOWN").Press("C");
    return s;
  }
  // The variables and three empty lists.
  static Bytes EmptySystemData() {
    Bytes b(4 + 105472 + 3 * 8, 0);
    std::memcpy(b.data(), "YMS0", 4);
    return b;
  }
  enum class RunState { kGameLoop, kBoxInPlay, kStartUpBox };
  // The player on the display in a state, nothing of an earlier run left and
  // `prepare` run before it starts: the title's pack (none for a start-up
  // box, which says that the game's data is missing), and for the game's box
  // in play the script of NewGameWithoutItsScript.  Its process id once the
  // state is reached, else -1 with a failure added (the program killed).
  long StartInState(
      RunState state, const std::string& display, const std::string& errFile,
      const std::function<void()>& prepare = [] {}, const std::vector<std::string>& extraEnv = {}) {
    Clear();
    fs::remove(data + "/grpack_v.mlz");
    if (state != RunState::kStartUpBox) WriteTitlePack();
    prepare();
    std::vector<std::string> env = {"DISPLAY=" + display};
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    // Scripted input on the display: VELMI_HEADLESS=0 keeps the window.
    if (state == RunState::kBoxInPlay)
      env.insert(env.end(), {"VELMI_HEADLESS=0", "VELMI_DEVICE_SCRIPT=" + Script(NewGameWithoutItsScript().text)});
    const long p = Start(env, errFile);
    if (p <= 0) {
      ADD_FAILURE() << "the player did not start";
      return -1;
    }
    bool ready = false;
    if (state == RunState::kGameLoop) {
      ready = velmi_x_testing::TopWindowShown(vtest::kPatienceSeconds) &&
              RunningOrEnded(p, vtest::kPatienceSeconds, [&] { return InTheGameLoop(); }) == Seen::kRunning;
    } else {
      // The game's window and the box above it; the box's text is on the
      // error stream as it opens.
      ready = velmi_x_testing::TopWindowsShown(2, 120) &&
              RunningOrEnded(p, vtest::kPatienceSeconds, [&] {
                return Text(ReadFileBytes(errFile)).find("message box [Error] ") != std::string::npos;
              }) == Seen::kRunning;
    }
    if (ready) return p;
    const int status = EndBy(p, SIGKILL);
    ADD_FAILURE() << "the state was not reached (status " << status << ")\n" << Text(ReadFileBytes(errFile));
    return -1;
  }
  // One box at most: the one up in the state, which the run's end closed.
  static void ExpectOneBoxAtMost(RunState state, const std::string& err) {
    const size_t box = err.find("message box [Error] ");
    EXPECT_EQ(box != std::string::npos, state != RunState::kGameLoop) << err;
    if (box != std::string::npos) {
      EXPECT_EQ(err.find("message box [Error] ", box + 1), std::string::npos) << err;
    }
  }
  std::string dir, prog, data, save, exe;
};

// SDL_VIDEODRIVER unset, x11, kmsdrm and dummy, with no DISPLAY, headless
// asked for or not.  A driver that cannot start ends the run at once with
// status 1, its words naming the variable, and nothing written; kmsdrm
// starts on a console, where the run goes on.  A run that goes on (headless,
// or on the dummy driver, which shows no window) is ended by SIGINT, SIGTERM
// and SIGHUP as by a close: status 0, velmi.cfg and system.dat written.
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
    for (const int signal : kEndingSignals) {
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
      const Seen seen = RunningOrEnded(p, vtest::kPatienceSeconds, [&] { return InTheGameLoop(); });
      if (seen == Seen::kNeither) {
        ADD_FAILURE() << "neither ended nor ran within 30 s";
        e2e::WaitForProgram(p, 0);
        continue;
      }
      if (c.words && (seen == Seen::kEnded || !c.either)) {
        const int status = seen == Seen::kEnded ? e2e::WaitForProgram(p, vtest::kPatienceSeconds) : EndBy(p, SIGKILL);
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
  if (!OwnBoxDrawn())
    GTEST_SKIP() << "no font with Japanese glyphs is installed: SDL's own box would wait for its close";
  velmi_x_testing::XServer server;
  std::string error;
  ASSERT_TRUE(server.Start(vtest::kPatienceSeconds, &error)) << error;
  const velmi_x_testing::DisplayVariable display(server.display());
  const struct {
    const char* what;
    RunState state;
    int status;
  } cases[] = {
      {"the game loop", RunState::kGameLoop, 0},
      {"the game's box in play", RunState::kBoxInPlay, 0},
      {"a start-up box", RunState::kStartUpBox, 1},
  };
  for (const auto& c : cases) {
    for (const int signal : kEndingSignals) {
      const std::string what = std::string(c.what) + ", " + SignalName(signal);
      SCOPED_TRACE(what);
      const std::string errFile = dir + "/display.err";
      const long p = StartInState(c.state, server.display(), errFile);
      if (p <= 0) continue;
      const int status = EndBy(p, signal);
      const std::string err = Text(ReadFileBytes(errFile));
      EXPECT_EQ(status, c.status) << err;
      ExpectOneBoxAtMost(c.state, err);
      if (c.state == RunState::kStartUpBox) {
        ExpectNothingWritten(what);
      } else {
        ExpectWrittenAsAtAClose(what);
      }
    }
  }
}

// The display lost under a running game (its X server stopped): the run
// ends as at a close of its window, without a box, with one line saying that
// the display was lost, and status 1.  In the game loop and with the game's
// box up in play both files are written; a system.dat that may not be
// replaced (mode 444) is told in its line alone, velmi.cfg written; with a
// start-up box up nothing is written.
TEST_F(Signals, TheDisplayLostEndsTheRunAsAClose) {
  if (!velmi_x_testing::XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
  if (!OwnBoxDrawn())
    GTEST_SKIP() << "no font with Japanese glyphs is installed: SDL's own box would wait for its close";
  enum Files { kBothWritten, kSystemDataReadOnly, kNoneWritten };
  const struct {
    const char* what;
    RunState state;
    Files files;
  } cases[] = {
      {"the game loop", RunState::kGameLoop, kBothWritten},
      {"the game's box in play", RunState::kBoxInPlay, kBothWritten},
      {"the game loop, system.dat read-only", RunState::kGameLoop, kSystemDataReadOnly},
      {"a start-up box", RunState::kStartUpBox, kNoneWritten},
  };
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    velmi_x_testing::XServer server;
    std::string error;
    ASSERT_TRUE(server.Start(vtest::kPatienceSeconds, &error)) << error;
    const velmi_x_testing::DisplayVariable display(server.display());
    const Bytes systemBytes = EmptySystemData();
    const std::string errFile = dir + "/lost.err";
    const long p = StartInState(c.state, server.display(), errFile, [&] {
      if (c.files != kSystemDataReadOnly) return;
      fs::create_directories(save);
      ASSERT_TRUE(WriteFileBytes(save + "/system.dat", systemBytes));
      fs::permissions(save + "/system.dat", readOnly);
    });
    if (p <= 0) continue;
    server.Stop();
    const int status = e2e::WaitForProgram(p, vtest::kPatienceSeconds);
    const std::string err = Text(ReadFileBytes(errFile));
    EXPECT_EQ(status, 1) << err;
    const std::string lost =
        "player_ce42: the display " + server.display() + " was lost; the run ends as at a close of its window\n";
    EXPECT_NE(err.find(lost), std::string::npos) << err;
    EXPECT_EQ(err.find(lost), err.rfind(lost)) << err;
    EXPECT_EQ(err.find("X connection"), std::string::npos) << err;
    ExpectOneBoxAtMost(c.state, err);
    if (c.files == kBothWritten) ExpectWrittenAsAtAClose(c.what);
    if (c.files == kNoneWritten) ExpectNothingWritten(c.what);
    if (c.files == kSystemDataReadOnly) {
      EXPECT_NE(
          err.find("player_ce42: system.dat could not be written: " + save + "/system.dat: the file is read-only\n"),
          std::string::npos)
          << err;
      EXPECT_EQ(ReadFileBytes(save + "/system.dat"), systemBytes);
      EXPECT_GT(ReadFileBytes(prog + "/velmi.cfg").size(), 100u);
      fs::permissions(save + "/system.dat", readOnly | fs::perms::owner_write);
    }
  }
}

// The display lost at any point of the start (a proxy between the player
// and a private Xvfb breaks every connection after the player's n-th X
// request): the run ends with the player's line alone on the error stream
// (no line of Xlib's, no crash inside a library) and status 1, and writes
// nothing.  The points tried are the ends of the player's writes seen in a
// run that was not cut, one of each series of writes of the same requests
// (the atoms interned one by one), in order, until a cut finds the
// player in its game loop, where the run ends as at a close (both files
// written).  Runs go four at a time, each in a program folder of its own.
TEST_F(Signals, TheDisplayLostWhileThePlayerStartsEndsItsRun) {
  if (!velmi_x_testing::XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
  velmi_x_testing::XServer server;
  std::string error;
  ASSERT_TRUE(server.Start(vtest::kPatienceSeconds, &error)) << error;
  WriteTitlePack();
  std::vector<long> points;
  {
    velmi_x_testing::DisplayProxy proxy;
    ASSERT_TRUE(proxy.Start(server.display(), 0, &error)) << error;
    Clear();
    const std::string errFile = dir + "/start.err";
    const long p = Start({"DISPLAY=" + proxy.display()}, errFile);
    ASSERT_GT(p, 0);
    const Seen seen = RunningOrEnded(p, vtest::kPatienceSeconds, [&] { return InTheGameLoop(); });
    const auto ends = proxy.WriteEnds();
    EndBy(p, SIGKILL);
    ASSERT_EQ(seen, Seen::kRunning) << Text(ReadFileBytes(errFile));
    for (size_t i = 0; i < ends.size(); ++i) {
      // Request 0: the connection's setup, before any request.
      if (ends[i].requests > 0 && (i == 0 || ends[i].opcodes != ends[i - 1].opcodes))
        points.push_back(ends[i].requests);
    }
  }
  struct Run {
    std::string prog;
    std::unique_ptr<velmi_x_testing::DisplayProxy> proxy;
    long process = -1;
    long cutAfter = 0;
  };
  constexpr size_t kAtOnce = 4;
  std::vector<Run> runs(kAtOnce);
  for (size_t k = 0; k < kAtOnce; ++k) {
    runs[k].prog = dir + "/run" + std::to_string(k);
    fs::create_directories(runs[k].prog + "/data");
    std::error_code ec;
    fs::copy_file(exe, runs[k].prog + "/player_ce42", ec);
    ASSERT_FALSE(ec) << ec.message();
    fs::permissions(runs[k].prog + "/player_ce42", fs::status(exe).permissions());
    fs::copy_file(data + "/grpack_v.mlz", runs[k].prog + "/data/grpack_v.mlz", ec);
    ASSERT_FALSE(ec) << ec.message();
  }
  bool loopReached = false;
  size_t tried = 0;
  for (size_t from = 0; from < points.size() && !loopReached && !HasFailure(); from += kAtOnce) {
    const size_t count = std::min(kAtOnce, points.size() - from);
    for (size_t k = 0; k < count; ++k) {
      Run& r = runs[k];
      fs::remove(r.prog + "/velmi.cfg");
      fs::remove_all(r.prog + "/data/save");
      r.cutAfter = points[from + k];
      r.proxy = std::make_unique<velmi_x_testing::DisplayProxy>();
      ASSERT_TRUE(r.proxy->Start(server.display(), r.cutAfter, &error)) << error;
      r.process = e2e::StartProgram(r.prog + "/player_ce42",
                                    {"DISPLAY=" + r.proxy->display(), "VELMI_LOCK_DIR=" + dir, "SDL_AUDIODRIVER=dummy"},
                                    r.prog + "/start.err");
    }
    for (size_t k = 0; k < count; ++k) {
      Run& r = runs[k];
      SCOPED_TRACE("cut after request " + std::to_string(r.cutAfter));
      int signal = 0;
      const int status = r.process > 0 ? e2e::WaitForProgram(r.process, vtest::kPatienceSeconds, &signal) : -2;
      ++tried;
      const std::string err = Text(ReadFileBytes(r.prog + "/start.err"));
      const std::string lost =
          "player_ce42: the display " + r.proxy->display() + " was lost; the run ends as at a close of its window\n";
      EXPECT_TRUE(r.proxy->Cut()) << err << r.proxy->Account();
      EXPECT_EQ(status, 1) << "ended by signal " << signal << "\n" << err;
      if (fs::exists(r.prog + "/velmi.cfg")) {
        // In the game loop: the run ends as at a close there.
        EXPECT_NE(err.find(lost), std::string::npos) << err;
        EXPECT_EQ(err.find("X connection"), std::string::npos) << err;
        EXPECT_EQ(Text(ReadFileBytes(r.prog + "/data/save/system.dat")).substr(0, 4), "YMS0");
        loopReached = true;
      } else {
        EXPECT_EQ(err, lost);
        EXPECT_FALSE(fs::exists(r.prog + "/data/save"));
      }
      r.proxy.reset();
    }
  }
  EXPECT_TRUE(loopReached) << "the cuts at " << tried << " of " << points.size()
                           << " points of the start never found the game loop";
}

// The display lost while system.dat is written at a close (SIGTERM's, the
// run held there through VELMI_PLAYER_HOLD while its X server stops): the
// run ends with the line and status 1, and writes every file of its end,
// velmi.cfg after system.dat.
TEST_F(Signals, TheDisplayLostWhileSystemDatIsWrittenKeepsTheSettings) {
  if (!velmi_x_testing::XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
  velmi_x_testing::XServer server;
  std::string error;
  ASSERT_TRUE(server.Start(vtest::kPatienceSeconds, &error)) << error;
  const velmi_x_testing::DisplayVariable display(server.display());
  const std::string release = dir + "/release", errFile = dir + "/held.err";
  const long p =
      StartInState(RunState::kGameLoop, server.display(), errFile, [] {}, {"VELMI_PLAYER_HOLD=system-dat:" + release});
  if (p <= 0) return;
  ::kill(pid_t(p), SIGTERM);
  const Seen held = RunningOrEnded(p, vtest::kPatienceSeconds, [&] { return fs::exists(release + ".reached"); });
  server.Stop();
  ASSERT_TRUE(WriteFileBytes(release, Bytes()));
  const int status = e2e::WaitForProgram(p, vtest::kPatienceSeconds);
  const std::string err = Text(ReadFileBytes(errFile));
  ASSERT_EQ(held, Seen::kRunning) << err;
  EXPECT_EQ(status, 1) << err;
  EXPECT_NE(err.find("player_ce42: the display " + server.display() +
                     " was lost; the run ends as at a close of its window\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("message box"), std::string::npos) << err;
  ExpectWrittenAsAtAClose("the display lost while system.dat is written");
}

// A run started with SIGHUP ignored (nohup) keeps it ignored, and a hang-up
// leaves it running: SIGTERM then ends it as a close.
TEST_F(Signals, AHangUpIgnoredAtTheStartStaysIgnored) {
  WriteTitlePack();
  Clear();
  const std::string errFile = dir + "/nohup.err";
  const long p = e2e::StartProgram(
      "/usr/bin/nohup",
      {"VELMI_HEADLESS=1", "VELMI_LOCK_DIR=" + dir, "VELMI_DEVICE_REPORT=" + Report(), "SDL_AUDIODRIVER=dummy"},
      errFile, {exe});
  ASSERT_GT(p, 0);
  const Seen seen = RunningOrEnded(p, vtest::kPatienceSeconds, [&] { return InTheGameLoop(); });
  if (seen != Seen::kRunning) EndBy(p, SIGKILL);
  ASSERT_EQ(seen, Seen::kRunning) << Text(ReadFileBytes(errFile));
  // The signals the process ignores, as a hexadecimal mask (SIGHUP: bit 0).
  const std::string status = Text(ReadFileBytes("/proc/" + std::to_string(p) + "/status"));
  const size_t at = status.find("SigIgn:\t");
  ASSERT_NE(at, std::string::npos) << status;
  const unsigned long long ignored = std::stoull(status.substr(at + 8, 16), nullptr, 16);
  EXPECT_TRUE(ignored & (1ull << (SIGHUP - 1))) << status.substr(at, 24);
  ::kill(pid_t(p), SIGHUP);
  const int ended = EndBy(p, SIGTERM);
  EXPECT_EQ(ended, 0) << Text(ReadFileBytes(errFile));
  ExpectWrittenAsAtAClose("SIGHUP ignored, then SIGTERM");
}

// A headless run whose error stream is a pipe whose reader has gone (a
// terminal's pipe after an ssh connection dropped): the box of a new game
// whose script the pack lacks is written to it and fails, and the run goes
// on to its close (the device script's), with both files written.
TEST_F(Signals, AnErrorStreamWhoseReaderHasGoneDoesNotEndTheRun) {
  WriteTitlePack();
  Clear();
  e2e::DeviceScript play = NewGameWithoutItsScript();
  play.Wait("99 * 600").Line(30, "quit");
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  // The player's error stream opened from the pipe's write end, which then
  // has no reader left.
  const long p = Start({"VELMI_HEADLESS=1", "VELMI_FAKE_CLOCK=100000", "VELMI_DEVICE_SCRIPT=" + Script(play.text)},
                       "/proc/self/fd/" + std::to_string(fds[1]));
  ::close(fds[0]);
  ::close(fds[1]);
  ASSERT_GT(p, 0);
  EXPECT_EQ(e2e::WaitForProgram(p, vtest::kPatienceSeconds), 0);
  // The box was told: the report holds it.
  EXPECT_NE(Text(ReadFileBytes(Report())).find(" message [Error] "), std::string::npos);
  ExpectWrittenAsAtAClose("an error stream without a reader");
}

// A system.dat marked read-only (mode 444), which the run may not replace,
// or a folder at system.dat, which the start could not read and keeps, at a
// run on a display ended by SIGTERM: its line alone on the error stream, no
// box (a box at the end is for the user's own quit), status 1, as at a
// close.
TEST_F(Signals, AFileNotWrittenAtASignalIsToldInItsLineAlone) {
  if (!velmi_x_testing::XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
  velmi_x_testing::XServer server;
  std::string error;
  ASSERT_TRUE(server.Start(vtest::kPatienceSeconds, &error)) << error;
  const velmi_x_testing::DisplayVariable display(server.display());
  WriteTitlePack();
  const Bytes systemBytes = EmptySystemData();
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  const struct {
    const char* what;
    bool folder;         // a folder at system.dat, else a read-only file
    const char* reason;  // on its line at the end
  } rows[] = {
      {"read-only", false, "the file is read-only"},
      {"a folder", true, "a folder stands at this name"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    Clear();
    fs::create_directories(save);
    if (r.folder) {
      fs::create_directories(save + "/system.dat");
    } else {
      ASSERT_TRUE(WriteFileBytes(save + "/system.dat", systemBytes));
      fs::permissions(save + "/system.dat", readOnly);
    }
    const std::string errFile = dir + "/not_written.err";
    const long p = Start({"DISPLAY=" + server.display()}, errFile);
    ASSERT_GT(p, 0);
    const bool ready = velmi_x_testing::TopWindowShown(vtest::kPatienceSeconds) &&
                       RunningOrEnded(p, vtest::kPatienceSeconds, [&] { return InTheGameLoop(); }) == Seen::kRunning;
    if (!ready) EndBy(p, SIGKILL);
    ASSERT_TRUE(ready) << Text(ReadFileBytes(errFile));
    const int status = EndBy(p, SIGTERM);
    const std::string err = Text(ReadFileBytes(errFile));
    EXPECT_EQ(status, 1) << err;
    EXPECT_NE(err.find("player_ce42: system.dat could not be written: " + save + "/system.dat: " + r.reason + "\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("message box"), std::string::npos) << err;
    if (r.folder) {
      EXPECT_TRUE(fs::is_directory(fs::symlink_status(save + "/system.dat")));
    } else {
      EXPECT_EQ(ReadFileBytes(save + "/system.dat"), systemBytes);
      fs::permissions(save + "/system.dat", readOnly | fs::perms::owner_write);
    }
    EXPECT_GT(ReadFileBytes(prog + "/velmi.cfg").size(), 100u);
  }
}

}  // namespace
