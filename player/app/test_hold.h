// A run of the player can be held at a named point, so that a test acts on
// a run at a known step instead of at a time: a second start beside it, the
// loss of its display.
//
// VELMI_PLAYER_HOLD="<point>:<file>" (the file's path in the form the
// layer's calls take) holds the run at <point>: on reaching it the run
// creates "<file>.reached", then waits until <file> exists.  Without the
// variable, or at any other point, the run goes on at once.  The points:
//   "program-folder"  the program folder is held, velmi.cfg not read yet;
//   "data-folder"     the data folder is held, nothing in save\ read yet;
//   "system-dat"      the window is being destroyed, system.dat not written;
//   "settings"        the main loop has ended, velmi.cfg not written yet.
#pragma once

void HoldAtTestPoint(const char* point);
