// The message box on a real X server with no window manager (a private
// Xvfb): a key pressed on the keyboard closes the device's box, a click
// SDL's own, and the game window then holds the X input focus, stays in the
// foreground and takes the keys.
// Nothing else hands the focus back here: with no window manager it goes
// nowhere when the box's window is destroyed, unless the device gives it.
#include <gtest/gtest.h>

#include <SDL.h>
#include <velmi_device.h>
#include <velmi_leak_suppressions.h>
#include <velmi_x_testing.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/device/device_internal.h"
#include "tests/player/device_on_x.h"
#include "tests/player/message_pump.h"
#include "tests/support/temp_folder.h"
#include "tests/support/patience.h"

extern "C" const char* __lsan_default_suppressions() { return kSdlLeakSuppressions; }

namespace {

// Polls `done` every 10 ms until it holds or `ms` have passed.
bool Within(Uint32 ms, const std::function<bool()>& done) {
  const Uint32 end = SDL_GetTicks() + ms;
  for (;;) {
    if (done()) return true;
    if (SDL_TICKS_PASSED(SDL_GetTicks(), end)) return false;
    SDL_Delay(10);
  }
}

// The box, seen by an event watch when SDL shows it: once the X focus is on
// its window, Enter is pressed through XTest; should that fail, the box is
// closed by its close button so that the test goes on to report it.
struct BoxWatch {
  Uint32 boxId = 0;
  bool focused = false;  // the box's window held the X focus
  bool keyPressed = false;
  std::string type;                       // the box window's _NET_WM_WINDOW_TYPE
  std::vector<unsigned long> motifHints;  // the box window's _MOTIF_WM_HINTS
};

int OnBoxShown(void* data, SDL_Event* e) {
  BoxWatch* w = static_cast<BoxWatch*>(data);
  if (e->type != SDL_WINDOWEVENT || e->window.event != SDL_WINDOWEVENT_SHOWN || w->boxId) return 1;
  SDL_Window* box = SDL_GetWindowFromID(e->window.windowID);
  if (!box || box == velmi_device::S().sdlWindow) return 1;
  w->boxId = e->window.windowID;
  w->type = velmi_x_testing::WindowType(velmi_x_testing::XWindowOf(box));
  w->motifHints = velmi_x_testing::MotifHints(velmi_x_testing::XWindowOf(box));
  w->focused = Within(1000, [&] { return velmi_x_testing::HasInputFocus(box); });
  w->keyPressed = w->focused && velmi_x_testing::PressKey("Return");
  if (!w->keyPressed) {
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = w->boxId;
    SDL_PushEvent(&close);
  }
  return 1;
}

// Shows the device's box ("save not written") over `owner` (none: before
// any window) under the watch of OnBoxShown, its text kept off the test's
// output; what the watch saw.
BoxWatch ShowWatchedBox(HWND owner) {
  BoxWatch watch;
  const velmi_x_testing::Watchdog guard("MessageBoxW's wait for the box to be closed", vtest::kPatienceSeconds);
  SDL_AddEventWatch(OnBoxShown, &watch);
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxW(owner, u"save not written", u"Error", 0), IDOK);
  testing::internal::GetCapturedStderr();
  SDL_DelEventWatch(OnBoxShown, &watch);
  return watch;
}

std::vector<MSG> g_keys;  // key messages the game window was handed
int g_closes = 0;         // WM_CLOSE messages the game window was handed
LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_KEYDOWN || m == WM_KEYUP) g_keys.push_back(MSG{h, m, w, l, 0, {}});
  if (m == WM_CLOSE) ++g_closes;
  return DefWindowProcW(h, m, w, l);
}

