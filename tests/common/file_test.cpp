#include "common/file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/file_failure.h"
#include "tests/support/disk_flushes.h"
#include "tests/support/file_io.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::make_unique<vtest::TempFolder>("common");
    dir_ = folder_->Path();
    fs::create_directory(dir_ / "sub");
  }
  void TearDown() override {
    SetFileProfile(FileProfile::Player);
    folder_.reset();
  }
  // The game's form of a path below the temporary folder: '\' separators.
  std::string Path(const std::string& name) const { return dir_.string() + "\\" + name; }
  void Put(const std::string& name, const std::string& bytes) const { vtest::WriteText((dir_ / name).string(), bytes); }
  std::string Get(const std::string& name) const { return vtest::ReadText((dir_ / name).string()); }

  std::unique_ptr<vtest::TempFolder> folder_;
  fs::path dir_;
};

std::string Pattern(size_t n) {
  std::string s(n, 0);
  for (size_t i = 0; i < n; ++i) s[i] = char(i * 7 + 1);
  return s;
}

TEST_F(FileTest, MissingEmptyAndFolder) {
  Put("empty.dat", "");
  EXPECT_EQ(GetFileSizeByName(Path("none.dat").c_str()), 0xFFFFFFFFu);
  EXPECT_EQ(FileExists(Path("none.dat").c_str()), 0);
  EXPECT_EQ(ReadWholeFile(Path("none.dat").c_str(), nullptr, 4), nullptr);
  char buf[4];
  EXPECT_EQ(ReadFilePart(Path("none.dat").c_str(), buf, 0, 0, 4), 0u);

  EXPECT_EQ(GetFileSizeByName(Path("empty.dat").c_str()), 0u);
  DWORD size = 99;
  BYTE* image = ReadWholeFile(Path("empty.dat").c_str(), &size, 0);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(size, 0u);
  LocalFree(image);

  EXPECT_EQ(FileExists(Path("sub").c_str()), 1);
  EXPECT_EQ(GetFileSizeByName(Path("sub").c_str()), 0u);
  EXPECT_EQ(ReadWholeFile(Path("sub").c_str(), &size, 0), nullptr);
}

TEST_F(FileTest, LooksAtTheNamedPathOnly) {
  Put("a.dat", "12345");
  // A wildcard search would find a.dat for these names.
  for (const char* name : {"*.dat", "?.dat", "a.*", "*"}) {
    EXPECT_EQ(FileExists(Path(name).c_str()), 0) << name;
    EXPECT_EQ(GetFileSizeByName(Path(name).c_str()), 0xFFFFFFFFu) << name;
  }
  EXPECT_EQ(GetFileSizeByName(Path("A.DAT").c_str()), 5u);  // case as on Windows
}

TEST_F(FileTest, ReadWholeFileWithExtraBytes) {
  std::string data = Pattern(1000);
  Put("sub/data.bin", data);
  DWORD size = 0;
  BYTE* image = ReadWholeFile(Path("SUB\\Data.bin").c_str(), &size, 3);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(size, 1000u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(image), size), data);
  image[1000] = image[1001] = image[1002] = 0;  // the extra room is there
  LocalFree(image);

  image = ReadWholeFile(Path("sub\\data.bin").c_str(), nullptr, 0);
  ASSERT_NE(image, nullptr);
  LocalFree(image);
}

TEST_F(FileTest, ReadWholeFileFailsOnShortRead) {
  // Files of this kind report 4096 bytes and deliver a few.
  const char* path = "/sys/devices/system/cpu/online";
  if (access(path, R_OK) != 0) GTEST_SKIP() << "no " << path;
  ASSERT_GT(GetFileSizeByName(path), 4u);
  DWORD size = 12345;
  EXPECT_EQ(ReadWholeFile(path, &size, 1), nullptr);
  EXPECT_EQ(size, 12345u);
}

