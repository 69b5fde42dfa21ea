// convVelmi in a real window, on a private Xvfb with no window manager, as a
// user meets it: the dialog takes the keyboard focus when it is shown, so
// Escape closes it wherever the pointer is; a close during a run keeps the
// window until the run's end, which tells everything a run left alone tells
// and ends the program with the run's status.
#include <gtest/gtest.h>
#include <unistd.h>
#include <velmi_x_testing.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/file_io.h"
#include "tests/support/temp_folder.h"
#include "tests/support/patience.h"
#include "tools/sample_game.h"

namespace {

namespace fs = std::filesystem;
namespace x = velmi_x_testing;

const char kTitle[] = "convVelmi[ver.1.01]Ｑ．Ｒ．Ⅱ専用コンバータ";
const char kBoxTitle[] = "変換エラー";
// Generous guards for a busy machine; the tests wait for states, not times.
const int kSeconds = vtest::kPatienceSeconds;

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Waits for a file to exist (a run reaching its hold).
bool Appears(const std::string& path) {
  for (int i = 0; i < kSeconds * 50; ++i) {
    if (fs::exists(path)) return true;
    usleep(20 * 1000);
  }
  return false;
}

// How a close is given: Escape on the keyboard with the pointer away from
// the window, or the window manager's close (WM_DELETE_WINDOW).
enum class Close { Escape, WindowManager };

bool Give(Close close, unsigned long window) {
  if (close == Close::WindowManager) return x::AskToClose(window);
  return x::MovePointer(1020, 760) && x::PressKey("Escape");
}

class ConverterWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!x::XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
    std::string error;
    ASSERT_TRUE(server.Start(vtest::kPatienceSeconds, &error)) << error;
    display.emplace(server.display());
    std::string failed;
    ASSERT_TRUE(vtools::WriteSampleGame(game, vtools::SampleGameTable(vtools::SampleSize::Small), &failed)) << failed;
    std::ofstream(root + "/registry.txt", std::ios::binary)
        << "[HKEY_CURRENT_USER\\Software\\TORVAL\\QR2]\nDataDir=sz:" << e2e::PlayerPath(game) << "\\\n";
    fs::create_directories(out);
  }

  // Starts convVelmi in `out`, its output in out.txt, its errors in err.txt,
  // the run held at `point` until `release` exists when it is given.
  long Start(const std::string& release = "", const std::string& point = "folder") {
    const std::string wrapper = root + "/run.sh";
    std::ofstream(wrapper, std::ios::binary)
        << "#!/bin/sh\ncd '" << out << "' && exec '" << CONV_VELMI << "' >'" << root << "/out.txt'\n";
    fs::permissions(wrapper, fs::perms::owner_all);
    std::vector<std::string> env = {"DISPLAY=" + server.display(), "VELMI_REGISTRY=" + root + "/registry.txt",
                                    "WINEPREFIX=" + root + "/no-wine", "VELMI_MODULE_PATH=" VELMI_MODULE_DIR,
                                    // A sanitizer build's count of the toolkit's known leaks is no word of the program.
                                    "LSAN_OPTIONS=print_suppressions=0"};
    if (!release.empty()) env.push_back("VELMI_CONVERT_HOLD=" + point + ":" + release);
    return e2e::StartProgram(wrapper, env, root + "/err.txt");
  }

  x::XServer server;
  std::optional<x::DisplayVariable> display;
  vtest::TempFolder folder{"window"};
  std::string root = folder.Str(), game = root + "/game", out = root + "/out";
};

// The dialog holds the input focus once shown, and Escape pressed with the
// pointer elsewhere closes it: no run, so the program ends at once, with
// nothing to say and status 0.
TEST_F(ConverterWindow, TheDialogTakesTheFocusAndEscapeClosesIt) {
  const long program = Start();
  const unsigned long window = x::ShownWindowTitled(kTitle, kSeconds);
  ASSERT_NE(window, 0u) << "no window titled " << kTitle;
  EXPECT_TRUE(x::FocusComesTo(window, kSeconds)) << "the dialog never had the input focus";
  ASSERT_TRUE(Give(Close::Escape, window));
  EXPECT_EQ(e2e::WaitForProgram(program, kSeconds), 0);
  EXPECT_EQ(vtest::ReadText(root + "/out.txt"), "");
  EXPECT_EQ(vtest::ReadText(root + "/err.txt"), "");
  EXPECT_FALSE(fs::exists(out + "/data"));
}

