// A run of either program can be held at a named point, so that a test acts
// on it at a known step instead of at a time: what another program does
// while this one writes, a close, a signal, the loss of a display.
//
// The environment variable `variable` = "<point>:<file>" (the file's path in
// the form the layer's calls take) holds the run at <point>: on reaching it
// the run creates "<file>.reached", then waits until <file> exists.  Without
// the variable, or at any other point, the run goes on at once.  The wait is
// a real one, also on the player's fake clock, whose Sleep only moves the
// clock.
#pragma once

void HoldAtNamedPoint(const char* variable, const char* point);
