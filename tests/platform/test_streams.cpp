// Standard streams a program is started without, and the signal thread's
// pipe: each case runs in a child process of its own, which reports through
// a pipe of the test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <velmi_platform.h>
#include <velmi_standard_streams.h>

#include <string>

#include "tests/support/patience.h"

namespace {

// Runs `child` in a forked process whose report goes into `reportFd`; what
// it reported (up to 64 bytes) and how it ended, within the patience.
struct ChildEnd {
  std::string report;
  int status = -1;  // the wait status; -1 when it did not end in time
};

template <typename Child>
ChildEnd RunChild(Child child) {
  int report[2];
  if (pipe(report) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    child(report[1]);
    _exit(0);
  }
  close(report[1]);
  ChildEnd end;
  const int pidFd = int(syscall(SYS_pidfd_open, pid, 0));
  pollfd ended{pidFd, POLLIN, 0};
  if (pidFd >= 0 && poll(&ended, 1, vtest::kPatienceSeconds * 1000) == 1) {
    char bytes[64];
    ssize_t got;
    while ((got = read(report[0], bytes, sizeof bytes)) > 0) end.report.append(bytes, size_t(got));
    waitpid(pid, &end.status, 0);
  } else {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  if (pidFd >= 0) close(pidFd);
  close(report[0]);
  return end;
}

void Report(int fd, const std::string& text) {
  if (write(fd, text.data(), text.size()) < 0) _exit(3);
}

// Each of 0, 1 and 2 closed at the start is /dev/null after the call, read
// at 0 and written at 1 and 2; open ones are kept as they were.
TEST(StandardStreams, ClosedOnesAreOpenedOnDevNull) {
  struct stat null {};
  ASSERT_EQ(stat("/dev/null", &null), 0);
  for (int closed = 1; closed < 8; ++closed) {
    SCOPED_TRACE("closed set " + std::to_string(closed));
    const ChildEnd end = RunChild([&](int report) {
      // Streams kept open are a pipe's end, told apart from /dev/null.
      int kept[2];
      if (pipe(kept) != 0) _exit(2);
      for (int stream = 0; stream <= 2; ++stream) {
        if (closed & (1 << stream)) {
          close(stream);
        } else {
          dup2(stream == 0 ? kept[0] : kept[1], stream);
        }
      }
      VelmiOpenClosedStandardStreams();
      std::string seen;
      for (int stream = 0; stream <= 2; ++stream) {
        struct stat st {};
        const int flags = fcntl(stream, F_GETFL);
        if (flags < 0 || fstat(stream, &st) != 0) {
          seen += 'x';
        } else if (st.st_rdev == null.st_rdev && S_ISCHR(st.st_mode)) {
          seen += (flags & O_ACCMODE) == (stream == 0 ? O_RDONLY : O_WRONLY) ? 'n' : 'm';
        } else {
          seen += S_ISFIFO(st.st_mode) ? 'p' : '?';
        }
      }
      Report(report, seen);
    });
    std::string expected;
    for (int stream = 0; stream <= 2; ++stream) expected += closed & (1 << stream) ? 'n' : 'p';
    EXPECT_EQ(end.report, expected);
    EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0);
  }
}

int g_report = -1;

void ReportSignal(int signal, const char*) { Report(g_report, std::to_string(signal)); }

// A program started with its output and error streams closed, that did not
// open them first: the signal pipe takes 1 and 2, and a line written to the
// error stream goes into it.  Its bytes are no signals: the thread passes
// them over and ends the run on the signal that follows.
TEST(EndOnSignals, BytesThatAreNoInstalledSignalArePassedOver) {
  const ChildEnd end = RunChild([](int report) {
    g_report = report;
    close(1);
    close(2);
    VelmiEndOnSignals(ReportSignal);
    struct stat st {};
    if (fstat(2, &st) != 0 || !S_ISFIFO(st.st_mode)) _exit(4);  // the pipe is not at 2
    const char line[] = "convert_game: converting\n";
    if (write(2, line, sizeof line - 1) != ssize_t(sizeof line - 1)) _exit(5);
    raise(SIGTERM);
    for (;;) pause();
  });
  EXPECT_EQ(end.report, std::to_string(SIGTERM));
  EXPECT_TRUE(WIFSIGNALED(end.status) && WTERMSIG(end.status) == SIGTERM) << end.status;
}

}  // namespace
