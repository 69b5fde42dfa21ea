// The player started headless over a system.dat with one damaged count: the
// start tells it in a box and a line, the run ends by a quit with status 0,
// system.dat is written again with every section, and the damaged file is
// kept beside it byte for byte.  Over a system.dat or velmi.cfg it cannot
// read, or a copy it cannot write: each kept and told, status 1.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/le_bytes.h"
#include "tests/player/box_words.h"
#include "tests/player/e2e_fixture.h"
#include "tests/player/rbp_builder.h"
#include "tests/support/patience.h"

namespace {

using namespace player_e2e;

// A whole history: a few variables, two names in seen-list A, one in B and
// one read-flag record.
Bytes WholeSystemFile() {
  Bytes out = {'Y', 'M', 'S', '0'};
  out.resize(4 + 2 * 52736, 0);
  out[4] = 3;               // variable 12,800
  out[out.size() - 1] = 1;  // variable 65,535
  auto section = [&out](uint32_t count, const std::string& entries) {
    AppendLe32(out, count);
    AppendLe32(out, uint32_t(entries.size()));
    out.insert(out.end(), entries.begin(), entries.end());
  };
  section(2, std::string("iv_vlm00a\0bg01\0", 15));
  section(1, std::string("s0101\0", 6));
  std::string record("s0101\0", 6);
  record += std::string(64, '\0');
  record[6] = 0x05;
  section(1, record);
  return out;
}

TEST_P(EndToEnd, ADamagedSystemDatIsToldAndKept) {
  ASSERT_TRUE(WritePack(dir + "/prog/data/" + b.pack, TitleSystemPictures(), false));
  const std::string exe = Install(b.player), save = dir + "/prog/data/save";
  std::filesystem::create_directories(save);
  const Bytes whole = WholeSystemFile();
  Bytes damaged = whole;
  PutLe32(&damaged[105476], 0);  // the count of seen-list A
  ASSERT_TRUE(WriteFileBytes(save + "/system.dat", damaged));

  const ReportedRun run = RunReported(exe, "30 quit\n", {}, vtest::kPatienceSeconds);
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string player = PlayerName();
  EXPECT_NE(run.err.find(player + ": system.dat could be read only in part: " + save +
                         "/system.dat: seen list A: its count is damaged; its 2 names were read by its byte length\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find(box_words::OnErrorStream(
                player, "Error",
                box_words::kSystemDataPartial + "\n" + box_words::kSystemDataCopyLabel + save + "/system.dat.damaged")),
            std::string::npos)
      << run.err;
  EXPECT_EQ(ReadFileBytes(save + "/system.dat"), whole);
  EXPECT_EQ(ReadFileBytes(save + "/system.dat.damaged"), damaged);
}

// What can stand at the name of a file the player reads at its start and
// writes at its end (system.dat, velmi.cfg) that cannot be read as a file:
// the run starts, says once that the file could not be read, plays, and at
// its end tells the file as one not written, with the same reason, and
// ends with status 1; what stands there is left as it was, never opened
// when it is a pipe or device, however reached, and no copy of a damaged
// file is made of it.
struct UnreadableSystem {
  const char* label;
  void (*make)(const std::string& path);
  bool (*kept)(const std::string& path);
  const char* why;  // the reason both lines give
};

// A link at the name that still leads where it was made to.
bool LinkKept(const std::string& path, const std::string& target) {
  std::error_code ec;
  return std::filesystem::read_symlink(path, ec) == std::filesystem::path(target);
}

constexpr auto kFolderMode555 = std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                                std::filesystem::perms::others_read | std::filesystem::perms::others_exec;

// A character device every test machine has.
constexpr const char* kDevice = "/dev/null";

