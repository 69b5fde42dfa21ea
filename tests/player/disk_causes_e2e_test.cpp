// The players on folders and files the disk will not let them use, as a
// user meets them: a save folder that cannot be made, data that may not be
// read, settings and system data marked read-only.  Each is told with the
// disk's own reason, in the box and on the error stream.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <velmi_x_testing.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/player_builds.h"
#include "tests/player/box_words.h"
#include "tests/player/rbp_builder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/patience.h"
#include "tools/mes_text.h"

namespace {

namespace fs = std::filesystem;

using Build = e2e::PlayerBuild;

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The words the boxes and lines use, UTF-8.
// リンクが循環しています。
const std::string kLinkLoop =
    "\xE3\x83\xAA\xE3\x83\xB3\xE3\x82\xAF\xE3\x81\x8C\xE5\xBE\xAA\xE7\x92\xB0\xE3\x81\x97\xE3\x81\xA6\xE3\x81\x84"
    "\xE3\x81\xBE\xE3\x81\x99\xE3\x80\x82";
// 読み取り専用のディスクです。
const std::string kReadOnlyDisk =
    "\xE8\xAA\xAD\xE3\x81\xBF\xE5\x8F\x96\xE3\x82\x8A\xE5\xB0\x82\xE7\x94\xA8\xE3\x81\xAE\xE3\x83\x87\xE3\x82\xA3"
    "\xE3\x82\xB9\xE3\x82\xAF\xE3\x81\xA7\xE3\x81\x99\xE3\x80\x82";
// フォルダが見つかりません
const std::string kNoFolder =
    "\xE3\x83\x95\xE3\x82\xA9\xE3\x83\xAB\xE3\x83\x80\xE3\x81\x8C\xE8\xA6\x8B\xE3\x81\xA4\xE3\x81\x8B\xE3\x82\x8A"
    "\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93";
// ゲームのデータが見つかりません。
const std::string kDataNotFound =
    "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0\xE3\x81\xAE\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF\xE3\x81\x8C\xE8\xA6\x8B"
    "\xE3\x81\xA4\xE3\x81\x8B\xE3\x82\x8A\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93\xE3\x80\x82";
// ゲームのデータが壊れています。
const std::string kDataDamaged =
    "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0\xE3\x81\xAE\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF\xE3\x81\x8C\xE5\xA3\x8A"
    "\xE3\x82\x8C\xE3\x81\xA6\xE3\x81\x84\xE3\x81\xBE\xE3\x81\x99\xE3\x80\x82";
// ゲームのデータを開けませんでした。
const std::string kDataNotOpened =
    "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0\xE3\x81\xAE\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF\xE3\x82\x92\xE9\x96\x8B"
    "\xE3\x81\x91\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93\xE3\x81\xA7\xE3\x81\x97\xE3\x81\x9F\xE3\x80\x82";
// 開けないファイル:
const std::string kNotOpenedLabel =
    "\xE9\x96\x8B\xE3\x81\x91\xE3\x81\xAA\xE3\x81\x84\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB: ";
// ヴェルミちゃん: the game window's title
const std::string kWindowTitle = "\xE3\x83\xB4\xE3\x82\xA7\xE3\x83\xAB\xE3\x83\x9F\xE3\x81\xA1\xE3\x82\x83\xE3\x82\x93";
// システムエラー
const std::string kSystemError = "\xE3\x82\xB7\xE3\x82\xB9\xE3\x83\x86\xE3\x83\xA0\xE3\x82\xA8\xE3\x83\xA9\xE3\x83\xBC";

class DiskCauses : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    b = e2e::kPlayerBuilds[GetParam()];
    dir = MakeTempDir(b.name);
    ASSERT_FALSE(dir.empty());
    prog = dir + "/prog";
    data = prog + "/data";
    fs::create_directories(data);
    exe = prog + "/" + std::string(std::strrchr(b.player, '/') + 1);
    std::error_code ec;
    fs::copy_file(b.player, exe, fs::copy_options::overwrite_existing, ec);
    ASSERT_FALSE(ec) << ec.message();
    fs::permissions(exe, fs::status(b.player).permissions());
  }
  void TearDown() override {
    // Folders a case closed are opened again, so that they can be removed.
    std::error_code ec;
    for (const std::string& d : opened) fs::permissions(d, fs::perms::owner_all, ec);
    if (HasFailure())
      vtest::KeepScratchFolders();
    else
      vtest::RemoveTree(dir);
  }
  // The story pack: the title's pictures and one message to save at.
  void WriteStoryPack(const std::string& path) {
    std::vector<std::pair<std::string, Bytes>> entries = TitleSystemPictures();
    std::string error;
    Bytes story;
    ASSERT_TRUE(vtools::AssembleMes("OP_MESSAGE \"test\"\nOP_WAIT_PAGE 0\n", &story, &error)) << error;
    entries.push_back({"AdvData\\mes\\fst_1216_a1_cmn.mes", story});
    ASSERT_TRUE(WritePack(path, entries, false));
  }
  // An executable shell script of that text, its arguments passed on.
  std::string Wrapper(const std::string& name, const std::string& body) {
    const std::string path = dir + "/" + name;
    const std::string text = "#!/bin/sh\n" + body + "\n";
    EXPECT_TRUE(WriteFileBytes(path, Bytes(text.begin(), text.end())));
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    return path;
  }
  // The player as an ordinary user: root reads and writes whatever the
  // modes say, so a root run goes through setpriv as user 65534, and the
  // folders that user must write in are opened to everyone.  Empty, with
  // the reason in *skip, when that cannot be had.
  std::string AsUser(std::string* skip) {
    if (geteuid() != 0) return exe;
    for (const std::string& d : {dir, prog}) fs::permissions(d, fs::perms::all);
    const std::string wrapper = dir + "/as_user.sh";
    return e2e::WriteUserWrapper(exe, wrapper, skip) ? wrapper : "";
  }
  // The player with `folder` mounted read-only over itself, in a mount
  // namespace of its own (a user namespace too when not root).  Empty,
  // with the reason in *skip, when the system does not allow one.
  std::string OnReadOnlyMount(const std::string& folder, std::string* skip) {
    const std::string unshare = geteuid() == 0 ? "unshare -m" : "unshare -rm";
    if (std::system((unshare + " true >/dev/null 2>&1").c_str()) != 0) {
      *skip = "no private mount namespace (" + unshare + ")";
      return "";
    }
    const std::string inner = Wrapper("read_only.sh", "mount --bind '" + folder + "' '" + folder +
                                                          "' && mount -o remount,ro,bind '" + folder + "' '" + folder +
                                                          "' && exec '" + exe + "' \"$@\"");
    return Wrapper("unshared.sh", "exec " + unshare + " /bin/sh '" + inner + "' \"$@\"");
  }
  void Close(const std::string& folder, fs::perms mode) {
    fs::permissions(folder, mode);
    opened.push_back(folder);
  }
  struct Run {
    int status;
    std::string err;
  };
  Run RunPlayer(const std::string& run, const std::string& script, const char* name) {
    const std::string scriptPath = dir + "/" + name + ".script";
    EXPECT_TRUE(WriteFileBytes(scriptPath, Bytes(script.begin(), script.end())));
    const std::string errFile = dir + "/" + name + ".err";
    const long process = e2e::StartProgram(
        run, {"VELMI_HEADLESS=1", "VELMI_LOCK_DIR=" + dir, "VELMI_DEVICE_SCRIPT=" + scriptPath, "VELMI_FAKE_CLOCK=100000"},
        errFile);
    const int status = e2e::WaitForProgram(process, 120);
    return {status, Text(ReadFileBytes(errFile))};
  }
  // A new game from the title, SAVE_001 of the pop-up menu at its first
  // message, and a quit.
  static std::string SaveAtFirstMessage() {
    e2e::DeviceScript play;
    play.Wait("0 11 3000").Press("C").Wait("0 12 100").Press("DOWN").Press("C").Wait("99 * 600");
    play.frame += 40;
    play.Press("B").Press("DOWN").Press("DOWN").Press("RIGHT").Press("DOWN").Press("RIGHT");
    play.frame += 5;
    play.Line(10, "quit");
    return play.text;
  }
  std::string PlayerName() const { return std::strrchr(b.player, '/') + 1; }
  Build b;
  std::string dir, prog, data, exe;
  std::vector<std::string> opened;
};

