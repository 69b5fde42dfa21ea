// The device's message box under openbox on a private Xvfb.  openbox offers
// to minimise even a dialog, whatever its function hints say, and
// minimising the box takes the game's window with it, leaving nothing to
// bring them back without a panel: both come back at once.  The box is not
// offered maximising.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>
#include <velmi_device.h>
#include <velmi_x_testing.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/device/device_internal.h"
#include "tests/support/temp_folder.h"
#include "tests/support/patience.h"

namespace {

// What the helper process found, as its exit status.
enum Found { kBackAgain = 0, kNoBox = 2, kMaximisable = 3, kStaysMinimised = 4 };

class MessageBoxUnderOpenbox : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!velmi_x_testing::XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
    if (!velmi_x_testing::OpenboxInstalled()) GTEST_SKIP() << "openbox is not installed";
    std::string error;
    ASSERT_TRUE(server.Start(vtest::kPatienceSeconds, &error)) << error;
    display.emplace(server.display());
    ASSERT_TRUE(manager.Start(vtest::kPatienceSeconds, &error)) << error;
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
    VelmiDeviceReset();
    VelmiDeviceSetHeadless(false);
    VelmiDeviceSetLockDir(dir.Str().c_str());
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"OBBOXTEST";
    ASSERT_NE(RegisterClassW(&wc), 0);
    hwnd = CreateWindowExW(0, u"OBBOXTEST", u"game", WS_VISIBLE, 0, 0, 480, 640, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    ASSERT_NE(velmi_device::S().sdlWindow, nullptr) << SDL_GetError();
  }
  void TearDown() override {
    if (!display) return;
    VelmiDeviceReset();
    VelmiDeviceSetHeadless(true);
    SDL_Quit();  // also ends SDL's D-Bus connection, which x11 video opens
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("SDL_RENDER_DRIVER");
    unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
    display.reset();
  }

  velmi_x_testing::XServer server;
  std::optional<velmi_x_testing::DisplayVariable> display;
  velmi_x_testing::WindowManager manager;
  vtest::TempFolder dir{"message_box_openbox"};
  HWND hwnd = nullptr;
};

TEST_F(MessageBoxUnderOpenbox, AMinimisedBoxComesBackWithTheGame) {
  // The box draws its text itself (SDL's own box is another window).
  ASSERT_TRUE(VelmiDeviceDrawMessageBox("save not written", 1024, 768, nullptr, nullptr));
  // A process of its own minimises the box as a user would and closes it
  // after: this one waits in the box meanwhile.
  const pid_t user = fork();
  ASSERT_GE(user, 0);
  if (user == 0) {
    const unsigned long box = velmi_x_testing::ManagedWindowTitled("Error", vtest::kPatienceSeconds);
    if (!box) _exit(kNoBox);
    const std::vector<std::string> actions = velmi_x_testing::AllowedActions(box, vtest::kPatienceSeconds);
    Found found = kBackAgain;
    if (std::find(actions.begin(), actions.end(), "_NET_WM_ACTION_MAXIMIZE_HORZ") != actions.end())
      found = kMaximisable;
    else if (!velmi_x_testing::MinimisedAndShownAgain(box, vtest::kPatienceSeconds))
      found = kStaysMinimised;
    velmi_x_testing::AskToClose(box);
    _exit(found);
  }
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxW(hwnd, u"save not written", u"Error", 0), IDOK);
  testing::internal::GetCapturedStderr();
  int status = 0;
  while (waitpid(user, &status, 0) < 0 && errno == EINTR) {
  }
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), kNoBox) << "openbox managed no box window";
  EXPECT_NE(WEXITSTATUS(status), kMaximisable) << "the box may be maximised";
  EXPECT_NE(WEXITSTATUS(status), kStaysMinimised) << "the minimised box did not come back";
  EXPECT_FALSE(velmi_x_testing::Minimised(velmi_x_testing::XWindowOf(velmi_device::S().sdlWindow)))
      << "the game's window stays minimised";
}

}  // namespace