const UnreadableSystem kUnreadableSystems[] = {
    {"a folder",
     [](const std::string& p) {
       std::filesystem::create_directories(p);
       ASSERT_TRUE(WriteFileBytes(p + "/note.txt", Bytes{'k', 'e', 'e', 'p'}));
     },
     [](const std::string& p) {
       return ReadFileBytes(p + "/note.txt") == Bytes{'k', 'e', 'e', 'p'};
     },
     "a folder stands at this name"},
    // Larger than a file the player reads whole; sparse, so it costs no disk.
    {"a file too large to read",
     [](const std::string& p) {
       ASSERT_TRUE(WriteFileBytes(p, Bytes{'Y', 'M', 'S', '0'}));
       std::filesystem::resize_file(p, (uintmax_t(1) << 32) + 4);
     },
     [](const std::string& p) {
       std::error_code ec;
       return std::filesystem::file_size(p, ec) == (uintmax_t(1) << 32) + 4;
     },
     "the file cannot be read whole"},
    // A link to a file on a disk not there now, say.
    {"a link that leads nowhere", [](const std::string& p) { std::filesystem::create_symlink(p + ".gone", p); },
     [](const std::string& p) { return LinkKept(p, p + ".gone"); },
     "a link stands at this name that leads to no file that can be read"},
    // A folder of the user's that may not be written: its mode stays.
    {"a link to a folder of mode 555",
     [](const std::string& p) {
       std::filesystem::create_directories(p + ".folder");
       std::filesystem::permissions(p + ".folder", kFolderMode555);
       std::filesystem::create_symlink(p + ".folder", p);
     },
     [](const std::string& p) {
       return LinkKept(p, p + ".folder") && std::filesystem::status(p + ".folder").permissions() == kFolderMode555;
     },
     "a link stands at this name that leads to no file that can be read"},
    // Opening a pipe for reading would wait for a writer for ever.
    {"a named pipe", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
     [](const std::string& p) { return std::filesystem::is_fifo(std::filesystem::symlink_status(p)); },
     "a named pipe or device stands at this name"},
    // The same through a link, told as at the name: never read as empty.
    {"a link to a named pipe",
     [](const std::string& p) {
       ASSERT_EQ(mkfifo((p + ".pipe").c_str(), 0600), 0);
       std::filesystem::create_symlink(p + ".pipe", p);
     },
     [](const std::string& p) { return LinkKept(p, p + ".pipe") && std::filesystem::is_fifo(p + ".pipe"); },
     "a named pipe or device stands at this name"},
    {"a link to a device", [](const std::string& p) { std::filesystem::create_symlink(kDevice, p); },
     [](const std::string& p) { return LinkKept(p, kDevice); }, "a named pipe or device stands at this name"},
};

TEST_P(EndToEnd, ASystemDatThatCannotBeReadIsToldAndKept) {
  ASSERT_TRUE(WritePack(dir + "/prog/data/" + b.pack, TitleSystemPictures(), false));
  const std::string exe = Install(b.player), save = dir + "/prog/data/save";
  struct Read {
    const char* name;  // under the program's folder
    const char* file;
    const char* unsaved;
  };
  const Read files[] = {{"data/save/system.dat", "system.dat", "this run's play history is not written"},
                        {"velmi.cfg", "velmi.cfg", "this run's settings are not written"}};
  for (const Read& f : files)
    for (const UnreadableSystem& c : kUnreadableSystems) {
      SCOPED_TRACE(std::string(f.file) + ": " + c.label);
      const std::string path = dir + "/prog/" + f.name;
      std::error_code ec;
      std::filesystem::remove_all(save);
      std::filesystem::remove_all(dir + "/prog/velmi.cfg");
      for (const char* beside : {".gone", ".folder", ".pipe"}) std::filesystem::remove_all(path + beside, ec);
      std::filesystem::create_directories(save);
      c.make(path);
      const ReportedRun run = RunReported(exe, "30 quit\n", {}, vtest::kPatienceSeconds);
      EXPECT_EQ(run.status, 1) << run.err;
      const std::string player = PlayerName();
      const std::string line = player + ": " + f.file + " could not be read: " + path + ": ";
      const size_t at = run.err.find(line);
      EXPECT_NE(at, std::string::npos) << run.err;
      if (at != std::string::npos) EXPECT_EQ(run.err.find(line, at + 1), std::string::npos) << run.err;
      EXPECT_NE(run.err.find(line + c.why + "; it is kept as it is, and " + f.unsaved + "\n"), std::string::npos)
          << run.err;
      // At the end, as any file not written, and that one line alone.
      EXPECT_NE(run.err.find(player + ": " + f.file + " could not be written: " + path + ": " + c.why + "\n"),
                std::string::npos)
          << run.err;
      EXPECT_EQ(run.err.find(" could not be written: "), run.err.rfind(" could not be written: ")) << run.err;
      EXPECT_EQ(run.err.find("message box"), std::string::npos) << run.err;
      EXPECT_TRUE(c.kept(path));
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(save + "/system.dat.damaged")));
      // The other file is written as usual.
      const std::string other = f.file == std::string("system.dat") ? dir + "/prog/velmi.cfg" : save + "/system.dat";
      EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(other))) << other;
    }
}

