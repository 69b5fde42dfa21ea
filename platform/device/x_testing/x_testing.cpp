// Test helpers on a real X server: Xvfb started with -displayfd, which writes
// the display number it took once it accepts connections; the focus read
// with XGetInputFocus; keys sent with XTestFakeKeyEvent.
#include "velmi_x_testing.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

namespace velmi_x_testing {
namespace {

// The 32-bit items of a window property of a type, empty when it has none.
std::vector<unsigned long> Property(Display* x, ::Window window, const char* name, Atom type) {
  std::vector<unsigned long> items;
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(x, window, XInternAtom(x, name, False), 0, 1024, False, type, &actual, &format, &count, &after,
                         &data) == Success &&
      data && actual == type && format == 32)
    items.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
  if (data) XFree(data);
  return items;
}

// Connections the next opens are to fail (RefuseNextConnections).
int g_refusals = 0;

Display* OpenDisplay() {
  if (g_refusals > 0) {
    --g_refusals;
    return nullptr;
  }
  return XOpenDisplay(nullptr);
}

// A connection to the server DISPLAY names, closed when it goes.
class Connection {
 public:
  Connection() : display_(OpenDisplay()) {}
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    if (display_) XCloseDisplay(display_);
  }
  Display* get() const { return display_; }
  // Opens the connection when it has none; false when it still has none.
  bool Reopen() {
    if (!display_) display_ = OpenDisplay();
    return display_ != nullptr;
  }

 private:
  Display* display_;
};

}  // namespace

namespace {

bool OnPath(const char* program) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "";
  for (size_t from = 0; from <= folders.size();) {
    size_t to = folders.find(':', from);
    if (to == std::string::npos) to = folders.size();
    const std::string folder = to > from ? folders.substr(from, to - from) : ".";
    if (::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    from = to + 1;
  }
  return false;
}

// In a child just forked: the child gets SIGTERM when the thread of `parent`
// that forked it ends, so that a server or window manager does not outlive
// a test process that ends early (its watchdog, a time-out's kill).
void EndWithParent(pid_t parent) {
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != parent) ::_exit(127);
}

// Ends a program this process started and waits for it.
void EndChild(long pid) {
  if (pid <= 0) return;
  ::kill(pid_t(pid), SIGTERM);
  int status = 0;
  while (::waitpid(pid_t(pid), &status, 0) < 0 && errno == EINTR) {
  }
}

// A window may go between the listing and the look at it: its BadWindow is
// no failure of the test, whose process Xlib's own handler would end.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

}  // namespace

bool XvfbInstalled() { return OnPath("Xvfb"); }

bool OpenboxInstalled() { return OnPath("openbox"); }

XServer::~XServer() { Stop(); }

void XServer::Stop() {
  EndChild(pid_);
  pid_ = -1;
}

bool XServer::Start(int seconds, std::string* error) {
  const pid_t parent = ::getpid();
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    *error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    *error = std::string("fork: ") + std::strerror(errno);
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  if (pid == 0) {
    EndWithParent(parent);
    // The write end stays open across exec; the server's own messages go
    // nowhere, so that the test's output stays its own.
    const int out = ::dup(fds[1]);
    const int quiet = ::open("/dev/null", O_WRONLY);
    if (out < 0 || quiet < 0) ::_exit(127);
    ::dup2(quiet, STDOUT_FILENO);
    ::dup2(quiet, STDERR_FILENO);
    const std::string fd = std::to_string(out);
    // -noreset: the server would otherwise reset each time its last client
    // leaves (a program a test started has ended), and refuse connections
    // meanwhile; the next program or the test's own look would fail to
    // connect.
    ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset",
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  pid_ = pid;
  ::close(fds[1]);
  std::string number;
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, seconds * 1000);
    if (ready <= 0) {
      *error = ready == 0 ? "Xvfb gave no display number in time" : std::string("poll: ") + std::strerror(errno);
      break;
    }
    char ch = 0;
    const ssize_t n = ::read(fds[0], &ch, 1);
    if (n <= 0) {
      *error = "Xvfb ended before it took connections";
      break;
    }
    if (ch == '\n') {
      display_ = ":" + number;
      break;
    }
    number += ch;
  }
  ::close(fds[0]);
  return !display_.empty();
}

