// The helpers of the tests on a private Xvfb.  A look at the server whose
// connection fails (as one fails while a server resets after its last client
// left) is tried again until the wait's time is up, rather than ending the
// wait at once with nothing seen.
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

}  // namespace
