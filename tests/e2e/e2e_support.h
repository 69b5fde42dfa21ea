// Shared by the end-to-end tests: scratch folders, a whole conversion run,
// and the player's form of a path.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

struct ConversionResult {
  bool finished = false;
  int done = 0, total = 0, failures = 0;
};

// Pictures, scripts and maps only (no sound), as the dialog starts the job.
ConversionResult Convert(const std::string& source, const std::string& output, int percent, int quality);

// "/a/b" -> "\a\b": the player names files with backslashes.
std::string PlayerPath(std::string path);

// Starts the program with the extra environment (the caller's VELMI_
// variables, DISPLAY, WAYLAND_DISPLAY, SDL_VIDEODRIVER and SDL_AUDIODRIVER
// left out), stderr to errFile, SIGINT, SIGTERM, SIGHUP and SIGPIPE at
// their default handling and none blocked: its process id, or -1 when it
// could not start.  The arguments follow the program's name; with a folder
// it starts there; with an outFile its standard output goes there.
long StartProgram(const std::string& exe, const std::vector<std::string>& extraEnv, const std::string& errFile,
                  const std::vector<std::string>& arguments = {}, const std::string& folder = "",
                  const std::string& outFile = "");
// Exit code of a started program; -1 when it did not end within the time (it
// is then killed), -2 when it never started, -3 when it did not exit (a
// signal ended it: that signal goes to *endedBy when given).
int WaitForProgram(long process, int seconds, int* endedBy = nullptr);
// Ends each of these started programs that has not been waited for (one a
// failed test left held at a hold point): killed and waited for.  One
// waited for already is no child of this process and is left alone.
void EndUnwaited(const std::vector<long>& processes);
// Waits until the file exists (a run reached its hold point and made it) or
// the process has ended (left to be waited for), within the patience: true
// when the file came.
bool ReachedOrEnded(const std::string& file, long process);
// The user (and group) an ordinary user's run takes.
constexpr int kOrdinaryUser = 65534;
// A run as an ordinary user where this process is root, which reads and
// writes whatever the modes say: the words before a program that run it as
// `user` through setpriv, "" where this process is no root, none when
// setpriv is not installed.
std::optional<std::string> OrdinaryUserPrefix(int user = kOrdinaryUser);
// The same as a file: writes `wrapper`, a shell script that runs exe so,
// its arguments passed on.  False with the reason in *skip when setpriv is
// not installed or the script cannot be written.
bool WriteUserWrapper(const std::string& exe, const std::string& wrapper, std::string* skip);
// Both: the exit code of the program run to its end.
int RunProgram(const std::string& exe, const std::vector<std::string>& extraEnv, const std::string& errFile,
               int seconds);

// A device script: frames count from the start, and after a wait from the
// frame that reported its mode.
struct DeviceScript {
  std::string text;
  int frame = 0;
  DeviceScript& Wait(const char* what) {
    text += std::to_string(frame + 1) + " wait " + what + "\n";
    frame = 0;
    return *this;
  }
  // One frame down, released the frame after, two frames apart.
  DeviceScript& Press(const char* key) {
    frame += 2;
    text += std::to_string(frame) + " key down " + key + "\n" + std::to_string(frame + 1) + " key up " + key + "\n";
    frame += 1;
    return *this;
  }
  DeviceScript& Line(int after, const std::string& action) {
    frame += after;
    text += std::to_string(frame) + " " + action + "\n";
    return *this;
  }
};

}  // namespace e2e