TEST_F(FileTest, ReadFilePartOrigins) {
  std::string data = Pattern(100);
  Put("part.bin", data);
  std::string path = Path("part.bin");
  struct {
    int origin;
    LONG offset;
    DWORD count;
    size_t from;
    DWORD read;
  } cases[] = {
      {0, 10, 20, 10, 20},  {1, 3, 5, 3, 5},  // current position of a fresh file is the start
      {2, -16, 16, 84, 16},                   // the last 16 bytes
      {7, 50, 8, 0, 8},                       // unknown origin: no seek
      {0, 90, 50, 90, 10},                    // short read near the end
      {0, -5, 4, 0, 0},                       // a failed seek reads nothing
      {2, -200, 4, 0, 0},
  };
  for (auto& c : cases) {
    std::vector<char> buf(c.count + 1, 0);
    DWORD read = ReadFilePart(path.c_str(), buf.data(), c.origin, c.offset, c.count);
    EXPECT_EQ(read, c.read) << c.origin << " " << c.offset;
    EXPECT_EQ(std::string(buf.data(), read), data.substr(c.from, read)) << c.origin << " " << c.offset;
  }
}

TEST_F(FileTest, WriteFileAtModes) {
  std::string path = Path("out.bin");
  std::string data = Pattern(200);
  EXPECT_EQ(WriteFileAt(path.c_str(), data.data(), 0, 0, 200, 1), 200u);
  EXPECT_EQ(Get("out.bin"), data);

  // Open-keep: bytes from offset 100 replaced, the rest kept.
  EXPECT_EQ(WriteFileAt(path.c_str(), "XXXXXXXXXX", 0, 100, 10, 0), 10u);
  std::string expected = data;
  expected.replace(100, 10, "XXXXXXXXXX");
  EXPECT_EQ(Get("out.bin"), expected);

  EXPECT_EQ(WriteFileAt(path.c_str(), "end", 2, 0, 3, 0), 3u);
  EXPECT_EQ(Get("out.bin"), expected + "end");
  EXPECT_EQ(WriteFileAt(path.c_str(), "!", 5, 999, 1, 0), 1u);  // no seek: the start
  EXPECT_EQ(Get("out.bin")[0], '!');

  // Create: only what was written remains.
  EXPECT_EQ(WriteFileAt(path.c_str(), "abcde", 0, 0, 5, 1), 5u);
  EXPECT_EQ(Get("out.bin"), "abcde");
  // Open-keep creates a missing file.
  EXPECT_EQ(WriteFileAt(Path("new.bin").c_str(), "xy", 0, 0, 2, 0), 2u);
  EXPECT_EQ(Get("new.bin"), "xy");
  EXPECT_EQ(WriteFileAt(Path("nodir\\x.bin").c_str(), "xy", 0, 0, 2, 1), 0u);
  EXPECT_EQ(WriteFileAt(path.c_str(), "xy", 0, -1, 2, 0), 0u);  // failed seek writes nothing
  EXPECT_EQ(Get("out.bin"), "abcde");
}

TEST_F(FileTest, WriteFileReplacingKeepsTheOldFileOnFailure) {
  const std::string name = "\x83\x5c\x95\x5c.dat";  // trail bytes 0x5C in the name
  EXPECT_EQ(WriteFileReplacing(Path(name).c_str(), "first", 5), 1);
  EXPECT_EQ(WriteFileReplacing(Path(name).c_str(), "second", 6), 1);
  EXPECT_EQ(Get(reinterpret_cast<const char*>(u8"ソ表.dat")), "second");
  EXPECT_FALSE(fs::exists(dir_ / u8"ソ表.dat.tmp"));
  EXPECT_EQ(WriteFileReplacing(Path("zero.dat").c_str(), "", 0), 1);
  EXPECT_TRUE(fs::exists(dir_ / "zero.dat"));

  // The temporary name cannot be created: nothing changes.
  fs::create_directory(dir_ / "busy.dat.tmp");
  Put("busy.dat", "old");
  EXPECT_EQ(WriteFileReplacing(Path("busy.dat").c_str(), "new", 3), 0);
  EXPECT_EQ(Get("busy.dat"), "old");
  // The rename fails (a folder stands at the name): the temporary file goes.
  EXPECT_EQ(WriteFileReplacing(Path("sub").c_str(), "new", 3), 0);
  EXPECT_TRUE(fs::is_directory(dir_ / "sub"));
  EXPECT_FALSE(fs::exists(dir_ / "sub.tmp"));
  EXPECT_EQ(WriteFileReplacing(Path("nodir\\x.dat").c_str(), "new", 3), 0);
  EXPECT_EQ(WriteFileReplacing(nullptr, "new", 3), 0);
}

