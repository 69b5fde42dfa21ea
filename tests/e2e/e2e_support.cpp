/*
 * Runs the converter's job in this process, and starts, watches and ends the converter program as
 * a child process, for the end-to-end tests. Convert drives one CConvFileMake job on its thread to
 * the end and returns its counts. StartProgram spawns with a filtered environment and redirected
 * streams; WaitForProgram, ReachedOrEnded and EndUnwaited poll or reap that child by the id it
 * returned. Each started id should be reaped once through WaitForProgram, because the other two
 * only peek. OrdinaryUserPrefix and WriteUserWrapper give the setpriv words that run a program as
 * another user when this process is root.
 */
#include "tests/e2e/e2e_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "converter/conv_file_make.h"
#include "tests/support/patience.h"

// The environment of this process, copied into the child's without the entries leftOut matches.
extern char** environ;

namespace e2e {

ConversionResult Convert(const std::string& source, const std::string& output, int percent, int quality) {
  const int bitrates[2] = {5, 3}, rates[2] = {1, 0};
  auto* job = new CConvFileMake(bitrates, rates, 1, percent);
  // snprintf cuts a path too long for the job's fixed buffer and always ends it with a NUL.
  std::snprintf(job->m_sourceFolder, sizeof job->m_sourceFolder, "%s", source.c_str());
  std::snprintf(job->m_outputFolder, sizeof job->m_outputFolder, "%s", output.c_str());
  job->m_qualityCode = quality;
  // Pictures only: music and voices stay off, so a run needs no encoder.
  job->m_doPictures = 1;
  job->m_doMusic = 0;
  job->m_doVoices = 0;
  job->m_encoder = 0;
  CThreadCtrl ctrl(job);
  ctrl.StartChecked();
  while (!job->IsFinished()) Sleep(5);
  ConversionResult r;
  // The job already reports itself finished, so this wait only joins its thread; a nonzero result
  // is taken as a finished run.
  r.finished = ctrl.WaitChecked(INFINITE) != 0;
  ctrl.Close();
  // Counts are read after the thread is closed but before the job is deleted.
  r.done = job->DoneCount();
  r.total = job->TotalCount();
  r.failures = job->FailureCount();
  delete job;
  return r;
}

std::string PlayerPath(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

long StartProgram(const std::string& exe, const std::vector<std::string>& extraEnv, const std::string& errFile,
                  const std::vector<std::string>& arguments, const std::string& folder, const std::string& outFile) {
  // What the caller's display, sound and player settings would change.
  const auto leftOut = [](const std::string& s) {
    // Matched as prefixes at position 0, so every VELMI_ variable goes; extraEnv is appended after
    // filtering, so its own VELMI_ and DISPLAY entries survive.
    for (const char* prefix : {"VELMI_", "DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", "SDL_AUDIODRIVER="})
      if (s.rfind(prefix, 0) == 0) return true;
    return false;
  };
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (!leftOut(*e)) env.push_back(*e);
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> envp;
  // envp points into env's strings, so env must outlive posix_spawn.
  for (std::string& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!outFile.empty()) posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // File actions run in order, so relative errFile and outFile paths are opened from this
  // process's folder, before the change of folder.
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&fa, folder.c_str());
  // SIGINT, SIGTERM, SIGHUP and SIGPIPE as a shell in a terminal leaves
  // them, whatever this process was started with (a background job ignores
  // SIGINT, nohup SIGHUP): the program's own handling of them is what the
  // tests see.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGHUP);
  sigaddset(&defaults, SIGPIPE);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  // Without these flags the default set and the empty mask would be ignored.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  std::vector<std::string> words{exe};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, exe.c_str(), &fa, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&fa);
  return spawned == 0 ? long(pid) : -1;
}

bool ReachedOrEnded(const std::string& file, long process) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(vtest::kPatienceSeconds);
  while (!std::filesystem::exists(file)) {
    siginfo_t info{};
    // WNOWAIT leaves an ended child unreaped so WaitForProgram still gets its status; si_pid stays
    // 0 while it runs.
    if (waitid(P_PID, id_t(process), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_t(process))
      return false;
    // Past the patience the result is false, the same as a process that ended.
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

int WaitForProgram(long process, int seconds, int* endedBy) {
  if (process <= 0) return -2;
  const pid_t pid = pid_t(process);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      if (endedBy) *endedBy = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
    }
    if (std::chrono::steady_clock::now() > end) {
      // Killed and then reaped, so no zombie is left behind.
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void EndUnwaited(const std::vector<long>& processes) {
  for (const long process : processes) {
    siginfo_t info{};
    // waitid fails for an id that is no longer a child; for any other, a wait of 0 seconds reaps
    // an ended child, or kills a running one and reaps it.
    if (process <= 0 || waitid(P_PID, id_t(process), &info, WEXITED | WNOHANG | WNOWAIT) != 0) continue;
    WaitForProgram(process, 0);
  }
}

std::optional<std::string> OrdinaryUserPrefix(int user) {
  // Not root: an empty prefix, and the program runs as this user.
  if (geteuid() != 0) return std::string();
  if (std::system("command -v setpriv >/dev/null 2>&1") != 0) return std::nullopt;
  const std::string id = std::to_string(user);
  return "setpriv --reuid=" + id + " --regid=" + id + " --clear-groups";
}

bool WriteUserWrapper(const std::string& exe, const std::string& wrapper, std::string* skip) {
  const std::optional<std::string> prefix = OrdinaryUserPrefix();
  if (!prefix) {
    *skip = "setpriv is not installed";
    return false;
  }
  {
    std::ofstream out(wrapper, std::ios::binary | std::ios::trunc);
    out << "#!/bin/sh\nexec " << *prefix << " '" << exe << "' \"$@\"\n";
    // The flush is checked inside the block, and the file closes at its end before its mode is
    // set.
    if (!out.flush()) {
      *skip = "cannot write " + wrapper;
      return false;
    }
  }
  namespace fs = std::filesystem;
  std::error_code ec;
  // Mode 0755; the error_code overload reports a failure instead of throwing.
  fs::permissions(wrapper,
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                      fs::perms::others_exec,
                  ec);
  if (ec) *skip = "cannot make " + wrapper + " executable: " + ec.message();
  return !ec;
}

int RunProgram(const std::string& exe, const std::vector<std::string>& extraEnv, const std::string& errFile,
               int seconds) {
  // A failed start gives -1, which WaitForProgram turns into -2.
  return WaitForProgram(StartProgram(exe, extraEnv, errFile), seconds);
}

}  // namespace e2e
