// The helpers of the tests on a private Xvfb.  A look at the server whose
// connection fails (as one fails while a server resets after its last client
// left) is tried again until the wait's time is up, rather than ending the
// wait at once with nothing seen.  A window manager counts as started once
// it manages windows, and a wait inside SDL that never ends ends the test.
#include <gtest/gtest.h>

#include <SDL.h>
#include <velmi_x_testing.h>

#include <cstdlib>
#include <string>

#include "tests/support/patience.h"

namespace {

TEST(XTesting, AWaitTriesAFailedConnectionAgain) {
  if (!velmi_x_testing::XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
  velmi_x_testing::XServer server;
  std::string error;
  ASSERT_TRUE(server.Start(vtest::kPatienceSeconds, &error)) << error;
  const velmi_x_testing::DisplayVariable display(server.display());
  setenv("SDL_VIDEODRIVER", "x11", 1);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("shown", 0, 0, 64, 64, SDL_WINDOW_SHOWN);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  const unsigned long own = velmi_x_testing::XWindowOf(window);
  ASSERT_EQ(velmi_x_testing::ShownWindowTitled("shown", vtest::kPatienceSeconds), own);
  velmi_x_testing::RefuseNextConnections(1);
  EXPECT_EQ(velmi_x_testing::ShownWindowTitled("shown", vtest::kPatienceSeconds), own);
  velmi_x_testing::RefuseNextConnections(2);
  EXPECT_TRUE(velmi_x_testing::TopWindowShown(vtest::kPatienceSeconds));
  velmi_x_testing::RefuseNextConnections(0);
  SDL_DestroyWindow(window);
  SDL_Quit();  // also ends SDL's D-Bus connection, which x11 video opens
  unsetenv("SDL_VIDEODRIVER");
}

// A stand-in that claims the screen (it names its check window in
// _NET_SUPPORTING_WM_CHECK and takes the root's map requests) and never
// maps a window: the start says within its limit that no window manager
// manages windows.
TEST(XTesting, AManagerThatMapsNothingIsNoWindowManager) {
  if (!velmi_x_testing::XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
  velmi_x_testing::XServer server;
  std::string error;
  ASSERT_TRUE(server.Start(vtest::kPatienceSeconds, &error)) << error;
  const velmi_x_testing::DisplayVariable display(server.display());
  // Start's waits have limits of their own; no watchdog thread runs while it
  // forks the stand-in, which uses Xlib (and so malloc) in the child.
  velmi_x_testing::WindowManager manager(velmi_x_testing::ManagerProgram::kNeverMaps);
  EXPECT_FALSE(manager.Start(vtest::kPatienceSeconds, &error, 2));
  EXPECT_NE(error.find("no window manager manages windows"), std::string::npos) << error;
}

// SDL waits for a shown window's MapNotify with no limit of its own: under
// the stand-in that maps nothing, the watchdog ends the test after its time,
// naming the wait.
TEST(XTestingDeathTest, TheWatchdogEndsAWaitInsideSdl) {
  if (!velmi_x_testing::XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
  // The test runs in a fresh copy of the program, with no thread of earlier
  // tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        velmi_x_testing::XServer server;
        std::string error;
        if (!server.Start(vtest::kPatienceSeconds, &error)) std::exit(2);
        const velmi_x_testing::DisplayVariable display(server.display());
        velmi_x_testing::WindowManager manager(velmi_x_testing::ManagerProgram::kNeverMaps);
        manager.Start(vtest::kPatienceSeconds, &error, 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) std::exit(3);
        const velmi_x_testing::Watchdog guard("SDL_CreateWindow's wait for the window's MapNotify", 2);
        SDL_CreateWindow("never mapped", 0, 0, 64, 64, SDL_WINDOW_SHOWN);
        std::exit(0);
      },
      testing::ExitedWithCode(1), "gave up after 2 s: SDL_CreateWindow's wait for the window's MapNotify did not end");
}

}  // namespace