DisplayVariable::DisplayVariable(const std::string& display) {
  const char* earlier = std::getenv("DISPLAY");
  had_ = earlier != nullptr;
  if (earlier) earlier_ = earlier;
  ::setenv("DISPLAY", display.c_str(), 1);
}

DisplayVariable::~DisplayVariable() {
  if (had_)
    ::setenv("DISPLAY", earlier_.c_str(), 1);
  else
    ::unsetenv("DISPLAY");
}

unsigned long XWindowOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return info.info.x11.window;
}

namespace {

::Window CurrentFocus(Display* x) {
  ::Window focus = None;
  int revert = 0;
  XGetInputFocus(x, &focus, &revert);
  return focus;
}

// Seconds since a start on the monotonic clock.
long SecondsSince(const timespec& start) {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return long(now.tv_sec - start.tv_sec);
}

void Nap() {
  const timespec nap{0, 20 * 1000 * 1000};
  ::nanosleep(&nap, nullptr);
}

}  // namespace

bool HasInputFocus(SDL_Window* window) {
  const unsigned long own = XWindowOf(window);
  if (!own) return false;
  Connection x;
  return x.get() && CurrentFocus(x.get()) == own;
}

bool BecomesActive(unsigned long window, int seconds) {
  if (!window) return false;
  Connection x;
  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    if (x.Reopen()) {
      const std::vector<unsigned long> active =
          Property(x.get(), DefaultRootWindow(x.get()), "_NET_ACTIVE_WINDOW", XA_WINDOW);
      if (!active.empty() && active[0] == window) return true;
    }
    if (SecondsSince(start) >= seconds) return false;
    Nap();
  }
}

std::vector<unsigned long> MotifHints(unsigned long window) {
  Connection x;
  if (!x.get() || !window) return {};
  const XErrorHandler previous = XSetErrorHandler(IgnoreXError);
  const std::vector<unsigned long> hints =
      Property(x.get(), window, "_MOTIF_WM_HINTS", XInternAtom(x.get(), "_MOTIF_WM_HINTS", False));
  XSync(x.get(), False);
  XSetErrorHandler(previous);
  return hints;
}

namespace {

// True when `focus` is `window` or a window inside it.
bool FocusWithin(Display* x, ::Window focus, ::Window window) {
  const XErrorHandler previous = XSetErrorHandler(IgnoreXError);
  bool within = false;
  // The focus may be None or PointerRoot; a window inside another is at
  // most a few levels deep.
  for (int depth = 0; !within && focus != None && focus != PointerRoot && depth < 32; ++depth) {
    within = focus == window;
    ::Window root = None, parent = None, *children = nullptr;
    unsigned count = 0;
    // A window that went meanwhile ends the walk.
    if (!XQueryTree(x, focus, &root, &parent, &children, &count)) break;
    if (children) XFree(children);
    focus = parent == root ? None : parent;
  }
  XSync(x, False);
  XSetErrorHandler(previous);
  return within;
}

}  // namespace

bool FocusComesTo(unsigned long window, int seconds) {
  if (!window) return false;
  // A connection that fails is tried again until the time is up.
  Connection x;
  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    if (x.Reopen() && FocusWithin(x.get(), CurrentFocus(x.get()), window)) return true;
    if (SecondsSince(start) >= seconds) return false;
    Nap();
  }
}

WindowManager::~WindowManager() { EndChild(pid_); }

namespace {

// The stand-in window manager of ManagerProgram::kNeverMaps, in a child
// process: it claims the screen as a window manager does and then takes
// every request without granting it, until it is ended.  It runs Xlib in
// the forked child without an exec, so the test process must have no other
// thread when it starts the stand-in (one in malloc at the fork would leave
// the child's allocator locked).
[[noreturn]] void ClaimTheScreenAndMapNothing() {
  Display* x = XOpenDisplay(nullptr);
  if (!x) ::_exit(127);
  const ::Window root = DefaultRootWindow(x);
  XSelectInput(x, root, SubstructureRedirectMask | SubstructureNotifyMask);
  ::Window check = XCreateSimpleWindow(x, root, -100, -100, 1, 1, 0, 0, 0);
  const Atom supporting = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
  XChangeProperty(x, check, supporting, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&check), 1);
  XChangeProperty(x, root, supporting, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&check), 1);
  XSync(x, False);
  for (;;) {
    XEvent e;
    XNextEvent(x, &e);
  }
}

