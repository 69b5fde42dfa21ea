// The player's files in its lock folder ($XDG_RUNTIME_DIR, else /tmp, where
// other users may write), on the real program: what another user or program
// left at one of their names (a link, a file of another user, a hard link
// to a user's file) is never
// opened, written or removed, never keeps a start out, and a request to come
// to the front that meets it fails with its own line; a start refused where
// nobody answers requests leaves none behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/player/rbp_builder.h"
#include "tests/support/patience.h"
#include "tests/support/temp_folder.h"
#include "tools/sample_game.h"

namespace {

namespace fs = std::filesystem;

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// What is planted at a name of the lock folder.
enum class Planted { kLinkToAUsersFile, kFileOfAnotherUser, kHardLinkToAUsersFile };
const struct {
  const char* what;
  Planted planted;
} kPlantings[] = {{"a link to a user's file", Planted::kLinkToAUsersFile},
                  {"a file of another user", Planted::kFileOfAnotherUser},
                  {"a hard link to a user's file", Planted::kHardLinkToAUsersFile}};

// What a line says stands at a name where the thing is planted.
const char* Told(Planted planted) {
  switch (planted) {
    case Planted::kLinkToAUsersFile:
      return "a link";
    case Planted::kFileOfAnotherUser:
      return "a file of another user";
    case Planted::kHardLinkToAUsersFile:
      break;
  }
  return "a file that another name shares";
}

// A program folder with velmi.cfg naming the data folder beside it, which
// holds the packs of every configuration; the lock folder is the test's own.
class LockFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeTempDir("lock_folder");
    ASSERT_FALSE(dir.empty());
    locks = dir + "/locks";
    fs::create_directories(locks);
    fs::create_directories(dir + "/data");
    for (const char* pack : {"grpack.mlz", "grpack_v.mlz"})
      ASSERT_TRUE(WritePack(dir + "/data/" + pack, TitleSystemPictures(), false));
    fs::create_directories(dir + "/a");
    const std::string cfg = "[GAME_INST_FOLDER]\r\nDATA01=..\\data\\\r\n";
    ASSERT_TRUE(WriteFileBytes(dir + "/a/velmi.cfg", Bytes(cfg.begin(), cfg.end())));
    const std::string quit = "5 quit\n";
    ASSERT_TRUE(WriteFileBytes(dir + "/quit.script", Bytes(quit.begin(), quit.end())));
    const std::string notes = "the user's notes\n";
    ASSERT_TRUE(WriteFileBytes(dir + "/user.txt", Bytes(notes.begin(), notes.end())));
    ASSERT_EQ(chmod((dir + "/user.txt").c_str(), 0644), 0);
    exe = dir + "/a/player_ce42";
    fs::copy_file(PLAYER_CE42, exe);
    fs::permissions(exe, fs::perms::owner_exec, fs::perm_options::add);
  }
  void TearDown() override {
    e2e::EndUnwaited(started);
    if (HasFailure())
      vtest::KeepScratchFolders();
    else
      vtest::RemoveTree(dir);
  }
  // A headless run that quits after a few frames, its lock folder named by
  // XDG_RUNTIME_DIR.
  long Start(const std::string& lockDir, const std::string& hold, const std::string& errFile) {
    setenv("XDG_RUNTIME_DIR", lockDir.c_str(), 1);
    std::vector<std::string> env = {"VELMI_HEADLESS=1", "VELMI_DEVICE_SCRIPT=" + dir + "/quit.script",
                                    "SDL_AUDIODRIVER=dummy"};
    if (!hold.empty()) env.push_back("VELMI_PLAYER_HOLD=" + hold);
    const long process = e2e::StartProgram(exe, env, errFile);
    started.push_back(process);
    return process;
  }
  // Puts the planted thing at `path`: true when it stands there.
  bool Plant(Planted planted, const std::string& path) {
    std::error_code ec;
    fs::remove(path, ec);
    if (planted == Planted::kLinkToAUsersFile) return symlink((dir + "/user.txt").c_str(), path.c_str()) == 0;
    if (planted == Planted::kHardLinkToAUsersFile) return link((dir + "/user.txt").c_str(), path.c_str()) == 0;
    const std::string text = "another user's\n";
    return WriteFileBytes(path, Bytes(text.begin(), text.end())) &&
           chown(path.c_str(), e2e::kOrdinaryUser, e2e::kOrdinaryUser) == 0;
  }
  // The planted thing is still there as it was, and the user's file byte
  // for byte.
  void ExpectUntouched(Planted planted, const std::string& path) {
    EXPECT_EQ(Text(ReadFileBytes(dir + "/user.txt")), "the user's notes\n");
    struct stat st {}, user {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0) << path;
    ASSERT_EQ(stat((dir + "/user.txt").c_str(), &user), 0);
    EXPECT_EQ(user.st_mode & 07777, mode_t(0644));
    if (planted == Planted::kLinkToAUsersFile) {
      EXPECT_TRUE(S_ISLNK(st.st_mode)) << path;
    } else if (planted == Planted::kHardLinkToAUsersFile) {
      EXPECT_EQ(st.st_ino, user.st_ino) << path;
    } else {
      EXPECT_TRUE(S_ISREG(st.st_mode)) << path;
      EXPECT_EQ(st.st_uid, uid_t(e2e::kOrdinaryUser)) << path;
      EXPECT_EQ(Text(ReadFileBytes(path)), "another user's\n") << path;
    }
  }
  // The request to come to the front addressed to a folder.
  std::string RequestFor(const std::string& lockDir, const std::string& folder) const {
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0) return "";
    char name[80];
    std::snprintf(name, sizeof name, "/velmi-folder-%llx-%llx.raise", static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    return lockDir + name;
  }
  std::set<std::string> Named(const std::string& folder, const std::string& ending) const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name.size() >= ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
        names.insert(entry.path().string());
    }
    return names;
  }
  std::string dir, locks, exe;
  std::vector<long> started;
};