// A private Xvfb named in DISPLAY and the device on it, put back as it was
// afterwards; the game's window, which takes the focus when it is shown,
// opened by each test.
class MessageBoxOnX : public DeviceOnX {
 protected:
  MessageBoxOnX() : DeviceOnX("message_box_x11") {}
  void SetUp() override { StartDevice(Proc, u"XBOXTEST", false); }
  void OpenGameWindow() {
    {
      const velmi_x_testing::Watchdog guard("SDL's wait for the game window's MapNotify (CreateWindowExW)",
                                            vtest::kPatienceSeconds);
      hwnd = CreateWindowExW(0, u"XBOXTEST", u"game", WS_VISIBLE, 0, 0, 480, 640, nullptr, nullptr, nullptr, nullptr);
    }
    ASSERT_NE(hwnd, nullptr);
    game = velmi_device::S().sdlWindow;
    ASSERT_NE(game, nullptr) << SDL_GetError();
    ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    // The game window takes the focus when it is shown.
    EXPECT_TRUE(Within(1000, [&] { return GetForegroundWindow() == hwnd && SDL_GetKeyboardFocus() == game; }));
    DispatchAll();
    g_keys.clear();
    g_closes = 0;
  }
  // After the box: within a second the game window holds the X input focus
  // and SDL knows it; the game stays in the foreground; what closed the box
  // never reached the game, and a key pressed now does.
  void ExpectTheGameHasTheFocusBack() {
    EXPECT_TRUE(Within(1000,
                       [&] {
                         GetForegroundWindow();  // takes the X events in
                         return SDL_GetKeyboardFocus() == game && velmi_x_testing::HasInputFocus(game);
                       }))
        << "keyboard focus of SDL: " << SDL_GetKeyboardFocus() << ", game window: " << game;
    int away = 0;
    for (int i = 0; i < 100; ++i) {
      if (GetForegroundWindow() != hwnd) ++away;
      SDL_Delay(20);
    }
    EXPECT_EQ(away, 0) << "of 100 polls over 2 s";
    DispatchAll();
    EXPECT_TRUE(g_keys.empty()) << g_keys.size() << " key messages reached the game from the box";
    g_keys.clear();
    ASSERT_TRUE(velmi_x_testing::PressKey("z"));
    EXPECT_TRUE(Within(1000, [&] {
      DispatchAll();
      return !g_keys.empty();
    })) << "a key pressed after the box never reached the game";
    if (!g_keys.empty()) {
      EXPECT_EQ(g_keys[0].message, UINT(WM_KEYDOWN));
      EXPECT_EQ(g_keys[0].wParam, WPARAM(VK_APP1));
    }
  }

  HWND hwnd = nullptr;
  SDL_Window* game = nullptr;
};

// The device's own box, closed by Enter; a dialog to the window manager
// that asks to be offered only moving and closing (its Motif hints), while
// the game's window stays a normal one.
TEST_F(MessageBoxOnX, TheGameWindowHasTheFocusAfterTheBox) {
  ASSERT_NO_FATAL_FAILURE(OpenGameWindow());
  // The box draws its text itself (SDL's own box would not be seen by the watch).
  ASSERT_TRUE(VelmiDeviceDrawMessageBox("save not written", 1024, 768, nullptr, nullptr));
  const BoxWatch watch = ShowWatchedBox(hwnd);
  ASSERT_NE(watch.boxId, 0u) << "no box window was shown";
  EXPECT_TRUE(watch.focused) << "the box's window never held the X focus";
  EXPECT_TRUE(watch.keyPressed) << "Enter could not be pressed through XTest";
  EXPECT_EQ(watch.type, "_NET_WM_WINDOW_TYPE_DIALOG");
  // Flags: functions and decorations given; functions: move (4) and close
  // (32); decorations: border (2), title (8) and menu (16).
  EXPECT_EQ(watch.motifHints, (std::vector<unsigned long>{3, 4 | 32, 2 | 8 | 16, 0, 0}));
  EXPECT_EQ(velmi_x_testing::WindowType(velmi_x_testing::XWindowOf(game)), "_NET_WM_WINDOW_TYPE_NORMAL");
  ExpectTheGameHasTheFocusBack();
}

