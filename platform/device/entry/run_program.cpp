// The device's start-up code: what the handheld's loader does before a
// program's WinMain runs.
#include <signal.h>
#include <unistd.h>
#include <velmi_device.h>
#include <velmi_platform.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {
// Resource "HI_RES_AWARE" of type "CEUX": the program draws for the
// high-resolution screen itself.
const unsigned char kHiResAware[4] = {1, 0, 0, 0};

// A hang-up (the terminal the program was started from has closed) ends the
// run as SIGTERM does: SIGTERM is sent to the process, whose handling of it
// (SDL's, which turns it into its quit) then ends the run as at a close.
void EndAsTerminated(int) {
  const int saved = errno;
  ::kill(::getpid(), SIGTERM);
  errno = saved;
}

// SIGHUP as SIGTERM, unless the program was started with it ignored (nohup);
// SIGPIPE ignored: a write to an error stream whose reader has gone, or to a
// display's connection that has broken, fails with EPIPE instead of ending
// the run before its files are written.
void HandleHangUpAndBrokenPipes() {
  struct sigaction current {};
  if (::sigaction(SIGHUP, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
    struct sigaction hangUp {};
    hangUp.sa_handler = EndAsTerminated;
    sigemptyset(&hangUp.sa_mask);
    hangUp.sa_flags = SA_RESTART;
    ::sigaction(SIGHUP, &hangUp, nullptr);
  }
  ::signal(SIGPIPE, SIG_IGN);
}
}  // namespace

int VelmiDeviceRunProgram(const char* generation, int argc, char** argv) {
  HandleHangUpAndBrokenPipes();
  VelmiDeviceSetConfiguration(generation);
  if (std::strcmp(generation, "ce30") == 0) {
    VelmiDeviceSetGeometry(240, 320);
  } else {
    VelmiDeviceSetGeometry(480, 640);
    VelmiRegisterResource("CEUX", "HI_RES_AWARE", kHiResAware, sizeof kHiResAware);
  }
  VelmiDeviceConfigureFromEnvironment();
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  static int instanceTag;
  return WinMain(reinterpret_cast<HINSTANCE>(&instanceTag), nullptr, commandLine.data(), SW_SHOW);
}
