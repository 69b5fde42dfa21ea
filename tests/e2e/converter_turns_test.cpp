// The converter programs meeting another run or a signal: one conversion at
// a time writes into a folder, and a run ended by SIGINT, SIGTERM or SIGHUP
// leaves no temporary file, says what it did not replace and ends by that
// signal.  A run is held at a named point (VELMI_CONVERT_HOLD) while the
// test acts on it: the order of events never rests on timing.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/converter_programs.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/file_io.h"
#include "tests/support/temp_folder.h"
#include "tools/sample_game.h"
#include "tools/sample_sounds.h"

namespace {

namespace fs = std::filesystem;

using convtest::Holds;
using convtest::Slurp;

// Every entry below a folder, folders included (empty bytes), by its path
// relative to the folder.
std::map<std::string, std::vector<uint8_t>> Snapshot(const std::string& folder) {
  std::map<std::string, std::vector<uint8_t>> entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).string();
    entries[name] = entry.is_directory() ? std::vector<uint8_t>{} : vtest::ReadBytes(entry.path().string());
  }
  return entries;
}

// One program run: which program, with which settings, where.
struct Program {
  enum Kind { kConvertGame, kConvVelmi } kind;
  std::vector<std::string> arguments;  // convert_game's, before the two folders
  const char* pack;                    // the picture pack it writes
  int refusedStatus;                   // its status when the folder is held
  std::string name() const { return kind == kConvertGame ? "convert_game" : "convVelmi"; }
};

const Program kGame640{Program::kConvertGame, {"--screen", "640x480"}, "grpack_v.mlz", 2};
const Program kGame640Quality1{Program::kConvertGame, {"--screen", "640x480", "--quality", "1"}, "grpack_v.mlz", 2};
// An earlier output, unlike either run's.
const Program kGame640Quality4{Program::kConvertGame, {"--screen", "640x480", "--quality", "4"}, "grpack_v.mlz", 2};
// The dialog's defaults: 320 x 240, every stage, MP3.
const Program kDialog{Program::kConvVelmi, {}, "grpack.mlz", 1};

class ConverterTurns : public ::testing::Test {
 protected:
  void SetUp() override {
    root = vtest::ScratchFolder("e2e", "turns");
    game = root + "/game";
    ASSERT_TRUE(vtools::WriteSampleGame(game, convtest::GameWithSound()));
    store = root + "/registry.txt";
    std::ofstream(store, std::ios::binary)
        << "[HKEY_CURRENT_USER\\Software\\TORVAL\\QR2]\nDataDir=sz:" << e2e::PlayerPath(game) << "\\\n";
  }
  void TearDown() override {
    if (HasFailure()) vtest::KeepScratchFolders();
  }
  // Starts the program writing below `output`; `hold`: "<point>:<file>" or
  // empty.  Its error stream goes to `errFile`.
  long Start(const Program& program, const std::string& output, const std::string& errFile,
             const std::string& hold = "") const {
    std::vector<std::string> env;
    if (!hold.empty()) env.push_back("VELMI_CONVERT_HOLD=" + hold);
    const std::string outFile = errFile + ".out";
    if (program.kind == Program::kConvVelmi) {
      env.push_back("VELMI_HEADLESS=1");
      env.push_back("VELMI_REGISTRY=" + store);
      env.push_back("WINEPREFIX=" + root + "/no-wine");
      return e2e::StartProgram(CONV_VELMI, env, errFile, {}, output, outFile);
    }
    std::vector<std::string> arguments = program.arguments;
    arguments.push_back(game);
    arguments.push_back(output);
    return e2e::StartProgram(CONVERT_GAME, env, errFile, arguments, "", outFile);
  }
  // A whole run into a fresh folder: the folder.
  std::string CleanRun(const Program& program, const std::string& name) const {
    const std::string output = vtest::ScratchFolder("e2e", "turns-" + name);
    const std::string err = root + "/" + name + ".err";
    EXPECT_EQ(e2e::WaitForProgram(Start(program, output, err), 300), 0) << Slurp(err);
    return output;
  }
  std::string root, game, store;
};

