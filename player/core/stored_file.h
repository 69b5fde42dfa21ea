// The files the player reads whole at its start and replaces at its end
// (system.dat, velmi.cfg): what stands at the name decides whether it is
// read at all.
#pragma once

#include <windows.h>

#include "velmi_platform.h"

struct StoredFileRead {
  BYTE* image = nullptr;  // the whole file (LocalAlloc, the caller's), null when not read
  DWORD size = 0;
  // What stands at the name when it could not be read, as the start's line
  // tells it: a folder, a link that leads to no file that can be read, a
  // named pipe or device (at the name or where its links lead), or a plain
  // file that does not read whole.  kNothing when read, or when nothing
  // stands there (no file yet).
  VelmiNameKind unread = VelmiNameKind::kNothing;
};

// Reads the whole file at `path`.  What a link leads to is looked at before
// anything is opened: a named pipe or device is never opened, however it is
// reached (opening one may wait for ever, or act on the device).
StoredFileRead ReadStoredFile(const char* path);