// SDL's own box, shown where no font draws Japanese (a fontconfig
// configuration with no face at all), closed by a click on its OK button:
// it does not close on Enter.  The game then has the focus back as after the
// device's own box.
TEST_F(MessageBoxOnX, TheGameWindowHasTheFocusAfterSdlsBox) {
  ASSERT_NO_FATAL_FAILURE(OpenGameWindow());
  const std::string fonts = dir.Str() + "/no_fonts";
  std::filesystem::create_directories(fonts);
  const std::string conf =
      "<?xml version=\"1.0\"?>\n<fontconfig><dir>" + fonts + "</dir><cachedir>" + fonts + "</cachedir></fontconfig>\n";
  const std::string confPath = dir.Str() + "/fonts.conf";
  {
    std::ofstream out(confPath, std::ios::binary);
    out << conf;
    ASSERT_TRUE(out.good());
  }
  setenv("FONTCONFIG_FILE", confPath.c_str(), 1);
  const bool ownBox = VelmiDeviceDrawMessageBox("save not written", 1024, 768, nullptr, nullptr);
  unsetenv("FONTCONFIG_FILE");
  // fontconfig reads its configuration once a process.
  if (ownBox) GTEST_SKIP() << "fontconfig was started earlier in this process with the system's fonts; run alone";
  // The click comes from a process of its own: SDL shows its box from a
  // child it forks, which a thread of this process in Xlib meanwhile could
  // hold up.  Should the click fail, the box is asked to close, so that the
  // test goes on to report it.
  const pid_t clicker = fork();
  ASSERT_GE(clicker, 0);
  if (clicker == 0) {
    const unsigned long box = velmi_x_testing::ShownWindowTitled("Error", vtest::kPatienceSeconds);
    if (!box) _exit(2);
    if (velmi_x_testing::ClickSdlBoxButton(box)) _exit(0);
    velmi_x_testing::AskToClose(box);
    _exit(3);
  }
  std::string err;
  {
    const velmi_x_testing::Watchdog guard("MessageBoxW's wait for SDL's box to be closed", vtest::kPatienceSeconds);
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxW(hwnd, u"save not written", u"Error", 0), IDOK);
    err = testing::internal::GetCapturedStderr();
  }
  int status = 0;
  while (waitpid(clicker, &status, 0) < 0 && errno == EINTR) {
  }
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 2) << "SDL's box was not shown\n" << err;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "its OK button could not be clicked";
  EXPECT_EQ(err.find("could not be shown"), std::string::npos) << err;
  ExpectTheGameHasTheFocusBack();
}

// A box shown before the game's window (a start-up box), then the window:
// the box is a dialog to the window manager, the window after it a normal
// one, as when no box came before it.
TEST_F(MessageBoxOnX, AWindowAfterABoxIsANormalOne) {
  ASSERT_TRUE(VelmiDeviceDrawMessageBox("save not written", 1024, 768, nullptr, nullptr));
  // The box starts and stops SDL's video of its own; the test holds it
  // meanwhile, so that the server (started without -noreset) does not reset
  // as its last client leaves with the box, before the window connects.
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  const BoxWatch watch = ShowWatchedBox(nullptr);
  ASSERT_NE(watch.boxId, 0u) << "no box window was shown";
  EXPECT_EQ(watch.type, "_NET_WM_WINDOW_TYPE_DIALOG");
  ASSERT_NO_FATAL_FAILURE(OpenGameWindow());
  EXPECT_EQ(velmi_x_testing::WindowType(velmi_x_testing::XWindowOf(game)), "_NET_WM_WINDOW_TYPE_NORMAL");
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// The user's close of the game window (a window manager's close button: a
// WM_DELETE_WINDOW message) reaches the game as one WM_CLOSE, and is no
// quit from outside: SDL sends no quit at the close of its last window.
TEST_F(MessageBoxOnX, TheUsersCloseIsNoQuitFromOutside) {
  ASSERT_NO_FATAL_FAILURE(OpenGameWindow());
  ASSERT_TRUE(velmi_x_testing::AskToClose(velmi_x_testing::XWindowOf(game)));
  EXPECT_TRUE(Within(5000, [&] {
    DispatchAll();
    return g_closes > 0;
  })) << "the close never reached the game";
  EXPECT_EQ(g_closes, 1);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(VelmiDeviceEndedFromOutside());
}

}  // namespace