// A music file that cannot be written (a folder at its temporary name)
// fails the run.  Closes given while the run is held: the window stays; at
// the run's end the failure lines, the box and the summary come as without
// the close, and once the box is closed, or the dialog under it, the
// program ends with status 1.
TEST_F(ConverterWindow, AClosedDialogTellsTheRunsEndAndItsStatus) {
  const struct {
    const char* name;
    std::vector<Close> duringRun;
    bool boxClosedThroughDialog;  // else Escape on the box
  } cases[] = {
      {"Escape, then the close button; Escape on the box", {Close::Escape, Close::WindowManager}, false},
      {"the close button; the dialog closed under its box", {Close::WindowManager}, true},
      {"no close in the run; the dialog closed under its box", {}, true},
  };
  const std::string failure = "convVelmi: " + game + "/AdvData/MUSIC/000.pcm: cannot write " + out +
                              "/data/bgm/000.mp3 (" + out + "/data/bgm/000.mp3.tmp is a folder)\n";
  int row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(out);
    fs::create_directories(out + "/data/bgm/000.mp3.tmp");
    const std::string release = root + "/release" + std::to_string(++row);
    const long program = Start(release);
    const unsigned long window = x::ShownWindowTitled(kTitle, kSeconds);
    ASSERT_NE(window, 0u) << "no window titled " << kTitle;
    ASSERT_TRUE(x::FocusComesTo(window, kSeconds)) << "the dialog never had the input focus";
    ASSERT_TRUE(x::PressKeyWith("Alt_L", "s"));  // 開始(&S)
    ASSERT_TRUE(Appears(release + ".reached")) << "the run never reached its hold";
    for (Close close : c.duringRun) {
      ASSERT_TRUE(Give(close, window));
      EXPECT_TRUE(x::AnswersPing(window, kSeconds)) << "the dialog went with the close";
      EXPECT_EQ(x::ShownWindowTitled(kTitle, 0), window) << "the window was hidden by the close";
    }
    const bool stayed = x::ShownWindowTitled(kTitle, 0) == window;
    std::ofstream(release).put('\n');
    // A program whose window went shows no box.
    const unsigned long box = stayed ? x::ShownWindowTitled(kBoxTitle, kSeconds) : 0;
    EXPECT_NE(box, 0u) << "no failure box";
    if (box) {
      EXPECT_EQ(x::ShownWindowTitled(kTitle, 0), window) << "the window went before the run's end";
      EXPECT_TRUE(Holds(vtest::ReadText(root + "/err.txt"), failure)) << vtest::ReadText(root + "/err.txt");
      if (c.boxClosedThroughDialog) {
        EXPECT_TRUE(x::AskToClose(window));
      } else {
        EXPECT_TRUE(x::FocusComesTo(box, kSeconds)) << "the box never had the input focus";
        EXPECT_TRUE(Give(Close::Escape, box));
      }
    }
    EXPECT_EQ(e2e::WaitForProgram(program, kSeconds), 1);
    const std::string errors = vtest::ReadText(root + "/err.txt"), said = vtest::ReadText(root + "/out.txt");
    EXPECT_TRUE(Holds(errors, failure)) << errors;
    EXPECT_TRUE(said.rfind("convVelmi: ", 0) == 0 && Holds(said, " items converted, 1 failed")) << said;
  }
}