bool Listed(Display* x, ::Window window) {
  const std::vector<unsigned long> clients = Property(x, DefaultRootWindow(x), "_NET_CLIENT_LIST", XA_WINDOW);
  return std::find(clients.begin(), clients.end(), window) != clients.end();
}

}  // namespace

bool WindowManager::Start(int seconds, std::string* error, int manageSeconds) {
  const bool openbox = program_ == ManagerProgram::kOpenbox;
  const std::string name = openbox ? "openbox" : "the stand-in window manager";
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    *error = std::string("fork: ") + std::strerror(errno);
    return false;
  }
  if (pid == 0) {
    EndWithParent(parent);
    if (!openbox) ClaimTheScreenAndMapNothing();
    const int quiet = ::open("/dev/null", O_WRONLY);
    if (quiet < 0) ::_exit(127);
    ::dup2(quiet, STDOUT_FILENO);
    ::dup2(quiet, STDERR_FILENO);
    ::execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  pid_ = pid;
  Connection x;
  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  // Each round: has the manager ended, or the time run out?
  const auto givenUp = [&](const char* what) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      pid_ = -1;
      *error = name + " ended before it could " + what;
      return true;
    }
    if (SecondsSince(start) >= seconds) {
      *error = name + " did not " + what + " in " + std::to_string(seconds) + " s";
      return true;
    }
    Nap();
    return false;
  };
  // A window manager names its check window on the root once it has claimed
  // the screen.
  while (!x.Reopen() || Property(x.get(), DefaultRootWindow(x.get()), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty())
    if (givenUp("claim the screen")) return false;
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  if (manageSeconds >= 0) seconds = manageSeconds;
  // It manages windows once it has taken a window of the harness's own in:
  // shown it and given it its WM_STATE.  A change of a root property each
  // round is an event for it to wake to, should it have read the probe's
  // map request during its start and left it unhandled.
  Display* d = x.get();
  const XErrorHandler previous = XSetErrorHandler(IgnoreXError);
  const ::Window root = DefaultRootWindow(d);
  const ::Window probe = XCreateSimpleWindow(d, root, 0, 0, 64, 64, 0, 0, 0);
  XStoreName(d, probe, "velmi_x_testing probe");
  XMapWindow(d, probe);
  const Atom wake = XInternAtom(d, "_VELMI_X_TESTING_WAKE", False);
  const Atom wmState = XInternAtom(d, "WM_STATE", False);
  long round = 0;
  const auto wakeUp = [&] {
    ++round;
    XChangeProperty(d, root, wake, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&round), 1);
    XSync(d, False);
  };
  bool managed = false;
  for (;;) {
    XWindowAttributes attributes;
    managed = XGetWindowAttributes(d, probe, &attributes) && attributes.map_state == IsViewable &&
              !Property(d, probe, "WM_STATE", wmState).empty();
    if (managed || givenUp("manage a window of the harness's own (no window manager manages windows)")) break;
    wakeUp();
  }
  // The probe goes; the manager has let go of it once it is off its list,
  // so that it takes no part in what a test does next.
  XDestroyWindow(d, probe);
  XSync(d, False);
  while (managed && Listed(d, probe)) {
    if (givenUp("let go of a window that went")) managed = false;
    wakeUp();
  }
  XDeleteProperty(d, root, wake);
  XSync(d, False);
  XSetErrorHandler(previous);
  return managed;
}

struct Watchdog::Watch {
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
  int errorStream = -1;  // the error stream as it was at the watch's making
  std::thread thread;
};

Watchdog::Watchdog(std::string wait, int seconds) : watch_(new Watch) {
  Watch* w = watch_;
  // A test may catch the error stream meanwhile (gtest's CaptureStderr): the
  // line goes where the stream went when the watch began.
  w->errorStream = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  w->thread = std::thread([w, wait = std::move(wait), seconds] {
    std::unique_lock<std::mutex> g(w->lock);
    if (w->ended.wait_for(g, std::chrono::seconds(seconds), [w] { return w->done; })) return;
    const std::string line = "Failure: the test gave up after " + std::to_string(seconds) + " s: " + wait +
                             " did not end (a wait with no limit of its own)\n";
    const int out = w->errorStream >= 0 ? w->errorStream : STDERR_FILENO;
    if (::write(out, line.data(), line.size()) < 0) {
    }
    ::_exit(1);
  });
}

