// Sharing marks of open files and holds of folders across processes, on
// open-file-description locks, and the reading of the system's lock list
// that tells them from other programs' locks.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "internal.h"
#include <velmi_platform.h>

namespace velmi {
namespace {

// Sharing across processes.  Each open of a regular file marks what it has
// and what it denies with shared byte-range locks of its own open file
// description (OFD locks, which other processes' opens, and this process's
// other opens, see) on bytes far past any data: one byte stands for "open
// for reading", one for "open for writing", one for "denies reading", one
// for "denies writing".  An open takes its marks first and then looks for
// the opposite marks of every other open: of two opens that would conflict,
// the later to look always sees the other, so both are never granted (two
// that race may both be refused).  The locks go with the descriptor, so the
// marks of a process that ends, however it ends, go with it.
//
// Other programs lock files too (fcntl, lockf, often the whole file, which
// covers the mark bytes).  Such a lock never refuses an open.  A lock the
// system reports in the way of a look is a mark only when it lies on mark
// bytes alone (the marks of one open side by side are one lock); any other
// is another program's, and the marks under it are counted in the system's
// list of locks.  Where another program's write lock keeps the marks from
// being taken, or its lock keeps them from being read (no list to read),
// the file has no share marks, as on a file system without such locks.
constexpr off_t kShareMarks = off_t(0x7FFFFFFFFFFF0000LL);
enum ShareMark {
  kOpenForRead,
  kOpenForWrite,
  kDeniesRead,
  kDeniesWrite,
  kShareMarkCount,
  // The marks of a folder's hold (VelmiHoldFolderA).
  kFolderHeld = kShareMarkCount,
  kFolderHeldWithoutFlock,
  kMarkBytes
};

// The file system keeps no such locks.
bool NoLocksHere(int error) { return error == EINVAL || error == EOPNOTSUPP || error == ENOTSUP || error == ENOSYS; }

// A read lock refused: a write lock is in the way, and marks are never
// write locks, so another program's.
bool ForeignLockInTheWay(int error) { return error == EAGAIN || error == EACCES; }

// For tests of a system that has no locks to give (its table of locks
// full, a network lock service down): a program started with
// VELMI_NO_LOCKS_LEFT=1, or after VelmiRunOutOfFileLocks(true), has every
// share mark and folder hold refused with ENOLCK.
std::atomic<bool> g_noLocksLeft{[] {
  const char* value = std::getenv("VELMI_NO_LOCKS_LEFT");
  return value != nullptr && value[0] == '1' && value[1] == '\0';
}()};

// Takes (F_RDLCK) or gives up (F_UNLCK) a mark: 0, or the errno.  Giving up
// a mark not held does nothing.
int SetMark(int fd, int mark, short type) {
  if (type == F_RDLCK && g_noLocksLeft.load()) return ENOLCK;
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = kShareMarks + mark;
  lock.l_len = 1;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 0 : errno;
}

enum class MarkLook { kFree, kHeld, kHidden, kFailed, kForeign };

// The opens that took marks, and the readings of the list of locks.
std::atomic<unsigned long long> g_markedOpens{0}, g_lockListReadings{0};

// The mark locks of the file `st` names, read from /proc/locks, the
// system's list of every lock, a line a lock: "3: OFDLCK ADVISORY  READ -1
// fe:00:1234 <first byte> <last byte>" (the device's numbers in hex, the
// inode in decimal, "EOF" for a lock to the end of all files; "3: -> ..."
// a lock waited for).  Each lock's first and last byte, in order; false
// when the list cannot be read.
bool ReadMarkLocks(const struct stat& st, std::vector<std::pair<long long, long long>>* locks) {
  locks->clear();
  g_lockListReadings.fetch_add(1, std::memory_order_relaxed);
  FILE* list = std::fopen("/proc/locks", "re");
  if (!list) return false;
  char line[256];
  while (std::fgets(line, sizeof line, list)) {
    char kind[16], key[64], first[32], last[32];
    if (std::sscanf(line, "%*s %15s %*s %*s %*s %63s %31s %31s", kind, key, first, last) != 4) continue;
    if (std::strcmp(kind, "OFDLCK") != 0 || !std::isdigit(static_cast<unsigned char>(last[0]))) continue;
    unsigned deviceMajor = 0, deviceMinor = 0;
    unsigned long long inode = 0;
    if (std::sscanf(key, "%x:%x:%llu", &deviceMajor, &deviceMinor, &inode) != 3) continue;
    if (deviceMajor != major(st.st_dev) || deviceMinor != minor(st.st_dev) ||
        inode != static_cast<unsigned long long>(st.st_ino))
      continue;
    const long long from = std::strtoll(first, nullptr, 10), to = std::strtoll(last, nullptr, 10);
    if (from >= kShareMarks && to < kShareMarks + kMarkBytes) locks->emplace_back(from, to);
  }
  std::fclose(list);
  std::sort(locks->begin(), locks->end());
  return true;
}

// A look for one mark: the mark, whether this description holds it itself
// (its own lock is not counted), and what was found.  kForeign: another
// program's lock stands over the mark, which is to be counted in the list.
struct MarkQuery {
  int mark;
  bool heldHere;
  MarkLook found;
};

// Counts the marks of the queries found kForeign in the system's list of
// locks, all from one reading of it.  The file is found by the device and
// inode fstat gives, and only when the list shows the mark `mine` this
// description holds under them: a file system whose list names files
// otherwise has its marks hidden.  The list is read a page at a time, and a
// lock taken or given up elsewhere between two pages can repeat or drop a
// line: the counts are taken from three readings in a row that agree.
// Where they cannot be had, each such mark is kHidden.
void CountMarksInLockList(int fd, int mine, MarkQuery* queries, int count) {
  const auto hide = [&] {
    for (int i = 0; i < count; ++i)
      if (queries[i].found == MarkLook::kForeign) queries[i].found = MarkLook::kHidden;
  };
  struct stat st;
  if (fstat(fd, &st) != 0) return hide();
  std::vector<std::pair<long long, long long>> locks, last;
  int agreeing = 0;
  for (int reading = 0; reading < 24 && agreeing < 3; ++reading) {
    if (!ReadMarkLocks(st, &locks)) return hide();
    agreeing = reading > 0 && locks == last ? agreeing + 1 : 1;
    last.swap(locks);
  }
  if (agreeing < 3) return hide();
  const long long mineByte = kShareMarks + mine;
  bool mineSeen = false;
  for (const auto& [from, to] : last)
    if (from <= mineByte && mineByte <= to) mineSeen = true;
  if (!mineSeen) return hide();
  for (int i = 0; i < count; ++i) {
    MarkQuery& query = queries[i];
    if (query.found != MarkLook::kForeign) continue;
    const long long markByte = kShareMarks + query.mark;
    int holders = 0;
    for (const auto& [from, to] : last)
      if (from <= markByte && markByte <= to) ++holders;
    query.found = holders > (query.heldHere ? 1 : 0) ? MarkLook::kHeld : MarkLook::kFree;
  }
}

// Whether an open of another open file description holds each mark asked
// for: kHidden when another program's lock hides the marks and they cannot
// be counted, kFailed with the errno in *error when a look fails otherwise
// (the looks stop there).  A mark found held by a mark lock ends the looks
// too; the list of locks is read once, for all the marks under another
// program's lock.
void LookForMarks(int fd, int mine, MarkQuery* queries, int count, int* error) {
  bool toCount = false;
  for (int i = 0; i < count; ++i) {
    MarkQuery& query = queries[i];
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kShareMarks + query.mark;
    lock.l_len = 1;
    if (fcntl(fd, F_OFD_GETLK, &lock) != 0) {
      *error = errno;
      query.found = NoLocksHere(*error) ? MarkLook::kHidden : MarkLook::kFailed;
      if (query.found == MarkLook::kFailed) return;
    } else if (lock.l_type == F_UNLCK) {
      query.found = MarkLook::kFree;
    } else if (lock.l_len > 0 && lock.l_start >= kShareMarks && lock.l_len <= kShareMarks + kMarkBytes - lock.l_start) {
      query.found = MarkLook::kHeld;
      return;
    } else {
      query.found = MarkLook::kForeign;
      toCount = true;
    }
  }
  if (toCount) CountMarksInLockList(fd, mine, queries, count);
}

// LookForMarks for one mark.
MarkLook LookForMark(int fd, int mark, bool heldHere, int mine, int* error) {
  MarkQuery query{mark, heldHere, MarkLook::kFree};
  LookForMarks(fd, mine, &query, 1, error);
  return query.found;
}

}  // namespace

// Takes the marks of an open of `fd` (a regular file) with this access and
// sharing, then looks for the marks it conflicts with.  NO_ERROR when the
// open may go on: the descriptor that holds its marks goes to *markFd, -1
// when the file has none (the file system keeps no such locks, another
// program's lock keeps them from being taken or read, or the file may not
// be read: only this process's opens are met then).  Else no mark stays,
// and the result is ERROR_SHARING_VIOLATION when another open conflicts,
// or the reason a lock failed (ENOLCK: the system has no locks to give).
DWORD TakeShareMarks(int fd, DWORD access, DWORD share, bool readable, int* markFd) {
  *markFd = -1;
  const bool wanted[kShareMarkCount] = {WantsRead(access), WantsWrite(access), !(share & FILE_SHARE_READ),
                                        !(share & FILE_SHARE_WRITE)};
  int mine = 0;
  while (mine < kShareMarkCount && !wanted[mine]) ++mine;
  if (mine == kShareMarkCount) return NO_ERROR;
  g_markedOpens.fetch_add(1, std::memory_order_relaxed);
  int marks = fd;
  if (!readable) {
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    marks = open(self, O_RDONLY | O_CLOEXEC);
    if (marks < 0) return NO_ERROR;
  }
  const auto giveUp = [&](DWORD result) {
    for (int mark = 0; mark < kShareMarkCount; ++mark)
      if (wanted[mark]) SetMark(marks, mark, F_UNLCK);
    if (marks != fd) close(marks);
    return result;
  };
  for (int mark = 0; mark < kShareMarkCount; ++mark) {
    if (!wanted[mark]) continue;
    const int error = SetMark(marks, mark, F_RDLCK);
    if (error != 0) return giveUp(ForeignLockInTheWay(error) || NoLocksHere(error) ? NO_ERROR : ErrnoToWin32(error));
  }
  // Reading is refused by an open that denies it, and so on; an open that
  // denies reading is refused by an open that reads.  The looks go in one
  // batch: another program's lock over the marks has the list of locks read
  // once for all of them.
  const int opposite[kShareMarkCount] = {kDeniesRead, kDeniesWrite, kOpenForRead, kOpenForWrite};
  MarkQuery queries[kShareMarkCount];
  int count = 0;
  for (int mark = 0; mark < kShareMarkCount; ++mark)
    if (wanted[mark]) queries[count++] = {opposite[mark], wanted[opposite[mark]], MarkLook::kFree};
  int error = 0;
  LookForMarks(marks, mine, queries, count, &error);
  bool hidden = false;
  for (int i = 0; i < count; ++i) {
    switch (queries[i].found) {
      case MarkLook::kHeld:
        return giveUp(ERROR_SHARING_VIOLATION);
      case MarkLook::kFailed:
        return giveUp(ErrnoToWin32(error));
      case MarkLook::kHidden:
        hidden = true;
        break;
      case MarkLook::kFree:
      case MarkLook::kForeign:
        break;
    }
  }
  if (hidden) return giveUp(NO_ERROR);
  *markFd = marks;
  return NO_ERROR;
}

// Holds the folder open at `fd` for VelmiHoldFolderA: NO_ERROR, or why not.
// The hold is the folder's exclusive flock, with a mark (kFolderHeld) taken
// first that tells a hold from another program's flock of the folder (as
// `flock out convert_game ...` takes): a flock without the mark is no
// hold and does not refuse one.  While such a flock stands (or where the
// file system keeps no flocks), a hold is had by the marks alone: it takes
// kFolderHeldWithoutFlock, which a hold that gets the flock later looks
// for, and then looks once more for another hold's mark; of two holds one
// always sees the other (two that race beside another program's flock may
// both be refused).  Where the marks cannot be had or read, the flock alone
// holds.
DWORD TakeFolderLocks(int fd) {
  int error = SetMark(fd, kFolderHeld, F_RDLCK);
  const bool marked = error == 0;
  if (!marked && !ForeignLockInTheWay(error) && !NoLocksHere(error)) return ErrnoToWin32(error);
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    if (!marked) return NO_ERROR;
    switch (LookForMark(fd, kFolderHeldWithoutFlock, false, kFolderHeld, &error)) {
      case MarkLook::kHeld:
        return ERROR_SHARING_VIOLATION;
      case MarkLook::kFailed:
        return ErrnoToWin32(error);
      default:
        return NO_ERROR;
    }
  }
  error = errno;
  const bool flockElsewhere = error == EWOULDBLOCK;
  if (!flockElsewhere && !NoLocksHere(error)) return ErrnoToWin32(error);
  const DWORD unknown = flockElsewhere ? ERROR_SHARING_VIOLATION : ERROR_NOT_SUPPORTED;
  if (!marked) return unknown;
  // Another hold's mark: NO_ERROR when there is none, else why not.
  const auto anotherHold = [&] {
    switch (LookForMark(fd, kFolderHeld, true, kFolderHeld, &error)) {
      case MarkLook::kHeld:
        return DWORD(ERROR_SHARING_VIOLATION);
      case MarkLook::kFailed:
        return ErrnoToWin32(error);
      case MarkLook::kHidden:
        return unknown;
      case MarkLook::kFree:
      case MarkLook::kForeign:
        break;
    }
    return DWORD(NO_ERROR);
  };
  // Another hold's mark refuses at once, before this hold's second mark can
  // be seen by anyone.
  if (const DWORD refused = anotherHold(); refused != NO_ERROR) return refused;
  error = SetMark(fd, kFolderHeldWithoutFlock, F_RDLCK);
  if (error != 0) return ForeignLockInTheWay(error) || NoLocksHere(error) ? unknown : ErrnoToWin32(error);
  return anotherHold();
}


// For tests of what a file system without locks does (a network or FUSE
// mount): a program started with VELMI_NO_FILE_LOCKS=1 takes no share marks
// and holds no folder, as where the file system refuses every lock.
bool LocksSwitchedOff() {
  static const bool off = [] {
    const char* value = std::getenv("VELMI_NO_FILE_LOCKS");
    return value != nullptr && value[0] == '1' && value[1] == '\0';
  }();
  return off;
}

}  // namespace velmi

void VelmiRunOutOfFileLocks(bool on) { velmi::g_noLocksLeft.store(on); }

void VelmiLockListCounts(unsigned long long* opens, unsigned long long* readings) {
  if (opens) *opens = velmi::g_markedOpens.load();
  if (readings) *readings = velmi::g_lockListReadings.load();
}
