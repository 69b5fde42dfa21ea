// The loss of the display: Xlib calls its I/O error handler when the
// connection of SDL's x11 video driver breaks (the X server stopped, the
// desktop crashed), and ends the process when the handler returns.  The
// handler here ends the run itself, as at a close of its window.
#include <X11/Xlib.h>
#include <unistd.h>

#include "platform/device/lost_display.h"

#include <velmi_device.h>

#include "platform/device/device_internal.h"

namespace velmi_device {
namespace {

// The process that watches; a child forked meanwhile (SDL's own message box
// shows from one) ends quietly, leaving the run's end to its parent.
pid_t g_watcher = 0;

int OnBrokenConnection(Display* display) {
  if (::getpid() != g_watcher) ::_exit(1);
  LoseDisplay(DisplayString(display));
}

}  // namespace

void WatchForLostDisplay() {
  g_watcher = ::getpid();
  XSetIOErrorHandler(OnBrokenConnection);
}

}  // namespace velmi_device

void VelmiDeviceSetRunEndWriter(void (*writer)()) { velmi_device::S().runEndWriter = writer; }
