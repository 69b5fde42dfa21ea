// The hold of an output folder and the temporary files of runs that meet in
// one: the data folder is held once it is made, a folder that may be written
// but not listed still holds one run at a time, two runs that no lock
// separates each write their own temporary files, and a run's signals that
// were ignored at its start stay ignored.  Runs are held at named points
// (VELMI_CONVERT_HOLD) while the test acts: no order rests on timing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/converter_programs.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/file_io.h"
#include "tests/support/patience.h"
#include "tests/support/temp_folder.h"
#include "tools/sample_game.h"
#include "tools/sample_sounds.h"

namespace {

namespace fs = std::filesystem;
using convtest::GameWithSound;
using convtest::Holds;
using convtest::Slurp;
using convtest::Temporaries;
using e2e::ReachedOrEnded;

class ConverterHolds : public ::testing::Test {
 protected:
  void SetUp() override {
    root = vtest::ScratchFolder("e2e", "holds");
    game = root + "/game";
    ASSERT_TRUE(vtools::WriteSampleGame(game, GameWithSound()));
  }
  void TearDown() override {
    // A run a failed check left held would wait for its release for ever.
    e2e::EndUnwaited(started);
    started.clear();
    if (HasFailure()) vtest::KeepScratchFolders();
  }
  // convert_game with `arguments` before the two folders, its error stream
  // in `errFile`; `environment` as "NAME=value" words, `prefix` a command
  // before it (another user, a shell).
  long Start(const std::vector<std::string>& arguments, const std::string& output, const std::string& errFile,
             const std::vector<std::string>& environment = {}, const std::vector<std::string>& prefix = {},
             const std::string& from = "") const {
    std::vector<std::string> words = prefix;
    words.push_back(CONVERT_GAME);
    words.insert(words.end(), arguments.begin(), arguments.end());
    words.push_back(from.empty() ? game : from);
    words.push_back(output);
    const std::string program = words.front();
    words.erase(words.begin());
    const long process = e2e::StartProgram(program, environment, errFile, words, "", errFile + ".out");
    started.push_back(process);
    return process;
  }
  void Release(const std::string& file) const { std::ofstream(file).put('\n'); }
  std::string root, game;
  mutable std::vector<long> started;
};

// A test that fails between a held start and its release leaves no run
// behind: the tear-down ends the held run.
TEST_F(ConverterHolds, TheTearDownEndsARunLeftHeld) {
  const std::string out = root + "/left", release = root + "/never-released", err = root + "/left.err";
  fs::create_directories(out);
  const long run = Start({"--no-sound"}, out, err, {"VELMI_CONVERT_HOLD=folder:" + release});
  ASSERT_GT(run, 0);
  ASSERT_TRUE(ReachedOrEnded(release + ".reached", run)) << Slurp(err);
  TearDown();
  // Ended and waited for: no child of this process any more.
  siginfo_t info{};
  EXPECT_NE(waitid(P_PID, id_t(run), &info, WEXITED | WNOHANG | WNOWAIT), 0);
  Release(release);
}

// One output folder's data is a link to another's that does not stand at the start: a
// run into the other, which makes it, holds it from then on, and a run
// through the link is refused with the hold's words and status 2, changing
// nothing.
TEST_F(ConverterHolds, TheDataFolderIsHeldOnceMade) {
  const std::string first = root + "/o1", second = root + "/o2";
  fs::create_directories(first);
  fs::create_directories(second);
  fs::create_directory_symlink("../o1/data", second + "/data");
  const std::string release = root + "/release", firstErr = root + "/first.err", secondErr = root + "/second.err";
  const long run = Start({"--no-sound"}, first, firstErr, {"VELMI_CONVERT_HOLD=folder:" + release});
  ASSERT_GT(run, 0);
  ASSERT_TRUE(ReachedOrEnded(release + ".reached", run)) << Slurp(firstErr);
  ASSERT_TRUE(fs::is_directory(first + "/data"));

  const int refused = e2e::WaitForProgram(Start({"--no-sound"}, second, secondErr), vtest::kPatienceSeconds);
  const std::string refusal = Slurp(secondErr);
  EXPECT_EQ(refused, 2) << refusal;
  EXPECT_TRUE(
      Holds(refusal, "convert_game: another conversion is writing into " + second +
                         "/data: wait until it has ended, or name another output folder; nothing was converted\n"))
      << refusal;
  EXPECT_TRUE(fs::is_empty(first + "/data"));

  Release(release);
  EXPECT_EQ(e2e::WaitForProgram(run, vtest::kPatienceSeconds), 0) << Slurp(firstErr);
  EXPECT_TRUE(fs::is_regular_file(first + "/data/grpack_v.mlz"));
}

// A data name that is a link leading nowhere: one line tells the link and
// its cause, the stages add none of their own, every item counts as failed,
// and the summary says no data folder was made; nothing is made at the
// link's target.  With sound and without: each stage meets the missing
// folder.
TEST_F(ConverterHolds, ADataLinkLeadingNowhereIsToldByItsCause) {
  for (const bool sound : {true, false}) {
    SCOPED_TRACE(sound ? "with sound" : "without sound");
    const std::string out = root + (sound ? "/dangling" : "/dangling-quiet"), err = out + ".err";
    fs::create_directories(out);
    fs::create_directory_symlink("../nowhere/data", out + "/data");
    const std::vector<std::string> arguments =
        sound ? std::vector<std::string>{} : std::vector<std::string>{"--no-sound"};
    EXPECT_EQ(e2e::WaitForProgram(Start(arguments, out, err), vtest::kPatienceSeconds), 1) << Slurp(err);
    const std::string errors = Slurp(err);
    EXPECT_EQ(convtest::CountOf(errors, "failed: "), 1) << errors;
    EXPECT_TRUE(Holds(errors, "convert_game: failed: " + out +
                                  "/data: link cannot be followed (not found); no data folder was made\n"))
        << errors;
    EXPECT_EQ(convtest::CountOf(errors, "could not be created"), 1) << errors;  // the summary's
    EXPECT_FALSE(Holds(errors, "folder not found")) << errors;
    EXPECT_TRUE(Holds(errors, "convert_game: 0 of ")) << errors;
    EXPECT_TRUE(convtest::SummaryAddsUp(errors)) << errors;
    EXPECT_TRUE(Holds(errors, "; no data folder was made (" + out + "/data could not be created)\n")) << errors;
    EXPECT_FALSE(fs::exists(root + "/nowhere"));
  }
}

// An output folder that may be written and searched but not listed cannot
// be held itself: the run converts there all the same, and the data folder
// it makes is held, so that a second run is refused while it lasts.
TEST_F(ConverterHolds, AFolderThatCannotBeListedStillHoldsOneRunAtATime) {
  const std::optional<std::string> user = convtest::OrdinaryUser();
  if (!user || user->empty()) GTEST_SKIP() << "needs root and setpriv to run as a user the folder's mode stops";
  const std::vector<std::string> asUser = {"/bin/sh", "-c", "exec " + *user + " \"$@\"", "sh"};
  const std::string out = root + "/unlisted", marks = root + "/marks";
  fs::create_directories(out);
  fs::create_directories(marks);
  fs::permissions(marks, fs::perms::all);
  fs::permissions(root, fs::perms::all);
  // rwx-wx-wx: the run (another user) writes and searches it but cannot list it.
  fs::permissions(out, fs::perms::owner_all | fs::perms::group_write | fs::perms::group_exec | fs::perms::others_write |
                           fs::perms::others_exec);
  const std::string release = marks + "/release", firstErr = root + "/first.err", secondErr = root + "/second.err";
  const long first = Start({"--no-sound"}, out, firstErr, {"VELMI_CONVERT_HOLD=folder:" + release}, asUser);
  ASSERT_GT(first, 0);
  ASSERT_TRUE(ReachedOrEnded(release + ".reached", first)) << Slurp(firstErr);
  const int refused = e2e::WaitForProgram(Start({"--no-sound"}, out, secondErr, {}, asUser), vtest::kPatienceSeconds);
  const std::string refusal = Slurp(secondErr);
  EXPECT_EQ(refused, 2) << refusal;
  EXPECT_TRUE(Holds(refusal, "convert_game: another conversion is writing into " + out + "/data: ")) << refusal;
  Release(release);
  EXPECT_EQ(e2e::WaitForProgram(first, vtest::kPatienceSeconds), 0) << Slurp(firstErr);
  EXPECT_TRUE(Holds(Slurp(firstErr), "convert_game: 3 of 3 items converted, 0 failed; data folder: " + out + "/data\n"))
      << Slurp(firstErr);
  fs::permissions(out, fs::perms::owner_all);
}

// Two runs into one folder that no lock separates (a file system without
// locks, or one folder through two mounts), of two games: the first, held
// once its temporary pack is made, and the second, run whole meanwhile,
// each write a file of their own; each says it converted, and the pack
// there is each run's whole pack in turn, the first's at the end.
TEST_F(ConverterHolds, RunsThatNoLockSeparatesWriteTheirOwnTemporaryFiles) {
  const std::string otherGame = root + "/other-game";
  vtools::SampleTable table = convtest::SmallGame();
  table.push_back(vtools::TextFile("AdvData\\SCRIPT\\b.mes", "another script"));
  ASSERT_TRUE(vtools::WriteSampleGame(otherGame, table));
  const std::vector<std::string> noSound = {"--no-sound"};
  const std::string alone = root + "/alone", otherAlone = root + "/other-alone";
  fs::create_directories(alone);
  fs::create_directories(otherAlone);
  ASSERT_EQ(e2e::WaitForProgram(Start(noSound, alone, root + "/alone.err"), vtest::kPatienceSeconds), 0);
  ASSERT_EQ(e2e::WaitForProgram(Start(noSound, otherAlone, root + "/other-alone.err", {}, {}, otherGame),
                                vtest::kPatienceSeconds),
            0);
  const std::vector<uint8_t> firstPack = vtest::ReadBytes(alone + "/data/grpack_v.mlz");
  const std::vector<uint8_t> secondPack = vtest::ReadBytes(otherAlone + "/data/grpack_v.mlz");
  ASSERT_FALSE(firstPack == secondPack);

  const std::string shared = root + "/shared", release = root + "/release";
  fs::create_directories(shared);
  const std::string noLocks = "VELMI_NO_FILE_LOCKS=1";
  const std::string firstErr = root + "/first.err", secondErr = root + "/second.err";
  const long first = Start(noSound, shared, firstErr, {noLocks, "VELMI_CONVERT_HOLD=pictures:" + release});
  ASSERT_GT(first, 0);
  ASSERT_TRUE(ReachedOrEnded(release + ".reached", first)) << Slurp(firstErr);
  ASSERT_TRUE(fs::is_regular_file(shared + "/data/grpack_v.mlz.tmp"));

  EXPECT_EQ(e2e::WaitForProgram(Start(noSound, shared, secondErr, {noLocks}, {}, otherGame), vtest::kPatienceSeconds),
            0)
      << Slurp(secondErr);
  EXPECT_TRUE(vtest::ReadBytes(shared + "/data/grpack_v.mlz") == secondPack);
  Release(release);
  EXPECT_EQ(e2e::WaitForProgram(first, vtest::kPatienceSeconds), 0) << Slurp(firstErr);
  EXPECT_TRUE(vtest::ReadBytes(shared + "/data/grpack_v.mlz") == firstPack);
  const std::string tail = " items converted, 0 failed; data folder: " + shared + "/data\n";
  EXPECT_TRUE(Holds(Slurp(firstErr), "convert_game: 3 of 3" + tail)) << Slurp(firstErr);
  EXPECT_TRUE(Holds(Slurp(secondErr), "convert_game: 4 of 4" + tail)) << Slurp(secondErr);
  EXPECT_EQ(Temporaries(shared), std::vector<std::string>{});
}

// Where the system has no file locks to give (ENOLCK, reached through
// VELMI_NO_LOCKS_LEFT), the output folder cannot be held: both programs
// say so in the reason's own words and end as a refused run does, having
// written nothing; neither converts unheld.
TEST_F(ConverterHolds, NoFileLocksLeftRefusesTheRunWithItsReason) {
  const std::string out = root + "/nolocks", err = root + "/nolocks.err";
  fs::create_directories(out);
  EXPECT_EQ(e2e::WaitForProgram(Start({"--no-sound"}, out, err, {"VELMI_NO_LOCKS_LEFT=1"}), vtest::kPatienceSeconds), 2)
      << Slurp(err);
  EXPECT_TRUE(Holds(Slurp(err), "convert_game: cannot take " + out +
                                    " for this run (no file locks available); nothing was converted\n"))
      << Slurp(err);
  EXPECT_EQ(convtest::Listing(out), std::vector<std::string>{});

  const std::string dialog = root + "/dialog";
  fs::create_directories(dialog);
  const convtest::ProgramRun run = convtest::RunConverter(dialog, game, "VELMI_NO_LOCKS_LEFT=1");
  EXPECT_EQ(run.status, 1) << run.errors;
  EXPECT_TRUE(Holds(run.errors, "convVelmi: cannot take " + dialog +
                                    " for this run (no file locks available); nothing was converted\n"))
      << run.errors;
  EXPECT_FALSE(fs::exists(dialog + "/data"));
}

// Temporary files left by runs that are gone (plain files under the
// temporary names of the files a run writes) are removed by the next run
// that holds the folder; a run that cannot hold it (no locks) leaves them,
// as another run may be writing them; what is no run's stays.
TEST_F(ConverterHolds, TheNextRunThatHoldsTheFolderRemovesLeftTemporaryFiles) {
  const std::vector<std::string> left = {"data/grpack_v.mlz.tmp", "data/voice.mlz.4242-7.tmp", "data/bgm/000.mp3.tmp",
                                         "data/se/003.mp3.99-1.tmp"};
  const std::vector<std::string> others = {"data/notes.tmp", "data/bgm/000.mp3.x-1.tmp"};
  for (const bool locks : {true, false}) {
    SCOPED_TRACE(locks ? "with locks" : "without locks");
    const std::string out = root + (locks ? "/locks" : "/nolocks");
    for (const std::string& name : left) ASSERT_TRUE(vtest::WriteText(out + "/" + name, "left"));
    for (const std::string& name : others) ASSERT_TRUE(vtest::WriteText(out + "/" + name, "other"));
    std::vector<std::string> environment;
    if (!locks) environment.push_back("VELMI_NO_FILE_LOCKS=1");
    const std::string err = out + ".err";
    EXPECT_EQ(e2e::WaitForProgram(Start({}, out, err, environment), vtest::kPatienceSeconds), 0) << Slurp(err);
    for (const std::string& name : left) EXPECT_EQ(fs::exists(out + "/" + name), !locks) << name;
    for (const std::string& name : others) EXPECT_TRUE(fs::exists(out + "/" + name)) << name;
  }
}

// A signal while a music or an effect file is written (its temporary file
// made): the temporary file is removed and the line names the file not
// replaced; the earlier file stays.
TEST_F(ConverterHolds, ASignalWhileASoundFileIsWrittenLeavesNoTemporaryFile) {
  const struct {
    const char* point;
    const char* file;
  } rows[] = {{"music file", "/data/bgm/000.mp3"}, {"effect file", "/data/se/000.mp3"}};
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.point);
    const std::string tag = std::to_string(++n);
    const std::string out = root + "/sig-" + tag, release = root + "/sig-release-" + tag, err = out + ".err";
    ASSERT_TRUE(vtest::WriteText(out + row.file, "earlier"));
    const long run = Start({}, out, err, {"VELMI_CONVERT_HOLD=" + std::string(row.point) + ":" + release});
    ASSERT_GT(run, 0);
    ASSERT_TRUE(ReachedOrEnded(release + ".reached", run)) << Slurp(err);
    ASSERT_TRUE(fs::exists(out + row.file + ".tmp"));
    ::kill(pid_t(run), SIGINT);
    int endedBy = 0;
    EXPECT_EQ(e2e::WaitForProgram(run, vtest::kPatienceSeconds, &endedBy), -3) << Slurp(err);
    EXPECT_EQ(endedBy, SIGINT);
    const std::string errors = Slurp(err);
    EXPECT_TRUE(Holds(errors, "convert_game: the run was interrupted by SIGINT: " + out + row.file +
                                  " was not replaced (its temporary file was removed); the files finished before it"
                                  " are new, the others are as they were\n"))
        << errors;
    EXPECT_EQ(vtest::ReadText(out + row.file), "earlier");
    EXPECT_EQ(Temporaries(out), std::vector<std::string>{});
  }
}

