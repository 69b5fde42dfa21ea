// The end of a program on SIGINT, SIGTERM or SIGHUP after its own clean-up:
// the handlers only note the signal in a pipe; a thread of our own reads it,
// runs the program's clean-up as ordinary code and then ends the process by
// the same signal at its default action.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include <velmi_platform.h>

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

int g_notes[2] = {-1, -1};
// The signals whose handler is NoteSignal, one bit each.
std::atomic<unsigned> g_installed{0};
std::atomic<void (*)(int, const char*)> g_cleanUp{nullptr};
std::atomic<bool> g_ending{false};

// The handler: async-signal-safe calls only.
void NoteSignal(int signal) {
  const int saved = errno;
  g_ending.store(true);
  const unsigned char note = static_cast<unsigned char>(signal);
  ssize_t written;
  do {
    written = write(g_notes[1], &note, 1);
  } while (written < 0 && errno == EINTR);
  errno = saved;
}

void* EndAfterCleanUp(void*) {
  unsigned char note = 0;
  for (;;) {
    const ssize_t got = read(g_notes[0], &note, 1);
    // Only a signal noted by the handler ends the run; any other byte (one
    // written into the pipe by mistake) is passed over.
    if (got == 1 && note < 32 && (g_installed.load() & (1u << note))) break;
    if (got == 1) continue;
    if (got < 0 && errno == EINTR) continue;
    return nullptr;  // the pipe is gone: nothing can be noted any more
  }
  const int signal = note;
  const char* name = signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "SIGHUP";
  if (void (*cleanUp)(int, const char*) = g_cleanUp.load()) cleanUp(signal, name);
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  sigaction(signal, &defaultAction, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  _exit(128 + signal);  // not reached: the default action of each ends the process
}

// At exit: a signal already noted ends the process once its clean-up is done.
void WaitForTheEnd() {
  if (!g_ending.load()) return;
  for (;;) pause();
}

bool Install() {
  // A write to a stream whose reader has gone (a pipe into `head`, a closed
  // terminal, a dropped link) fails with EPIPE and the program goes on: the
  // run ends as it would, with its files and its status, and never leaves a
  // temporary file behind to a SIGPIPE.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  if (pipe2(g_notes, O_CLOEXEC) != 0) return false;
  pthread_t thread;
  if (pthread_create(&thread, nullptr, EndAfterCleanUp, nullptr) != 0) return false;
  pthread_detach(thread);
  std::atexit(WaitForTheEnd);
  struct sigaction note {};
  note.sa_handler = NoteSignal;
  sigemptyset(&note.sa_mask);
  note.sa_flags = SA_RESTART;
  for (const int signal : kEndingSignals) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN)
      continue;
    // Entered before the handler can note it, so that the thread never
    // passes over a signal noted at once.
    g_installed.fetch_or(1u << signal);
    if (sigaction(signal, &note, nullptr) != 0) g_installed.fetch_and(~(1u << signal));
  }
  return true;
}

}  // namespace

void VelmiEndOnSignals(void (*cleanUp)(int signal, const char* name)) {
  g_cleanUp.store(cleanUp);
  static const bool installed = Install();
  (void)installed;
}