// The converter's temporary file is made with exclusive creation: beside a
// plain file at the temporary name (another run's) it takes a name of its
// own and leaves that file as it was; a temporary file whose open was
// refused is never removed, in either profile.
TEST_F(FileTest, TheConvertersTemporaryFileIsNeverAnotherRunsFile) {
  SetFileProfile(FileProfile::Converter);
  Put("a.mp3.tmp", "another run's");
  std::string temporary;
  HANDLE made = CreateReplacingTemporary(Path("a.mp3").c_str(), &temporary);
  ASSERT_NE(made, INVALID_HANDLE_VALUE);
  const std::string own = temporary.substr(temporary.rfind('\\') + 1);
  EXPECT_NE(own, "a.mp3.tmp");
  EXPECT_EQ(IsReplacingTemporaryName(own.c_str(), "a.mp3"), 1) << own;
  CloseHandle(made);
  DeleteFileA(temporary.c_str());
  EXPECT_EQ(WriteFileReplacing(Path("a.mp3").c_str(), "new", 3), 1);
  EXPECT_EQ(Get("a.mp3"), "new");
  EXPECT_EQ(Get("a.mp3.tmp"), "another run's");
  fs::remove(dir_ / "a.mp3.tmp");

  // Held open by another program, shared with nobody: it is not opened, the
  // write goes beside it, and it stays.
  for (FileProfile profile : {FileProfile::Player, FileProfile::Converter}) {
    SetFileProfile(profile);
    HANDLE other = CreateFileA(Path("b.mp3.tmp").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    std::string left = "x";
    EXPECT_EQ(WriteFileReplacing(Path("b.mp3").c_str(), "new", 3, 1, &left), 1);
    EXPECT_EQ(left, "");
    CloseHandle(other);
    EXPECT_TRUE(fs::is_regular_file(dir_ / "b.mp3.tmp"));
    fs::remove(dir_ / "b.mp3.tmp");
    fs::remove(dir_ / "b.mp3");
  }
  for (const auto& entry : fs::directory_iterator(dir_))
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path() << " was left";

  const struct {
    const char* name;
    int is;
  } names[] = {{"a.mp3.tmp", 1},      {"a.mp3.12-3.tmp", 1}, {"a.mp3.12-.tmp", 0}, {"a.mp3.-3.tmp", 0},
               {"a.mp3.1x-3.tmp", 0}, {"a.mp3", 0},          {"b.mp3.tmp", 0},     {"a.mp3.12-3.tmp.tmp", 0}};
  for (const auto& n : names) EXPECT_EQ(IsReplacingTemporaryName(n.name, "a.mp3"), n.is) << n.name;
}

// What stands at the temporary name of a save, system.dat or velmi.cfg is
// never opened, emptied, written or removed.  The converter writes beside
// anything there but a folder; the player writes beside a plain file (one a
// killed run left, read-only or not, or a hard link to a file of the user's)
// and, beside a link, a pipe or a folder, writes nothing, keeps the earlier
// file and names what stands where.  A link at the final name is replaced,
// never written through.  The next run's removal of left temporary files
// takes the plain files of one link and leaves everything else as it
// stands: a hard link to a read-only file of the user's keeps its name, and
// the file its mode.
TEST_F(FileTest, WhatStandsAtATemporaryNameIsNeverWrittenThrough) {
  enum class At {
    kLinkToFile,
    kLinkToNothing,
    kLinkToFolder,
    kPipe,
    kFolder,
    kLeftFile,
    kReadOnlyLeftFile,
    kHardLinkToReadOnlyFile
  };
  const struct {
    At at;
    const char* what;
    const char* reason;  // the player's words for a refused write, else null
  } cases[] = {
      {At::kLinkToFile, "link to a file", "a link stands at this name; remove it"},
      {At::kLinkToNothing, "link to nothing", "a link stands at this name; remove it"},
      {At::kLinkToFolder, "link to a folder", "a link stands at this name; remove it"},
      {At::kPipe, "pipe", "a pipe or device stands at this name; remove it"},
      {At::kFolder, "folder", "a folder has that name"},
      {At::kLeftFile, "left file", nullptr},
      {At::kReadOnlyLeftFile, "read-only left file", nullptr},
      {At::kHardLinkToReadOnlyFile, "hard link to a read-only file", nullptr},
  };
  const auto isLeft = [](const char* name) {
    return IsReplacingTemporaryName(name, "save001.dat") || IsReplacingTemporaryName(name, "system.dat") ||
           IsReplacingTemporaryName(name, "velmi.cfg");
  };
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  fs::create_directory(dir_ / "user");
  fs::create_directory(dir_ / "save");
  for (FileProfile profile : {FileProfile::Player, FileProfile::Converter}) {
    SetFileProfile(profile);
    const bool player = profile == FileProfile::Player;
    for (const auto& c : cases) {
      for (const std::string name : {"save/save001.dat", "save/system.dat", "velmi.cfg"}) {
        const std::string what = std::string(c.what) + ", " + name + (player ? ", player" : ", converter");
        const fs::path final = dir_ / name, tmp = dir_ / (name + ".tmp"), mine = dir_ / "user" / "mine.txt";
        const fs::path folder = dir_ / "user" / "folder";
        vtest::WriteText(mine.string(), "the user's notes");
        fs::create_directories(folder);
        vtest::WriteText((folder / "inside.txt").string(), "inside");
        vtest::WriteText(final.string(), "earlier");
        // A reader holds the pipe open, so that a write into it would not
        // wait for one but land there, to be seen below.
        int reader = -1;
        switch (c.at) {
          case At::kLinkToFile:
            fs::create_symlink(mine, tmp);
            break;
          case At::kLinkToNothing:
            fs::create_symlink(dir_ / "user" / "missing", tmp);
            break;
          case At::kLinkToFolder:
            fs::create_directory_symlink(folder, tmp);
            break;
          case At::kPipe:
            ASSERT_EQ(mkfifo(tmp.c_str(), 0600), 0) << what;
            reader = open(tmp.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(reader, 0) << what;
            break;
          case At::kFolder:
            fs::create_directory(tmp);
            break;
          case At::kLeftFile:
          case At::kReadOnlyLeftFile:
            vtest::WriteText(tmp.string(), "left");
            if (c.at == At::kReadOnlyLeftFile) fs::permissions(tmp, fs::perms::owner_read);
            break;
          case At::kHardLinkToReadOnlyFile:
            fs::permissions(mine, readOnly);
            fs::create_hard_link(mine, tmp);
            break;
        }
        std::string game = Path(name);
        for (char& ch : game)
          if (ch == '/') ch = '\\';
        const bool refused = (player && c.reason != nullptr) || c.at == At::kFolder;
        std::string left = "x";
        EXPECT_EQ(WriteFileReplacing(game.c_str(), "new", 3, 1, &left), refused ? 0 : 1) << what;
        EXPECT_EQ(left, "") << what;
        if (refused && player) {
          const DWORD error = GetLastError();
          const FileFailure kind = ClassifyFileFailure(game.c_str(), error);
          char words[kFileFailureChars];
          FileFailureReason(words, sizeof words, kind, error, 0);
          EXPECT_STREQ(words, c.reason) << what;
          EXPECT_EQ(FileFailureAtTemporary(game.c_str(), kind), 1) << what;
        }
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(final))) << what;
        EXPECT_EQ(vtest::ReadText(final.string()), refused ? "earlier" : "new") << what;
        EXPECT_EQ(vtest::ReadText(mine.string()), "the user's notes") << what;
        EXPECT_EQ(vtest::ReadText((folder / "inside.txt").string()), "inside") << what;
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "user" / "missing"))) << what;
        const fs::file_status at = fs::symlink_status(tmp);
        switch (c.at) {
          case At::kLinkToFile:
          case At::kLinkToNothing:
          case At::kLinkToFolder:
            EXPECT_TRUE(fs::is_symlink(at)) << what;
            break;
          case At::kPipe: {
            EXPECT_TRUE(fs::is_fifo(at)) << what;
            char got[8];
            EXPECT_LE(read(reader, got, sizeof got), 0) << what << ": bytes were written into the pipe";
            close(reader);
            break;
          }
          case At::kFolder:
            EXPECT_TRUE(fs::is_directory(at)) << what;
            break;
          case At::kLeftFile:
          case At::kReadOnlyLeftFile:
            EXPECT_EQ(vtest::ReadText(tmp.string()), "left") << what;
            break;
          case At::kHardLinkToReadOnlyFile:
            EXPECT_TRUE(fs::is_regular_file(at)) << what;
            break;
        }
        // Nothing of the call's own stays beside it.
        for (const auto& entry : fs::directory_iterator(final.parent_path()))
          if (entry.path() != tmp)
            EXPECT_NE(entry.path().extension(), ".tmp") << what << ": " << entry.path() << " was left";
        // The next run removes what a killed run left, and only that.
        const fs::file_type before = fs::symlink_status(tmp).type();
        std::string held = final.parent_path().string();
        for (char& ch : held)
          if (ch == '/') ch = '\\';
        RemoveLeftTemporaries(held.c_str(), isLeft);
        const bool killedRuns = c.at == At::kLeftFile || c.at == At::kReadOnlyLeftFile;
        EXPECT_EQ(fs::symlink_status(tmp).type(), killedRuns ? fs::file_type::not_found : before) << what;
        EXPECT_EQ(vtest::ReadText(mine.string()), "the user's notes") << what;
        if (c.at == At::kHardLinkToReadOnlyFile) {
          EXPECT_EQ(fs::status(mine).permissions(), readOnly) << what;
          EXPECT_TRUE(fs::exists(tmp) && fs::equivalent(mine, tmp)) << what;
          EXPECT_EQ(fs::hard_link_count(mine), 2u) << what;
        }
        fs::permissions(mine, fs::perms::owner_read | fs::perms::owner_write);
        fs::remove(tmp);
      }
    }
  }
  // A link at the final name is replaced by the new file.
  SetFileProfile(FileProfile::Player);
  vtest::WriteText((dir_ / "user" / "mine.txt").string(), "the user's notes");
  fs::remove(dir_ / "velmi.cfg");
  fs::create_symlink(dir_ / "user" / "mine.txt", dir_ / "velmi.cfg");
  EXPECT_EQ(WriteFileReplacing(Path("velmi.cfg").c_str(), "new", 3), 1);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir_ / "velmi.cfg")));
  EXPECT_EQ(Get("velmi.cfg"), "new");
  EXPECT_EQ(vtest::ReadText((dir_ / "user" / "mine.txt").string()), "the user's notes");
}

