// The programs started with standard streams closed (a service, a script's
// `>&-`): each run ends with the status of a run with all three open and
// leaves the same files, and no temporary file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/converter_programs.h"
#include "tests/e2e/e2e_support.h"
#include "tests/player/rbp_builder.h"
#include "tests/support/patience.h"
#include "tests/support/temp_folder.h"
#include "tools/sample_game.h"

namespace {

namespace fs = std::filesystem;
using convtest::FilesBelow;
using convtest::Slurp;
using convtest::Temporaries;

// The shell's words that close streams, and the run with all three open.
const char* const kClosings[] = {"", "<&-", ">&-", "2>&-", ">&- 2>&-", "<&- 2>&-", "<&- >&-", "<&- >&- 2>&-"};

// Starts `program` with `arguments` in `folder`, its streams going to
// <folder>.err and <folder>.out, through a shell that closes the streams
// `closing` names first; its exit code.
int RunClosed(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder,
              const std::string& closing, const std::vector<std::string>& environment) {
  std::vector<std::string> words = {"-c", "exec \"$0\" \"$@\" " + closing, program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  return e2e::WaitForProgram(e2e::StartProgram("/bin/sh", environment, folder + ".err", words, folder, folder + ".out"),
                             vtest::kPatienceSeconds);
}

class ClosedStreams : public ::testing::Test {
 protected:
  void SetUp() override { root = vtest::ScratchFolder("e2e", "closed-streams"); }
  void TearDown() override {
    if (HasFailure()) vtest::KeepScratchFolders();
  }
  std::string root;
};

// Each case's folder, run with `run`: its status and files beside the
// run with no stream closed.
void ExpectAsARunAlone(const std::string& root, const std::function<int(const std::string&, const char*)>& run) {
  std::map<std::string, std::vector<uint8_t>> alone;
  int aloneStatus = -1;
  for (size_t i = 0; i < std::size(kClosings); ++i) {
    const char* closing = kClosings[i];
    SCOPED_TRACE(std::string("closed: ") + (*closing ? closing : "none"));
    const std::string folder = root + "/case" + std::to_string(i);
    const int status = run(folder, closing);
    const std::map<std::string, std::vector<uint8_t>> files = FilesBelow(folder);
    EXPECT_TRUE(Temporaries(folder).empty());
    if (i == 0) {
      aloneStatus = status;
      alone = files;
      EXPECT_EQ(status, 0) << Slurp(folder + ".err");
      EXPECT_FALSE(files.empty());
      continue;
    }
    EXPECT_EQ(status, aloneStatus);
    EXPECT_EQ(files.size(), alone.size());
    for (const auto& [name, bytes] : alone) {
      const auto found = files.find(name);
      if (found == files.end()) {
        ADD_FAILURE() << name << " is missing";
        continue;
      }
      EXPECT_TRUE(found->second == bytes) << name << " differs";
    }
  }
}

TEST_F(ClosedStreams, ConvertGameRunsWhole) {
  const std::string game = root + "/game";
  ASSERT_TRUE(vtools::WriteSampleGame(game, convtest::GameWithSound()));
  ExpectAsARunAlone(root, [&](const std::string& folder, const char* closing) {
    fs::create_directories(folder);
    return RunClosed(CONVERT_GAME, {"--screen", "320x240", game, folder}, folder, closing, {});
  });
}

TEST_F(ClosedStreams, HeadlessConvVelmiRunsWhole) {
  const std::string game = root + "/game";
  ASSERT_TRUE(vtools::WriteSampleGame(game, convtest::SmallGame()));
  const std::string store = root + "/registry.txt";
  std::ofstream(store, std::ios::binary) << "[HKEY_CURRENT_USER\\Software\\TORVAL\\QR2]\nDataDir=sz:"
                                         << e2e::PlayerPath(game) << "\\\n";
  ExpectAsARunAlone(root, [&](const std::string& folder, const char* closing) {
    fs::create_directories(folder);
    return RunClosed(CONV_VELMI, {}, folder, closing,
                     {"VELMI_HEADLESS=1", "VELMI_REGISTRY=" + store, "WINEPREFIX=" + root + "/no-wine"});
  });
}

TEST_F(ClosedStreams, HeadlessPlayerRunsWhole) {
  const std::string game = root + "/game", converted = root + "/converted";
  vtools::SampleTable table = vtools::SampleGameTable(vtools::SampleSize::Small);
  for (const std::string& n : TitleSystemPictureNames())
    table.push_back(
        vtools::PictureFile("AdvData\\GRP\\SYSTEM\\" + n + ".ZEV", {vtools::ZevVariant::Deflate, 24, 16, 16}));
  ASSERT_TRUE(vtools::WriteSampleGame(game, table));
  fs::create_directories(converted);
  ASSERT_EQ(RunClosed(CONVERT_GAME, {"--no-sound", game, converted}, converted, "", {}), 0)
      << Slurp(converted + ".err");
  const std::string script = root + "/script.txt", locks = root + "/locks";
  fs::create_directories(locks);
  std::ofstream(script) << "40 quit\n";
  ExpectAsARunAlone(root, [&](const std::string& folder, const char* closing) {
    // The program folder holds the player and its settings, which send it
    // to the case's own copy of the data folder.
    fs::create_directories(folder + "/prog");
    fs::copy(converted, folder + "/out", fs::copy_options::recursive);
    const std::string exe = folder + "/prog/player_ce42";
    fs::copy_file(PLAYER_CE42, exe);
    std::ofstream(folder + "/prog/velmi.cfg", std::ios::binary) << "[GAME_INST_FOLDER]\r\nDATA01=..\\out\\data\\\r\n";
    const int status = RunClosed(exe, {}, folder, closing,
                                 {"VELMI_HEADLESS=1", "VELMI_LOCK_DIR=" + locks, "VELMI_DEVICE_SCRIPT=" + script});
    fs::remove(exe);  // the same program in every case: not compared
    return status;
  });
}

}  // namespace
