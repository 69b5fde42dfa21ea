// The converter programs writing to a stream whose reader has gone (a pipe
// into `head` or `less` quit early, a dropped link): each write there fails
// quietly and the run goes on to its end, with the files and the status of
// a run whose streams go to files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/converter_programs.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/patience.h"
#include "tests/support/temp_folder.h"
#include "tools/sample_game.h"
#include "tools/sample_sounds.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Which of the program's streams go to a pipe whose reader is closed
// before the program starts; the others go to files in the output folder's
// parent.
struct GoneReaders {
  const char* name;
  bool output, errors;
};

// Runs the program in `folder` with the environment of a shell (the
// caller's VELMI_ variables and display left out) plus `extra`, SIGPIPE at
// its default action as a shell leaves it: its exit status, -1 when it did
// not end in time (it is then killed), -3 when a signal ended it (that
// signal in *signal).
int RunWithGoneReaders(const std::string& exe, const std::vector<std::string>& arguments,
                       const std::vector<std::string>& extra, const std::string& folder, const GoneReaders& gone,
                       const std::string& streamFiles, int* signal) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string s = *e;
    if (s.rfind("VELMI_", 0) != 0 && s.rfind("DISPLAY=", 0) != 0 && s.rfind("WAYLAND_DISPLAY=", 0) != 0)
      env.push_back(s);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  std::vector<char*> envp;
  for (std::string& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return -2;
  close(pipeEnds[0]);  // the reader is gone before the start
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string outFile = streamFiles + ".out", errFile = streamFiles + ".err";
  if (gone.output)
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (gone.errors)
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
  else
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  std::vector<std::string> words{exe};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, exe.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  if (spawned != 0) return -2;
  return e2e::WaitForProgram(pid, vtest::kPatienceSeconds, signal);
}

class ConverterPipes : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vtools::WriteSampleGame(game, convtest::GameWithSound()));
    std::ofstream(store, std::ios::binary)
        << "[HKEY_CURRENT_USER\\Software\\TORVAL\\QR2]\nDataDir=sz:" << e2e::PlayerPath(game) << "\\\n";
  }

  // The program's run into a fresh folder `name`: its status; the folder
  // in *output.
  int RunProgram(bool dialog, const std::string& name, const GoneReaders& gone, std::string* output, int* signal) {
    *output = root + "/" + name;
    fs::create_directories(*output);
    if (dialog)
      return RunWithGoneReaders(CONV_VELMI, {},
                                {"VELMI_HEADLESS=1", "VELMI_REGISTRY=" + store, "WINEPREFIX=" + root + "/no-wine"},
                                *output, gone, root + "/" + name, signal);
    return RunWithGoneReaders(CONVERT_GAME, {"--screen", "320x240", game, *output}, {}, root, gone, root + "/" + name,
                              signal);
  }

  vtest::TempFolder folder{"pipes"};
  std::string root = folder.Str(), game = root + "/game", store = root + "/registry.txt";
};

// For each program, the reader of its standard output, of its error stream
// and of both gone before the start: the run ends as a run whose streams go
// to files, with its status and every file of its data folder, and no
// temporary file.
TEST_F(ConverterPipes, AGoneReaderChangesNothingOfTheRun) {
  const GoneReaders rows[] = {
      {"standard output", true, false},
      {"error stream", false, true},
      {"both streams", true, true},
  };
  for (const bool dialog : {false, true}) {
    const std::string program = dialog ? "convVelmi" : "convert_game";
    SCOPED_TRACE(program);
    std::string alone;
    int signal = 0;
    const int aloneStatus = RunProgram(dialog, program + "-alone", {"files", false, false}, &alone, &signal);
    ASSERT_EQ(aloneStatus, 0) << convtest::Slurp(root + "/" + program + "-alone.err");
    const auto expected = convtest::FilesBelow(alone + "/data");
    ASSERT_FALSE(expected.empty());
    int row = 0;
    for (const GoneReaders& gone : rows) {
      SCOPED_TRACE(gone.name);
      std::string output;
      signal = 0;
      EXPECT_EQ(RunProgram(dialog, program + "-gone" + std::to_string(++row), gone, &output, &signal), aloneStatus)
          << "ended by signal " << signal;
      EXPECT_EQ(convtest::Temporaries(output), std::vector<std::string>());
      EXPECT_TRUE(convtest::FilesBelow(output + "/data") == expected) << "the data folder is not the run's alone";
    }
  }
}

}  // namespace