Watchdog::~Watchdog() {
  {
    std::lock_guard<std::mutex> g(watch_->lock);
    watch_->done = true;
  }
  watch_->ended.notify_all();
  watch_->thread.join();
  if (watch_->errorStream >= 0) ::close(watch_->errorStream);
  delete watch_;
}

namespace {

// A window's title in UTF-8: its _NET_WM_NAME, else its WM_NAME.
std::string Utf8Title(Display* x, ::Window window) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(x, window, XInternAtom(x, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(x, "UTF8_STRING", False), &type, &format, &count, &after, &data) == Success &&
      data && format == 8) {
    title.assign(reinterpret_cast<const char*>(data), count);
  } else {
    char* name = nullptr;
    if (XFetchName(x, window, &name) && name) title = name;
    if (name) XFree(name);
  }
  if (data) XFree(data);
  return title;
}

// Waits at most `seconds` until `count` viewable children of the root (with
// no window manager, shown top-level windows) have names that `title`
// accepts: the first of them, or None.
// A connection that fails is tried again until the time is up.
::Window WaitForTopWindows(int count, int seconds, const std::function<bool(const char*)>& title) {
  Connection x;
  const XErrorHandler previous = XSetErrorHandler(IgnoreXError);
  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    ::Window root = None, parent = None, *children = nullptr, first = None;
    unsigned listed = 0;
    int matching = 0;
    if (x.Reopen() && XQueryTree(x.get(), DefaultRootWindow(x.get()), &root, &parent, &children, &listed)) {
      for (unsigned i = 0; i < listed && matching < count; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(x.get(), children[i], &attributes) && attributes.map_state == IsViewable &&
            title(Utf8Title(x.get(), children[i]).c_str())) {
          if (!matching) first = children[i];
          ++matching;
        }
      }
      if (children) XFree(children);
    }
    const bool shown = matching >= count;
    if (shown || SecondsSince(start) >= seconds) {
      if (x.get()) XSync(x.get(), False);
      XSetErrorHandler(previous);
      return shown ? first : None;
    }
    Nap();
  }
}

}  // namespace

bool TopWindowShown(int seconds) { return TopWindowsShown(1, seconds); }

bool TopWindowsShown(int count, int seconds) {
  return WaitForTopWindows(count, seconds, [](const char*) { return true; }) != None;
}

unsigned long ShownWindowTitled(const char* title, int seconds) {
  return WaitForTopWindows(1, seconds, [&](const char* name) { return std::strcmp(name, title) == 0; });
}

std::string WindowType(unsigned long window) {
  Connection x;
  if (!x.get() || !window) return "";
  const XErrorHandler previous = XSetErrorHandler(IgnoreXError);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string name;
  const Atom property = XInternAtom(x.get(), "_NET_WM_WINDOW_TYPE", False);
  if (XGetWindowProperty(x.get(), window, property, 0, 1, False, XA_ATOM, &type, &format, &count, &after, &data) ==
          Success &&
      data && type == XA_ATOM && format == 32 && count > 0) {
    char* atomName = XGetAtomName(x.get(), reinterpret_cast<Atom*>(data)[0]);
    if (atomName) {
      name = atomName;
      XFree(atomName);
    }
  }
  if (data) XFree(data);
  XSync(x.get(), False);
  XSetErrorHandler(previous);
  return name;
}

unsigned long ManagedWindowTitled(const char* title, int seconds) {
  Connection x;
  const XErrorHandler previous = XSetErrorHandler(IgnoreXError);
  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  ::Window found = None;
  for (;;) {
    if (x.Reopen())
      for (unsigned long client : Property(x.get(), DefaultRootWindow(x.get()), "_NET_CLIENT_LIST", XA_WINDOW))
        if (Utf8Title(x.get(), client) == title) found = client;
    if (found || SecondsSince(start) >= seconds) break;
    Nap();
  }
  if (x.get()) XSync(x.get(), False);
  XSetErrorHandler(previous);
  return found;
}

