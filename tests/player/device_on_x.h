// A private Xvfb named in DISPLAY, openbox on it when a test asks, and the
// device on it through SDL's x11 driver with its lock in a scratch folder;
// all put back as it was after each test.
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>
#include <velmi_device.h>
#include <velmi_x_testing.h>
#include <windows.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tests/support/patience.h"
#include "tests/support/temp_folder.h"

class DeviceOnX : public ::testing::Test {
 protected:
  explicit DeviceOnX(const char* area) : dir(area) {}

  // Skips the test where Xvfb (or openbox, with withManager) is missing;
  // else starts them and the device, and registers the game window's class.
  // The caller's SetUp returns when this skipped or failed.
  void StartDevice(WNDPROC proc, LPCWSTR windowClass, bool withManager) {
    if (!velmi_x_testing::XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
    if (withManager && !velmi_x_testing::OpenboxInstalled()) GTEST_SKIP() << "openbox is not installed";
    std::string error;
    ASSERT_TRUE(server.Start(vtest::kPatienceSeconds, &error)) << error;
    display.emplace(server.display());
    if (withManager) {
      ASSERT_TRUE(manager.Start(vtest::kPatienceSeconds, &error)) << error;
    }
    setenv("SDL_VIDEODRIVER", "x11", 1);
    // No window uses OpenGL: the game window draws through SDL's software
    // renderer, as on an X server without GLX.
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
    VelmiDeviceReset();
    VelmiDeviceSetHeadless(false);
    VelmiDeviceSetLockDir(dir.Str().c_str());
    WNDCLASSW wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = windowClass;
    ASSERT_NE(RegisterClassW(&wc), 0);
  }
  bool Stopped() const { return IsSkipped() || HasFatalFailure(); }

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
  vtest::TempFolder dir;
};
