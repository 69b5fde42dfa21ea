// The player's hold points for tests (HoldAtNamedPoint, with
// VELMI_PLAYER_HOLD="<point>:<file>"): a second start beside a run, the loss
// of its display.  The points:
//   "program-folder"  the program folder is held, velmi.cfg not read yet;
//   "data-folder"     the data folder is held, nothing in save\ read yet;
//   "system-dat"      the window is being destroyed, system.dat not written;
//   "settings"        the main loop has ended, velmi.cfg not written yet.
#pragma once

void HoldPlayerAtTestPoint(const char* point);
