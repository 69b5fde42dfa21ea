// The conversion job's hold points for tests (HoldAtNamedPoint, with
// VELMI_CONVERT_HOLD="<point>:<file>").  The points:
//   "folder"    the output folder has been taken, nothing made in it yet;
//   "pictures"  the picture pack's temporary file has been created;
//   "music"     the music stage has begun, before its first track;
//   "music file", "effect file"
//               the temporary file of a music track, of a sound effect,
//               has been made (HoldAtTemporaryFile);
//   "music file <name>", "effect file <name>"
//               the same, of the one track of that name ("music file
//               003.mp3");
//   "box"       a box of convVelmi's dialog in a window (its failure box,
//               a warning, the folder chooser) has been made, before
//               anything of it reaches the display.
#pragma once

void HoldAtTestPoint(const char* point);

// For SetTemporaryFileMadeHook: holds at "music file" or "effect file" when
// the temporary file made is one of a music track or a sound effect.
void HoldAtTemporaryFile(const char* temporary, const char* replaces);
