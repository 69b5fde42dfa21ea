// The player started headless over a system.dat with one damaged count: the
// start tells it in a box and a line, the run ends by a quit with status 0,
// system.dat is written again with every section, and the damaged file is
// kept beside it byte for byte.
#include <gtest/gtest.h>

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

}  // namespace
