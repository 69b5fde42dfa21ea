/*
 * Counts the runs going on and, when SIGINT, SIGTERM or SIGHUP ends the program, ends the
 * temporary files first and then prints one line from InterruptedRunLine, prefixed with the
 * program's name, if a run was counted. EndRunsCleanlyOnSignals stores the name and hooks the
 * signals; each CRunGoing raises the count for its lifetime.
 */
#include "converter/run_end.h"

#include <atomic>
#include <cstdio>

#include "common/temporary_files.h"
#include "converter/conv_file_make.h"
#include "velmi_platform.h"

namespace {

std::atomic<int> g_runsGoing{0};
// Filled by snprintf, so a longer name is cut to 31 characters.
char g_program[32] = "";

// On the layer's thread, after the signal: the run's temporary file goes,
// whatever the run's thread is doing, which never makes another.
void EndTheRun(int, const char* signal) {
  const TemporaryFileAtEnd end = EndTemporaryFiles();
  // The temporary files are ended before this check whatever the count; only the printed line
  // depends on a run being counted.
  if (g_runsGoing.load() == 0) return;
  const std::string line =
      InterruptedRunLine(signal, end.replaces.empty() ? std::string() : ShownPath(end.replaces),
                         end.removed ? std::string() : ShownPath(end.temporary), ErrorReason(end.error));
  std::fprintf(stderr, "%s: %s\n", g_program, line.c_str());
  std::fflush(stderr);
}

}  // namespace

void EndRunsCleanlyOnSignals(const char* program) {
  std::snprintf(g_program, sizeof g_program, "%s", program);
  VelmiEndOnSignals(EndTheRun);
}

CRunGoing::CRunGoing() { g_runsGoing.fetch_add(1); }
CRunGoing::~CRunGoing() { g_runsGoing.fetch_sub(1); }

std::string InterruptedRunLine(const std::string& signal, const std::string& notReplaced, const std::string& leftBehind,
                               const std::string& why) {
  std::string line = "the run was interrupted by " + signal;
  if (notReplaced.empty()) {
    line += " between two files";
  } else {
    line += ": " + notReplaced + " was not replaced (";
    line += leftBehind.empty() ? "its temporary file was removed"
                               : "its temporary file " + leftBehind + " could not be removed: " + why;
    line += ")";
  }
  return line + "; the files finished before it are new, the others are as they were";
}

std::string FolderInUseText(const std::string& folder) { return "another conversion is writing into " + folder; }
