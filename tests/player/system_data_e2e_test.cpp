// The player started headless over a system.dat with one damaged count: the
// start tells it in a box and a line, the run ends by a quit with status 0,
// system.dat is written again with every section, and the damaged file is
// kept beside it byte for byte.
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
// the run starts, ends by a quit with status 0, says once that the file
// could not be read, and leaves what stands there as it was.
struct UnreadableSystem {
  const char* label;
  void (*make)(const std::string& path);
  bool (*kept)(const std::string& path);
};

const UnreadableSystem kUnreadableSystems[] = {
    {"a folder",
     [](const std::string& p) {
       std::filesystem::create_directories(p);
       ASSERT_TRUE(WriteFileBytes(p + "/note.txt", Bytes{'k', 'e', 'e', 'p'}));
     },
     [](const std::string& p) {
       return ReadFileBytes(p + "/note.txt") == Bytes{'k', 'e', 'e', 'p'};
     }},
    // Larger than a file the player reads whole; sparse, so it costs no disk.
    {"a file too large to read",
     [](const std::string& p) {
       ASSERT_TRUE(WriteFileBytes(p, Bytes{'Y', 'M', 'S', '0'}));
       std::filesystem::resize_file(p, (uintmax_t(1) << 32) + 4);
     },
     [](const std::string& p) {
       std::error_code ec;
       return std::filesystem::file_size(p, ec) == (uintmax_t(1) << 32) + 4;
     }},
    // A link to a file on a disk not there now, say.
    {"a link that leads nowhere", [](const std::string& p) { std::filesystem::create_symlink(p + ".gone", p); },
     [](const std::string& p) {
       std::error_code ec;
       return std::filesystem::read_symlink(p, ec) == std::filesystem::path(p + ".gone");
     }},
    // Opening a pipe for reading would wait for a writer for ever.
    {"a named pipe", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
     [](const std::string& p) { return std::filesystem::is_fifo(std::filesystem::symlink_status(p)); }},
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
      std::filesystem::remove_all(save);
      std::filesystem::remove_all(dir + "/prog/velmi.cfg");
      std::filesystem::create_directories(save);
      const std::string path = dir + "/prog/" + f.name;
      c.make(path);
      const ReportedRun run = RunReported(exe, "30 quit\n", {}, vtest::kPatienceSeconds);
      EXPECT_EQ(run.status, 0) << run.err;
      const std::string line = PlayerName() + ": " + f.file + " could not be read: " + path + ": ";
      const size_t at = run.err.find(line);
      EXPECT_NE(at, std::string::npos) << run.err;
      if (at != std::string::npos) EXPECT_EQ(run.err.find(line, at + 1), std::string::npos) << run.err;
      EXPECT_NE(run.err.find(std::string("; it is kept as it is, and ") + f.unsaved + "\n"), std::string::npos)
          << run.err;
      EXPECT_TRUE(c.kept(path));
      EXPECT_FALSE(std::filesystem::exists(save + "/system.dat.damaged"));
    }
}

// A named pipe with no writer at a name the player reads at its start (the
// settings, a save the save menus look at, system.dat through a link) is
// read as empty, never waited for: the run reaches the title and ends by a
// quit with status 0.
TEST_P(EndToEnd, ANamedPipeAtAFileItReadsIsNotWaitedFor) {
  ASSERT_TRUE(WritePack(dir + "/prog/data/" + b.pack, TitleSystemPictures(), false));
  const std::string exe = Install(b.player), save = dir + "/prog/data/save";
  const std::string pipe = dir + "/pipe";
  const char* const names[] = {"velmi.cfg", "data/save/save001.dat", "data/save/system.dat"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    std::filesystem::remove_all(save);
    std::filesystem::remove(dir + "/prog/velmi.cfg");
    std::filesystem::remove(pipe);
    std::filesystem::create_directories(save);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string at = dir + "/prog/" + name;
    if (std::string(name) == "data/save/system.dat")
      std::filesystem::create_symlink(pipe, at);  // a link: what it leads to is only known by opening it
    else
      std::filesystem::rename(pipe, at);
    const ReportedRun run = RunReported(exe, "30 quit\n", {}, vtest::kPatienceSeconds);
    EXPECT_EQ(run.status, 0) << run.err;
  }
}

}  // namespace