bool MinimisedAndShownAgain(unsigned long window, int seconds) {
  Connection x;
  if (!x.get() || !window) return false;
  const XErrorHandler previous = XSetErrorHandler(IgnoreXError);
  XSelectInput(x.get(), window, StructureNotifyMask);
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = window;
  request.xclient.message_type = XInternAtom(x.get(), "WM_CHANGE_STATE", False);
  request.xclient.format = 32;
  request.xclient.data.l[0] = IconicState;
  XSendEvent(x.get(), DefaultRootWindow(x.get()), False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
  XFlush(x.get());
  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  bool off = false, again = false;
  while (!again && SecondsSince(start) < seconds) {
    while (!again && XPending(x.get())) {
      XEvent e;
      XNextEvent(x.get(), &e);
      if (e.type == UnmapNotify && e.xunmap.window == window) off = true;
      if (e.type == MapNotify && e.xmap.window == window && off) again = true;
    }
    if (!again) Nap();
  }
  XSync(x.get(), False);
  XSetErrorHandler(previous);
  return again;
}

bool Minimised(unsigned long window) {
  Connection x;
  if (!x.get() || !window) return false;
  const XErrorHandler previous = XSetErrorHandler(IgnoreXError);
  const Atom wmState = XInternAtom(x.get(), "WM_STATE", False);
  const std::vector<unsigned long> state = Property(x.get(), window, "WM_STATE", wmState);
  XSync(x.get(), False);
  XSetErrorHandler(previous);
  return !state.empty() && state[0] == IconicState;
}

std::vector<std::string> AllowedActions(unsigned long window, int seconds) {
  std::vector<std::string> names;
  if (!window) return names;
  Connection x;
  const XErrorHandler previous = XSetErrorHandler(IgnoreXError);
  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    if (x.Reopen()) {
      for (unsigned long action : Property(x.get(), window, "_NET_WM_ALLOWED_ACTIONS", XA_ATOM)) {
        char* name = XGetAtomName(x.get(), Atom(action));
        if (name) {
          names.push_back(name);
          XFree(name);
        }
      }
      XSync(x.get(), False);
    }
    if (!names.empty() || SecondsSince(start) >= seconds) break;
    Nap();
  }
  XSetErrorHandler(previous);
  return names;
}

bool ClickSdlBoxButton(unsigned long window) {
  // SDL's box draws each button's frame in this colour and nothing else.
  constexpr unsigned long kButtonBorder = 0x8C8781;
  Connection x;
  if (!x.get() || !window) return false;
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(x.get(), &event, &error, &major, &minor)) return false;
  const XErrorHandler previous = XSetErrorHandler(IgnoreXError);
  XWindowAttributes attributes;
  XImage* image = nullptr;
  if (XGetWindowAttributes(x.get(), window, &attributes))
    image =
        XGetImage(x.get(), window, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes, ZPixmap);
  int left = attributes.width, top = attributes.height, right = -1, bottom = -1;
  if (image) {
    for (int y = 0; y < image->height; ++y)
      for (int px = 0; px < image->width; ++px)
        if ((XGetPixel(image, px, y) & 0xFFFFFF) == kButtonBorder) {
          left = std::min(left, px);
          right = std::max(right, px);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    XDestroyImage(image);
  }
  int rootX = 0, rootY = 0;
  ::Window child = None;
  const bool found = right > left && bottom > top &&
                     XTranslateCoordinates(x.get(), window, DefaultRootWindow(x.get()), (left + right) / 2,
                                           (top + bottom) / 2, &rootX, &rootY, &child);
  if (found) {
    XTestFakeMotionEvent(x.get(), DefaultScreen(x.get()), rootX, rootY, CurrentTime);
    XTestFakeButtonEvent(x.get(), 1, True, CurrentTime);
    XTestFakeButtonEvent(x.get(), 1, False, CurrentTime);
  }
  XSync(x.get(), False);
  XSetErrorHandler(previous);
  return found;
}

