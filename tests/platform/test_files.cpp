// Files: path resolution, creation modes, sharing, positioning, mapping.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <velmi_platform.h>
#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "test_support.h"
#include "tests/support/disk_flushes.h"

namespace {

HANDLE Open(const std::string& path, DWORD access, DWORD creation, DWORD share = 0) {
  return CreateFileA(path.c_str(), access, share, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

std::string ReadAll(HANDLE h) {
  char buf[256];
  DWORD got = 0;
  EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &got, nullptr));
  return std::string(buf, got);
}

TEST(Paths, ResolveWithoutCaseTrailBytesAndDoubledSeparators) {
  TempDir t;
  t.file("advdata/Music/000.PCM", "music");
  t.file("\xE3\x82\xBD/x.txt", "so");   // ソ/x.txt
  t.file("\xE3\x82\xBDx.txt", "so-x");  // ソx.txt: 83 5C then 'x'
  struct Case {
    std::string win;
    std::string linuxRel;
  } cases[] = {
      {"AdvData\\MUSIC\\000.pcm", "advdata/Music/000.PCM"},
      {"ADVDATA\\\\music/000.Pcm", "advdata/Music/000.PCM"},
      {"\x83\x5C\\X.TXT", "\xE3\x82\xBD/x.txt"},
      {"\x83\x5Cx.txt", "\xE3\x82\xBDx.txt"},
      {"advdata\\Music\\new.txt", "advdata/Music/new.txt"},  // missing: kept as given
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.win);
    EXPECT_EQ(VelmiResolvePathA(t.win(c.win).c_str()), t.root() + "/" + c.linuxRel);
  }
  HANDLE h = Open(t.win("AdvData\\MUSIC\\000.pcm"), GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(ReadAll(h), "music");
  CloseHandle(h);
  h = Open(t.win("\x83\x5Cx.txt"), GENERIC_READ, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(ReadAll(h), "so-x");
  CloseHandle(h);
  // Creating matches the existing folders and keeps the new name's case.
  h = Open(t.win("ADVDATA\\music\\New.Txt"), GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_TRUE(t.exists("advdata/Music/New.Txt"));
  // The wide form resolves alike.
  std::u16string wide = u"AdvData\\MUSIC\\000.pcm";
  std::string prefix = t.win();
  EXPECT_EQ(VelmiResolvePathW((std::u16string(prefix.begin(), prefix.end()) + u"\\" + wide).c_str()),
            t.root() + "/advdata/Music/000.PCM");
}

TEST(Files, CreationModesAndErrors) {
  TempDir t;
  t.file("old.txt", "12345");
  struct Case {
    const char* name;
    DWORD creation;
    bool ok;
    DWORD error;        // last error after the call
    const char* after;  // content afterwards (null: file absent)
  } cases[] = {
      {"old.txt", CREATE_NEW, false, ERROR_FILE_EXISTS, "12345"},
      {"new1.txt", CREATE_NEW, true, NO_ERROR, ""},
      {"old.txt", OPEN_EXISTING, true, NO_ERROR, "12345"},
      {"none.txt", OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
      {"nodir\\none.txt", OPEN_EXISTING, false, ERROR_PATH_NOT_FOUND, nullptr},
      {"nodir\\none.txt", CREATE_ALWAYS, false, ERROR_PATH_NOT_FOUND, nullptr},
      {"old.txt", OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "12345"},
      {"new2.txt", OPEN_ALWAYS, true, NO_ERROR, ""},
      {"none.txt", TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
      {"old.txt", CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.creation));
    SetLastError(12345);
    HANDLE h = Open(t.win(c.name), GENERIC_READ | GENERIC_WRITE, c.creation);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.ok);
    EXPECT_EQ(GetLastError(), c.error);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    std::string rel = c.name;
    if (c.after)
      EXPECT_EQ(t.read(rel), c.after);
    else
      EXPECT_FALSE(t.exists(rel));
  }
  // Links that lead round in a loop, at the file's name or at a folder of
  // its path, are told as such, not as a failure of no kind.
  std::filesystem::create_symlink("loop", t.root() + "/loop");
  std::filesystem::create_symlink("loopdir", t.root() + "/loopdir");
  for (const char* name : {"loop", "loopdir\\f.txt"}) {
    for (DWORD creation : {DWORD(OPEN_EXISTING), DWORD(CREATE_ALWAYS)}) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(creation));
      EXPECT_EQ(Open(t.win(name), GENERIC_READ | GENERIC_WRITE, creation), INVALID_HANDLE_VALUE);
      EXPECT_EQ(GetLastError(), DWORD(ERROR_CANT_RESOLVE_FILENAME));
    }
  }
  // A folder is no file.
  t.dir("sub");
  EXPECT_EQ(Open(t.win("SUB"), GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
}

TEST(Files, SharingModes) {
  TempDir t;
  t.file("f.bin", "abc");
  std::string p = t.win("F.BIN");
  HANDLE reader = Open(p, GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  // A writer is refused while the reader shares reading only, and a truncating
  // open must not have touched the content.
  EXPECT_EQ(Open(p, GENERIC_WRITE, CREATE_ALWAYS, FILE_SHARE_READ | FILE_SHARE_WRITE), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(t.read("f.bin"), "abc");
  HANDLE second = Open(p, GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ);
  EXPECT_NE(second, INVALID_HANDLE_VALUE);
  CloseHandle(second);
  CloseHandle(reader);
  HANDLE exclusive = Open(p, GENERIC_WRITE, OPEN_EXISTING, 0);
  ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Open(p, GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ | FILE_SHARE_WRITE), INVALID_HANDLE_VALUE);
  CloseHandle(exclusive);
  HANDLE again = Open(p, GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ);
  EXPECT_NE(again, INVALID_HANDLE_VALUE);
  CloseHandle(again);
}

namespace {

// A second process that opens something through the layer and keeps it
// open until End() (or a kill): Opened() tells whether its open worked.
class OtherProcess {
 public:
  explicit OtherProcess(const std::function<bool()>& open) {
    int report[2], hold[2];
    if (pipe(report) != 0 || pipe(hold) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(report[0]);
      close(hold[1]);
      const char opened = open() ? 1 : 0;
      (void)!write(report[1], &opened, 1);
      char end;
      (void)!read(hold[0], &end, 1);  // until the other end closes
      _exit(0);
    }
    close(report[1]);
    close(hold[0]);
    hold_ = hold[1];
    char opened = 0;
    opened_ = pid_ > 0 && read(report[0], &opened, 1) == 1 && opened == 1;
    close(report[0]);
  }
  ~OtherProcess() { End(); }
  bool Opened() const { return opened_; }
  void End() {
    if (hold_ >= 0) close(hold_);
    hold_ = -1;
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  void Kill() {
    if (pid_ > 0) kill(pid_, SIGKILL);
    End();
  }

 private:
  pid_t pid_ = -1;
  int hold_ = -1;
  bool opened_ = false;
};

}  // namespace

namespace {

const DWORD kShareBoth = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Another program's lock of a whole file or folder as fcntl and lockf take
// it (from byte 0 to the end of all files), or its flock, on a descriptor
// kept open until the process ends.
bool LockWholeFile(const std::string& path, short type) {
  const int fd = open(path.c_str(), type == F_WRLCK ? O_RDWR : O_RDONLY);
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0;
}
bool FlockWhole(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  return fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
}

// Two opens of one file, the first in another process: whether the second
// is refused.
struct SharingRow {
  const char* what;
  DWORD firstAccess, firstShare;
  DWORD secondAccess, secondCreation, secondShare;
  bool refused;
};
const SharingRow kSharingRows[] = {
    {"a truncating writer beside a reader sharing reading", GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, CREATE_ALWAYS,
     kShareBoth, true},
    {"two readers sharing reading", GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ, false},
    {"a reader beside a writer sharing nothing", GENERIC_WRITE, 0, GENERIC_READ, OPEN_EXISTING, kShareBoth, true},
    {"a writer beside a writer sharing nothing", GENERIC_WRITE, 0, GENERIC_WRITE, CREATE_ALWAYS, kShareBoth, true},
    {"a reader that shares no reading beside a reader", GENERIC_READ, kShareBoth, GENERIC_READ, OPEN_EXISTING,
     FILE_SHARE_WRITE, true},
    {"a reader that shares no writing beside a writer", GENERIC_WRITE, kShareBoth, GENERIC_READ, OPEN_EXISTING,
     FILE_SHARE_READ, true},
    {"a writer beside a reader sharing both", GENERIC_READ, kShareBoth, GENERIC_WRITE, OPEN_EXISTING, kShareBoth,
     false},
};

}  // namespace

// The sharing rows again with the two opens in two processes: an open
// whose access the other's sharing does not allow, or whose sharing
// excludes the other's access, is refused as in one process, and a
// truncating open that is refused leaves the content.  Once the first
// process has ended, however it ended, the same open works.
TEST(Files, SharingModesAcrossProcesses) {
  for (const SharingRow& row : kSharingRows) {
    for (const bool killed : {false, true}) {
      SCOPED_TRACE(std::string(row.what) + (killed ? ", the first process killed" : ""));
      TempDir t;
      t.file("f.bin", "abc");
      const std::string p = t.win("F.BIN");
      OtherProcess first(
          [&] { return Open(p, row.firstAccess, OPEN_EXISTING, row.firstShare) != INVALID_HANDLE_VALUE; });
      ASSERT_TRUE(first.Opened());
      HANDLE second = Open(p, row.secondAccess, row.secondCreation, row.secondShare);
      EXPECT_EQ(second == INVALID_HANDLE_VALUE, row.refused);
      if (row.refused) {
        EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
        EXPECT_EQ(t.read("f.bin"), "abc");
      } else {
        CloseHandle(second);
      }
      if (killed)
        first.Kill();
      else
        first.End();
      second = Open(p, row.secondAccess, row.secondCreation, row.secondShare);
      EXPECT_NE(second, INVALID_HANDLE_VALUE);
      CloseHandle(second);
    }
  }
}

// Another program's lock on the whole file, a read lock or a write lock
// held by another process, refuses no open: every access with every sharing
// is granted as without it, and a second open in this process meets the
// first as ever.  Between opens of two processes the marks are still met
// under the read lock; the write lock keeps them from being taken, so the
// file has none and the rows' second opens are all granted.
TEST(Files, SharingModesBesideAnotherProgramsLock) {
  const DWORD accesses[] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
  const DWORD shares[] = {0, FILE_SHARE_READ, FILE_SHARE_WRITE, kShareBoth};
  for (const short type : {short(F_RDLCK), short(F_WRLCK)}) {
    SCOPED_TRACE(type == F_RDLCK ? "another program's read lock" : "another program's write lock");
    TempDir t;
    t.file("f.bin", "abc");
    const std::string p = t.win("F.BIN");
    OtherProcess foreign([&] { return LockWholeFile(t.root() + "/f.bin", type); });
    ASSERT_TRUE(foreign.Opened());
    for (const DWORD access : accesses)
      for (const DWORD share : shares) {
        SCOPED_TRACE("access " + std::to_string(access >> 28) + ", sharing " + std::to_string(share));
        HANDLE h = Open(p, access, OPEN_EXISTING, share);
        EXPECT_NE(h, INVALID_HANDLE_VALUE);
        const bool conflict = ((access & GENERIC_READ) && !(share & FILE_SHARE_READ)) ||
                              ((access & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE));
        HANDLE again = Open(p, access, OPEN_EXISTING, share);
        EXPECT_EQ(again == INVALID_HANDLE_VALUE, conflict);
        if (again != INVALID_HANDLE_VALUE) CloseHandle(again);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
      }
    for (const SharingRow& row : kSharingRows) {
      SCOPED_TRACE(row.what);
      OtherProcess first(
          [&] { return Open(p, row.firstAccess, OPEN_EXISTING, row.firstShare) != INVALID_HANDLE_VALUE; });
      ASSERT_TRUE(first.Opened());
      HANDLE second = Open(p, row.secondAccess, row.secondCreation, row.secondShare);
      const bool refused = type == F_RDLCK && row.refused;
      EXPECT_EQ(second == INVALID_HANDLE_VALUE, refused);
      if (refused) {
        EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
        EXPECT_EQ(t.read("f.bin"), "abc");
      } else if (second != INVALID_HANDLE_VALUE) {
        CloseHandle(second);
      }
    }
  }
}

// An open refused for another process's sharing leaves no mark behind: a
// write-only open (its marks on a descriptor of their own), creating or
// not, refused beside a reader that denies writing.  Once that reader has
// gone, opens that deny writing work, in another process and in this one.
TEST(Files, RefusedOpenLeavesNoMarks) {
  for (const DWORD creation :
       {DWORD(OPEN_EXISTING), DWORD(OPEN_ALWAYS), DWORD(CREATE_ALWAYS), DWORD(TRUNCATE_EXISTING)}) {
    SCOPED_TRACE("creation " + std::to_string(creation));
    TempDir t;
    t.file("f.bin", "abc");
    const std::string p = t.win("F.BIN");
    const auto denyWriting = [&] { return Open(p, GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ); };
    OtherProcess reader([&] { return denyWriting() != INVALID_HANDLE_VALUE; });
    ASSERT_TRUE(reader.Opened());
    EXPECT_EQ(Open(p, GENERIC_WRITE, creation, kShareBoth), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    reader.End();
    OtherProcess after([&] { return denyWriting() != INVALID_HANDLE_VALUE; });
    EXPECT_TRUE(after.Opened());
    HANDLE here = denyWriting();
    EXPECT_NE(here, INVALID_HANDLE_VALUE);
    CloseHandle(here);
    EXPECT_EQ(t.read("f.bin"), "abc");
  }
}

// A folder held in one process cannot be held again, in another process or
// in this one, whatever path names it (another case of letters, a relative
// path, a link); the hold writes nothing and ends with the handle or with
// its process, a kill included.  A file or a missing name is no folder.
TEST(Files, FoldersHeldAcrossProcesses) {
  TempDir t;
  t.dir("Out");
  std::filesystem::create_symlink(t.root() + "/Out", t.root() + "/link");
  const std::string out = t.win("Out");
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "the holder killed" : "the holder ended");
    OtherProcess holder([&] { return VelmiHoldFolderA(out.c_str()) != INVALID_HANDLE_VALUE; });
    ASSERT_TRUE(holder.Opened());
    const std::string relative = std::filesystem::relative(t.root() + "/Out").string();
    for (const std::string& spelling : {out, t.win("OUT"), t.win("link"), relative}) {
      SCOPED_TRACE(spelling);
      EXPECT_EQ(VelmiHoldFolderA(spelling.c_str()), INVALID_HANDLE_VALUE);
      EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    }
    EXPECT_TRUE(std::filesystem::is_empty(t.root() + "/Out"));
    if (killed)
      holder.Kill();
    else
      holder.End();
    HANDLE mine = VelmiHoldFolderA(t.win("link").c_str());
    ASSERT_NE(mine, INVALID_HANDLE_VALUE);
    EXPECT_EQ(VelmiHoldFolderA(out.c_str()), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    char byte = 0;
    DWORD n = 0;
    EXPECT_FALSE(ReadFile(mine, &byte, 1, &n, nullptr));
    EXPECT_TRUE(CloseHandle(mine));
    mine = VelmiHoldFolderA(out.c_str());
    EXPECT_NE(mine, INVALID_HANDLE_VALUE);
    CloseHandle(mine);
  }
  t.file("plain", "x");
  EXPECT_EQ(VelmiHoldFolderA(t.win("plain").c_str()), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DIRECTORY));
  EXPECT_EQ(VelmiHoldFolderA(t.win("none").c_str()), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

// A marked hold is a hold, and its mark is read in any process, by any path
// of the folder, while it lasts: 0 for an unmarked hold, for no hold, and
// once the holder has ended.
TEST(Files, MarkedFolderHoldsTellTheirMark) {
  TempDir t;
  t.dir("Out");
  std::filesystem::create_symlink(t.root() + "/Out", t.root() + "/link");
  const std::u16string out = Wide(t.win("Out")), link = Wide(t.win("link"));
  const struct {
    int mark, read;
  } rows[] = {{2, 2}, {kVelmiFolderMarkMost, kVelmiFolderMarkMost}, {0, 0}, {kVelmiFolderMarkMost + 1, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.mark);
    EXPECT_EQ(VelmiFolderHolderMarkW(out.c_str()), 0);
    OtherProcess holder([&] { return VelmiHoldFolderMarkedW(out.c_str(), row.mark) != INVALID_HANDLE_VALUE; });
    ASSERT_TRUE(holder.Opened());
    EXPECT_EQ(VelmiFolderHolderMarkW(link.c_str()), row.read);
    EXPECT_EQ(VelmiHoldFolderMarkedW(link.c_str(), 3), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(VelmiHoldFolderA(t.win("Out").c_str()), INVALID_HANDLE_VALUE);
    // The refused hold left no mark of its own.
    EXPECT_EQ(VelmiFolderHolderMarkW(out.c_str()), row.read);
    holder.End();
    EXPECT_EQ(VelmiFolderHolderMarkW(out.c_str()), 0);
  }
  EXPECT_TRUE(std::filesystem::is_empty(t.root() + "/Out"));
  EXPECT_EQ(VelmiFolderHolderMarkW(Wide(t.win("none")).c_str()), 0);
}

// Another program's lock of a folder is no hold.  Beside its flock (as
// `flock Out command` takes) a hold is had, and it refuses holds of other
// processes and of this one while that flock stands and after it ends; a
// hold's own flock still refuses.  Beside its fcntl lock on the whole
// folder, holds refuse each other as without it.
TEST(Files, FolderHeldBesideAnotherProgramsLock) {
  TempDir t;
  t.dir("Out");
  const std::string out = t.win("Out"), host = t.root() + "/Out";
  const auto refusedElsewhere = [&] {
    OtherProcess other([&] {
      return VelmiHoldFolderA(out.c_str()) == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION;
    });
    return other.Opened();
  };
  // A hold in another process refuses one here.
  const auto heldElsewhereRefusesHere = [&] {
    OtherProcess holder([&] { return VelmiHoldFolderA(out.c_str()) != INVALID_HANDLE_VALUE; });
    ASSERT_TRUE(holder.Opened());
    EXPECT_EQ(VelmiHoldFolderA(out.c_str()), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  };
  {
    SCOPED_TRACE("another program's flock");
    OtherProcess flocker([&] { return FlockWhole(host); });
    ASSERT_TRUE(flocker.Opened());
    HANDLE mine = VelmiHoldFolderA(out.c_str());
    ASSERT_NE(mine, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(refusedElsewhere());
    EXPECT_EQ(VelmiHoldFolderA(out.c_str()), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    flocker.End();
    EXPECT_TRUE(refusedElsewhere());
    CloseHandle(mine);
    heldElsewhereRefusesHere();
  }
  {
    SCOPED_TRACE("another program's read lock");
    OtherProcess locker([&] { return LockWholeFile(host, F_RDLCK); });
    ASSERT_TRUE(locker.Opened());
    HANDLE mine = VelmiHoldFolderA(out.c_str());
    ASSERT_NE(mine, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(refusedElsewhere());
    CloseHandle(mine);
    heldElsewhereRefusesHere();
  }
  EXPECT_TRUE(std::filesystem::is_empty(host));
}

// Under another program's read lock an open reads the system's list of
// locks once for all the marks it looks for: one set of three readings that
// agree, whether it looks for one mark, two or four.  A second open here
// still meets the first as ever.
TEST(Files, AnOpenBesideAnotherProgramsLockReadsTheLockListOnce) {
  TempDir t;
  t.file("f.bin", "abc");
  const std::string p = t.win("F.BIN");
  OtherProcess foreign([&] { return LockWholeFile(t.root() + "/f.bin", F_RDLCK); });
  ASSERT_TRUE(foreign.Opened());
  const struct {
    const char* what;
    DWORD access, share;
  } rows[] = {
      {"a reader sharing both (one look)", GENERIC_READ, kShareBoth},
      {"a reader sharing reading (two looks)", GENERIC_READ, FILE_SHARE_READ},
      {"a reader and writer sharing nothing (four looks)", GENERIC_READ | GENERIC_WRITE, 0},
      {"a writer sharing nothing (three looks)", GENERIC_WRITE, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    unsigned long long opens0 = 0, readings0 = 0, opens1 = 0, readings1 = 0;
    VelmiLockListCounts(&opens0, &readings0);
    HANDLE h = Open(p, row.access, OPEN_EXISTING, row.share);
    VelmiLockListCounts(&opens1, &readings1);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(opens1 - opens0, 1u);
    EXPECT_EQ(readings1 - readings0, 3u);
    EXPECT_EQ(Open(p, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    CloseHandle(h);
  }
}

// A system with no file locks to give (ENOLCK) refuses every open that
// would take share marks, and every folder hold, with its own reason,
// ERROR_SHARING_BUFFER_EXCEEDED: the file is left as it was, a file the
// open would have made is not left behind, and once locks are there again
// the same opens and holds are had.
TEST(Files, NoFileLocksLeftRefusesOpensAndHolds) {
  TempDir t;
  t.file("f.bin", "abc");
  t.dir("Out");
  const struct {
    const char* what;
    const char* name;
    DWORD access, creation, share;
  } rows[] = {
      {"a reader", "F.BIN", GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ},
      {"a truncating writer", "F.BIN", GENERIC_WRITE, CREATE_ALWAYS, 0},
      {"a writer of a new file", "NEW.BIN", GENERIC_WRITE, CREATE_NEW, 0},
      {"a reader and writer that may make the file", "NEW.BIN", GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, kShareBoth},
  };
  const std::string out = t.win("Out");
  for (const bool noLocks : {true, false}) {
    SCOPED_TRACE(noLocks ? "no locks left" : "locks again");
    VelmiRunOutOfFileLocks(noLocks);
    for (const auto& row : rows) {
      SCOPED_TRACE(row.what);
      HANDLE h = Open(t.win(row.name), row.access, row.creation, row.share);
      if (noLocks) {
        EXPECT_EQ(h, INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_BUFFER_EXCEEDED));
        EXPECT_EQ(t.read("f.bin"), "abc");
        EXPECT_FALSE(t.exists("NEW.BIN"));
      } else {
        EXPECT_NE(h, INVALID_HANDLE_VALUE);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        std::filesystem::remove(t.root() + "/NEW.BIN");
      }
    }
    const std::function<HANDLE()> holds[] = {[&] { return VelmiHoldFolderA(out.c_str()); },
                                             [&] { return VelmiHoldFolderMarkedW(Wide(out).c_str(), 2); }};
    for (const auto& take : holds) {
      HANDLE hold = take();
      if (noLocks) {
        EXPECT_EQ(hold, INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_BUFFER_EXCEEDED));
      } else {
        EXPECT_NE(hold, INVALID_HANDLE_VALUE);
        if (hold != INVALID_HANDLE_VALUE) CloseHandle(hold);
      }
    }
  }
  VelmiRunOutOfFileLocks(false);
}

TEST(Files, ReadWriteSeekAndSize) {
  TempDir t;
  HANDLE h = Open(t.win("data.bin"), GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
  EXPECT_EQ(n, 10u);
  struct Seek {
    LONG distance;
    DWORD method;
    DWORD position;
    char next;
  } seeks[] = {{4, FILE_BEGIN, 4, '4'}, {-3, FILE_END, 7, '7'}, {-2, FILE_CURRENT, 6, '6'}, {0, FILE_BEGIN, 0, '0'}};
  for (const Seek& s : seeks) {
    EXPECT_EQ(SetFilePointer(h, s.distance, nullptr, s.method), s.position);
    char c = 0;
    ASSERT_TRUE(ReadFile(h, &c, 1, &n, nullptr));
    EXPECT_EQ(c, s.next);
  }
  // Reading at the end succeeds with 0 bytes.
  SetFilePointer(h, 0, nullptr, FILE_END);
  char buf[4];
  EXPECT_TRUE(ReadFile(h, buf, 4, &n, nullptr));
  EXPECT_EQ(n, 0u);
  // Before the start fails and leaves the position.
  EXPECT_EQ(SetFilePointer(h, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NEGATIVE_SEEK));
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 10u);
  // 64-bit positions through the high word (a sparse file).
  LONG high = 1;
  EXPECT_EQ(SetFilePointer(h, 0x10, &high, FILE_BEGIN), 0x10u);
  EXPECT_EQ(high, 1);
  ASSERT_TRUE(WriteFile(h, "x", 1, &n, nullptr));
  DWORD sizeHigh = 0;
  EXPECT_EQ(GetFileSize(h, &sizeHigh), 0x11u);
  EXPECT_EQ(sizeHigh, 1u);
  // Without the high word a position past 32 bits cannot be reported.
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
  high = -1;  // -1 low 0xFFFFFFFF: back by one
  EXPECT_EQ(SetFilePointer(h, -1, &high, FILE_END), 0x10u);
  EXPECT_EQ(high, 1);
  EXPECT_TRUE(FlushFileBuffers(h));
  CloseHandle(h);
  // A read-only handle can neither write nor flush.
  h = Open(t.win("data.bin"), GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ);
  EXPECT_FALSE(WriteFile(h, "y", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(FlushFileBuffers(h));
  CloseHandle(h);
  EXPECT_FALSE(ReadFile(h, buf, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST(Files, NameOperations) {
  TempDir t;
  t.file("Save/a.txt", "a");
  EXPECT_FALSE(CreateDirectoryA(t.win("SAVE").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(CreateDirectoryA(t.win("save\\Deep").c_str(), nullptr));
  EXPECT_FALSE(CreateDirectoryA(t.win("none\\deeper").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesA(t.win("save\\deep").c_str()), DWORD(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(GetFileAttributesA(t.win("SAVE\\A.TXT").c_str()), DWORD(FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesA(t.win("save\\b.txt").c_str()), INVALID_FILE_ATTRIBUTES);
  // Moving: into a missing name works, onto an existing one does not.
  t.file("Save/b.txt", "b");
  EXPECT_FALSE(MoveFileA(t.win("save\\a.txt").c_str(), t.win("save\\B.txt").c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(MoveFileExA(t.win("save\\a.txt").c_str(), t.win("save\\B.txt").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(t.read("Save/b.txt"), "a");
  EXPECT_TRUE(MoveFileA(t.win("save\\b.txt").c_str(), t.win("save\\C.txt").c_str()));
  EXPECT_EQ(t.read("Save/C.txt"), "a");
  // Read-only files resist deletion and replacement until made normal again;
  // the earlier file stays as it was.
  EXPECT_TRUE(SetFileAttributesA(t.win("save\\c.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributesA(t.win("save\\c.txt").c_str()), DWORD(FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(DeleteFileA(t.win("save\\c.txt").c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  t.file("Save/new.txt", "new");
  EXPECT_FALSE(MoveFileExA(t.win("save\\new.txt").c_str(), t.win("save\\c.txt").c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(t.read("Save/C.txt"), "a");
  EXPECT_EQ(t.read("Save/new.txt"), "new");
  EXPECT_TRUE(SetFileAttributesW(Wide(t.win("save\\c.txt")).c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFileA(t.win("save\\c.txt").c_str()));
  EXPECT_FALSE(t.exists("Save/C.txt"));
  EXPECT_FALSE(DeleteFileA(t.win("save\\c.txt").c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  WIN32_FILE_ATTRIBUTE_DATA info;
  t.file("sized", std::string(1234, 'z'));
  ASSERT_TRUE(GetFileAttributesExA(t.win("SIZED").c_str(), GetFileExInfoStandard, &info));
  EXPECT_EQ(info.nFileSizeLow, 1234u);
}

// A plain file that no other name shares is removed whatever its read-only
// mark, which DeleteFile keeps; anything else at the name stays as it is,
// its mode too: a file of two links (a hard link to a read-only file of the
// user's), a link to a file, a folder, a pipe.
TEST(Files, ALoneFileIsRemovedWhateverItsMarkAndNothingElseIs) {
  namespace fs = std::filesystem;
  TempDir t;
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  const struct {
    const char* name;
    std::function<void(const std::string&)> make;
    bool removed;
  } cases[] = {
      {"writable file", [&](const std::string& p) { t.file(p, "left"); }, true},
      {"read-only file",
       [&](const std::string& p) {
         t.file(p, "left");
         fs::permissions(t.root() + "/" + p, readOnly);
       },
       true},
      {"hard link to a read-only file",
       [&](const std::string& p) {
         t.file("user/mine.txt", "mine");
         fs::permissions(t.root() + "/user/mine.txt", readOnly);
         fs::create_hard_link(t.root() + "/user/mine.txt", t.root() + "/" + p);
       },
       false},
      {"hard link to a writable file",
       [&](const std::string& p) {
         t.file("user/mine.txt", "mine");
         fs::create_hard_link(t.root() + "/user/mine.txt", t.root() + "/" + p);
       },
       false},
      {"link to a read-only file",
       [&](const std::string& p) {
         t.file("user/mine.txt", "mine");
         fs::permissions(t.root() + "/user/mine.txt", readOnly);
         fs::create_symlink(t.root() + "/user/mine.txt", t.root() + "/" + p);
       },
       false},
      {"folder", [&](const std::string& p) { t.dir(p); }, false},
      {"pipe", [&](const std::string& p) { ASSERT_EQ(mkfifo((t.root() + "/" + p).c_str(), 0600), 0); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string at = "left.tmp", path = t.root() + "/" + at, mine = t.root() + "/user/mine.txt";
    c.make(at);
    const bool user = fs::exists(mine);
    const fs::perms before = user ? fs::status(mine).permissions() : fs::perms::none;
    const fs::file_type kind = fs::symlink_status(path).type();
    SetLastError(NO_ERROR);
    EXPECT_EQ(VelmiDeleteLoneFileA(t.win("LEFT.TMP").c_str()), c.removed ? TRUE : FALSE);
    EXPECT_EQ(GetLastError(), c.removed ? DWORD(NO_ERROR) : DWORD(ERROR_ACCESS_DENIED));
    EXPECT_EQ(fs::exists(fs::symlink_status(path)), !c.removed);
    if (!c.removed) {
      EXPECT_EQ(fs::symlink_status(path).type(), kind);
    }
    if (user) {
      EXPECT_EQ(fs::status(mine).permissions(), before);
      EXPECT_EQ(t.read("user/mine.txt"), "mine");
      if (kind == fs::file_type::regular) {
        EXPECT_TRUE(fs::equivalent(mine, path));
      }
    }
    fs::remove_all(path);
    fs::remove_all(t.root() + "/user");
  }
  SetLastError(NO_ERROR);
  EXPECT_FALSE(VelmiDeleteLoneFileA(t.win("left.tmp").c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(VelmiDeleteLoneFileA(t.win("none\\left.tmp").c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

// SetFileAttributes on a name where a link stands changes no mode, neither
// the link's nor that of what it leads to, and says ERROR_ACCESS_DENIED;
// a file or folder at the name itself, also one reached through a linked
// folder, has its write mark set or cleared as before.
TEST(Files, SetFileAttributesNeverFollowsALinkAtTheName) {
  namespace fs = std::filesystem;
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  const fs::perms folder555 = readOnly | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  const struct {
    const char* what;
    const char* name;         // under the test's folder, given to the call
    const char* changed;      // what the mode is looked at on
    fs::perms before;         // of `changed`
    DWORD attributes;         // asked for
    bool done;                // the call's result
    DWORD error;              // when refused
    fs::perms after;          // of `changed`
  } rows[] = {
      {"a link to a read-only file, made normal", "link_ro", "mine_ro.cfg", readOnly, FILE_ATTRIBUTE_NORMAL, false,
       ERROR_ACCESS_DENIED, readOnly},
      {"a link to a writable file, made read-only", "link_rw", "mine_rw.cfg", readOnly | fs::perms::owner_write,
       FILE_ATTRIBUTE_READONLY, false, ERROR_ACCESS_DENIED, readOnly | fs::perms::owner_write},
      {"a link to a folder of mode 555", "link_folder", "folder555", folder555, FILE_ATTRIBUTE_NORMAL, false,
       ERROR_ACCESS_DENIED, folder555},
      {"a link that leads nowhere", "link_gone", "mine_ro.cfg", readOnly, FILE_ATTRIBUTE_NORMAL, false,
       ERROR_ACCESS_DENIED, readOnly},
      {"a read-only file, made normal", "mine_ro.cfg", "mine_ro.cfg", readOnly, FILE_ATTRIBUTE_NORMAL, true, NO_ERROR,
       readOnly | fs::perms::owner_write},
      {"a writable file, made read-only", "mine_rw.cfg", "mine_rw.cfg", readOnly | fs::perms::owner_write,
       FILE_ATTRIBUTE_READONLY, true, NO_ERROR, readOnly},
      {"a folder of mode 555, made normal", "folder555", "folder555", folder555, FILE_ATTRIBUTE_NORMAL, true, NO_ERROR,
       folder555 | fs::perms::owner_write},
      {"a file in a linked folder, made normal", "linked_folder\\in.cfg", "real_folder/in.cfg", readOnly,
       FILE_ATTRIBUTE_NORMAL, true, NO_ERROR, readOnly | fs::perms::owner_write},
      {"nothing at the name", "none.cfg", "mine_ro.cfg", readOnly, FILE_ATTRIBUTE_NORMAL, false, ERROR_FILE_NOT_FOUND,
       readOnly},
      {"no folder", "none\\x.cfg", "mine_ro.cfg", readOnly, FILE_ATTRIBUTE_NORMAL, false, ERROR_PATH_NOT_FOUND,
       readOnly},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    TempDir t;
    const fs::path root = t.root();
    t.file("mine_ro.cfg", "mine");
    t.file("mine_rw.cfg", "mine");
    t.dir("folder555");
    t.file("real_folder/in.cfg", "in");
    fs::create_symlink(root / "mine_ro.cfg", root / "link_ro");
    fs::create_symlink(root / "mine_rw.cfg", root / "link_rw");
    fs::create_symlink(root / "folder555", root / "link_folder");
    fs::create_symlink(root / "gone.cfg", root / "link_gone");
    fs::create_symlink(root / "real_folder", root / "linked_folder");
    fs::permissions(root / r.changed, r.before);
    SetLastError(NO_ERROR);
    const BOOL done = SetFileAttributesA(t.win(r.name).c_str(), r.attributes);
    const DWORD error = GetLastError();
    EXPECT_EQ(done != FALSE, r.done);
    if (!r.done) {
      EXPECT_EQ(error, r.error);
    }
    EXPECT_EQ(fs::status(root / r.changed).permissions(), r.after);
    if (std::string(r.name).rfind("link_", 0) == 0) {
      EXPECT_TRUE(fs::is_symlink(root / r.name));
    }
    // The wide form decides alike.
    fs::permissions(root / r.changed, r.before);
    EXPECT_EQ(SetFileAttributesW(Wide(t.win(r.name)).c_str(), r.attributes) != FALSE, r.done);
    EXPECT_EQ(fs::status(root / r.changed).permissions(), r.after);
    fs::permissions(root / r.changed, fs::perms::owner_all);
  }
}

// What stands at a name itself, and what it leads to with its links
// followed, nothing opened: a pipe or device reached through links is told
// as such, a link that leads nowhere or round in a loop leads to nothing.
TEST(Files, WhatANameLeadsTo) {
  namespace fs = std::filesystem;
  TempDir t;
  const fs::path root = t.root();
  t.file("file", "f");
  t.dir("folder");
  ASSERT_EQ(mkfifo((root / "pipe").c_str(), 0600), 0);
  fs::create_symlink(root / "file", root / "to_file");
  fs::create_symlink(root / "folder", root / "to_folder");
  fs::create_symlink(root / "pipe", root / "to_pipe");
  fs::create_symlink(root / "to_pipe", root / "to_link_to_pipe");
  fs::create_symlink("/dev/null", root / "to_device");
  fs::create_symlink(root / "gone", root / "to_nothing");
  fs::create_symlink(root / "loop_b", root / "loop_a");
  fs::create_symlink(root / "loop_a", root / "loop_b");
  const struct {
    const char* name;
    VelmiNameKind at, leadsTo;
  } rows[] = {
      {"file", VelmiNameKind::kPlainFile, VelmiNameKind::kPlainFile},
      {"folder", VelmiNameKind::kFolder, VelmiNameKind::kFolder},
      {"pipe", VelmiNameKind::kOther, VelmiNameKind::kOther},
      {"to_file", VelmiNameKind::kLink, VelmiNameKind::kPlainFile},
      {"to_folder", VelmiNameKind::kLink, VelmiNameKind::kFolder},
      {"to_pipe", VelmiNameKind::kLink, VelmiNameKind::kOther},
      {"to_link_to_pipe", VelmiNameKind::kLink, VelmiNameKind::kOther},
      {"to_device", VelmiNameKind::kLink, VelmiNameKind::kOther},
      {"to_nothing", VelmiNameKind::kLink, VelmiNameKind::kNothing},
      {"loop_a", VelmiNameKind::kLink, VelmiNameKind::kNothing},
      {"none", VelmiNameKind::kNothing, VelmiNameKind::kNothing},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(VelmiNameKindA(t.win(r.name).c_str()), r.at);
    EXPECT_EQ(VelmiNameLeadsToA(t.win(r.name).c_str()), r.leadsTo);
  }
}

// FlushFileBuffers reaches the disk; a move with MOVEFILE_WRITE_THROUGH
// flushes the folders of both names after the rename (one when they are the
// same), a move without it flushes none.  The test hook makes one flush fail
// as a disk's I/O error does, and read-only handles do not count towards it.
TEST(Files, FlushesAndWriteThroughMoves) {
  TempDir t;
  t.dir("Save");
  t.dir("Other");
  vtest::DiskFlushLog log;
  HANDLE h = Open(t.win("save\\a.tmp"), GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "abc", 3, &n, nullptr));
  EXPECT_TRUE(FlushFileBuffers(h));
  CloseHandle(h);
  EXPECT_TRUE(MoveFileExA(t.win("save\\a.tmp").c_str(), t.win("save\\a").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_TRUE(MoveFileExA(t.win("save\\a").c_str(), t.win("save\\b").c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
  EXPECT_TRUE(MoveFileExW(Wide(t.win("save\\b")).c_str(), Wide(t.win("other\\c")).c_str(), MOVEFILE_WRITE_THROUGH));
  // A move that fails flushes nothing.
  EXPECT_FALSE(MoveFileExA(t.win("save\\none").c_str(), t.win("save\\d").c_str(), MOVEFILE_WRITE_THROUGH));
  EXPECT_EQ(t.read("Other/c"), "abc");
  const std::vector<std::string> expected = {"flush a.tmp", "move a.tmp a", "move a b",   "folder Save",
                                             "move b c",    "folder Other", "folder Save"};
  EXPECT_EQ(log.Lines(), expected);

  log.Clear();
  VelmiFailFlushFileBuffers(1);
  h = Open(t.win("other\\c"), GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ);
  EXPECT_FALSE(FlushFileBuffers(h));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  CloseHandle(h);
  h = Open(t.win("other\\c"), GENERIC_WRITE, OPEN_EXISTING);
  EXPECT_TRUE(FlushFileBuffers(h));
  EXPECT_FALSE(FlushFileBuffers(h));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_IO_DEVICE));  // fsync's EIO
  EXPECT_TRUE(FlushFileBuffers(h));
  CloseHandle(h);
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"flush c", "flush c"}));

  // A folder flush that fails leaves the move done: TRUE, the flush's error
  // the last error; a move whose folders reach the disk leaves NO_ERROR.  The
  // second folder of a move across folders fails as the first does.
  log.Clear();
  VelmiFailFolderFlush(0);
  SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_TRUE(MoveFileExA(t.win("other\\c").c_str(), t.win("other\\d").c_str(), MOVEFILE_WRITE_THROUGH));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_IO_DEVICE));
  EXPECT_EQ(t.read("Other/d"), "abc");
  EXPECT_TRUE(MoveFileExA(t.win("other\\d").c_str(), t.win("save\\e").c_str(), MOVEFILE_WRITE_THROUGH));
  EXPECT_EQ(GetLastError(), DWORD(NO_ERROR));
  VelmiFailFolderFlush(1);
  EXPECT_TRUE(MoveFileExA(t.win("save\\e").c_str(), t.win("other\\f").c_str(), MOVEFILE_WRITE_THROUGH));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_IO_DEVICE));
  EXPECT_EQ(t.read("Other/f"), "abc");
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"move c d", "move d e", "folder Save", "folder Other", "move e f",
                                                   "folder Other"}));
}

// A folder opened with backup semantics flushes its entries; on a file
// system that has no way to flush folders (procfs) there is nothing to do,
// which is no failure.  A file that cannot be flushed still fails.
TEST(Files, FoldersFlush) {
  TempDir t;
  t.dir("Save");
  vtest::DiskFlushLog log;
  for (const std::string& folder : {t.win("save"), std::string("/proc/sys")}) {
    HANDLE h = CreateFileA(folder.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << folder;
    EXPECT_TRUE(FlushFileBuffers(h)) << folder;
    CloseHandle(h);
  }
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"flush Save", "flush sys"}));
  HANDLE h = Open("/dev/null", GENERIC_WRITE, OPEN_EXISTING, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(FlushFileBuffers(h));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  CloseHandle(h);
}

TEST(Files, ProgramAndCurrentPaths) {
  char path[1024];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  ASSERT_GT(n, 0u);
  std::string p(path, n);
  EXPECT_EQ(p.find('/'), std::string::npos);
  // Cutting after the last '\' and appending a name lands beside the program.
  std::string beside = p.substr(0, p.rfind('\\') + 1) + "velmi.cfg";
  char self[1024];
  ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(len, 0);
  std::string dir(self, size_t(len));
  EXPECT_EQ(VelmiResolvePathA(beside.c_str()), dir.substr(0, dir.rfind('/') + 1) + "velmi.cfg");
  // Too small a buffer: cut, terminated, size returned.
  char small[4];
  EXPECT_EQ(GetModuleFileNameA(nullptr, small, 4), 4u);
  EXPECT_EQ(small[3], 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  WCHAR wide[1024];
  EXPECT_EQ(GetModuleFileNameW(nullptr, wide, 1024), n);
  char cwd[1024];
  DWORD c = GetCurrentDirectoryA(sizeof cwd, cwd);
  ASSERT_GT(c, 0u);
  EXPECT_EQ(GetCurrentDirectoryA(0, nullptr), c + 1);
  EXPECT_EQ(VelmiResolvePathA(cwd), std::string(getcwd(self, sizeof self)));
}

TEST(Files, MappingSurvivesTheFileHandle) {
  TempDir t;
  std::string content;
  for (int i = 0; i < 10000; ++i) content += char('a' + i % 26);
  t.file("song.mp3", content);
  std::string w = t.win("SONG.MP3");
  std::u16string wide(w.begin(), w.end());
  HANDLE f = CreateFileForMappingW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  HANDLE m = CreateFileMappingW(f, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(m, nullptr);
  CloseHandle(f);
  auto* all = static_cast<const char*>(MapViewOfFile(m, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(std::string(all, content.size()), content);
  // An offset that is not page aligned.
  auto* part = static_cast<const char*>(MapViewOfFile(m, FILE_MAP_READ, 0, 4099, 100));
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(std::string(part, 100), content.substr(4099, 100));
  EXPECT_EQ(MapViewOfFile(m, FILE_MAP_READ, 0, 20000, 0), nullptr);
  EXPECT_EQ(MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0), nullptr);
  CloseHandle(m);  // the views keep the mapping
  EXPECT_EQ(all[9999], content[9999]);
  EXPECT_TRUE(UnmapViewOfFile(all));
  EXPECT_TRUE(UnmapViewOfFile(part));
  EXPECT_FALSE(UnmapViewOfFile(part));
  // Writable mapping writes through to the file; an empty file has no mapping.
  t.file("empty", "");
  HANDLE e = CreateFileA(t.win("empty").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(CreateFileMappingA(e, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_INVALID));
  HANDLE rw = CreateFileMappingA(e, nullptr, PAGE_READWRITE, 0, 8, nullptr);
  ASSERT_NE(rw, nullptr);
  auto* v = static_cast<char*>(MapViewOfFile(rw, FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_NE(v, nullptr);
  std::memcpy(v, "mapped!!", 8);
  UnmapViewOfFile(v);
  CloseHandle(rw);
  CloseHandle(e);
  EXPECT_EQ(t.read("empty"), "mapped!!");
}

TEST(Heap, LocalAllocZeroes) {
  auto* p = static_cast<unsigned char*>(LocalAlloc(LPTR, 4096));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(p[i], 0);
  EXPECT_EQ(LocalFree(p), nullptr);
  void* z = LocalAlloc(LMEM_FIXED, 0);
  EXPECT_NE(z, nullptr);
  LocalFree(z);
}

}  // namespace
