// Helpers for tests of the device on a real X server: a private Xvfb, the X
// input focus, and keys pressed through XTest as a keyboard presses them.
// They keep the X headers inside the platform; tests see none of them.
#pragma once

#include <string>
#include <vector>

struct SDL_Window;

namespace velmi_x_testing {

// True when an Xvfb program is on PATH.
bool XvfbInstalled();
// True when openbox is on PATH.
bool OpenboxInstalled();

// An Xvfb of its own on a free display number, without a window manager,
// stopped and waited for when the object goes (and ended with this process,
// should it end first).  It keeps taking connections when its last client
// leaves (it does not reset).
class XServer {
 public:
  XServer() = default;
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  ~XServer();
  // Starts the server and waits until it takes connections (at most
  // `seconds`); false with the reason in *error when it does not come up.
  bool Start(int seconds, std::string* error);
  // ":<number>", for DISPLAY.
  const std::string& display() const { return display_; }
  // Stops the server and waits for its end, as the destructor does: the
  // connections of its clients break.
  void Stop();

 private:
  long pid_ = -1;
  std::string display_;
};

// What plays the window manager: openbox, or, for tests of this harness, a
// stand-in that claims the screen (it takes the root's map requests and
// names its check window in _NET_SUPPORTING_WM_CHECK) and never maps a
// window.
enum class ManagerProgram { kOpenbox, kNeverMaps };

// A window manager on the server DISPLAY names (openbox with its own default
// settings); stopped and waited for when the object goes, and ended with
// this process should it end first.
class WindowManager {
 public:
  WindowManager() = default;
  explicit WindowManager(ManagerProgram program) : program_(program) {}
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;
  ~WindowManager();
  // Starts the window manager, waits at most `seconds` until it claims the
  // screen and then at most `manageSeconds` (unless negative: `seconds`)
  // until it has managed a window of the harness's own, which then goes: only
  // then does a window a test maps get managed.  openbox claims the screen
  // before it reads its settings and lists the windows already there, and a
  // map request that comes meanwhile stays unhandled until its next event;
  // the wait sends it one each round.  False with the reason in *error when
  // the manager ends, never claims the screen or manages no window.
  bool Start(int seconds, std::string* error, int manageSeconds = -1);

 private:
  ManagerProgram program_ = ManagerProgram::kOpenbox;
  long pid_ = -1;
};

// Ends this process when a wait inside a library, which has no limit of its
// own (SDL waits for a window's MapNotify without one), has not ended within
// `seconds` of the watchdog's making: a line on the error stream names the
// wait, and the exit status is 1.  The servers and window managers started
// above end with the process.  The watch ends when the object goes.
class Watchdog {
 public:
  Watchdog(std::string wait, int seconds);
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;
  ~Watchdog();

 private:
  struct Watch;
  Watch* watch_;
};

// Names a server in this process's DISPLAY while it lives, for the helpers
// below; the earlier value is put back when it goes.
class DisplayVariable {
 public:
  explicit DisplayVariable(const std::string& display);
  DisplayVariable(const DisplayVariable&) = delete;
  DisplayVariable& operator=(const DisplayVariable&) = delete;
  ~DisplayVariable();