bool AskToClose(unsigned long window) {
  Connection x;
  if (!x.get() || !window) return false;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(x.get(), "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(XInternAtom(x.get(), "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  const XErrorHandler previous = XSetErrorHandler(IgnoreXError);
  XSendEvent(x.get(), window, False, NoEventMask, &e);
  XSync(x.get(), False);
  XSetErrorHandler(previous);
  return true;
}

bool SendRefusedRequest(SDL_Window* window, RefusedRequest request, bool roundTrip) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  Display* d = info.info.x11.display;
  const ::Window root = DefaultRootWindow(d);
  const auto goneWindow = [&] {
    const ::Window gone = XCreateSimpleWindow(d, root, 0, 0, 8, 8, 0, 0, 0);
    XDestroyWindow(d, gone);
    return gone;
  };
  switch (request) {
    case RefusedRequest::kEventToGoneWindow: {
      XEvent e{};
      e.xclient.type = ClientMessage;
      e.xclient.window = goneWindow();
      e.xclient.message_type = XInternAtom(d, "_VELMI_X_TESTING_WAKE", False);
      e.xclient.format = 32;
      XSendEvent(d, e.xclient.window, False, NoEventMask, &e);
      break;
    }
    case RefusedRequest::kDrawingOnGoneWindow: {
      const GC gc = XCreateGC(d, root, 0, nullptr);
      XFillRectangle(d, goneWindow(), gc, 0, 0, 4, 4);
      XFreeGC(d, gc);
      break;
    }
    case RefusedRequest::kUnknownAtom:
      XDeleteProperty(d, root, Atom(0x1FFFFFFF));
      break;
    case RefusedRequest::kFocusOnHiddenWindow:
      XSetInputFocus(d, XCreateSimpleWindow(d, root, 0, 0, 8, 8, 0, 0, 0), RevertToParent, CurrentTime);
      break;
  }
  if (roundTrip)
    XSync(d, False);
  else
    XFlush(d);
  return true;
}

void RefuseNextConnections(int count) { g_refusals = count; }

namespace {

bool HasXTest(Display* x) {
  int event = 0, error = 0, major = 0, minor = 0;
  return x && XTestQueryExtension(x, &event, &error, &major, &minor);
}

KeyCode CodeOf(Display* x, const char* keysymName) {
  const KeySym sym = keysymName ? XStringToKeysym(keysymName) : NoSymbol;
  return sym == NoSymbol ? 0 : XKeysymToKeycode(x, sym);
}

}  // namespace

bool PressKey(const char* keysymName) {
  Connection x;
  if (!HasXTest(x.get())) return false;
  const KeyCode code = CodeOf(x.get(), keysymName);
  if (!code) return false;
  XTestFakeKeyEvent(x.get(), code, True, CurrentTime);
  XTestFakeKeyEvent(x.get(), code, False, CurrentTime);
  XSync(x.get(), False);
  return true;
}

bool PressKeyWith(const char* modifierName, const char* keysymName) {
  Connection x;
  if (!HasXTest(x.get())) return false;
  const KeyCode modifier = CodeOf(x.get(), modifierName), code = CodeOf(x.get(), keysymName);
  if (!modifier || !code) return false;
  XTestFakeKeyEvent(x.get(), modifier, True, CurrentTime);
  XTestFakeKeyEvent(x.get(), code, True, CurrentTime);
  XTestFakeKeyEvent(x.get(), code, False, CurrentTime);
  XTestFakeKeyEvent(x.get(), modifier, False, CurrentTime);
  XSync(x.get(), False);
  return true;
}

bool MovePointer(int x, int y) {
  Connection c;
  if (!HasXTest(c.get())) return false;
  XTestFakeMotionEvent(c.get(), DefaultScreen(c.get()), x, y, CurrentTime);
  XSync(c.get(), False);
  return true;
}

bool AnswersPing(unsigned long window, int seconds) {
  Connection x;
  if (!x.get() || !window) return false;
  const XErrorHandler previous = XSetErrorHandler(IgnoreXError);
  // The answer goes to the root window, to whoever watches its children.
  const ::Window root = DefaultRootWindow(x.get());
  XSelectInput(x.get(), root, SubstructureNotifyMask);
  const Atom protocols = XInternAtom(x.get(), "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(x.get(), "_NET_WM_PING", False);
  static long stamp = 0;
  const long sent = ++stamp;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = protocols;
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(ping);
  e.xclient.data.l[1] = sent;
  e.xclient.data.l[2] = long(window);
  XSendEvent(x.get(), window, False, NoEventMask, &e);
  XSync(x.get(), False);
  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  bool answered = false;
  while (!answered) {
    while (!answered && XPending(x.get())) {
      XEvent got{};
      XNextEvent(x.get(), &got);
      answered = got.type == ClientMessage && got.xclient.message_type == protocols &&
                 Atom(got.xclient.data.l[0]) == ping && got.xclient.data.l[1] == sent &&
                 ::Window(got.xclient.data.l[2]) == window;
    }
    // A window that is gone answers nothing.
    XWindowAttributes attributes;
    if (answered || SecondsSince(start) >= seconds || !XGetWindowAttributes(x.get(), window, &attributes)) break;
    Nap();
  }
  XSync(x.get(), False);
  XSetErrorHandler(previous);
  return answered;
}

}  // namespace velmi_x_testing
