// Start lock: a window's class and title and the program folder name one
// lock file, held by the copy that shows the window, so that a second copy's
// FindWindow finds the first, whatever its configuration.  A copy that holds
// a folder answers the requests to come to the front addressed to that
// folder, so that a start refused at the folder brings it forward.
//
// The lock folder may be one other users write in (/tmp): every file this
// program opens or removes there is a plain file of its own user, opened
// without following a link; whatever else stands at one of its names is left
// as it is.
#include "device_internal.h"

#include <velmi_platform.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace velmi_device {

namespace {

// What stands at a name that this program does not take as its own file
// there: null when nothing does or a plain file of this user does.
const char* ForeignThingAt(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return nullptr;
  if (S_ISLNK(st.st_mode)) return "a link";
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (!S_ISREG(st.st_mode)) return "something other than a file";
  if (st.st_uid != ::geteuid()) return "a file of another user";
  // The program's own files there have one name: another name's file may
  // be anybody's, whose mode and content are not the program's to change.
  if (st.st_nlink != 1) return "a file that another name shares";
  return nullptr;
}

// Removes a request file when it is this program's own: true when one was
// there and is gone.
bool TakeOwnRequest(const std::string& path) { return !ForeignThingAt(path) && ::unlink(path.c_str()) == 0; }

}  // namespace

// A file it makes is readable by this user only.
int OpenLockFolderFile(const std::string& path, int flags, const char** foreign) {
  *foreign = ForeignThingAt(path);
  if (*foreign) return -1;
  // No link is followed, and a pipe or device that takes the name meanwhile
  // is not waited on.
  const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == ELOOP) *foreign = "a link";
    return -1;
  }
  struct stat st;
  const bool stated = ::fstat(fd, &st) == 0;
  if (!stated || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1) {
    *foreign = !stated || !S_ISREG(st.st_mode) ? "something other than a file"
               : st.st_uid != ::geteuid()      ? "a file of another user"
                                               : "a file that another name shares";
    ::close(fd);
    return -1;
  }
  // Nobody else opens it to hold a lock on it.
  if ((st.st_mode & 077) != 0) ::fchmod(fd, 0600);
  return fd;
}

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
  TakeOwnRequest(st.lockPath + ".raise");
  ::close(st.lockFd);
  st.lockFd = -1;
  st.lockPath.clear();
}

void UpdateWindowLock(HWND hwnd) {
  State& st = S();
  if (hwnd != st.mainWindow) return;
  ReleaseWindowLock();
  std::string path = LockPathFor(hwnd->className, hwnd->title);
  // Whatever else stands at the lock's name, this copy runs unlocked.
  const char* foreign = nullptr;
  int fd = OpenLockFolderFile(path, O_CREAT | O_RDWR, &foreign);
  if (fd < 0) return;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);  // another copy holds it; this one keeps running unlocked
    return;
  }
  st.lockFd = fd;
  st.lockPath = path;
  TakeOwnRequest(path + ".raise");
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
  bool asked = st.lockFd >= 0 && TakeOwnRequest(st.lockPath + ".raise");
  for (const std::string& request : st.raiseWatched) asked = TakeOwnRequest(request) || asked;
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
  // The watch is told by a lock held on the folder's lock file, so that a
  // start refused at the folder asks only a copy that answers in its lock
  // folder.  Where the lock cannot be taken the copy runs as it would,
  // unasked.
  const char* foreign = nullptr;
  const int fd = OpenLockFolderFile(path + ".lock", O_CREAT | O_RDWR, &foreign);
  if (fd < 0) return;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return;
  }
  TakeOwnRequest(path + ".raise");  // left by a start refused while nobody answered
  S().raiseWatched.push_back(path + ".raise");
  S().raiseWatchFds.push_back(fd);
}

HWND VelmiDeviceFolderHolderWindow(LPCWSTR folder) {
  const std::string path = FolderLockPath(folder);
  if (path.empty()) return nullptr;
  // Only a copy that watches the folder in this lock folder is asked: a
  // request to the converter, or to a copy with another lock folder, would
  // stay behind unanswered.
  const char* foreign = nullptr;
  const int fd = OpenLockFolderFile(path + ".lock", O_RDONLY, &foreign);
  if (fd < 0) return nullptr;
  const bool watched = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
  ::close(fd);
  if (!watched) return nullptr;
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