// The new content is on the disk before the rename, and the rename before
// the call returns; a flush that fails is a failed write that keeps the
// older file.
TEST_F(FileTest, WriteFileReplacingFlushesBeforeTheRename) {
  Put("sys.dat", "old");
  vtest::DiskFlushLog log;
  EXPECT_EQ(WriteFileReplacing(Path("sys.dat").c_str(), "new", 3), 1);
  EXPECT_EQ(Get("sys.dat"), "new");
  const std::string folder = dir_.filename().string();
  EXPECT_EQ(log.Lines(),
            (std::vector<std::string>{"flush sys.dat.tmp", "move sys.dat.tmp sys.dat", "folder " + folder}));

  log.Clear();
  VelmiFailFlushFileBuffers(0);
  SetLastError(NO_ERROR);
  EXPECT_EQ(WriteFileReplacing(Path("sys.dat").c_str(), "newer", 5), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_IO_DEVICE));
  EXPECT_EQ(Get("sys.dat"), "new");
  EXPECT_FALSE(fs::exists(dir_ / "sys.dat.tmp"));
  EXPECT_TRUE(log.Lines().empty());

  // The folder's flush fails after the rename: the new content is in place,
  // the write done, and the last error tells that the disk did not confirm it.
  VelmiFailFolderFlush(0);
  EXPECT_EQ(WriteFileReplacing(Path("sys.dat").c_str(), "newest", 6), 1);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_IO_DEVICE));
  EXPECT_EQ(Get("sys.dat"), "newest");
  EXPECT_FALSE(fs::exists(dir_ / "sys.dat.tmp"));
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"flush sys.dat.tmp", "move sys.dat.tmp sys.dat"}));
  // One flush failed; the next write is confirmed.
  SetLastError(ERROR_IO_DEVICE);
  EXPECT_EQ(WriteFileReplacing(Path("sys.dat").c_str(), "last", 4), 1);
  EXPECT_EQ(GetLastError(), DWORD(NO_ERROR));
}