// A lock file's name taken by something planted, and held locked there:
// the player starts and runs as alone, unlocked.
TEST_F(LockFolder, APlantedLockFileNeverKeepsAStartOut) {
  const std::string aloneErr = dir + "/alone.err";
  ASSERT_EQ(e2e::WaitForProgram(Start(locks, "", aloneErr), vtest::kPatienceSeconds), 0)
      << Text(ReadFileBytes(aloneErr));
  const std::string alone = Text(ReadFileBytes(aloneErr));
  const std::set<std::string> lockFiles = Named(locks, ".lock");
  ASSERT_FALSE(lockFiles.empty());
  for (const auto& c : kPlantings) {
    SCOPED_TRACE(c.what);
    std::vector<int> held;
    for (const std::string& path : lockFiles) {
      ASSERT_TRUE(Plant(c.planted, path)) << path;
      // Held by its owner: a copy that took it for its own would see
      // another copy running.  (The links all lead to one file.)
      const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0) << path;
      ASSERT_EQ(flock(fd, LOCK_SH | LOCK_NB), 0) << path;
      held.push_back(fd);
    }
    fs::remove(dir + "/data/save/system.dat");
    const std::string err = dir + "/planted.err";
    EXPECT_EQ(e2e::WaitForProgram(Start(locks, "", err), vtest::kPatienceSeconds), 0) << Text(ReadFileBytes(err));
    EXPECT_EQ(Text(ReadFileBytes(err)), alone);
    EXPECT_EQ(Text(ReadFileBytes(dir + "/data/save/system.dat")).substr(0, 4), "YMS0");
    for (const int fd : held) close(fd);
    for (const std::string& path : lockFiles) ExpectUntouched(c.planted, path);
  }
}