 private:
  bool had_ = false;
  std::string earlier_;
};

// True when the X input focus of the server DISPLAY names is the X window
// behind `window` (an SDL window of the x11 video driver).
bool HasInputFocus(SDL_Window* window);

// The waits below try a connection that fails again until their time is up.

// Waits at most `seconds` until a top-level window is shown on the server
// DISPLAY names (with no window manager, a child of the root that is
// viewable); false when none is.
bool TopWindowShown(int seconds);
// The same for at least `count` such windows at once (a program's window and
// a box above it: 2).
bool TopWindowsShown(int count, int seconds);

// The X window behind `window` (an SDL window of the x11 video driver), 0
// when it has none.
unsigned long XWindowOf(SDL_Window* window);

// Waits at most `seconds` until a top-level window titled `title` is shown
// on the server DISPLAY names; its X window, or 0 when none is.
unsigned long ShownWindowTitled(const char* title, int seconds);

// The name of the first atom of an X window's _NET_WM_WINDOW_TYPE
// ("_NET_WM_WINDOW_TYPE_DIALOG"), empty when it has none.
std::string WindowType(unsigned long window);

// Waits at most `seconds` until a window the window manager manages (one of
// its _NET_CLIENT_LIST) is titled `title`: that window, or 0 when none is.
unsigned long ManagedWindowTitled(const char* title, int seconds);

// Asks the window manager to minimise `window` (the ICCCM WM_CHANGE_STATE
// request that a panel or a key of the window manager sends) and waits at
// most `seconds` for what follows: true when the window went off the screen
// and was then shown again.
bool MinimisedAndShownAgain(unsigned long window, int seconds);

// True when the window manager holds `window` minimised (its WM_STATE is
// IconicState).
bool Minimised(unsigned long window);

// Waits at most `seconds` until the window manager has said what it allows
// on `window` (its _NET_WM_ALLOWED_ACTIONS): the names of those actions
// ("_NET_WM_ACTION_CLOSE"), empty when it says nothing in that time.
std::vector<std::string> AllowedActions(unsigned long window, int seconds);

// Waits at most `seconds` until the window manager names `window` its
// active window (_NET_ACTIVE_WINDOW of the root).
bool BecomesActive(unsigned long window, int seconds);

// The 32-bit items of `window`'s _MOTIF_WM_HINTS (flags, functions,
// decorations, input mode, status), empty when it has none.
std::vector<unsigned long> MotifHints(unsigned long window);

// Waits at most `seconds` until the X input focus is on `window` or on a
// window inside it, which takes the keys for it: a program of GTK, given
// the focus by a window manager (WM_TAKE_FOCUS), hands it on to a window
// of its own inside its top-level window, where it stays.
bool FocusComesTo(unsigned long window, int seconds);

// Clicks the button of SDL's own message box shown in `window` through
// XTest: the pointer moved onto the button (found by the border colour of
// SDL's box buttons), the left button pressed and released.  False when the
// window shows no such button or the server has no XTest.
bool ClickSdlBoxButton(unsigned long window);

// Asks `window` to close as a window manager's close button does (a
// WM_DELETE_WINDOW message).  False when there is no server.
bool AskToClose(unsigned long window);

// A request the X server refuses, for tests of what a program does with the
// error.
enum class RefusedRequest {
  kEventToGoneWindow,    // an event sent to a window destroyed before (BadWindow)
  kDrawingOnGoneWindow,  // a rectangle filled on a window destroyed before (BadDrawable)
  kUnknownAtom,          // a property of the root deleted by an atom that names none (BadAtom)
  kFocusOnHiddenWindow,  // the input focus given to a window never shown (BadMatch)
};
// Sends `request` on the connection of SDL's x11 video driver behind
// `window`, as SDL's own requests go: the server's error comes back with
// the connection's next round trip, or with its close (at the end of SDL's
// video); with `roundTrip`, this makes one (XSync), so that the error has
// been handled when it returns.  The windows it makes for the request are
// destroyed before the request, or with the connection.  False when
// `window` has no X window.
bool SendRefusedRequest(SDL_Window* window, RefusedRequest request, bool roundTrip);

// For tests of these helpers: the next `count` connections they open fail,
// as one fails while the server cannot take it.  The waits above try again
// until their time is up.
void RefuseNextConnections(int count);

// Presses and releases the key of an X keysym name ("Return", "z") through
// the XTest extension of the server DISPLAY names: the server delivers it to
// the window with the input focus, as a keyboard's.  False when the server
// has no XTest or no key for the name.
bool PressKey(const char* keysymName);

// Presses `keysymName` with the modifier key `modifierName` held ("Alt_L",
// "s"), through XTest as PressKey does.
bool PressKeyWith(const char* modifierName, const char* keysymName);

// Moves the pointer to (x, y) of the root window through XTest.
bool MovePointer(int x, int y);

// Sends `window` a _NET_WM_PING, as a window manager asks whether a program
// still answers, and waits at most `seconds` for the answer.  A program of
// GTK reads its next X event only once it has handled those before it: the
// answer tells that everything sent to it before the ping has been handled.
// False at once when the window is gone.
bool AnswersPing(unsigned long window, int seconds);

}  // namespace velmi_x_testing