size_t CountOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// No save/ in the data folder yet, and the disk will not make it: the data
// folder belongs to another user, lies on a read-only disk, or save/ is a
// link to itself.  The save is told in one box and system.dat in one line
// at the end, each with the reason the disk gave, never "folder not found";
// the run ends with status 1.
TEST_P(DiskCauses, ASaveFolderThatCannotBeMadeIsToldWithTheDisksReason) {
  WriteStoryPack(data + "/" + b.pack);
  const std::string save = data + "/save";
  const struct {
    const char* what;
    const std::string* box;  // the reason in the box
    const char* line;        // the reason on system.dat's line
  } cases[] = {
      {"a data folder of another user", &box_words::kNoPermission, "no permission"},
      {"a data folder on a read-only disk", &kReadOnlyDisk, "read-only disk"},
      {"save/ a link to itself", &kLinkLoop, "a link leads round in a loop"},
  };
  for (const auto& c : cases) {
    std::error_code ec;
    fs::remove(save, ec);
    fs::permissions(data, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    std::string run = exe, skip;
    if (c.box == &box_words::kNoPermission) {
      // The data folder stays root's when root runs the test; another user's
      // folder that this one may not write in otherwise.
      run = AsUser(&skip);
      if (geteuid() != 0) Close(data, fs::perms::owner_read | fs::perms::owner_exec);
    } else if (c.box == &kReadOnlyDisk) {
      run = OnReadOnlyMount(data, &skip);
    } else {
      ASSERT_EQ(symlink("save", save.c_str()), 0);
    }
    if (run.empty()) {
      std::printf("[  SKIPPED ] %s: %s\n", c.what, skip.c_str());
      continue;
    }
    const Run r = RunPlayer(run, SaveAtFirstMessage(), "save");
    const std::string& err = r.err;
    EXPECT_EQ(r.status, 1) << c.what << "\n" << err;
    const std::string box =
        "message box [Error] " +
        box_words::NamedLines(PlayerName(), box_words::kNotSaved + "\n" + save + "/save001.dat\n" + *c.box + "\n");
    EXPECT_NE(err.find(box), std::string::npos) << c.what << "\n" << err;
    EXPECT_EQ(CountOf(err, "message box [Error] "), 1u) << c.what << "\n" << err;
    EXPECT_NE(err.find(PlayerName() + ": system.dat could not be written: " + save + "/system.dat: " + c.line + "\n"),
              std::string::npos)
        << c.what << "\n"
        << err;
    EXPECT_EQ(err.find(kNoFolder), std::string::npos) << c.what << "\n" << err;
    EXPECT_EQ(err.find("folder not found"), std::string::npos) << c.what << "\n" << err;
    EXPECT_EQ(err.find(kSystemError), std::string::npos) << c.what << "\n" << err;
    EXPECT_EQ(err.find("system error"), std::string::npos) << c.what << "\n" << err;
    EXPECT_FALSE(fs::is_directory(save, ec)) << c.what;
    fs::permissions(data, fs::perms::owner_all);
  }
}

// Data the player may not read.  A data folder that may not be read (mode
// 000, or 600: listed but not searched) gets the disk's reason below its
// line, and so does a DATA folder of velmi.cfg; a pack there that may not be
// opened is told with the open's reason, without the advice to convert
// again: the data is not damaged.  Only a pack that opens and does not read
// is.  Nothing is written; the run ends with status 1.
TEST_P(DiskCauses, DataThatMayNotBeReadIsToldWithTheDisksReason) {
  std::string skip;
  const std::string run = AsUser(&skip);
  if (run.empty()) GTEST_SKIP() << skip;
  ASSERT_TRUE(WritePack(dir + "/good.mlz", TitleSystemPictures(), false));
  const Bytes good = ReadFileBytes(dir + "/good.mlz");
  const std::string locked = dir + "/locked";
  const fs::perms readable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec;
  const std::string pack = data + "/" + b.pack;
  enum Lock { kDataFolder000, kDataFolder600, kPack000, kDataKeyFolder000, kPackCut };
  const struct {
    const char* what;
    Lock lock;
    const std::string* headline;
    const char* reasonAfter;  // the line the reason follows, below dir
    bool advice;              // how to make the data, with convVelmi
  } cases[] = {
      {"a data folder of mode 000", kDataFolder000, &kDataNotOpened, "/prog/data/\n    ", false},
      {"a data folder of mode 600", kDataFolder600, &kDataNotOpened, "/prog/data/\n    ", false},
      {"a pack of mode 000", kPack000, &kDataNotOpened, "/prog/data/", false},
      {"a DATA folder of mode 000, none beside the program", kDataKeyFolder000, &kDataNotFound,
       "/locked/\n    ", true},
      {"a pack cut short", kPackCut, &kDataDamaged, nullptr, true},
  };
  for (const auto& c : cases) {
    fs::remove_all(locked);
    fs::permissions(data, readable);
    fs::remove_all(data);
    fs::create_directories(data);
    fs::permissions(data, readable);
    std::string cfg = "[MUSIC_CONFIG]\r\nMASTER_VOL=50\r\n";
    if (c.lock == kDataKeyFolder000) {
      fs::create_directories(locked);
      ASSERT_TRUE(WriteFileBytes(locked + "/" + b.pack, good));
      Close(locked, fs::perms::none);
      cfg += "[GAME_INST_FOLDER]\r\nDATA01=" + locked + "\r\n";
    } else {
      ASSERT_TRUE(WriteFileBytes(pack, c.lock == kPackCut ? Bytes(good.begin(), good.end() - 40) : good));
      fs::permissions(pack, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
    if (c.lock == kPack000) fs::permissions(pack, fs::perms::none);
    if (c.lock == kDataFolder000 || c.lock == kDataFolder600) {
      // The user's own folder, which the mode alone keeps from being read.
      if (geteuid() == 0) {
        ASSERT_EQ(chown(data.c_str(), 65534, 65534), 0);
      }
      Close(data, c.lock == kDataFolder000 ? fs::perms::none : fs::perms::owner_read | fs::perms::owner_write);
    }
    ASSERT_TRUE(WriteFileBytes(prog + "/velmi.cfg", Bytes(cfg.begin(), cfg.end())));
    const Run r = RunPlayer(run, "30 quit\n", "data");
    const std::string& err = r.err;
    EXPECT_EQ(r.status, 1) << c.what << "\n" << err;
    const size_t box = err.find("message box [Error] " + *c.headline + "\n");
    ASSERT_NE(box, std::string::npos) << c.what << "\n" << err;
    EXPECT_EQ(CountOf(err, "message box [Error] "), 1u) << c.what << "\n" << err;
    if (c.lock == kPack000) {
      EXPECT_NE(err.find(kNotOpenedLabel + pack + "\n" + PlayerName() + ": " + box_words::kNoPermission + "\n", box),
                std::string::npos)
          << c.what << "\n"
          << err;
    }
    if (c.reasonAfter && c.lock != kPack000) {
      EXPECT_NE(
          err.find(dir + box_words::NamedLines(PlayerName(), c.reasonAfter) + box_words::kNoPermission + "\n", box),
          std::string::npos)
          << c.what << "\n"
          << err;
    }
    // Folders that could be looked in have no reason line.
    if (c.lock == kPack000 || c.lock == kDataKeyFolder000 || c.lock == kPackCut) {
      EXPECT_NE(err.find("  " + data + "/\n", box), std::string::npos) << c.what << "\n" << err;
      EXPECT_EQ(err.find("  " + data + "/\n" + PlayerName() + ":     ", box), std::string::npos) << c.what << "\n"
                                                                                                 << err;
    }
    EXPECT_EQ(err.find("convVelmi", box) != std::string::npos, c.advice) << c.what << "\n" << err;
    for (const std::string* other : {&kDataNotFound, &kDataDamaged, &kDataNotOpened}) {
      if (other != c.headline) {
        EXPECT_EQ(err.find(*other), std::string::npos) << c.what << "\n" << err;
      }
    }
    if (!c.reasonAfter) {
      EXPECT_EQ(err.find(box_words::kNoPermission), std::string::npos) << c.what << "\n" << err;
    }
    // Nothing written.
    EXPECT_EQ(Text(ReadFileBytes(prog + "/velmi.cfg")), cfg) << c.what;
    fs::permissions(data, readable);
    EXPECT_FALSE(fs::exists(data + "/save")) << c.what;
  }
}

// A system.dat marked read-only (mode 444) is kept as it is: the end of the
// run tells it in the read-only words and ends with status 1.  velmi.cfg is
// the program's own settings file: one marked read-only is made writable and
// written, as every run's end writes it.
TEST_P(DiskCauses, ReadOnlySystemDataIsKeptAndToldAndTheSettingsAreWritten) {
  ASSERT_TRUE(WritePack(data + "/" + b.pack, TitleSystemPictures(), false));
  const std::string save = data + "/save";
  const std::string cfg = prog + "/velmi.cfg", system = save + "/system.dat";
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  const fs::perms writable = readOnly | fs::perms::owner_write;
  const std::string cfgText = "[MUSIC_CONFIG]\r\nMASTER_VOL=50\r\n";
  // The variables and three empty lists.
  Bytes systemBytes(4 + 105472 + 3 * 8, 0);
  std::memcpy(systemBytes.data(), "YMS0", 4);
  for (const std::string* file : {&cfg, &system}) {
    fs::create_directories(save);
    ASSERT_TRUE(WriteFileBytes(cfg, Bytes(cfgText.begin(), cfgText.end())));
    ASSERT_TRUE(WriteFileBytes(system, systemBytes));
    fs::permissions(cfg, writable);
    fs::permissions(system, writable);
    fs::permissions(*file, readOnly);
    const Run r = RunPlayer(exe, "30 quit\n", "read_only");
    const std::string& err = r.err;
    const std::string name = file == &cfg ? "velmi.cfg" : "system.dat";
    EXPECT_NE(Text(ReadFileBytes(cfg)), cfgText) << name;  // the settings are written
    if (file == &cfg) {
      EXPECT_EQ(r.status, 0) << err;
      EXPECT_EQ(err.find(" could not be written: "), std::string::npos) << err;
      EXPECT_EQ(fs::status(cfg).permissions(), writable);
    } else {
      EXPECT_EQ(r.status, 1) << err;
      EXPECT_NE(err.find(PlayerName() + ": system.dat could not be written: " + system + ": the file is read-only\n"),
                std::string::npos)
          << err;
      EXPECT_EQ(CountOf(err, " could not be written: "), 1u) << err;
      EXPECT_EQ(fs::status(system).permissions(), readOnly);
      EXPECT_EQ(ReadFileBytes(system), systemBytes);
    }
    EXPECT_EQ(err.find("message box"), std::string::npos) << name << "\n" << err;
    EXPECT_FALSE(fs::exists(*file + ".tmp")) << name;
    fs::permissions(*file, writable);
  }
}

// The run's end changes the mode of nothing at velmi.cfg but the plain file
// of one link that the run read: a read-only one is made writable and
// replaced, as the program's own settings file.  A link to a read-only file
// of the user's is replaced by the new file, the user's file left byte for
// byte and mode for mode; a read-only velmi.cfg that another name shares is
// kept and its write told as refused; a link to a folder of mode 555, a
// folder of mode 555 and, for an ordinary user, a velmi.cfg of mode 000 are
// not read, and are kept and told.  Each told one ends the run with status
// 1.
TEST_P(DiskCauses, OnlyThePlainSettingsFileTheRunReadIsMadeWritable) {
  ASSERT_TRUE(WritePack(data + "/" + b.pack, TitleSystemPictures(), false));
  const std::string cfg = prog + "/velmi.cfg", mine = dir + "/mine.cfg", other = dir + "/other.cfg";
  const std::string folder = dir + "/mine.folder";
  const std::string cfgText = "[MUSIC_CONFIG]\r\nMASTER_VOL=50\r\n";
  const Bytes cfgBytes(cfgText.begin(), cfgText.end());
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  const fs::perms folder555 = readOnly | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  enum class At { kLinkToReadOnlyFile, kLinkToFolder555, kFolder555, kReadOnlyOfTwoLinks, kReadOnly, kMode000 };
  const struct {
    const char* what;
    At at;
    const char* endReason;  // velmi.cfg's line at the end, or null when it is written
  } cases[] = {
      {"a link to a read-only file", At::kLinkToReadOnlyFile, nullptr},
      {"a link to a folder of mode 555", At::kLinkToFolder555,
       "a link stands at this name that leads to no file that can be read"},
      {"a folder of mode 555", At::kFolder555, "a folder stands at this name"},
      {"a read-only file of two links", At::kReadOnlyOfTwoLinks, "the file is read-only"},
      {"a read-only file of one link", At::kReadOnly, nullptr},
      {"a file of mode 000 of the user's, for the user", At::kMode000, "the file cannot be read whole"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    for (const std::string& p : {cfg, folder}) fs::permissions(p, fs::perms::owner_all, ec);
    for (const std::string& p : {cfg, mine, other, folder}) fs::remove_all(p, ec);
    fs::remove_all(data + "/save", ec);
    std::string run = exe;
    switch (c.at) {
      case At::kLinkToReadOnlyFile:
        ASSERT_TRUE(WriteFileBytes(mine, cfgBytes));
        fs::permissions(mine, readOnly);
        fs::create_symlink(mine, cfg);
        break;
      case At::kLinkToFolder555:
        fs::create_directories(folder);
        fs::permissions(folder, folder555);
        fs::create_symlink(folder, cfg);
        break;
      case At::kFolder555:
        fs::create_directories(cfg);
        fs::permissions(cfg, folder555);
        break;
      case At::kReadOnlyOfTwoLinks:
        ASSERT_TRUE(WriteFileBytes(cfg, cfgBytes));
        fs::create_hard_link(cfg, other);
        fs::permissions(cfg, readOnly);
        break;
      case At::kReadOnly:
        ASSERT_TRUE(WriteFileBytes(cfg, cfgBytes));
        fs::permissions(cfg, readOnly);
        break;
      case At::kMode000: {
        std::string skip;
        run = AsUser(&skip);
        if (run.empty()) {
          std::printf("[  SKIPPED ] %s: %s\n", c.what, skip.c_str());
          continue;
        }
        // The user's own file, and a data folder the user may write in.
        ASSERT_TRUE(WriteFileBytes(cfg, cfgBytes));
        if (geteuid() == 0) {
          ASSERT_EQ(chown(cfg.c_str(), e2e::kOrdinaryUser, e2e::kOrdinaryUser), 0);
          fs::permissions(data, fs::perms::all);
        }
        fs::permissions(cfg, fs::perms::none);
        break;
      }
    }
    const Run r = RunPlayer(run, "30 quit\n", "settings_mode");
    const std::string& err = r.err;
    EXPECT_EQ(r.status, c.endReason ? 1 : 0) << err;
    const std::string ended = PlayerName() + ": velmi.cfg could not be written: " + cfg + ": ";
    if (c.endReason) {
      EXPECT_NE(err.find(ended + c.endReason + "\n"), std::string::npos) << err;
    }
    EXPECT_EQ(CountOf(err, " could not be written: "), c.endReason ? 1u : 0u) << err;
    EXPECT_FALSE(fs::exists(fs::symlink_status(cfg + ".tmp"))) << err;
    // The settings the run writes: read, then written back.
    const auto written = [&] {
      const std::string now = Text(ReadFileBytes(cfg));
      return fs::is_regular_file(fs::symlink_status(cfg)) && now != cfgText &&
             now.find("MASTER_VOL=50\r\n") != std::string::npos;
    };
    switch (c.at) {
      case At::kLinkToReadOnlyFile:
        EXPECT_EQ(ReadFileBytes(mine), cfgBytes);
        EXPECT_EQ(fs::status(mine).permissions(), readOnly);
        EXPECT_TRUE(written());  // the link replaced, never written through
        break;
      case At::kLinkToFolder555:
        EXPECT_EQ(fs::read_symlink(cfg, ec), fs::path(folder));
        EXPECT_EQ(fs::status(folder).permissions(), folder555);
        break;
      case At::kFolder555:
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(cfg)));
        EXPECT_EQ(fs::status(cfg).permissions(), folder555);
        break;
      case At::kReadOnlyOfTwoLinks:
        EXPECT_EQ(ReadFileBytes(cfg), cfgBytes);
        EXPECT_EQ(fs::status(cfg).permissions(), readOnly);
        EXPECT_TRUE(fs::equivalent(cfg, other, ec));
        EXPECT_EQ(fs::hard_link_count(other, ec), 2u);
        break;
      case At::kReadOnly:
        EXPECT_EQ(fs::status(cfg).permissions(), readOnly | fs::perms::owner_write);
        EXPECT_TRUE(written());
        break;
      case At::kMode000:
        EXPECT_EQ(fs::status(cfg).permissions(), fs::perms::none);
        fs::permissions(cfg, fs::perms::owner_all);
        EXPECT_EQ(ReadFileBytes(cfg), cfgBytes);
        break;
    }
  }
}

// The user's quit on a display (a private Xvfb with no window manager): a
// system.dat (marked read-only, or a folder the start could not read) or a
// velmi.cfg (a folder in the way of its write, or a link to a named pipe the
// start never opened) that the end of the run does not write is told in one
// box, which names each file not written with what was not kept, its path
// and the reason; the box is a dialog to the window manager, the game's
// window stays a normal one.  A key closes it; the lines on the error stream
// are those of a headless run, the run ends with status 1 and the files stay
// as they were.
TEST_P(DiskCauses, FilesNotWrittenAtTheUsersQuitAreToldInOneBox) {
  if (!velmi_x_testing::XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
  velmi_x_testing::XServer server;
  std::string error;
  ASSERT_TRUE(server.Start(vtest::kPatienceSeconds, &error)) << error;
  const velmi_x_testing::DisplayVariable display(server.display());
  ASSERT_TRUE(WritePack(data + "/" + b.pack, TitleSystemPictures(), false));
  const std::string save = data + "/save";
  const std::string cfg = prog + "/velmi.cfg", system = save + "/system.dat", pipe = dir + "/settings.pipe";
  const std::string cfgText = "[MUSIC_CONFIG]\r\nMASTER_VOL=50\r\n";
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  Bytes systemBytes(4 + 105472 + 3 * 8, 0);
  std::memcpy(systemBytes.data(), "YMS0", 4);
  const std::string player = PlayerName(), told = player + ": ";
  enum class Kept { kWritten, kReadOnly, kFolderAtTemporary, kUnreadFolder, kUnreadPipeLink };
  const struct {
    const char* what;
    Kept system;    // how system.dat is not written
    Kept settings;  // how velmi.cfg is not written
  } cases[] = {
      {"system.dat", Kept::kReadOnly, Kept::kWritten},
      {"velmi.cfg", Kept::kWritten, Kept::kFolderAtTemporary},
      {"both", Kept::kReadOnly, Kept::kFolderAtTemporary},
      {"both unread", Kept::kUnreadFolder, Kept::kUnreadPipeLink},
  };
  for (const auto& c : cases) {
    std::error_code ec;
    fs::remove(cfg + ".tmp", ec);
    if (fs::is_regular_file(system)) fs::permissions(system, readOnly | fs::perms::owner_write);
    fs::remove_all(system, ec);
    fs::remove(cfg, ec);
    fs::remove(pipe, ec);
    fs::create_directories(save);
    if (c.settings == Kept::kUnreadPipeLink) {
      ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
      fs::create_symlink(pipe, cfg);
    } else {
      ASSERT_TRUE(WriteFileBytes(cfg, Bytes(cfgText.begin(), cfgText.end())));
    }
    if (c.system == Kept::kUnreadFolder) {
      fs::create_directories(system);
    } else {
      ASSERT_TRUE(WriteFileBytes(system, systemBytes));
    }
    if (c.system == Kept::kReadOnly) fs::permissions(system, readOnly);
    if (c.settings == Kept::kFolderAtTemporary) fs::create_directories(cfg + ".tmp");
    const std::string scriptPath = dir + "/quit.script", errFile = dir + "/quit.err";
    const std::string script = "30 quit\n";
    ASSERT_TRUE(WriteFileBytes(scriptPath, Bytes(script.begin(), script.end())));
    const long process =
        e2e::StartProgram(exe,
                          {"VELMI_HEADLESS=0", "VELMI_LOCK_DIR=" + dir, "VELMI_DEVICE_SCRIPT=" + scriptPath,
                           "DISPLAY=" + server.display(), "SDL_AUDIODRIVER=dummy", "LSAN_OPTIONS="},
                          errFile);
    ASSERT_GT(process, 0);
    const unsigned long box = velmi_x_testing::ShownWindowTitled("Error", vtest::kPatienceSeconds);
    EXPECT_NE(box, 0ul) << c.what << ": no box was shown\n" << Text(ReadFileBytes(errFile));
    if (box) {
      EXPECT_EQ(velmi_x_testing::WindowType(box), "_NET_WM_WINDOW_TYPE_DIALOG") << c.what;
      EXPECT_EQ(velmi_x_testing::WindowType(velmi_x_testing::ShownWindowTitled(kWindowTitle.c_str(), 5)),
                "_NET_WM_WINDOW_TYPE_NORMAL")
          << c.what;
      EXPECT_TRUE(velmi_x_testing::FocusComesTo(box, vtest::kPatienceSeconds)) << c.what;
      EXPECT_TRUE(velmi_x_testing::PressKey("Return")) << c.what;
    }
    const int status = e2e::WaitForProgram(process, vtest::kPatienceSeconds);
    const std::string err = Text(ReadFileBytes(errFile));
    EXPECT_EQ(status, 1) << c.what << "\n" << err;
    // The lines as a headless run writes them, and the box: system.dat
    // before velmi.cfg, a blank line between them; a folder in the way of a
    // write named where it stands, at velmi.cfg's temporary name.
    std::string systemLine, settingsLine, text;
    switch (c.system) {
      case Kept::kReadOnly:
        systemLine = system + ": the file is read-only";
        text = box_words::kSystemDataNotKept + "\n" + system + "\n" + box_words::kReadOnlyFile;
        break;
      case Kept::kUnreadFolder:
        systemLine = system + ": a folder stands at this name";
        text = box_words::kSystemDataNotKept + "\n" + system + "\n" + box_words::kUnreadFolder;
        break;
      default:
        break;
    }
    if (!text.empty() && c.settings != Kept::kWritten) text += "\n\n";
    switch (c.settings) {
      case Kept::kFolderAtTemporary:
        settingsLine = cfg + ".tmp: a folder has that name";
        text += box_words::kSettingsNotKept + "\n" + cfg + ".tmp\n" + box_words::kFolderAtName;
        break;
      case Kept::kUnreadPipeLink:
        settingsLine = cfg + ": a named pipe or device stands at this name";
        text += box_words::kSettingsNotKept + "\n" + cfg + "\n" + box_words::kUnreadDevice;
        break;
      default:
        break;
    }
    EXPECT_EQ(err.find(told + "system.dat could not be written: " + systemLine + "\n") != std::string::npos,
              !systemLine.empty())
        << c.what << "\n"
        << err;
    EXPECT_EQ(err.find(told + "velmi.cfg could not be written: " + settingsLine + "\n") != std::string::npos,
              !settingsLine.empty())
        << c.what << "\n"
        << err;
    EXPECT_EQ(CountOf(err, " could not be written: "), size_t(!systemLine.empty()) + size_t(!settingsLine.empty()))
        << c.what << "\n"
        << err;
    EXPECT_NE(err.find(box_words::OnErrorStream(player, "Error", text)), std::string::npos) << c.what << "\n" << err;
    EXPECT_EQ(CountOf(err, "message box [Error] "), 1u) << c.what << "\n" << err;
    // The files not written stay as they were.
    switch (c.system) {
      case Kept::kReadOnly:
        EXPECT_EQ(ReadFileBytes(system), systemBytes) << c.what;
        EXPECT_EQ(fs::status(system).permissions(), readOnly) << c.what;
        break;
      case Kept::kUnreadFolder:
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(system))) << c.what;
        break;
      default:
        break;
    }
    switch (c.settings) {
      case Kept::kFolderAtTemporary:
        EXPECT_EQ(Text(ReadFileBytes(cfg)), cfgText) << c.what;
        break;
      case Kept::kUnreadPipeLink:
        EXPECT_EQ(fs::read_symlink(cfg, ec), fs::path(pipe)) << c.what;
        EXPECT_TRUE(fs::is_fifo(pipe)) << c.what;
        break;
      default:
        EXPECT_NE(Text(ReadFileBytes(cfg)), cfgText) << c.what;
        break;
    }
  }
  std::error_code ec;
  fs::remove(cfg + ".tmp", ec);
  fs::permissions(system, readOnly | fs::perms::owner_write, ec);
}

INSTANTIATE_TEST_SUITE_P(Builds, DiskCauses, ::testing::Values(0, 1), e2e::PlayerBuildName);

}  // namespace