// A folder's flush fails only when the flush itself fails: a folder that
// cannot be opened leaves nothing that could be flushed.
TEST_F(FileTest, FlushFolderFailsOnlyOnAFailedFlush) {
  vtest::DiskFlushLog log;
  const struct {
    const char* what;
    std::string folder;
    bool flushFails;
    int result;
    DWORD error;
  } cases[] = {
      {"a folder", Path("sub"), false, 1, NO_ERROR},
      {"a folder whose flush fails", Path("sub"), true, 0, ERROR_IO_DEVICE},
      {"a missing folder", Path("none"), false, 1, NO_ERROR},
      {"below a missing folder", Path("none\\deeper"), false, 1, NO_ERROR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.flushFails) VelmiFailFlushFileBuffers(0);
    SetLastError(ERROR_INVALID_FUNCTION);
    EXPECT_EQ(FlushFolder(c.folder.c_str()), c.result);
    EXPECT_EQ(GetLastError(), c.error);
    VelmiFailFlushFileBuffers(-1);
  }
}

TEST_F(FileTest, ShiftJisNamesAndConverterProfile) {
  const std::string name = "\x83\x5c\x95\x5c.dat";  // katakana so and the kanji hyou, both with trail 0x5C
  for (FileProfile profile : {FileProfile::Player, FileProfile::Converter}) {
    SetFileProfile(profile);
    EXPECT_EQ(GetFileProfile(), profile);
    EXPECT_EQ(WriteFileAt(Path(name).c_str(), "ok", 0, 0, 2, 1), 2u);
    EXPECT_TRUE(fs::exists(dir_ / u8"ソ表.dat"));
    EXPECT_EQ(FileExists(Path(name).c_str()), 1);
    DWORD size = 0;
    BYTE* image = ReadWholeFile(Path(name).c_str(), &size, 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(image), size), "ok");
    LocalFree(image);
  }
}

