// One player at a time per program folder and per data folder, whatever its
// configuration, user and environment: the run holds both folders (a lock
// of the folder itself, marked with its configuration) from the second-copy
// test and from the data folder's search until the last file of its end is
// written.  A start refused at either hold brings the player that holds the
// folder to the front and ends with status 0, having created nothing; its
// one line names the folder and the configuration that runs there.  Where
// the system has no file locks to give, the start fails with a box that
// names the folder and says so, having created nothing.
#pragma once

#include <windows.h>

#include <string>

class CGameApp;

// The holds of a run; INVALID_HANDLE_VALUE while not held (a file system
// that keeps no locks leaves its folder unheld).
struct FolderHolds {
  HANDLE program = INVALID_HANDLE_VALUE;
  HANDLE data = INVALID_HANDLE_VALUE;
};

// Holds the program folder: 1 when held (or not to be held), 0 when another
// run holds it (the refused start's line is printed, the holder asked to
// the front), -1 when it cannot be held: the system has no file locks to
// give (the box that names the folder and why has been shown).
int HoldProgramFolder(CGameApp* app);
// Holds the data folder that the search found (app->dataPath): as above,
// but that where it cannot be held *failure (may be null) receives the box's
// text instead.  A data folder that is the program folder is held already.
int HoldDataFolder(CGameApp* app, std::u16string* failure);
// Removes the temporary files that killed runs of the player left: of
// velmi.cfg in the program folder, of system.dat and of the saves in the
// save folder, each only when its folder is held (plain files only).
void RemoveOwnLeftTemporaries(CGameApp* app);
// Lets both folders go: once the run's last file is written.
void ReleaseFolderHolds(CGameApp* app);
