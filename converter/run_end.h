// What the converter's programs do when a run meets another run or a
// signal: one conversion at a time writes into a data folder, and a run
// ended by SIGINT, SIGTERM or SIGHUP removes the temporary file it was
// writing and says so before the program ends by that signal.
#pragma once

#include <string>

// Makes the program named (the lines' prefix: "convert_game", "convVelmi")
// end on SIGINT, SIGTERM and SIGHUP only after the temporary file being
// written is removed, with one line on the error stream when a run was
// going on, then by that signal.  Called once at the start.
void EndRunsCleanlyOnSignals(const char* program);

// Marks a run as going on for as long as the object lives (the run's own
// thread holds one).
class CRunGoing {
 public:
  CRunGoing();
  ~CRunGoing();
  CRunGoing(const CRunGoing&) = delete;
  CRunGoing& operator=(const CRunGoing&) = delete;
};

// The line of a run ended by the signal named ("SIGINT"): "the run was
// interrupted by SIGINT:
// <file> was not replaced (...); the files finished before it are new, the
// others are as they were"; the file as a terminal shows it, empty when the
// run was between two files.  `leftBehind`: the temporary file that could
// not be removed (empty when it went), and why.
std::string InterruptedRunLine(const std::string& signal, const std::string& notReplaced,
                               const std::string& leftBehind = {}, const std::string& why = {});

// "another conversion is writing into <folder>", the folder as a terminal
// shows it: what both programs say when the output folder is held.
std::string FolderInUseText(const std::string& folder);