TEST_F(FileTest, SjisToWideSharesOneBoundedBuffer) {
  const WCHAR* first = SjisToWide("ab\x83\x5c");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(std::u16string(first), u"abソ");
  const WCHAR* second = SjisToWide("xyz");
  EXPECT_EQ(second, first);
  EXPECT_EQ(std::u16string(first), u"xyz");

  std::string longest(2047, 'a');
  ASSERT_NE(SjisToWide(longest.c_str()), nullptr);
  EXPECT_EQ(std::u16string(SjisToWide(longest.c_str())).size(), 2047u);
  EXPECT_EQ(SjisToWide(std::string(2048, 'a').c_str()), nullptr);
  std::string kana;
  for (int i = 0; i < 1100; ++i) kana += "\x83\x5c";  // 2200 bytes, 1100 units: fits
  EXPECT_NE(SjisToWide(kana.c_str()), nullptr);
  // A path that does not fit is refused, not written past the buffer.
  EXPECT_EQ(WriteFileAt((std::string(3000, 'a')).c_str(), "x", 0, 0, 1, 1), 0u);
}

TEST(FileSlotsTest, VersionTextAndInstance) {
  char out[144];
  GetOggOverlayVersion(out);
  EXPECT_STREQ(out, "");
  SetOggOverlayVersion("1.2.3 (2005)");
  GetOggOverlayVersion(out);
  EXPECT_STREQ(out, "1.2.3 (2005)");
  // Too long: kept to 143 bytes, whole characters only.
  std::string text = std::string(142, 'v') + "\x83\x5c" + "tail";
  SetOggOverlayVersion(text.c_str());
  GetOggOverlayVersion(out);
  EXPECT_EQ(std::string(out), std::string(142, 'v'));
  SetOggOverlayVersion("");

  int dummy;
  SetInstanceHandle(reinterpret_cast<HINSTANCE>(&dummy));
  EXPECT_EQ(GetInstanceHandle(), reinterpret_cast<HINSTANCE>(&dummy));
  SetInstanceHandle(nullptr);
}

}  // namespace
