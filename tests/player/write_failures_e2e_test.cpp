// The player builds on files they cannot write, started headless: a save the
// disk refuses, told in its box with the reason, and system.dat and velmi.cfg
// not written or not confirmed at the end of the run, each told in its line
// with a failure status.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/player/box_words.h"
#include "tests/player/e2e_fixture.h"
#include "tests/player/rbp_builder.h"
#include "tests/support/patience.h"
#include "tools/mes_text.h"

namespace {

using namespace player_e2e;

// velmi.cfg or system.dat that the disk does not confirm at the end (the
// folder flush after its rename fails) ends the run with status 1 and that
// file's line; the other file's end is as usual.  The run writes nothing
// before its end, so the first folder flush is system.dat's and the second
// velmi.cfg's.
TEST_P(EndToEnd, AFileNotConfirmedAtTheEndFailsTheRun) {
  ASSERT_TRUE(WritePack(dir + "/prog/data/" + b.pack, TitleSystemPictures(), false));
  const std::string exe = Install(b.player), prog = dir + "/prog", save = prog + "/data/save";
  const std::string player = PlayerName();
  const struct {
    const char* flushesBefore;
    std::string unconfirmed, path;
    const char* other;
  } cases[] = {
      {"0", "system.dat", save + "/system.dat", "velmi.cfg"},
      {"1", "velmi.cfg", prog + "/velmi.cfg", "system.dat"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(prog + "/velmi.cfg");
    std::filesystem::remove_all(save);
    const ReportedRun run = RunReported(exe, "30 quit\n", {std::string("VELMI_FAIL_FOLDER_FLUSH=") + c.flushesBefore});
    EXPECT_EQ(run.status, 1) << c.unconfirmed << "\n" << run.err;
    const std::string line = player + ": " + c.unconfirmed + " was written but the disk did not confirm it: " + c.path;
    EXPECT_NE(run.err.find(line + ": "), std::string::npos) << c.unconfirmed << "\n" << run.err;
    EXPECT_EQ(run.err.find(std::string(c.other) + " was written"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(" could not be written"), std::string::npos) << run.err;
    // Both files are in place.
    EXPECT_GT(ReadFileBytes(prog + "/velmi.cfg").size(), 100u) << c.unconfirmed;
    EXPECT_EQ(Text(ReadFileBytes(save + "/system.dat")).substr(0, 4), "YMS0") << c.unconfirmed;
  }
}

// Saves that cannot be made.  The pop-up menu's SAVE_001 at the title right
// after the start leaves a real save of slot 1 alone (no game to save).  In a
// game, a save the disk refuses is told in a message box naming the file and
// the reason, the older file stays whole; system.dat and velmi.cfg that
// cannot be written at the end each give a line on the error stream and a
// failure status.
TEST_P(EndToEnd, SavesThatCannotBeMadeAreToldAndTheEndSaysSo) {
  // The program in a folder named ソフト, whose Shift-JIS ends in the byte of
  // '\': the error stream and the boxes name its files in UTF-8, with '/'.
  const std::string prog = dir + "/\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88";
  std::vector<std::pair<std::string, Bytes>> entries = TitleSystemPictures();
  std::string error;
  Bytes story;
  // セーブのテスト
  ASSERT_TRUE(
      vtools::AssembleMes("OP_MESSAGE \"\xE3\x82\xBB\xE3\x83\xBC\xE3\x83\x96\"\nOP_WAIT_PAGE 0\n", &story, &error))
      << error;
  entries.push_back({"AdvData\\mes\\fst_1216_a1_cmn.mes", story});
  std::filesystem::create_directories(prog + "/data");
  // The pack writer takes code page 932 paths: the pack is written elsewhere.
  ASSERT_TRUE(WritePack(dir + "/pack.mlz", entries, false));
  std::filesystem::rename(dir + "/pack.mlz", prog + "/data/" + b.pack);
  const std::string save = prog + "/data/save";
  std::filesystem::create_directories(save);
  Bytes real(26688 + 100, 0x5A);
  std::memcpy(real.data(), "YMN0", 4);
  std::string exe = Install(b.player, prog);
  auto prepare = [&] {
    std::filesystem::remove_all(save);
    std::filesystem::create_directories(save);
    ASSERT_TRUE(WriteFileBytes(save + "/save001.dat", real));
  };
  // Opens the pop-up menu and chooses SAVE_001: the second item of the root
  // page opens the save submenu, its first item is slot 1.  A closed save
  // submenu is passed by: the keys then open the quick-save loads, which
  // hold nothing to choose.
  auto saveOne = [](e2e::DeviceScript& s) {
    s.Press("B").Press("DOWN").Press("DOWN").Press("RIGHT").Press("DOWN").Press("RIGHT");
    s.frame += 5;
  };

  // At the title, right after the start.  The temporary files that killed
  // runs of the player left (plain files, read-only or not, under the
  // temporary names of a save, system.dat, its kept damaged copy and
  // velmi.cfg) are removed once
  // the run holds its folders; nothing else is: a kept copy of a damaged
  // system.dat, a file of the user's, a link, another program's name.
  prepare();
  const Bytes leftBytes = {'l', 'e', 'f', 't'}, keptBytes = {'k', 'e', 'p', 't'};
  const std::vector<std::string> leftNames = {save + "/save001.dat.tmp",         save + "/save002.dat.77-1.tmp",
                                              save + "/system.dat.tmp",          save + "/system.dat.12-3.tmp",
                                              save + "/system.dat.damaged.tmp", save + "/system.dat.damaged.5-2.tmp",
                                              prog + "/velmi.cfg.tmp"};
  const std::vector<std::string> keptNames = {save + "/system.dat.damaged", save + "/notes.tmp",
                                              save + "/save01.dat.tmp", prog + "/data/" + b.pack + ".tmp",
                                              prog + "/other.cfg.tmp"};
  for (const std::string& name : leftNames) ASSERT_TRUE(WriteFileBytes(name, leftBytes)) << name;
  std::filesystem::permissions(save + "/system.dat.tmp", std::filesystem::perms::owner_read);
  for (const std::string& name : keptNames) ASSERT_TRUE(WriteFileBytes(name, keptBytes)) << name;
  ASSERT_TRUE(WriteFileBytes(dir + "/mine.txt", keptBytes));
  std::filesystem::create_symlink(dir + "/mine.txt", save + "/save003.dat.tmp");
  e2e::DeviceScript title;
  title.frame = 10;
  saveOne(title);
  title.Press("B").Line(10, "quit");
  long p = Spawn(exe, Env(Script(title.text)), dir + "/title.err");
  EXPECT_EQ(WaitFor(p, vtest::kPatienceSeconds), 0) << Text(ReadFileBytes(dir + "/title.err"));
  EXPECT_EQ(ReadFileBytes(save + "/save001.dat"), real);
  EXPECT_EQ(Text(ReadFileBytes(dir + "/title.err")).find("message box"), std::string::npos);
  for (const std::string& name : leftNames) EXPECT_FALSE(std::filesystem::exists(name)) << name;
  for (const std::string& name : keptNames) EXPECT_EQ(ReadFileBytes(name), keptBytes) << name;
  EXPECT_TRUE(std::filesystem::is_symlink(save + "/save003.dat.tmp"));
  EXPECT_EQ(ReadFileBytes(dir + "/mine.txt"), keptBytes);
  for (const std::string& name : keptNames) std::filesystem::remove(name);

  // Hard links to read-only files of the user's at the temporary names of
  // velmi.cfg, system.dat and a save (one of the form a run's own takes):
  // no killed run's file (a run's own has one link), so the start leaves
  // each as it stands and the file its mode, and the run writes system.dat
  // and velmi.cfg beside them as beside another run's file, status 0.  The
  // removal is the same code in every build, so one build runs this part.
  if (GetParam() == 1) {
    namespace fs = std::filesystem;
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const struct {
      std::string link, mine;
    } hardLinks[] = {{prog + "/velmi.cfg.tmp", dir + "/mine-cfg.txt"},
                     {save + "/system.dat.tmp", dir + "/mine-system.txt"},
                     {save + "/save002.dat.4242-7.tmp", dir + "/mine-save.txt"}};
    for (const auto& h : hardLinks) {
      ASSERT_TRUE(WriteFileBytes(h.mine, keptBytes)) << h.mine;
      fs::permissions(h.mine, readOnly);
      fs::create_hard_link(h.mine, h.link);
    }
    p = Spawn(exe, Env(Script(title.text)), dir + "/hardlink.err");
    EXPECT_EQ(WaitFor(p, vtest::kPatienceSeconds), 0) << Text(ReadFileBytes(dir + "/hardlink.err"));
    EXPECT_EQ(ReadFileBytes(save + "/save001.dat"), real);
    for (const auto& h : hardLinks) {
      EXPECT_EQ(ReadFileBytes(h.mine), keptBytes) << h.link;
      EXPECT_EQ(fs::status(h.mine).permissions(), readOnly) << h.link;
      EXPECT_TRUE(fs::exists(h.link) && fs::equivalent(h.mine, h.link)) << h.link;
    }
    EXPECT_EQ(Text(ReadFileBytes(save + "/system.dat")).substr(0, 4), "YMS0");
    EXPECT_GT(ReadFileBytes(prog + "/velmi.cfg").size(), 100u);
    // Nothing of the run's own stays beside them and the link of the part
    // before.
    for (const std::string& folder : {save, prog})
      for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".tmp")
          EXPECT_TRUE(entry.path() == fs::path(save + "/save003.dat.tmp") ||
                      std::any_of(std::begin(hardLinks), std::end(hardLinks),
                                  [&](const auto& h) { return entry.path() == fs::path(h.link); }))
              << entry.path();
    for (const auto& h : hardLinks) fs::remove(h.link);
  }

  // In a game, at its first message.
  e2e::DeviceScript play;
  play.Wait("0 11 3000").Press("C").Wait("0 12 100").Press("DOWN").Press("C").Wait("99 * 600");
  play.frame += 40;  // the first message is on
  saveOne(play);
  play.Line(10, "quit");
  // A full disk under the save, and system.dat and velmi.cfg kept from being
  // replaced (a folder stands where each is written first).
  prepare();
  std::filesystem::create_directories(save + "/system.dat.tmp");
  std::filesystem::create_directories(prog + "/velmi.cfg.tmp");
  std::vector<std::string> fullEnv = Env(Script(play.text));
  fullEnv.push_back("VELMI_FAIL_FILE_WRITE=0");  // the save's write meets a full disk
  p = Spawn(exe, fullEnv, dir + "/full.err");
  std::string err;
  EXPECT_EQ(WaitFor(p, 120), 1) << Text(ReadFileBytes(dir + "/full.err"));
  err = Text(ReadFileBytes(dir + "/full.err"));
  const size_t box = err.find("message box [Error] ");
  ASSERT_NE(box, std::string::npos) << err;
  EXPECT_NE(err.find(save + "/save001.dat" + "\n" + PlayerName() + ": " + box_words::kDiskFull, box), std::string::npos)
      << err;
  EXPECT_EQ(ReadFileBytes(save + "/save001.dat"), real);
  // A folder under the name written first is told as such, by the path
  // where it stands, each line after the program's name.
  const std::string player = PlayerName();
  EXPECT_NE(err.find("\n" + player + ": system.dat could not be written: " + save + "/system.dat.tmp" +
                     ": a folder has that name\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("\n" + player + ": velmi.cfg could not be written: " + prog + "/velmi.cfg.tmp" +
                     ": a folder has that name\n"),
            std::string::npos)
      << err;
  std::filesystem::remove(prog + "/velmi.cfg.tmp");

  // A link at each temporary name, to a file of the user's: nothing is
  // written through it, it stays, and the older files are kept; the box and
  // the end's lines name the link's path and tell to remove it.  The writes
  // are the same code in every build, so one build runs this part.
  if (GetParam() == 1) {
    prepare();
    const Bytes cfgBefore = ReadFileBytes(prog + "/velmi.cfg");
    const Bytes notes = {'n', 'o', 't', 'e', 's'};
    const std::vector<std::string> links = {save + "/save001.dat.tmp", save + "/system.dat.tmp",
                                            prog + "/velmi.cfg.tmp"};
    for (size_t i = 0; i < links.size(); ++i) {
      const std::string mine = dir + "/mine" + std::to_string(i) + ".txt";
      ASSERT_TRUE(WriteFileBytes(mine, notes));
      ASSERT_EQ(symlink(mine.c_str(), links[i].c_str()), 0) << links[i];
    }
    p = Spawn(exe, Env(Script(play.text)), dir + "/link.err");
    EXPECT_EQ(WaitFor(p, vtest::kPatienceSeconds), 1) << Text(ReadFileBytes(dir + "/link.err"));
    err = Text(ReadFileBytes(dir + "/link.err"));
    EXPECT_NE(err.find(save + "/save001.dat.tmp" + "\n" + PlayerName() + ": " + box_words::kLinkAtName),
              std::string::npos)
        << err;
    EXPECT_EQ(ReadFileBytes(save + "/save001.dat"), real);
    EXPECT_NE(err.find("system.dat could not be written: " + save +
                       "/system.dat.tmp: a link stands at this name; remove it\n"),
              std::string::npos)
        << err;
    EXPECT_NE(
        err.find("velmi.cfg could not be written: " + prog + "/velmi.cfg.tmp: a link stands at this name; remove it\n"),
        std::string::npos)
        << err;
    EXPECT_EQ(ReadFileBytes(prog + "/velmi.cfg"), cfgBefore);
    for (size_t i = 0; i < links.size(); ++i) {
      EXPECT_TRUE(std::filesystem::is_symlink(links[i])) << links[i];
      EXPECT_EQ(ReadFileBytes(dir + "/mine" + std::to_string(i) + ".txt"), notes) << links[i];
      std::filesystem::remove(links[i]);
    }
    for (const std::string& name : {save + "/save001.dat", save + "/system.dat", prog + "/velmi.cfg"})
      EXPECT_FALSE(std::filesystem::is_symlink(name)) << name;

    // A save that cannot be flushed to the disk: the older file stays, and
    // no temporary file is left.
    prepare();
    std::vector<std::string> noFlush = Env(Script(play.text));
    noFlush.push_back("VELMI_FAIL_FILE_FLUSH=0");
    p = Spawn(exe, noFlush, dir + "/noflush.err");
    EXPECT_EQ(WaitFor(p, vtest::kPatienceSeconds), 0) << Text(ReadFileBytes(dir + "/noflush.err"));
    err = Text(ReadFileBytes(dir + "/noflush.err"));
    EXPECT_NE(err.find(save + "/save001.dat" + "\n" + PlayerName() + ": " + box_words::kDiskFailed), std::string::npos)
        << err;
    EXPECT_EQ(ReadFileBytes(save + "/save001.dat"), real);
    for (const std::string& name : {save + "/save001.dat", save + "/system.dat", prog + "/velmi.cfg"})
      EXPECT_FALSE(std::filesystem::exists(name + ".tmp")) << name;
  }

  // Reasons in words, in the box and the end's lines: a save whose rename
  // the disk does not confirm (the folder flush fails) is in place and told
  // as such; a file-size limit; a save folder on a read-only disk.  One build
  // runs this part.
  if (GetParam() == 1) {
    // ファイルが大きすぎます。
    const std::string tooLarge =
        "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB\xE3\x81\x8C\xE5\xA4\xA7\xE3\x81\x8D\xE3\x81\x99"
        "\xE3\x81\x8E\xE3\x81\xBE\xE3\x81\x99\xE3\x80\x82";
    // フォルダと同じ名前のファイルがあります。
    const std::string fileAtFolder =
        "\xE3\x83\x95\xE3\x82\xA9\xE3\x83\xAB\xE3\x83\x80\xE3\x81\xA8\xE5\x90\x8C\xE3\x81\x98\xE5\x90\x8D\xE5\x89\x8D"
        "\xE3\x81\xAE\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB\xE3\x81\x8C\xE3\x81\x82\xE3\x82\x8A\xE3\x81\xBE"
        "\xE3\x81\x99\xE3\x80\x82";
    // 読み取り専用のディスクです。
    const std::string readOnly =
        "\xE8\xAA\xAD\xE3\x81\xBF\xE5\x8F\x96\xE3\x82\x8A\xE5\xB0\x82\xE7\x94\xA8\xE3\x81\xAE\xE3\x83\x87"
        "\xE3\x82\xA3\xE3\x82\xB9\xE3\x82\xAF\xE3\x81\xA7\xE3\x81\x99\xE3\x80\x82";
    const std::string inner = dir + "/read_only.sh", outer = dir + "/unshared.sh", limited = dir + "/limited.sh";
    auto script = [&](const std::string& path, const std::string& text) {
      ASSERT_TRUE(WriteFileBytes(path, Bytes(text.begin(), text.end())));
      std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    };
    // The save folder mounted read-only over itself, in a mount namespace of
    // the run's own.
    script(inner, "#!/bin/sh\nmount --bind '" + save + "' '" + save + "' && mount -o remount,ro,bind '" + save +
                      "' && exec '" + exe + "' \"$@\"\n");
    script(outer, "#!/bin/sh\nexec unshare -m /bin/sh '" + inner + "' \"$@\"\n");
    // The save is larger than 16 KiB; the error stream stays below it.
    script(limited, "#!/bin/sh\nexec prlimit --fsize=16384 '" + exe + "' \"$@\"\n");
    const struct {
      const char* what;
      std::string run;
      const char* environment;
      const char* skip;  // a shell test that must pass for the case to run
      int status;
      const std::string* headline;
      const std::string* reason;
      bool saved;                           // save001.dat holds the new save
      const char* exitLine;                 // system.dat's line at the end, or null
      bool saveIsFile;                      // a file stands where the save folder goes
      const char* boxFile = "save001.dat";  // the file the box names
    } cases[] = {
        {"unconfirmed", exe, "VELMI_FAIL_FOLDER_FLUSH=0", "true", 0, &box_words::kSavedUnconfirmed,
         &box_words::kDiskFailed, true, nullptr, false},
        // The second folder flush of the run is that of system.dat after the
        // save; system.dat is written again at the end.
        {"system.dat unconfirmed", exe, "VELMI_FAIL_FOLDER_FLUSH=1", "true", 0, &box_words::kSystemDataUnconfirmed,
         &box_words::kDiskFailed, true, nullptr, false, "system.dat"},
        {"file too large", limited, "", "command -v prlimit >/dev/null 2>&1", 1, &box_words::kNotSaved, &tooLarge,
         false, ": file too large\n", false},
        {"read-only disk", outer, "", "[ \"$(id -u)\" = 0 ] && unshare -m true >/dev/null 2>&1", 1,
         &box_words::kNotSaved, &readOnly, false, ": read-only disk\n", false},
        {"a file at the save folder's name", exe, "", "true", 1, &box_words::kNotSaved, &fileAtFolder, false,
         ": a file has the folder's name\n", true},
    };
    for (const auto& c : cases) {
      if (std::system((std::string("sh -c '") + c.skip + "'").c_str()) != 0) {
        std::fprintf(stderr, "the %s case needs: %s\n", c.what, c.skip);
        continue;
      }
      prepare();
      const Bytes notAFolder = {'f', 'i', 'l', 'e'};
      if (c.saveIsFile) {
        std::filesystem::remove_all(save);
        ASSERT_TRUE(WriteFileBytes(save, notAFolder));
      }
      std::vector<std::string> env = Env(Script(play.text));
      if (*c.environment) env.push_back(c.environment);
      const std::string errFile = dir + "/reason.err";
      p = Spawn(c.run, env, errFile);
      const int status = WaitFor(p, 120);
      err = Text(ReadFileBytes(errFile));
      EXPECT_EQ(status, c.status) << c.what << "\n" << err;
      const size_t box =
          err.find("message box [Error] " +
                   box_words::NamedLines(PlayerName(), *c.headline + "\n" + save + "/" + c.boxFile + "\n" + *c.reason));
      EXPECT_NE(box, std::string::npos) << c.what << "\n" << err;
      // One box, this one.
      EXPECT_EQ(err.find("message box [Error] "), box) << c.what << "\n" << err;
      if (box != std::string::npos) {
        EXPECT_EQ(err.find("message box [Error] ", box + 1), std::string::npos) << c.what << "\n" << err;
      }
      // No number instead of words: システムエラー, "system error <n>".
      EXPECT_EQ(err.find("\xE3\x82\xB7\xE3\x82\xB9\xE3\x83\x86\xE3\x83\xA0\xE3\x82\xA8\xE3\x83\xA9\xE3\x83\xBC"),
                std::string::npos)
          << c.what << "\n"
          << err;
      EXPECT_EQ(err.find("system error "), std::string::npos) << c.what << "\n" << err;
      const Bytes now = ReadFileBytes(c.saveIsFile ? save : save + "/save001.dat");
      if (c.saveIsFile) {
        EXPECT_EQ(now, notAFolder) << c.what;
      } else if (c.saved) {
        EXPECT_EQ(now.size() > 4 ? std::string(now.begin(), now.begin() + 4) : "", "YMN0") << c.what;
        EXPECT_NE(now, real) << c.what;
      } else {
        EXPECT_EQ(now, real) << c.what;
      }
      if (c.exitLine) {
        EXPECT_NE(err.find("\n" + player + ": system.dat could not be written: " + save + "/system.dat" + c.exitLine),
                  std::string::npos)
            << c.what << "\n"
            << err;
      }
      for (const std::string& name : {save + "/save001.dat.tmp", save + "/system.dat.tmp", prog + "/velmi.cfg.tmp"})
        EXPECT_FALSE(std::filesystem::exists(name)) << c.what << ": " << name;
    }
  }

  // A save folder the program may not write to.  Root writes anywhere: the
  // program then runs as an ordinary user.
  prepare();
  std::string run = exe;
  if (geteuid() == 0) {
    run = dir + "/as_user.sh";
    std::string skip;
    if (!e2e::WriteUserWrapper(exe, run, &skip)) GTEST_SKIP() << skip;
    for (const std::string& d : {dir, prog, prog + "/data"})
      std::filesystem::permissions(d, std::filesystem::perms::all);
    std::filesystem::permissions(prog + "/velmi.cfg", std::filesystem::perms::all);
  }
  std::filesystem::permissions(save, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                         std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
  std::filesystem::permissions(save + "/save001.dat",
                               std::filesystem::perms::owner_read | std::filesystem::perms::others_read);
  p = Spawn(run, Env(Script(play.text)), dir + "/locked.err");
  const int status = WaitFor(p, 120);
  std::filesystem::permissions(save, std::filesystem::perms::owner_all);
  err = Text(ReadFileBytes(dir + "/locked.err"));
  EXPECT_EQ(status, 1) << err;
  EXPECT_NE(err.find(save + "/save001.dat" + "\n" + PlayerName() + ": " + box_words::kNoPermission), std::string::npos)
      << err;
  EXPECT_EQ(ReadFileBytes(save + "/save001.dat"), real);
  EXPECT_NE(err.find("system.dat could not be written: " + save + "/system.dat" + ": no permission\n"),
            std::string::npos)
      << err;
}

}  // namespace
