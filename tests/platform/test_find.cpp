// Directory search: Windows wildcards, "." and "..", one defined order.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <velmi_platform.h>
#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

std::vector<std::string> List(const std::string& pattern) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA d;
  HANDLE h = FindFirstFileA(pattern.c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) return names;
  do names.push_back(d.cFileName);
  while (FindNextFileA(h, &d));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(h));
  return names;
}

using Names = std::vector<std::string>;

class FindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* f : {"readme", "a.txt", "B.TXT", "b.zev", "startup.ZEV", "abc.de.f", "\xE3\x82\xBD.mes"})
      t.file(f, "x");
    t.dir("AdvData");
    t.dir(".git");
  }
  TempDir t;
};

TEST_F(FindTest, WildcardsAsOnWindows) {
  const std::string so = "\x83\x5C.mes";  // ソ.mes in 932
  // Expected lists are in the defined order: upper-cased names, byte by byte.
  const Names all = {".", "..", ".git", "a.txt", "abc.de.f", "AdvData", "B.TXT", "b.zev", "readme", "startup.ZEV", so};
  struct Case {
    const char* pattern;
    Names expected;
  } cases[] = {
      {"*.*", all},
      {"*", all},
      {"*.zev", {"b.zev", "startup.ZEV"}},
      {"?.txt", {"a.txt", "B.TXT"}},
      {"readme.*", {"readme"}},
      {"*.", {".", "..", "AdvData", "readme"}},
      {"abc.*", {"abc.de.f"}},
      {"*.de.?", {"abc.de.f"}},
      {"ADVDATA", {"AdvData"}},
      {"\x83\x5C.*", {so}},
      {"nothing*", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(List(t.win(c.pattern)), c.expected);
  }
  WIN32_FIND_DATAA d;
  EXPECT_EQ(FindFirstFileA(t.win("nothing*").c_str(), &d), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(FindFirstFileA(t.win("nodir\\*.*").c_str(), &d), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

TEST_F(FindTest, FindDataCarriesSizeAttributesAndWideNames) {
  t.file("AdvData/Music/000.PCM", std::string(3000, 'm'));
  WIN32_FIND_DATAW w;
  std::string p = t.win("advdata\\MUSIC\\000.pcm");
  HANDLE h = FindFirstFileW(std::u16string(p.begin(), p.end()).c_str(), &w);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(std::u16string(w.cFileName), u"000.PCM");
  EXPECT_EQ(w.nFileSizeLow, 3000u);
  EXPECT_EQ(w.nFileSizeHigh, 0u);
  EXPECT_EQ(w.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_FALSE(FindNextFileW(h, &w));
  FindClose(h);
  WIN32_FIND_DATAA a;
  h = FindFirstFileA(t.win("advdata").c_str(), &a);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_NE(a.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_FALSE(CloseHandle(h));  // a search closes with FindClose only
  EXPECT_TRUE(FindClose(h));
}

// A link the listing cannot follow keeps why with its entry, as
// GetFileAttributesA on its path tells it; a link that leads somewhere, and
// any other entry, has nothing kept; the find data do not change.
TEST_F(FindTest, ALinkTheListingCannotFollowKeepsWhy) {
  t.dir("links");
  const std::string links = t.win("links");
  ASSERT_EQ(symlink("no-such-file", (t.root() + "/links/dangling").c_str()), 0);
  ASSERT_EQ(symlink("loop", (t.root() + "/links/loop").c_str()), 0);
  ASSERT_EQ(symlink("../readme", (t.root() + "/links/to-file").c_str()), 0);
  t.file("links/plain", "x");
  const struct {
    const char* name;
    bool unfollowed;
  } cases[] = {{"dangling", true}, {"loop", true}, {"plain", false}, {"to-file", false}};
  WIN32_FIND_DATAA d;
  HANDLE h = FindFirstFileA((links + "\\*.*").c_str(), &d);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD error = 0;
  EXPECT_FALSE(VelmiFindLinkUnfollowed(h, &error));  // "."
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    do ASSERT_TRUE(FindNextFileA(h, &d));
    while (std::string(d.cFileName) != c.name);
    error = 0;
    EXPECT_EQ(VelmiFindLinkUnfollowed(h, &error), c.unfollowed);
    const DWORD attributes = GetFileAttributesA((links + "\\" + c.name).c_str());
    if (c.unfollowed) {
      EXPECT_EQ(attributes, INVALID_FILE_ATTRIBUTES);
      EXPECT_EQ(error, GetLastError());
      EXPECT_NE(d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    } else {
      EXPECT_EQ(error, 0u);
    }
  }
  FindClose(h);
  EXPECT_FALSE(VelmiFindLinkUnfollowed(h, &error));  // no search any more
}

// The converter's walk: depth first, dot folders skipped, "\\" accepted.
void Walk(const std::string& root, const std::string& rel, std::vector<std::string>& out) {
  WIN32_FIND_DATAA d;
  HANDLE h = FindFirstFileA((root + "\\" + rel + "\\*.*").c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    std::string name = d.cFileName;
    std::string path = rel.empty() ? name : rel + "\\" + name;
    if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (name[0] != '.') Walk(root, path, out);
    } else {
      out.push_back(path + ":" + std::to_string(d.nFileSizeLow));
    }
  } while (FindNextFileA(h, &d));
  FindClose(h);
}

TEST_F(FindTest, WalkIsReproducible) {
  t.file("AdvData/mes/b.mes", "bb");
  t.file("AdvData/mes/A.mes", "a");
  t.file("AdvData/Z.zev", "zzz");
  t.file(".git/config", "skip");
  std::vector<std::string> walk;
  Walk(t.win(), "", walk);
  EXPECT_EQ(walk, (std::vector<std::string>{"a.txt:1", "abc.de.f:1", "AdvData\\mes\\A.mes:1", "AdvData\\mes\\b.mes:2",
                                            "AdvData\\Z.zev:3", "B.TXT:1", "b.zev:1", "readme:1", "startup.ZEV:1",
                                            "\x83\x5C.mes:1"}));
}

// The code `look` gives, found as an ordinary user (root learns about any
// name whatever the modes say): in a child that drops root's identity for
// user and group 65534, or here when the tests do not run as root.  None when
// root's identity cannot be dropped.
std::optional<DWORD> AsOrdinaryUser(const std::function<DWORD()>& look) {
  if (geteuid() != 0) return look();
  int result[2];
  if (pipe(result) != 0) return std::nullopt;
  const pid_t child = fork();
  if (child == 0) {
    close(result[0]);
    if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
      _exit(1);
    const DWORD code = look();
    _exit(write(result[1], &code, sizeof code) == ssize_t(sizeof code) ? 0 : 1);
  }
  close(result[1]);
  DWORD code = 0;
  const bool read = child > 0 && ::read(result[0], &code, sizeof code) == ssize_t(sizeof code);
  close(result[0]);
  int status = 0;
  if (child > 0) waitpid(child, &status, 0);
  if (!read) return std::nullopt;
  return code;
}

// A folder that may be read but not searched (mode 644) gives its names, but
// nothing can be learned about them: the search fails with the refusal, as
// for a folder that may not be read at all, and is not taken for an empty
// folder.
TEST_F(FindTest, AFolderThatMayNotBeSearchedIsRefused) {
  t.file("AdvData/GRP/a.zev", "x");
  t.file("AdvData/closed/a.zev", "x");
  const std::string grp = t.root() + "/AdvData/GRP", closed = t.root() + "/AdvData/closed";
  ASSERT_EQ(chmod(grp.c_str(), 0644), 0);
  ASSERT_EQ(chmod(closed.c_str(), 0), 0);
  const auto search = [&](const std::string& pattern) {
    return [pattern]() -> DWORD {
      WIN32_FIND_DATAA d;
      HANDLE h = FindFirstFileA(pattern.c_str(), &d);
      if (h == INVALID_HANDLE_VALUE) return GetLastError();
      FindClose(h);
      return NO_ERROR;
    };
  };
  const std::optional<DWORD> unsearchable = AsOrdinaryUser(search(t.win("AdvData\\GRP\\*.*")));
  const std::optional<DWORD> unreadable = AsOrdinaryUser(search(t.win("AdvData\\closed\\*.*")));
  const std::optional<DWORD> listed = AsOrdinaryUser(search(t.win("AdvData\\*.*")));
  chmod(grp.c_str(), 0755);
  chmod(closed.c_str(), 0755);
  if (!unsearchable || !unreadable || !listed) GTEST_SKIP() << "root's identity could not be dropped for user 65534";
  EXPECT_EQ(*unsearchable, DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(*unreadable, DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(*listed, DWORD(NO_ERROR));
}

}  // namespace