// A run started with SIGINT and SIGHUP ignored (nohup, a background job of
// a script) keeps them ignored: sent during its run, they change nothing,
// and it ends as a run alone.
TEST_F(ConverterHolds, SignalsIgnoredAtTheStartStayIgnored) {
  const std::string out = root + "/ignored", release = root + "/ignored-release", err = out + ".err";
  fs::create_directories(out);
  const long run = Start({"--no-sound"}, out, err, {"VELMI_CONVERT_HOLD=pictures:" + release},
                         {"/bin/sh", "-c", "trap '' INT HUP; exec \"$@\"", "sh"});
  ASSERT_GT(run, 0);
  ASSERT_TRUE(ReachedOrEnded(release + ".reached", run)) << Slurp(err);
  ::kill(pid_t(run), SIGINT);
  ::kill(pid_t(run), SIGHUP);
  // Ignored signals are dropped as they are sent: none is pending now.
  std::string status = Slurp("/proc/" + std::to_string(run) + "/status");
  const size_t at = status.find("SigIgn:\t");
  ASSERT_NE(at, std::string::npos) << status;
  const unsigned long long ignored = std::stoull(status.substr(at + 8, 16), nullptr, 16);
  EXPECT_TRUE(ignored & (1ull << (SIGINT - 1))) << status;
  EXPECT_TRUE(ignored & (1ull << (SIGHUP - 1))) << status;
  Release(release);
  EXPECT_EQ(e2e::WaitForProgram(run, vtest::kPatienceSeconds), 0) << Slurp(err);
  const std::string errors = Slurp(err);
  EXPECT_FALSE(Holds(errors, "interrupted")) << errors;
  EXPECT_TRUE(fs::is_regular_file(out + "/data/grpack_v.mlz"));
}

}  // namespace
