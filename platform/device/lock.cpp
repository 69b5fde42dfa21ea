// Start lock: a window's class and title and the program folder name one
// lock file, held by the copy that shows the window, so that a second copy's
// FindWindow finds the first, whatever its configuration.  A copy that holds
// a folder answers the requests to come to the front addressed to that
// folder, so that a start refused at the folder brings it forward.
#include "device_internal.h"

#include <velmi_platform.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

namespace velmi_device {

std::string LockPathFor(const std::u16string& className, const std::u16string& title) {
  std::string key = velmi::WideToUtf8Lossy(className) + '\n' + velmi::WideToUtf8Lossy(title) + '\n' + ProgramFolder();
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : key) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char name[64];
  std::snprintf(name, sizeof name, "/velmi-%016llx.lock", static_cast<unsigned long long>(h));
  return VelmiDeviceLockDir() + name;
}

void ReleaseWindowLock() {
  State& st = S();
  if (st.lockFd < 0) return;
  ::unlink((st.lockPath + ".raise").c_str());
  ::close(st.lockFd);
  st.lockFd = -1;
  st.lockPath.clear();
}

void UpdateWindowLock(HWND hwnd) {
  State& st = S();
  if (hwnd != st.mainWindow) return;
  ReleaseWindowLock();
  std::string path = LockPathFor(hwnd->className, hwnd->title);
  int fd = ::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);  // another copy holds it; this one keeps running unlocked
    return;
  }
  st.lockFd = fd;
  st.lockPath = path;
  ::unlink((path + ".raise").c_str());
}

std::string FolderLockPath(LPCWSTR folder) {
  struct stat st;
  if (!folder || ::stat(VelmiResolvePathW(folder).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "";
  char name[80];
  std::snprintf(name, sizeof name, "/velmi-folder-%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  return VelmiDeviceLockDir() + name;
}

void PollRaiseRequest() {
  State& st = S();
  if (st.lockFd < 0 && st.raiseWatched.empty()) return;
  uint32_t now = SDL_GetTicks();
  if (now - st.lastLockPoll < 20 && st.lastLockPoll != 0) return;
  st.lastLockPoll = now ? now : 1;
  bool asked = st.lockFd >= 0 && ::unlink((st.lockPath + ".raise").c_str()) == 0;
  for (const std::string& request : st.raiseWatched) asked = ::unlink(request.c_str()) == 0 || asked;
  if (!asked) return;
  ++st.raiseRequests;
  if (Headless()) ErrorLine("brought to the front by a second start");
  if (st.mainWindow) SetForegroundWindow(st.mainWindow);
}

}  // namespace velmi_device

using namespace velmi_device;

void VelmiDeviceSetLockDir(const char* dir) { S().lockDir = dir ? dir : ""; }

std::string VelmiDeviceLockDir() {
  State& st = S();
  if (!st.lockDir.empty()) return st.lockDir;
  const char* d = std::getenv("XDG_RUNTIME_DIR");
  return d && *d ? std::string(d) : std::string("/tmp");
}

void VelmiDeviceWatchFolderRaises(LPCWSTR folder) {
  const std::string path = FolderLockPath(folder);
  if (path.empty()) return;
  ::unlink((path + ".raise").c_str());  // left by a start refused while nobody answered
  S().raiseWatched.push_back(path + ".raise");
}

HWND VelmiDeviceFolderHolderWindow(LPCWSTR folder) {
  const std::string path = FolderLockPath(folder);
  if (path.empty()) return nullptr;
  static HWND__ holder;
  holder.remote = true;
  holder.lockPath = path;
  return &holder;
}

bool VelmiDeviceTakeRaiseRequest() {
  State& st = S();
  PollRaiseRequest();
  if (!st.raiseRequests) return false;
  --st.raiseRequests;
  return true;
}