// A damaged system.dat whose kept copy cannot be written (a folder, or a
// read-only file of the user's, at system.dat.damaged): system.dat stays as
// it is, and the end's line names the copy and the disk's own reason; status
// 1.  The run's own line of the copy comes too.
TEST_P(EndToEnd, ASystemDatWhoseCopyCannotBeWrittenIsToldByTheCopysName) {
  ASSERT_TRUE(WritePack(dir + "/prog/data/" + b.pack, TitleSystemPictures(), false));
  const std::string exe = Install(b.player), save = dir + "/prog/data/save";
  const std::string system = save + "/system.dat", copy = system + ".damaged";
  Bytes damaged = WholeSystemFile();
  PutLe32(&damaged[105476], 0);
  const Bytes mine = {'m', 'i', 'n', 'e'};
  const struct {
    const char* what;
    void (*make)(const std::string& copy, const Bytes& mine);
    const char* why;
  } cases[] = {
      {"a folder", [](const std::string& c, const Bytes&) { std::filesystem::create_directories(c); },
       "a folder has that name"},
      {"a read-only file",
       [](const std::string& c, const Bytes& m) {
         ASSERT_TRUE(WriteFileBytes(c, m));
         std::filesystem::permissions(c, std::filesystem::perms::owner_read);
       },
       "the file is read-only"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(save);
    std::filesystem::create_directories(save);
    ASSERT_TRUE(WriteFileBytes(system, damaged));
    c.make(copy, mine);
    const ReportedRun run = RunReported(exe, "30 quit\n", {}, vtest::kPatienceSeconds);
    EXPECT_EQ(run.status, 1) << run.err;
    const std::string player = PlayerName();
    EXPECT_NE(run.err.find(player + ": system.dat could not be written: " + copy + ": " + c.why + "\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(player + ": system.dat.damaged could not be written: " + copy + ": " + c.why + "\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("no permission"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFileBytes(system), damaged);
    if (std::filesystem::is_regular_file(copy)) {
      EXPECT_EQ(ReadFileBytes(copy), mine);
      EXPECT_EQ(std::filesystem::status(copy).permissions(), std::filesystem::perms::owner_read);
    }
  }
}

// A named pipe with no writer at a name the player reads at its start is
// never waited for: the run reaches the title and ends by a quit.  A save
// the save menus look at reads as no save (status 0); the settings and
// system.dat, never opened, are kept and told (status 1).
TEST_P(EndToEnd, ANamedPipeAtAFileItReadsIsNotWaitedFor) {
  ASSERT_TRUE(WritePack(dir + "/prog/data/" + b.pack, TitleSystemPictures(), false));
  const std::string exe = Install(b.player), save = dir + "/prog/data/save";
  const std::string pipe = dir + "/pipe";
  const struct {
    const char* name;
    bool throughLink;
    int status;
  } rows[] = {{"velmi.cfg", false, 1}, {"data/save/save001.dat", false, 0}, {"data/save/system.dat", true, 1}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    std::filesystem::remove_all(save);
    std::filesystem::remove(dir + "/prog/velmi.cfg");
    std::filesystem::remove(pipe);
    std::filesystem::create_directories(save);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string at = dir + "/prog/" + r.name;
    if (r.throughLink)
      std::filesystem::create_symlink(pipe, at);
    else
      std::filesystem::rename(pipe, at);
    const ReportedRun run = RunReported(exe, "30 quit\n", {}, vtest::kPatienceSeconds);
    EXPECT_EQ(run.status, r.status) << run.err;
    EXPECT_EQ(run.err.find("message box"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(save + "/system.dat.damaged"));
  }
}

}  // namespace
