// The three player builds started and closed: headless on a data folder made
// with the converter's writers, a static scene through the test hook, the
// screenshot against the expected pixels, a refused second start, velmi.cfg
// written back by a scripted close and with the settings the menu changed; a
// start without a display or a sound device; a run on a display ended as a
// close ends it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <velmi_x_testing.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "player/core/blit.h"
#include "player/core/picture.h"
#include "player/scenario/game_mode.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/player_builds.h"
#include "tests/player/e2e_fixture.h"
#include "tests/player/rbp_builder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/patience.h"

namespace {

using namespace player_e2e;

// A PNG is whole once it ends with its IEND chunk (empty, fixed CRC).
bool PngComplete(const Bytes& png) {
  static const uint8_t kEnd[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  return png.size() > 8 + sizeof kEnd && std::memcmp(png.data() + png.size() - sizeof kEnd, kEnd, sizeof kEnd) == 0;
}

// True once another process has written the whole PNG.
bool WaitForPng(const std::string& path, int seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (PngComplete(ReadFileBytes(path))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Pictures of 100 x 100 design units: left and right halves differ.
std::vector<std::pair<std::string, Bytes>> ScenePictures(int size) {
  int n = size * size;
  const size_t count = size_t(n);
  std::vector<uint16_t> halves(count), white(count, 0xFFFF);
  std::vector<uint8_t> alpha6(count), alpha8(count), index(count), grey(count);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      bool left = x < size / 2;
      size_t i = size_t(y) * size + x;
      halves[i] = left ? 0xF800 : 0x07E0;
      alpha6[i] = left ? 63 : 0;
      alpha8[i] = left ? 255 : 0;
      index[i] = left ? 0 : 1;
      grey[i] = left ? 255 : 8;
    }
  return {{"t13.rbp", MakeRbp565(size, size, halves, 100, 100)},
          {"t1.rbp", MakeRbpAlpha(size, size, white, alpha6, true, 100, 100)},
          {"t30.rbp", MakeRbpJbp1Flat(size, size, 200, nullptr, 100, 100)},
          {"t32.rbp", MakeRbpJbp1Flat(size, size, 100, &alpha8, 100, 100)},
          {"t80.rbp", MakeRbpPalette(size, size, {0x00FF0000u, 0x000000FFu}, index, 100, 100)},
          {"t90.rbp", MakeRbpGrey(size, size, grey, 100, 100)}};
}

TEST_P(EndToEnd, SceneSecondStartAndWriteBack) {
  int s = b.screenW / 8;  // 100 design units
  ASSERT_TRUE(WritePack(dir + "/prog/data/" + b.pack, ScenePictures(s), false));
  std::string cfg = "[KEY_CONFIG]\r\nKEY_A=1b\r\n[MUSIC_CONFIG]\r\nMASTER_VOL=5\r\n";
  WriteFileBytes(dir + "/prog/velmi.cfg", Bytes(cfg.begin(), cfg.end()));
  std::string exe = Install(b.scene);
  std::string shot = dir + "/shot.png";
  // The first copy steps into the background and takes its picture there;
  // it reports no mode until a second start brings it to the front, and quits
  // only after that and once the test has made the file "go", so the second
  // start always finds it running and velmi.cfg is read before the first
  // copy writes it at its close.
  const std::string title = std::to_string(MODE_TITLE), go = dir + "/go";
  long first = Spawn(
      exe, Env(Script("30 focus 0\n40 shot " + shot + "\n50 wait " + title + "\n0 waitfile " + go + "\n1 quit\n")),
      dir + "/first.err");
  ASSERT_GT(first, 0);
  ASSERT_TRUE(WaitForPng(shot, 30)) << Text(ReadFileBytes(dir + "/first.err"));

  // A second copy of the same build from the same folder brings the first
  // forward and ends, leaving velmi.cfg as it was.
  long second = Spawn(exe, {"VELMI_LOCK_DIR=" + dir}, dir + "/second.err");
  EXPECT_EQ(WaitFor(second, vtest::kPatienceSeconds), 0);
  EXPECT_EQ(Text(ReadFileBytes(dir + "/prog/velmi.cfg")), cfg);

  // The first copy closes and writes its settings back.
  EXPECT_TRUE(WriteFileBytes(go, Bytes()));
  EXPECT_EQ(WaitFor(first, vtest::kPatienceSeconds), 0) << Text(ReadFileBytes(dir + "/first.err"));
  // The device's line starts with the program's name.
  const std::string scene = std::strrchr(b.scene, '/') + 1;
  EXPECT_NE(Text(ReadFileBytes(dir + "/first.err")).find(scene + ": brought to the front by a second start\n"),
            std::string::npos);
  std::string written = Text(ReadFileBytes(dir + "/prog/velmi.cfg"));
  EXPECT_EQ(written.rfind("[KEY_CONFIG]\r\nKEY_A=1b\r\n[MUSIC_CONFIG]\r\n", 0), 0u) << written;
  EXPECT_NE(written.find("MASTER_VOL=100\r\n"), std::string::npos);
  EXPECT_NE(written.find("[SYSTEM_CONFIG]\r\n"), std::string::npos);

  int w = 0, h = 0;
  std::vector<uint16_t> px = ReadPng565(shot, &w, &h);
  ASSERT_EQ(w, b.screenW);
  ASSERT_EQ(h, b.screenW * 3 / 4);
  int y0 = h / 6, y1 = h / 2;  // 100 and 300 design units
  auto at = [&](int x, int y) { return px[size_t(y) * w + x]; };
  const uint16_t bg = 0x0010;
  struct Expect {
    int col;  // picture column
    int yTop;
    bool left;
    uint16_t want;
    int tolerance;  // in 8-bit channel steps, for the JPEG-coded pictures
  };
  const Expect cases[] = {
      {0, y0, true, 0xF800, 0},
      {0, y0, false, 0x07E0, 0},
      {1, y0, true, 0xFFFF, 0},
      {1, y0, false, bg, 0},
      {2, y0, true, PackRgb565(200, 200, 200), 12},
      {2, y0, false, PackRgb565(200, 200, 200), 12},
      {3, y0, true, PackRgb565(100, 100, 100), 12},
      {3, y0, false, bg, 0},
      {4, y0, true, 0xF800, 0},
      {4, y0, false, 0x001F, 0},
      {5, y0, true, 0xFFFF, 0},
      {5, y0, false, 0x0841, 0},
      {0, y1, true, 0xF810, 0},
      {0, y1, false, 0x07F0, 0},
      {1, y1, true, Blend565(bg, 0xFFFF, 32), 0},
      {1, y1, false, Blend565(bg, 0x0841, 32), 0},
  };
  for (const Expect& e : cases) {
    int x = b.screenW / 32 + e.col * (b.screenW * 5 / 32) + (e.left ? s / 4 : 3 * s / 4);
    int y = e.yTop + s / 2;
    uint16_t got = at(x, y);
    auto near = [&](uint32_t (*ch)(uint32_t)) { return std::abs(int(ch(got)) - int(ch(e.want))) <= e.tolerance; };
    EXPECT_TRUE(near(Red8) && near(Green8) && near(Blue8))
        << b.name << " picture " << e.col << (e.left ? " left" : " right") << " at " << x << "," << y << ": got 0x"
        << std::hex << got << " want 0x" << e.want;
  }
  EXPECT_EQ(at(2, 2), bg);
  EXPECT_EQ(at(w - 3, h - 3), bg);
}

TEST_P(EndToEnd, PlayerStartsAndClosesAndRefusesABadScreen) {
  ASSERT_TRUE(WritePack(dir + "/prog/data/" + b.pack, TitleSystemPictures(), false));
  std::string exe = Install(b.player);
  std::string shot = dir + "/shot.png";
  long p = Spawn(exe, Env(Script("5 shot " + shot + "\n30 quit\n")), dir + "/run.err");
  EXPECT_EQ(WaitFor(p, vtest::kPatienceSeconds), 0) << Text(ReadFileBytes(dir + "/run.err"));
  EXPECT_GT(ReadFileBytes(dir + "/prog/velmi.cfg").size(), 100u);
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/prog/data/save"));  // made at start
  std::filesystem::remove(dir + "/prog/velmi.cfg");
  // A failing display ends start-up with its message, status 1 and no
  // velmi.cfg.
  std::vector<std::string> env = Env(Script("30 quit\n"));
  env.push_back("VELMI_DEVICE_FAIL=gapi");
  p = Spawn(exe, env, dir + "/fail.err");
  EXPECT_EQ(WaitFor(p, vtest::kPatienceSeconds), 1);
  EXPECT_NE(Text(ReadFileBytes(dir + "/fail.err")).find("[Error] GAPI"), std::string::npos);
  EXPECT_TRUE(ReadFileBytes(dir + "/prog/velmi.cfg").empty());
  // A panel too small for the back buffer is refused the same way.
  env = Env(Script("30 quit\n"));
  env.push_back(std::string("VELMI_DEVICE_GEOMETRY=") + (b.screenW == 640 ? "240x320" : "120x160"));
  p = Spawn(exe, env, dir + "/small.err");
  EXPECT_EQ(WaitFor(p, vtest::kPatienceSeconds), 1);
  EXPECT_NE(Text(ReadFileBytes(dir + "/small.err")).find("[Error] GAPI"), std::string::npos);
}

// Started where there is no display and not asked to run headless (by
// VELMI_HEADLESS=1 or a device script), a player says so in its box, on the
// error stream, and ends with status 1 before it looks for its data, having
// written nothing.  Asked to run headless, it runs, a display named or not.
TEST_P(EndToEnd, AStartWithoutADisplayEndsAndSaysHowToRunHeadless) {
  ASSERT_TRUE(WritePack(dir + "/prog/data/" + b.pack, TitleSystemPictures(), false));
  const std::string exe = Install(b.player), prog = dir + "/prog";
  // A display no X server serves.
  int number = 4242;
  while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)) ||
         std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock"))
    ++number;
  const std::string deadDisplay = "DISPLAY=:" + std::to_string(number);
  // libdbus keeps what SDL's attempt to reach that display allocated.
  const std::string leaks = "LSAN_OPTIONS=suppressions=" + std::string(VELMI_SOURCE_DIR) +
                            "/tests/player/lsan_dbus.supp:print_suppressions=0";
  const std::string script = "VELMI_DEVICE_SCRIPT=" + Script("30 quit\n");
  // GAPIライブラリのロードに失敗しました
  const std::string gapi =
      "GAPI\xE3\x83\xA9\xE3\x82\xA4\xE3\x83\x96\xE3\x83\xA9\xE3\x83\xAA\xE3\x81\xAE\xE3\x83\xAD\xE3\x83\xBC\xE3\x83\x89"
      "\xE3\x81\xAB\xE5\xA4\xB1\xE6\x95\x97\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x97\xE3\x81\x9F";
  // ディスプレイが見つかりません（
  const std::string noDisplay =
      "\xE3\x83\x87\xE3\x82\xA3\xE3\x82\xB9\xE3\x83\x97\xE3\x83\xAC\xE3\x82\xA4\xE3\x81\x8C\xE8\xA6\x8B\xE3\x81\xA4"
      "\xE3\x81\x8B\xE3\x82\x8A\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93\xEF\xBC\x88";
  // ）。ディスプレイなしで動かすには、VELMI_HEADLESS=1 とデバイススクリプト（VELMI_DEVICE_SCRIPT）を指定してください。
  const std::string advice =
      "\xEF\xBC\x89\xE3\x80\x82\xE3\x83\x87\xE3\x82\xA3\xE3\x82\xB9\xE3\x83\x97\xE3\x83\xAC\xE3\x82\xA4\xE3\x81\xAA"
      "\xE3\x81\x97\xE3\x81\xA7\xE5\x8B\x95\xE3\x81\x8B\xE3\x81\x99\xE3\x81\xAB\xE3\x81\xAF\xE3\x80\x81"
      "VELMI_HEADLESS=1 "
      "\xE3\x81\xA8\xE3\x83\x87\xE3\x83\x90\xE3\x82\xA4\xE3\x82\xB9\xE3\x82\xB9\xE3\x82\xAF\xE3\x83\xAA\xE3\x83\x97"
      "\xE3\x83\x88\xEF\xBC\x88VELMI_DEVICE_SCRIPT\xEF\xBC\x89\xE3\x82\x92\xE6\x8C\x87\xE5\xAE\x9A\xE3\x81\x97\xE3\x81"
      "\xA6\xE3\x81\x8F\xE3\x81\xA0\xE3\x81\x95\xE3\x81\x84\xE3\x80\x82\n";
  const struct {
    const char* what;
    std::vector<std::string> env;
    std::string reasonEnd;  // the end of the reason in the box; empty: the run goes on headless
  } cases[] = {
      {"no display", {}, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
      {"a display with no server", {deadDisplay, leaks}, " (" + deadDisplay + ")"},
      {"VELMI_HEADLESS=1", {"VELMI_HEADLESS=1", script}, ""},
      {"a device script", {script}, ""},
      {"a device script, a display with no server", {deadDisplay, leaks, script}, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> env = {"VELMI_LOCK_DIR=" + dir};
    env.insert(env.end(), c.env.begin(), c.env.end());
    const std::string errFile = dir + "/display.err";
    const int status = WaitFor(e2e::StartProgram(exe, env, errFile), vtest::kPatienceSeconds);
    const std::string err = Text(ReadFileBytes(errFile));
    if (c.reasonEnd.empty()) {
      EXPECT_EQ(status, 0) << c.what << "\n" << err;
      EXPECT_EQ(err.find(noDisplay), std::string::npos) << c.what << "\n" << err;
      EXPECT_GT(ReadFileBytes(prog + "/velmi.cfg").size(), 100u) << c.what;
    } else {
      EXPECT_EQ(status, 1) << c.what << "\n" << err;
      EXPECT_NE(err.find("[Error] " + gapi + "\n" + PlayerName() + ": " + noDisplay), std::string::npos)
          << c.what << "\n"
          << err;
      EXPECT_NE(err.find(c.reasonEnd + advice), std::string::npos) << c.what << "\n" << err;
      // Nothing written: the save folder is made once the data is found.
      EXPECT_FALSE(std::filesystem::exists(prog + "/velmi.cfg")) << c.what;
      EXPECT_FALSE(std::filesystem::exists(prog + "/data/save")) << c.what;
    }
    std::filesystem::remove(prog + "/velmi.cfg");
    std::filesystem::remove_all(prog + "/data/save");
  }
  // A box before the game's window (a program folder code page 932 cannot
  // name) on a display with no server is not drawn on a driver that draws
  // nowhere, where it would wait for ever for a key: the program ends.
  const std::string unnamable = Install(b.player, dir + "/prog\xC3\xA9");
  const std::string errFile = dir + "/unnamable.err";
  const int status = WaitFor(e2e::StartProgram(unnamable, {"VELMI_LOCK_DIR=" + dir, deadDisplay, leaks}, errFile),
                             vtest::kPatienceSeconds);
  const std::string err = Text(ReadFileBytes(errFile));
  EXPECT_EQ(status, 1) << err;
  EXPECT_NE(err.find("message box [Error] "), std::string::npos) << err;
}

// A run without a sound device says so in one line after the program's name,
// with SDL's reason, however often the output is opened (at the start, and
// again when the game comes back to the front), and plays on without sound;
// a run with one says nothing of it.
TEST_P(EndToEnd, NoSoundDeviceIsToldOnceAndTheGamePlaysOn) {
  ASSERT_TRUE(WritePack(dir + "/prog/data/" + b.pack, TitleSystemPictures(), false));
  const std::string exe = Install(b.player);
  const std::string player = PlayerName();
  // The disk driver starts, as a machine's sound system does without a
  // card, but its device (a file in a folder that is not there) does not
  // open.
  const std::string noFile = "SDL_DISKAUDIOFILE=" + dir + "/none/sound.raw";
  const struct {
    const char* driver;
    size_t lines;
    std::string reason;  // a part of SDL's reason
    std::string more;    // more of the environment
  } cases[] = {{"no_such_driver", 1, "no_such_driver", ""}, {"disk", 1, dir + "/none/sound.raw", noFile},
               {"dummy", 0, "", ""}};
  for (const auto& c : cases) {
    std::vector<std::string> env = {std::string("SDL_AUDIODRIVER=") + c.driver};
    if (!c.more.empty()) env.push_back(c.more);
    const ReportedRun run = RunReported(exe, "30 focus 0\n40 focus 1\n60 quit\n", env);
    EXPECT_EQ(run.status, 0) << c.driver << "\n" << run.err;
    const std::string line = player + ": no sound device (";
    size_t count = 0;
    for (size_t at = run.err.find(line); at != std::string::npos; at = run.err.find(line, at + 1)) {
      ++count;
      EXPECT_TRUE(at == 0 || run.err[at - 1] == '\n') << run.err;
      const size_t end = run.err.find('\n', at);
      const std::string whole = run.err.substr(at, end - at);
      // SDL's reason names what it could not use.
      EXPECT_NE(whole.find(c.reason), std::string::npos) << whole;
      const std::string tail = "; the game plays without sound";
      EXPECT_EQ(whole.substr(whole.size() - std::min(whole.size(), tail.size())), tail) << whole;
    }
    EXPECT_EQ(count, c.lines) << c.driver << "\n" << run.err;
    EXPECT_EQ(run.err.find("message box"), std::string::npos) << c.driver << "\n" << run.err;
    EXPECT_GT(ReadFileBytes(dir + "/prog/velmi.cfg").size(), 100u) << c.driver;
    std::filesystem::remove(dir + "/prog/velmi.cfg");
  }
}

// The pop-up menu opened by key: the music volume set to 90% by keys, the
// text speed to LEVEL3 by keys and a tap, and velmi.cfg written at exit
// holds both.
TEST_P(EndToEnd, MenuChangesSettingsWrittenAtExit) {
  ASSERT_TRUE(WritePack(dir + "/prog/data/" + b.pack, TitleSystemPictures(), false));
  std::string exe = Install(b.player);
  std::string script, shot = dir + "/menu.png";
  int frame = 10;
  auto press = [&](const char* key, int times) {
    for (int i = 0; i < times; ++i) {
      script += std::to_string(frame) + " key down " + key + "\n" + std::to_string(frame + 1) + " key up " + key + "\n";
      frame += 3;
    }
  };
  // At the title the save submenu is closed, and the cursor passes it by.
  press("B", 1);     // open
  press("DOWN", 5);  // the settings submenu
  press("RIGHT", 1);
  press("DOWN", 2);  // music
  press("RIGHT", 1);
  press("DOWN", 1);  // volume
  press("RIGHT", 1);
  press("DOWN", 2);   // 90%
  press("RIGHT", 1);  // chosen: the menu closes
  press("B", 1);      // open again
  press("DOWN", 6);   // the message submenu
  press("RIGHT", 1);
  press("DOWN", 3);  // display speed
  press("RIGHT", 1);
  press("DOWN", 4);  // LEVEL3
  script += std::to_string(frame) + " shot " + shot + "\n";
  frame += 2;
  // Lifting the stylus on the row chooses it.
  script += std::to_string(frame) + " tap 20 " + std::to_string(34 + 13 * 3 + 5) + "\n";
  frame += 3;
  script += std::to_string(frame + 10) + " quit\n";
  long p = Spawn(exe, Env(Script(script)), dir + "/menu.err");
  ASSERT_EQ(WaitFor(p, vtest::kPatienceSeconds), 0) << Text(ReadFileBytes(dir + "/menu.err"));
  std::string cfg = Text(ReadFileBytes(dir + "/prog/velmi.cfg"));
  EXPECT_NE(cfg.find("MUSIC_VOL=90\r\n"), std::string::npos) << cfg;
  EXPECT_NE(cfg.find("MESSAGE_SPEED=3\r\n"), std::string::npos) << cfg;
  EXPECT_NE(cfg.find("MASTER_VOL=100\r\n"), std::string::npos) << cfg;
  // The menu was on the screen, the highlight bar on the fourth row of its page.
  int w = 0, h = 0;
  std::vector<uint16_t> px = ReadPng565(shot, &w, &h);
  ASSERT_EQ(w, b.screenW);
  EXPECT_EQ(px[size_t(34 + 13 * 3 + 5) * w + 12], 0x0010);
  EXPECT_EQ(px[size_t(34 + 13 * 2 + 5) * w + 11], 0xD699);
}

// A player on a real display, ended as a close ends it (SIGTERM, as at a
// logout), leaves with status 0: in a build with LeakSanitizer too, where
// what the system libraries keep at exit (libdbus's buffer of the D-Bus
// connection SDL's x11 video opens) is left out of the report by the
// program itself, with no LSAN_OPTIONS from outside.
TEST_P(EndToEnd, ARunOnADisplayEndsWithTheStatusOfAClose) {
  if (!velmi_x_testing::XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
  ASSERT_TRUE(WritePack(dir + "/prog/data/" + b.pack, TitleSystemPictures(), false));
  const std::string exe = Install(b.player), errFile = dir + "/display.err";
  velmi_x_testing::XServer server;
  std::string error;
  ASSERT_TRUE(server.Start(vtest::kPatienceSeconds, &error)) << error;
  const long p = e2e::StartProgram(
      exe, {"VELMI_LOCK_DIR=" + dir, "DISPLAY=" + server.display(), "SDL_AUDIODRIVER=dummy", "LSAN_OPTIONS="},
      errFile);
  ASSERT_GT(p, 0);
  bool shown;
  {
    const velmi_x_testing::DisplayVariable display(server.display());
    shown = velmi_x_testing::TopWindowShown(vtest::kPatienceSeconds);
  }
  EXPECT_TRUE(shown);
  ::kill(pid_t(p), SIGTERM);
  const int status = WaitFor(p, vtest::kPatienceSeconds);
  const std::string err = Text(ReadFileBytes(errFile));
  EXPECT_EQ(status, 0) << err;
  EXPECT_EQ(err.find("LeakSanitizer"), std::string::npos) << err;
  EXPECT_GT(ReadFileBytes(dir + "/prog/velmi.cfg").size(), 100u) << err;
}

INSTANTIATE_TEST_SUITE_P(Builds, EndToEnd, ::testing::Values(0, 1, 2), e2e::PlayerBuildName);

// The device's test channel reports modes, phases and pictures that failed to
// load; a script waits for a mode, and a wait that runs out closes the player.
TEST(EndToEndChannel, ReportsModesPicturesAndWaits) {
  std::string dir = MakeTempDir("channel");
  std::filesystem::create_directories(dir + "/prog/data");
  auto pictures = ScenePictures(80);
  pictures.pop_back();  // no t90
  ASSERT_TRUE(WritePack(dir + "/prog/data/grpack_v.mlz", pictures, false));
  std::string exe = dir + "/prog/player_scene_ce50";
  ASSERT_TRUE(InstallProgram(SCENE_CE50, exe));
  auto run = [&](const std::string& text, const std::string& name, int status = 0) {
    std::string script = dir + "/" + name + ".txt", report = dir + "/" + name + ".report";
    WriteFileBytes(script, Bytes(text.begin(), text.end()));
    long p = Spawn(exe, {"VELMI_LOCK_DIR=" + dir, "VELMI_DEVICE_SCRIPT=" + script, "VELMI_DEVICE_REPORT=" + report},
                   dir + "/" + name + ".err");
    EXPECT_EQ(WaitFor(p, vtest::kPatienceSeconds), status) << Text(ReadFileBytes(dir + "/" + name + ".err"));
    return Text(ReadFileBytes(report));
  };
  // The missing picture ends the scene at its first frame, and the program
  // with a failure status.
  EXPECT_EQ(run("600 quit\n", "missing", 1), "1 picture t90\n1 mode 0 1\n");

  WritePack(dir + "/prog/data/grpack_v.mlz", ScenePictures(80), false);
  // Tapped at frame 5, the gallery's mode comes at frame 6 and the quit 3
  // frames later; a wait for a mode that never comes closes the player.
  EXPECT_EQ(run("5 tap 10 10\n1 wait 80\n3 quit\n", "tap"), "1 mode 0 1\n6 mode 80 0\n");
  EXPECT_EQ(run("2 wait 55 * 10\n", "never"), "1 mode 0 1\n12 timeout 55\n");
  vtest::RemoveTree(dir);
}

// The landscape panel of a 640x480 device shows the same scene.
TEST(EndToEndLandscape, Ce50OnALandscapePanel) {
  std::string dir = MakeTempDir("land");
  std::filesystem::create_directories(dir + "/prog/data");
  ASSERT_TRUE(WritePack(dir + "/prog/data/grpack_v.mlz", ScenePictures(80), true));
  std::string exe = dir + "/prog/player_scene_ce50";
  ASSERT_TRUE(InstallProgram(SCENE_CE50, exe));
  std::string shot = dir + "/shot.png", script = dir + "/s.txt";
  std::string text = "20 shot " + shot + "\n30 quit\n";
  WriteFileBytes(script, Bytes(text.begin(), text.end()));
  long p = Spawn(exe, {"VELMI_LOCK_DIR=" + dir, "VELMI_DEVICE_SCRIPT=" + script, "VELMI_DEVICE_GEOMETRY=640x480"},
                 dir + "/err");
  ASSERT_EQ(WaitFor(p, vtest::kPatienceSeconds), 0) << Text(ReadFileBytes(dir + "/err"));
  int w = 0, h = 0;
  std::vector<uint16_t> px = ReadPng565(shot, &w, &h);
  ASSERT_EQ(w, 640);
  EXPECT_EQ(px[size_t(80 + 40) * 640 + 20 + 20], 0xF800);
  EXPECT_EQ(px[size_t(80 + 40) * 640 + 20 + 60], 0x07E0);
  vtest::RemoveTree(dir);
}

}  // namespace