// Two runs into one folder over an earlier complete output: the first,
// held once it has taken the folder, converts, and its data folder equals
// that of its run alone byte for byte; the second, started meanwhile,
// refuses at once with its words and status and changes nothing there.
TEST_F(ConverterTurns, OneConversionAtATimeInAFolder) {
  const std::string earlier = CleanRun(kGame640Quality4, "earlier");
  const struct {
    const char* what;
    Program first, second;
  } rows[] = {
      {"convert_game twice, the second at quality 1", kGame640, kGame640Quality1},
      {"convVelmi first, convert_game with sound second", kDialog, kGame640},
      {"convert_game with sound first, convVelmi second", kGame640, kDialog},
  };
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string tag = std::to_string(++n);
    const std::string alone = CleanRun(row.first, "alone-" + tag);
    const std::string shared = vtest::ScratchFolder("e2e", "turns-shared-" + tag);
    fs::copy(earlier, shared, fs::copy_options::recursive);
    const auto before = Snapshot(shared);

    const std::string release = root + "/release-" + tag;
    const std::string firstErr = root + "/first-" + tag + ".err", secondErr = root + "/second-" + tag + ".err";
    const long first = Start(row.first, shared, firstErr, "folder:" + release);
    ASSERT_GT(first, 0);
    ASSERT_TRUE(e2e::ReachedOrEnded(release + ".reached", first)) << Slurp(firstErr);

    const int secondStatus = e2e::WaitForProgram(Start(row.second, shared, secondErr), 300);
    const std::string refusal = Slurp(secondErr);
    EXPECT_EQ(secondStatus, row.second.refusedStatus) << refusal;
    const std::string words = "another conversion is writing into " + shared;
    EXPECT_TRUE(Holds(refusal, row.second.name() + ": " + words + ": ")) << refusal;
    EXPECT_TRUE(Holds(refusal, "; nothing was converted\n")) << refusal;
    if (row.second.kind == Program::kConvVelmi) {
      // The box's words, copied to the error stream.
      EXPECT_TRUE(Holds(
          refusal,
          "\xE5\x88\xA5\xE3\x81\xAE\xE5\xA4\x89\xE6\x8F\x9B\xE3\x81\x8C\xE6\x9B\xB8\xE3\x81\x8D"
          "\xE8\xBE\xBC\xE3\x82\x93\xE3\x81\xA7\xE3\x81\x84\xE3\x81\xBE\xE3\x81\x99"))  // 別の変換が書き込んでいます
          << refusal;
      EXPECT_TRUE(Holds(refusal, shared + "\n")) << refusal;
    }
    EXPECT_EQ(Snapshot(shared), before) << "the refused run changed the folder";

    std::ofstream(release).put('\n');
    EXPECT_EQ(e2e::WaitForProgram(first, 300), 0) << Slurp(firstErr);
    EXPECT_TRUE(convtest::Temporaries(shared).empty());
    for (const auto& [name, bytes] : Snapshot(alone + "/data")) {
      if (!fs::is_directory(alone + "/data/" + name)) {
        EXPECT_TRUE(vtest::ReadBytes(shared + "/data/" + name) == bytes) << name << " differs from the run alone's";
      }
    }
  }
}

// Each signal sent to each program while its run is held in the picture
// stage (the pack's temporary file made) and in the music stage (between
// two files): no temporary file is left, the line tells what was not
// replaced, the earlier pack stays or the new one is in place, and the
// program ends by that signal.
TEST_F(ConverterTurns, ASignalEndsARunWithoutATemporaryFile) {
  const std::string earlier = CleanRun(kGame640Quality4, "sig-earlier");
  const std::map<std::string, std::string> alone = {{"convert_game", CleanRun(kGame640, "sig-alone-game")},
                                                    {"convVelmi", CleanRun(kDialog, "sig-alone-dialog")}};
  const struct {
    const char* name;
    int number;
  } signals[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};
  int n = 0;
  for (const Program& program : {kGame640, kDialog}) {
    for (const char* point : {"pictures", "music"}) {
      for (const auto& signal : signals) {
        SCOPED_TRACE(program.name() + " held at \"" + point + "\", " + signal.name);
        const std::string tag = std::to_string(++n);
        const std::string output = vtest::ScratchFolder("e2e", "turns-sig-" + tag);
        fs::copy(earlier, output, fs::copy_options::recursive);
        const std::string release = root + "/sig-release-" + tag, err = root + "/sig-" + tag + ".err";
        const long run = Start(program, output, err, std::string(point) + ":" + release);
        ASSERT_GT(run, 0);
        ASSERT_TRUE(e2e::ReachedOrEnded(release + ".reached", run)) << Slurp(err);
        ::kill(pid_t(run), signal.number);
        int endedBy = 0;
        EXPECT_EQ(e2e::WaitForProgram(run, 120, &endedBy), -3) << Slurp(err);
        EXPECT_EQ(endedBy, signal.number);
        const std::string errors = Slurp(err);
        const std::string pack = "/data/" + std::string(program.pack);
        const std::string tail = "; the files finished before it are new, the others are as they were\n";
        if (std::string(point) == "pictures") {
          EXPECT_TRUE(Holds(errors, program.name() + ": the run was interrupted by " + signal.name + ": " + output +
                                        pack + " was not replaced (its temporary file was removed)" + tail))
              << errors;
          // The earlier pack of that name stays whole, or none is there.
          EXPECT_TRUE(vtest::ReadBytes(output + pack) == vtest::ReadBytes(earlier + pack));
        } else {
          EXPECT_TRUE(Holds(
              errors, program.name() + ": the run was interrupted by " + signal.name + " between two files" + tail))
              << errors;
          // The pack was finished before: it is the new one.
          EXPECT_TRUE(vtest::ReadBytes(output + pack) == vtest::ReadBytes(alone.at(program.name()) + pack));
        }
        EXPECT_EQ(convtest::Temporaries(output), std::vector<std::string>{});
      }
    }
  }
}

}  // namespace
