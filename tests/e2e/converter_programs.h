// Shared by the tests of the converter programs: runs of convert_game and of
// headless convVelmi, and what their streams and data folders say.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/sample_game.h"

namespace convtest {

namespace fs = std::filesystem;

struct ProgramRun {
  int status = -1;
  std::string errors;
  std::string output;
};

// A word of a shell command line.
std::string Quoted(const std::string& word);
std::string Slurp(const fs::path& p);
// Runs a shell command whose streams go to out.txt and err.txt in folder.
ProgramRun Run(const std::string& command, const std::string& folder);
// Runs convVelmi headless in `folder` (where it writes "data"), proposing
// `game` (code page 932) through a registry store (none when game is empty);
// `prefix` goes before the program (another user's identity), `arguments`
// after it.  A `store` given is named in VELMI_REGISTRY as it is.
ProgramRun RunConverter(const std::string& folder, const std::string& game, const std::string& prefix = "",
                        const std::string& arguments = "", std::string store = "");
// Runs a program with its arguments (and `environment` assignments before
// it: the caller's VELMI_ variables do not reach it), its streams kept in
// `folder`.
ProgramRun RunTool(const std::string& folder, const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& environment = "", const std::string& prefix = "");
bool Holds(const std::string& text, const std::string& part);
int CountOf(const std::string& text, const std::string& part);
// The last summary in a program's stream, "C of T items converted, F failed
// [, P passed over][, U files not confirmed by the disk]", adds up: C + F + P
// = T.
::testing::AssertionResult SummaryAddsUp(const std::string& text);
// The summary's total ("C of T items converted").
int SummaryTotal(const std::string& text);
// The items of the stages a program's log announces ("<stage>: N items"):
// the run's total, when its walk named no file it could not take.
int StageItems(const std::string& log);
// Root writes where permissions forbid it: a test of an unwritable or
// unlistable folder runs the program as an ordinary user.  The prefix that
// does so ("" when not root), or nullopt when it cannot be done.
std::optional<std::string> OrdinaryUser();
// QR2.exe, a picture and a script.
vtools::SampleTable SmallGame();
// SmallGame with a music track, a sound effect and a voice: every stage
// writes a temporary file and a line.
vtools::SampleTable GameWithSound();
// The temporary files (".tmp") anywhere below a folder.
std::vector<std::string> Temporaries(const std::string& folder);
// What a run left in a folder.
std::vector<std::string> Listing(const std::string& folder);
bool AnyTemporary(const std::vector<std::string>& names);
// The files below a folder, by their paths relative to it.
std::map<std::string, std::vector<uint8_t>> FilesBelow(const std::string& folder);
// Runs a shell script in a mount namespace of its own, where it mounts a
// small disk (exit 99 when it cannot); its exit status, or none when no such
// namespace could be had (the script's error stream file was never written).
std::optional<int> RunWithOwnMounts(const std::string& script, const std::string& errFile);
// The dialog's box as a run without a window writes it on the error stream
// (each line "convVelmi: ", the first "変換エラー: " after it): its lines,
// the counts first.
std::vector<std::string> BoxLines(const std::string& errors);
// The box's first line is its count of items; the counts of the other lines
// but those of the folders and links it tells apart, "ほか N 件" included,
// add up to it.
::testing::AssertionResult BoxAddsUp(const std::vector<std::string>& box);

}  // namespace convtest