// A start refused at the program folder asks the first run to the front by
// a request file: one planted at its name is left there, the request fails
// with a line that says what stands there, and the first run is not asked.
TEST_F(LockFolder, APlantedRequestFileIsLeftAndTold) {
  for (const auto& c : kPlantings) {
    SCOPED_TRACE(c.what);
    const std::string release = dir + "/release", firstErr = dir + "/first.err", secondErr = dir + "/second.err";
    fs::remove(release);
    fs::remove(release + ".reached");
    const long first = Start(locks, "program-folder:" + release, firstErr);
    ASSERT_GT(first, 0);
    ASSERT_TRUE(e2e::ReachedOrEnded(release + ".reached", first)) << Text(ReadFileBytes(firstErr));
    const std::string request = RequestFor(locks, dir + "/a");
    ASSERT_TRUE(Plant(c.planted, request));

    EXPECT_EQ(e2e::WaitForProgram(Start(locks, "", secondErr), vtest::kPatienceSeconds), 0);
    const std::string err = Text(ReadFileBytes(secondErr));
    const std::string what = Told(c.planted);
    EXPECT_NE(err.find("player_ce42: " + request + ": " + what +
                       " stands at this name; the running copy was not asked to the front; remove it\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("player_ce42: player_ce42 already runs from the program folder " + dir + "/a/\n"),
              std::string::npos)
        << err;

    ASSERT_TRUE(WriteFileBytes(release, Bytes()));
    EXPECT_EQ(e2e::WaitForProgram(first, vtest::kPatienceSeconds), 0) << Text(ReadFileBytes(firstErr));
    EXPECT_EQ(Text(ReadFileBytes(firstErr)).find("brought to the front"), std::string::npos)
        << Text(ReadFileBytes(firstErr));
    ExpectUntouched(c.planted, request);
    fs::remove(request);
  }
}

// A start refused where nobody answers its request in its lock folder (the
// converter holds the data folder, or the first player has another lock
// folder) leaves no request there.
TEST_F(LockFolder, ARefusedStartLeavesNoUnansweredRequest) {
  const std::string game = dir + "/game";
  vtools::SampleTable table;
  table.push_back(vtools::TextFile("QR2.exe", "marker"));
  table.push_back(vtools::PictureFile("AdvData\\CG\\a.zev", {vtools::ZevVariant::Deflate, 24, 16, 16}));
  ASSERT_TRUE(vtools::WriteSampleGame(game, table));
  const std::string release = dir + "/release", firstErr = dir + "/first.err", secondErr = dir + "/second.err";
  for (const bool converter : {false, true}) {
    SCOPED_TRACE(converter ? "the converter holds the data folder" : "a player with another lock folder");
    fs::remove(release);
    fs::remove(release + ".reached");
    const std::string ownLocks = dir + (converter ? "/converter-locks" : "/own-locks");
    fs::create_directories(ownLocks);
    long first;
    if (converter) {
      // The run writes into <dir>/data, the player's data folder (its pack
      // replaces the title's: this case comes last).
      first = e2e::StartProgram(CONVERT_GAME, {"VELMI_CONVERT_HOLD=folder:" + release}, firstErr,
                                {"--no-sound", game, dir});
      started.push_back(first);
    } else {
      first = Start(ownLocks, "program-folder:" + release, firstErr);
    }
    ASSERT_GT(first, 0);
    ASSERT_TRUE(e2e::ReachedOrEnded(release + ".reached", first)) << Text(ReadFileBytes(firstErr));

    EXPECT_EQ(e2e::WaitForProgram(Start(locks, "", secondErr), vtest::kPatienceSeconds), 0);
    const std::string err = Text(ReadFileBytes(secondErr));
    EXPECT_NE(err.find(converter ? " is in use by another program\n" : " already runs from the program folder "),
              std::string::npos)
        << err;
    EXPECT_EQ(Named(locks, ".raise"), std::set<std::string>{});

    ASSERT_TRUE(WriteFileBytes(release, Bytes()));
    EXPECT_EQ(e2e::WaitForProgram(first, vtest::kPatienceSeconds), 0) << Text(ReadFileBytes(firstErr));
  }
}

}  // namespace