// The X server stopped while a run is held, its picture pack's temporary
// file made, once the run has ended with its failure box open, or while
// that box is being made (held before anything of it reached the display,
// so that the loss meets the box's first requests): the run goes on to its
// end without a window and tells what a run whose window was closed tells
// (its failure lines, its box on the error stream, its summary, every file
// written, no temporary file left), then one line that the display was
// lost, and the program ends with status 1.
TEST_F(ConverterWindow, ALostDisplayLetsTheRunEndAndSaysSo) {
  const struct {
    const char* name;
    bool failing;       // a music file that cannot be written: the box opens
    const char* point;  // the hold at which the server stops
    bool boxShown;      // released first: the server stops once the box is shown
  } cases[] = {
      {"lost during the run", false, "pictures", false},
      {"lost with the failure box open", true, "folder", true},
      {"lost while the failure box is made", true, "box", false},
  };
  const std::string failure = "convVelmi: " + game + "/AdvData/MUSIC/000.pcm: cannot write " + out +
                              "/data/bgm/000.mp3 (" + out + "/data/bgm/000.mp3.tmp is a folder)\n";
  int row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (row > 0) {  // the server of the row before was stopped
      std::string error;
      ASSERT_TRUE(server.Start(kSeconds, &error)) << error;
      display.emplace(server.display());
    }
    fs::remove_all(out);
    fs::create_directories(out);
    if (c.failing) fs::create_directories(out + "/data/bgm/000.mp3.tmp");
    const std::string release = root + "/release" + std::to_string(++row);
    const long program = Start(release, c.point);
    const unsigned long window = x::ShownWindowTitled(kTitle, kSeconds);
    ASSERT_NE(window, 0u) << "no window titled " << kTitle;
    ASSERT_TRUE(x::FocusComesTo(window, kSeconds)) << "the dialog never had the input focus";
    ASSERT_TRUE(x::PressKeyWith("Alt_L", "s"));  // 開始(&S)
    ASSERT_TRUE(Appears(release + ".reached")) << "the run never reached its hold";
    if (c.boxShown) {
      std::ofstream(release).put('\n');
      ASSERT_NE(x::ShownWindowTitled(kBoxTitle, kSeconds), 0u) << "no failure box";
    }
    const std::string lostDisplay = server.display();
    server.Stop();
    std::ofstream(release).put('\n');
    EXPECT_EQ(e2e::WaitForProgram(program, kSeconds), 1);
    const std::string errors = vtest::ReadText(root + "/err.txt"), said = vtest::ReadText(root + "/out.txt");
    const std::string summary = c.failing ? " items converted, 1 failed" : " items converted, 0 failed";
    EXPECT_TRUE(said.rfind("convVelmi: ", 0) == 0 && Holds(said, summary)) << said;
    const std::string lost = "convVelmi: the display " + lostDisplay +
                             " was lost: the dialog went on without a window and was closed as at a close of its "
                             "window\n";
    if (c.failing) {
      EXPECT_TRUE(Holds(errors, failure)) << errors;
      EXPECT_TRUE(Holds(errors, "convVelmi: " + std::string(kBoxTitle) + ": ")) << errors;
      EXPECT_TRUE(errors.size() > lost.size() && errors.compare(errors.size() - lost.size(), lost.size(), lost) == 0)
          << errors;
    } else {
      EXPECT_EQ(errors, lost);
    }
    EXPECT_TRUE(fs::exists(out + "/data/grpack.mlz"));
    for (const auto& entry : fs::recursive_directory_iterator(out)) {
      if (entry.path().filename() != "000.mp3.tmp") {
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
      }
    }
  }
}

// Under openbox, which offers to minimise even a box and takes the dialog
// with it (nothing would bring them back without a panel), the failure box
// minimised as a panel or a key of the window manager asks comes back at
// once, and the dialog with it.
TEST_F(ConverterWindow, UnderOpenboxAMinimisedBoxComesBackWithTheDialog) {
  if (!x::OpenboxInstalled()) GTEST_SKIP() << "openbox is not installed";
  x::WindowManager manager;
  std::string error;
  ASSERT_TRUE(manager.Start(kSeconds, &error)) << error;
  fs::create_directories(out + "/data/bgm/000.mp3.tmp");  // the run fails: the box opens
  const long program = Start();
  const unsigned long window = x::ManagedWindowTitled(kTitle, kSeconds);
  ASSERT_NE(window, 0u) << "openbox manages no window titled " << kTitle;
  // openbox gives the new dialog the focus and makes it its active window;
  // GTK, told so (WM_TAKE_FOCUS), hands the focus on to a window inside the
  // dialog, where it stays.  Once the dialog has answered a ping sent after
  // that, the focus is where the keys below meet it.
  ASSERT_TRUE(x::BecomesActive(window, kSeconds)) << "openbox never made the dialog its active window";
  ASSERT_TRUE(x::AnswersPing(window, kSeconds)) << "the dialog does not answer";
  ASSERT_TRUE(x::FocusComesTo(window, kSeconds)) << "the dialog never had the input focus";
  ASSERT_TRUE(x::PressKeyWith("Alt_L", "s"));  // 開始(&S)
  const unsigned long box = x::ManagedWindowTitled(kBoxTitle, kSeconds);
  ASSERT_NE(box, 0u) << "openbox manages no failure box";
  EXPECT_TRUE(x::MinimisedAndShownAgain(box, kSeconds)) << "the minimised box did not come back";
  bool dialogBack = false;
  for (int i = 0; i < kSeconds * 50 && !dialogBack; ++i) {
    dialogBack = !x::Minimised(window);
    if (!dialogBack) usleep(20 * 1000);
  }
  EXPECT_TRUE(dialogBack) << "the dialog stays minimised";
  EXPECT_FALSE(x::Minimised(box));
  EXPECT_TRUE(x::AskToClose(box));
  EXPECT_TRUE(x::AskToClose(window));
  EXPECT_EQ(e2e::WaitForProgram(program, kSeconds), 1);
}

}  // namespace
