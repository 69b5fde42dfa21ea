// X protocol errors on the device's display (a private Xvfb with no window
// manager): an error saying that a window a request named is gone -- SDL
// wakes its event wait with an event sent to a window the program may have
// destroyed meanwhile -- ends no run, whether it comes back at once or only
// when SDL's video ends and closes its connections; every other error ends
// the program as Xlib's own handler does.
#include <gtest/gtest.h>

#include <velmi_device.h>
#include <velmi_x_testing.h>
#include <windows.h>

#include <string>

#include "platform/device/device_internal.h"
#include "tests/player/device_on_x.h"
#include "tests/support/patience.h"

namespace {

namespace x = velmi_x_testing;

class XErrorsOfTheDevice : public DeviceOnX {
 protected:
  XErrorsOfTheDevice() : DeviceOnX("x_errors") {}
  void SetUp() override { StartDevice(DefWindowProcW, u"XERRORTEST", false); }

  // The device started again with the game's window on the display.
  HWND OpenGame() {
    VelmiDeviceReset();
    VelmiDeviceSetHeadless(false);
    VelmiDeviceSetLockDir(dir.Str().c_str());
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"XERRORTEST";
    if (!RegisterClassW(&wc)) return nullptr;
    const x::Watchdog guard("SDL's wait for the game window's MapNotify (CreateWindowExW)", vtest::kPatienceSeconds);
    return CreateWindowExW(0, u"XERRORTEST", u"game", WS_VISIBLE, 0, 0, 480, 640, nullptr, nullptr, nullptr, nullptr);
  }
};

// Before, Xlib's own handler ended this process with "X Error of failed
// request: BadWindow" in the row's request or in the VelmiDeviceReset after
// it, which ends SDL's video.
TEST_F(XErrorsOfTheDevice, AnErrorAboutAGoneWindowEndsNoRun) {
  if (Stopped()) return;
  const struct {
    const char* what;
    x::RefusedRequest request;
    bool roundTrip;
  } cases[] = {
      {"an event to a gone window, its error read as SDL's video ends", x::RefusedRequest::kEventToGoneWindow, false},
      {"an event to a gone window, its error read at once", x::RefusedRequest::kEventToGoneWindow, true},
      {"drawing on a gone window, its error read as SDL's video ends", x::RefusedRequest::kDrawingOnGoneWindow, false},
      {"drawing on a gone window, its error read at once", x::RefusedRequest::kDrawingOnGoneWindow, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HWND hwnd = OpenGame();
    ASSERT_NE(hwnd, nullptr);
    ASSERT_NE(velmi_device::S().sdlWindow, nullptr);
    ASSERT_TRUE(x::SendRefusedRequest(velmi_device::S().sdlWindow, c.request, c.roundTrip));
    // The run goes on: its window answers, and its video ends as it does.
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_TRUE(x::TopWindowShown(vtest::kPatienceSeconds));
    VelmiDeviceReset();
    EXPECT_EQ(velmi_device::S().sdlWindow, nullptr);
  }
  // The device's video comes up again after its ends.
  ASSERT_NE(OpenGame(), nullptr);
  EXPECT_NE(velmi_device::S().sdlWindow, nullptr);
}

using XErrorsOfTheDeviceDeathTest = XErrorsOfTheDevice;

// Errors that say something else than that a window is gone end the program
// as before, with Xlib's own line; a window that is there but not shown is
// such a case.
TEST_F(XErrorsOfTheDeviceDeathTest, AnyOtherErrorEndsTheProgramAsXlibDoes) {
  if (Stopped()) return;
  // The child runs this test afresh, with its own Xvfb and device.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* what;
    x::RefusedRequest request;
    const char* error;
  } cases[] = {
      {"an atom that names none", x::RefusedRequest::kUnknownAtom, "BadAtom"},
      {"the focus given to a window never shown", x::RefusedRequest::kFocusOnHiddenWindow, "BadMatch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HWND hwnd = OpenGame();
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EXIT(x::SendRefusedRequest(velmi_device::S().sdlWindow, c.request, true), ::testing::ExitedWithCode(1),
                std::string("X Error of failed request: +") + c.error);
  }
}

}  // namespace
