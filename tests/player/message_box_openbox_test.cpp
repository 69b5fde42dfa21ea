// The device's message box under openbox on a private Xvfb.  openbox offers
// to minimise even a dialog, whatever its function hints say, and
// minimising the box takes the game's window with it, leaving nothing to
// bring them back without a panel: both come back at once, the box the
// active window.  The box is not offered maximising.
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
#include "tests/player/device_on_x.h"
#include "tests/support/temp_folder.h"
#include "tests/support/patience.h"

namespace {

// What the helper process found, as its exit status.
enum Found { kBackAgain = 0, kNoBox = 2, kMaximisable = 3, kStaysMinimised = 4, kNotActive = 5 };

class MessageBoxUnderOpenbox : public DeviceOnX {
 protected:
  MessageBoxUnderOpenbox() : DeviceOnX("message_box_openbox") {}
  void SetUp() override {
    StartDevice(DefWindowProcW, u"OBBOXTEST", true);
    if (Stopped()) return;
    {
      const velmi_x_testing::Watchdog guard("SDL's wait for the game window's MapNotify (CreateWindowExW)",
                                            vtest::kPatienceSeconds);
      hwnd = CreateWindowExW(0, u"OBBOXTEST", u"game", WS_VISIBLE, 0, 0, 480, 640, nullptr, nullptr, nullptr, nullptr);
    }
    ASSERT_NE(hwnd, nullptr);
    ASSERT_NE(velmi_device::S().sdlWindow, nullptr) << SDL_GetError();
  }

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
    else if (!velmi_x_testing::BecomesActive(box, vtest::kPatienceSeconds))
      found = kNotActive;
    velmi_x_testing::AskToClose(box);
    _exit(found);
  }
  {
    // The helper closes the box whatever it found, unless no box window came.
    const velmi_x_testing::Watchdog guard("MessageBoxW's wait for the box to be closed", vtest::kPatienceSeconds);
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxW(hwnd, u"save not written", u"Error", 0), IDOK);
    testing::internal::GetCapturedStderr();
  }
  int status = 0;
  while (waitpid(user, &status, 0) < 0 && errno == EINTR) {
  }
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), kNoBox) << "openbox managed no box window";
  EXPECT_NE(WEXITSTATUS(status), kMaximisable) << "the box may be maximised";
  EXPECT_NE(WEXITSTATUS(status), kStaysMinimised) << "the minimised box did not come back";
  EXPECT_NE(WEXITSTATUS(status), kNotActive) << "the box that came back is not the active window";
  EXPECT_FALSE(velmi_x_testing::Minimised(velmi_x_testing::XWindowOf(velmi_device::S().sdlWindow)))
      << "the game's window stays minimised";
}

}  // namespace
