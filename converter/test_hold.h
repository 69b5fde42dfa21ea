// A run of the conversion job can be held at a named point, so that a test
// acts on a run at a known step instead of at a time: what another program
// does while this one writes, a close of the dialog, a signal.
//
// VELMI_CONVERT_HOLD="<point>:<file>" (the file's path in the form the
// layer's calls take) holds the run at <point>: on reaching it the run
// creates "<file>.reached", then waits until <file> exists.  Without the
// variable, or at any other point, the run goes on at once.  The points:
//   "folder"    the output folder has been taken, nothing made in it yet;
//   "pictures"  the picture pack's temporary file has been created;
//   "music"     the music stage has begun, before its first track;
//   "music file", "effect file"
//               the temporary file of a music track, of a sound effect,
//               has been made (HoldAtTemporaryFile).
#pragma once

void HoldAtTestPoint(const char* point);

// For SetTemporaryFileMadeHook: holds at "music file" or "effect file" when
// the temporary file made is one of a music track or a sound effect.
void HoldAtTemporaryFile(const char* temporary, const char* replaces);
