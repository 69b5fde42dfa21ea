// State shared by the parts of the emulated device.
#pragma once

#include <windows.h>
#include <gx.h>
#include <velmi_device.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/device/lost_display.h"
#include "platform/src/utf8.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

struct HWND__ {
  std::u16string className;
  std::u16string title;
  WNDPROC proc = nullptr;
  LONG_PTR userData = 0;
  bool visible = false;
  bool minimized = false;
  bool invalid = false;
  bool erase = false;
  bool destroyed = false;
  bool remote = false;   // a window of another copy, found through its lock
  std::string lockPath;  // remote: the lock file of that copy
  HDC__* dc = nullptr;
};

namespace velmi_device {

struct State {
  std::recursive_mutex lock;
  VelmiDeviceGeometry geometry;
  std::vector<uint16_t> frameBuffer;
  std::string configuration = "player";
  int headless = -1;         // -1 not decided yet
  bool scripted = false;     // VELMI_DEVICE_SCRIPT named a script: a headless request
  bool headlessSet = false;  // VelmiDeviceSetHeadless(true): a headless request
  // VelmiDeviceShowBoxesWithoutScreen(true): boxes show their window under
  // a video driver that draws on no screen too (tests drive it there).
  bool boxesWithoutScreen = false;
  // Why the display asked for could not be had (empty when it was, or when
  // none was asked for); GXOpenDisplay fails while it is set.
  std::string displayFailure;
  std::string failure;
  std::string lockDir;
  std::deque<MSG> queue;
  bool quitPosted = false;
  int quitCode = 0;
  std::vector<HWND> windows;
  HWND mainWindow = nullptr;
  bool foreground = true;
  unsigned frameCount = 0;
  unsigned raiseRequests = 0;
  std::vector<std::string> messageBoxes;
  std::u16string boxFace;  // the face message boxes draw with
  VelmiDeviceBoxLayout lastShownBox;
  bool gxOpen = false;
  bool gxSuspended = false;
  // SDL presentation
  bool sdlReady = false;  // SDL's video (and with it its events)
  // An SDL_QUIT (SIGINT, SIGTERM; SDL sends none at a close) or the loss of
  // the display has ended the run: boxes are told without a window from
  // then on.
  bool endedFromOutside = false;
  // What the program's end still writes once its window is gone
  // (VelmiDeviceSetRunEndWriter); LoseDisplay runs it.
  void (*runEndWriter)() = nullptr;
  SDL_Window* sdlWindow = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  uint32_t lastRefresh = 0;
  uint32_t lastLockPoll = 0;
  bool stylusDown = false;
  // Presses delivered since the last frame, each with the tick of its latest
  // delivery: a release of one of them waits for the next frame, so that the
  // frame sees the press.
  struct FreshPress {
    WPARAM key;
    DWORD at;
  };
  std::vector<FreshPress> keysPressed;
  bool stylusPressed = false;
  DWORD stylusPressedAt = 0;
  // start lock held by this copy
  int lockFd = -1;
  std::string lockPath;
  // The requests to come to the front addressed to the folders this copy
  // holds (VelmiDeviceWatchFolderRaises).
  std::vector<std::string> raiseWatched;
  // The locks on the watched folders' lock files that tell the watch.
  std::vector<int> raiseWatchFds;
};

State& S();

uint16_t* FrameBuffer();  // allocates on first use
bool Headless();
// True for the name of one of SDL's video drivers that draw on no screen
// (dummy, offscreen, evdev), in any case.
bool DrawsOnNoScreen(const char* driver);
// True when SDL's video in use draws on no screen: the driver SDL runs,
// else (its video not started) every driver SDL_VIDEODRIVER names.
bool VideoOnNoScreen();
void EnsureSdl();
void ShutdownSdl();
void PumpEvents();  // SDL events and raise requests into the queue
void RefreshDisplay(bool force);
void Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
std::u16string FromWide(LPCWSTR s);
// Lock of a window's class and title; FindWindow's view of other copies.
void UpdateWindowLock(HWND hwnd);
void ReleaseWindowLock();
std::string LockPathFor(const std::u16string& className, const std::u16string& title);
void PollRaiseRequest();
// Opens this program's own file in the lock folder (a plain file of this
// user, never through a link; made when `flags` has O_CREAT): -1 when it
// cannot, with what else stands at the name in *foreign when that is why.
int OpenLockFolderFile(const std::string& path, int flags, const char** foreign);
void RunScriptFrame(unsigned frame);
void ResetScript();
void PinStatusFromEnvironment();  // VELMI_DEVICE_STATUS
// The script's waits see every mode report.
void ScriptModeReported(unsigned frame, int mode, int phase);
// One line of the report file.
void ReportLine(const std::string& line);
// Makes the process's X error handler one that passes over an error saying
// that a window a request named is gone (BadWindow, BadDrawable): no run
// ends on it.  Every other error goes to the handler in place before, as it
// came (Xlib's default ends the process).  Called before SDL's video
// starts, and kept from then on.
void PassOverErrorsAboutGoneWindows();
// Starts SDL's video subsystems `flags` on the display the environment names
// (DISPLAY, WAYLAND_DISPLAY or an explicit SDL_VIDEODRIVER), trying only
// that display's driver; false with the reason in *failure when none is
// named or it cannot be opened (SDL's words, then the variables that named
// it, SDL_VIDEODRIVER first when it chose the driver).
bool StartVideoOnNamedDisplay(uint32_t flags, std::string* failure);
// The running program's file (from /proc/self/exe); empty when it cannot be
// read.
std::string ExecutablePath();
// The folder of a program's file: the path up to its last '/', "/" for a
// file at the root, "." for a path without a folder or an empty one.
std::string ProgramFolderOf(const std::string& programPath);
// The running program's folder: ProgramFolderOf(ExecutablePath()).
std::string ProgramFolder();
// One line on the error stream, printf-style, after the program's name and
// ": "; the line break is added.
void ErrorLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ResetReports();
bool Fails(const char* what);
// What every message box tells, headless or on a display: its text is kept
// for VelmiDeviceMessageBoxes, written to the report (line breaks as " | ")
// and to the error stream as it is, unwrapped.
void TellMessageBox(const std::string& caption, const std::string& text);
// A UTF-8 text wrapped so that no line is wider than `limit`, each character
// as wide as widthOf says: a line breaks at its last space after a word, else
// between two characters, never inside a UTF-8 sequence.
std::string WrapBoxText(const std::string& text, int limit, const std::function<int(char32_t)>& widthOf);
// The same at about `columns` columns, for SDL's box, which is as wide as its
// longest line: a full-width character takes two columns.
std::string WrapBoxText(const std::string& text, int columns);
// Keeps the window manager from offering to minimise, maximise or resize a
// box's window (X11; nothing elsewhere).  Set before the window is shown.
void OfferOnlyMoveAndClose(SDL_Window* window);
// The column count of the box handed to SDL: it fits a 1280-pixel screen.
constexpr int kBoxColumns = 60;

}  // namespace velmi_device
