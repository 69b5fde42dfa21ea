// The run's end when the display it shows on goes away.
#pragma once

namespace velmi_device {

// Makes the loss of the display SDL's video is on (its X server gone) end
// the run through LoseDisplay.  Called before SDL's video starts on a display
// and again once it has started.
void WatchForLostDisplay();

// The run's end when its display (`name`, as DISPLAY names it) has gone:
// SDL's video is left untouched from then on, one line says that the display
// was lost, the program's window is sent WM_ENDSESSION (the run ends as at a
// close of it, without a box; a file not written is told in its line), and
// the program ends with status 1.  Never returns.
[[noreturn]] void LoseDisplay(const char* name);

}  // namespace velmi_device
