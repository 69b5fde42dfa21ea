// The start-up sequence: the settings file read and written, the data folder
// found and its paths set.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "player/core/settings.h"

class CGameApp;

// The folders the data folder search looked in, in order.
struct DataFolderSearch {
  static constexpr int kMost = 6;  // DATA01-DATA05, then data\ beside the program
  struct Tried {
    int key;  // n of DATAn, 0 for the program's own data folder
    char folder[1024];
    // The look for the pack in the folder: NO_ERROR when it is there,
    // ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND when it or the folder is
    // missing, else the disk's reason (a folder that may not be read).
    DWORD error = ERROR_FILE_NOT_FOUND;
  };
  int count = 0;
  Tried tried[kMost];
};

// The start of the game once the window is open.  0 when the data folder
// holds no pack that reads, or cannot be held (the system has no file locks
// to give): failure (may be null) then receives the message for the player,
// and nothing has been written.  kStartRefused when another
// run holds the data folder (its line is printed; nothing was read in its
// save folder, nothing written).
constexpr int kStartRefused = -1;
int AppStartup(CGameApp* app, std::u16string* failure = nullptr);
void SaveConfig(CGameApp* app);
// DATA01-DATA05, then data\ beside the program; search (may be null)
// receives the folders looked in, each folder once.  A value takes '/' or
// '\' and needs no closing separator.
int FindDataFolder(CGameApp* app, const char* configFile, const char* packName, DataFolderSearch* search = nullptr);
int ResolveDataPath(CGameApp* app, char* out, const char* folder, const char* fileName);
// Sets the data paths below folder; the save folder is made by MakeSaveFolder.
void SetDataPaths(CGameApp* app, const char* folder);
void MakeSaveFolder(CGameApp* app);
// A folder value with every '/' turned into '\' and a closing '\'; value
// holds one byte more than its text.
void NormaliseFolderValue(char* value);
// The message of a start without game data, from the open of the pack at
// packPath: packError NO_ERROR (it opened but does not read) is damaged data,
// ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND data not found, both with the
// pack named, each folder tried (with '/' between its folders), how to make
// one and the converter's screen that makes this pack.  Any other error is
// a pack that could not be opened: its path and the reason, then the
// folders tried, without the advice to convert.  A folder tried that could
// not be looked in has the disk's reason on the line below it.
void DescribeDataFailure(const DataFolderSearch& search, const char* packName, const char* packPath, DWORD packError,
                         std::u16string* out);
// Settings before start-up has read the file.
void SetFirstSettings(GameSettings* s);
