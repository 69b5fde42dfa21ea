// The X server's errors on SDL's connections.  A request about a window
// reaches the server after the window is gone whenever another connection
// destroyed it first: SDL wakes its event wait from another connection by
// sending an event to a window that the program may destroy meanwhile, and
// a window manager or another client may destroy a window that a request
// names.  Xlib hands each error to the process's error handler, whose
// default ends the process, whenever it reads it (often only at the next
// round trip, or at XCloseDisplay when SDL's video ends).  Such an error
// says only that the window is no longer there, which the program learns
// from its events anyway: the handler here passes over it, and hands every
// other error to the handler that was in place before, as it came.
#include <X11/Xlib.h>

#include "platform/device/device_internal.h"

namespace velmi_device {
namespace {

// The handler in place when the layer's own was installed last (unless it
// was the layer's own): Xlib's default, which ends the process, or the
// program's.
XErrorHandler g_previous = nullptr;
// A chain of handlers that comes back to the layer's own (one installed
// after it that hands its errors on to it, then replaced by it) would go
// round for ever: an error met again on its way is passed over.
thread_local bool t_handling = false;

// True for an error that says a window (or a drawable, which is a window
// or a pixmap) that a request named is not there.
bool AboutAGoneWindow(const XErrorEvent& error) {
  return error.error_code == BadWindow || error.error_code == BadDrawable;
}

int OnProtocolError(Display* display, XErrorEvent* error) {
  if (!error || AboutAGoneWindow(*error) || t_handling) return 0;
  const XErrorHandler previous = g_previous;
  if (!previous) return 0;
  t_handling = true;
  const int result = previous(display, error);
  t_handling = false;
  return result;
}

}  // namespace

void PassOverErrorsAboutGoneWindows() {
  const XErrorHandler previous = XSetErrorHandler(OnProtocolError);
  if (previous != OnProtocolError) g_previous = previous;
}

}  // namespace velmi_device
