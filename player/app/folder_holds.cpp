#include "player/app/folder_holds.h"

#include <velmi_device.h>
#include <velmi_platform.h>

#include <cstring>
#include <string>

#include "common/file.h"
#include "common/sjis.h"
#include "common/file_failure.h"
#include "player/app/game_app.h"
#include "player/core/display.h"
#include "player/core/error_box.h"
#include "player/core/texts.h"

namespace {

// The configurations' marks on the folders they hold: 1 + the build's
// number.
const PlayerBuild kBuilds[] = {PlayerBuild::Ce30, PlayerBuild::Ce42, PlayerBuild::Ce50};

int BuildMark(PlayerBuild build) {
  for (int i = 0; i < 3; ++i)
    if (kBuilds[i] == build) return i + 1;
  return 0;
}

// The refused start's outcome: the holder asked to the front, and one line
// that names the folder and what runs there.
void Refused(const std::u16string& folder, const char* words, const char* otherWords) {
  if (HWND holder = VelmiDeviceFolderHolderWindow(folder.c_str()))
    SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(holder) | 1));
  const int mark = VelmiFolderHolderMarkW(folder.c_str());
  std::u16string line;
  if (mark >= 1 && mark <= 3) {
    line = u"player_";
    AppendWide(line, PlayerBuildName(kBuilds[mark - 1]));
    AppendWide(line, words);
  } else {
    // Held, and not by a player: the converter writing into it, say.
    AppendWide(line, otherWords);
  }
  AppendShownPath(line, folder);
  if (mark < 1 || mark > 3) AppendWide(line, " is in use by another program");
  PrintErrorLine(line);
}

// Takes the hold of a folder into *hold: 1 when held, or where it cannot be
// (a file system that keeps no locks: the run goes on unheld, as alone);
// 0 when another run holds it; -1 when the system has no file locks to give
// (*error, ERROR_SHARING_BUFFER_EXCEEDED): the folder cannot be held, and
// the start ends.
int Hold(const std::u16string& folder, HANDLE* hold, DWORD* error) {
  *hold = VelmiHoldFolderMarkedW(folder.c_str(), BuildMark(GetPlayerBuild()));
  if (*hold != INVALID_HANDLE_VALUE) {
    VelmiDeviceWatchFolderRaises(folder.c_str());
    return 1;
  }
  *error = GetLastError();
  if (*error == ERROR_SHARING_VIOLATION) return 0;
  return *error == ERROR_SHARING_BUFFER_EXCEEDED ? -1 : 1;
}

// The text of a start that could not hold a folder: the folder, and why in
// the words both programs use.
std::u16string NotHeldText(const std::u16string& folder, DWORD error) {
  std::u16string text;
  AppendWide(text, kTextFolderNotHeld);
  AppendShownPath(text, folder);
  text += u"\n";
  char words[kFileFailureChars];
  FileFailureReason(words, sizeof words, ClassifyFileFailure("", error), error, 1);
  AppendWide(text, words);
  AppendWide(text, kTextFullStop);
  return text;
}

// Whether two handles are of one file or folder.
bool SameFile(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION ia{}, ib{};
  return GetFileInformationByHandle(a, &ia) && GetFileInformationByHandle(b, &ib) &&
         ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
         ia.nFileIndexLow == ib.nFileIndexLow;
}

// Whether a folder is the one a hold holds.
bool IsHeldFolder(HANDLE hold, const std::u16string& folder) {
  if (hold == INVALID_HANDLE_VALUE) return false;
  HANDLE other = CreateFileW(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (other == INVALID_HANDLE_VALUE) return false;
  const bool same = SameFile(hold, other);
  CloseHandle(other);
  return same;
}

}  // namespace

int HoldProgramFolder(CGameApp* app) {
  const std::u16string folder(app->programFolderWide);
  if (folder.empty()) return 1;
  DWORD error = NO_ERROR;
  const int held = Hold(folder, &app->holds.program, &error);
  if (held < 0) ShowErrorBoxWide(NotHeldText(folder, error));
  if (held != 0) return held;
  Refused(folder, " already runs from the program folder ", "the program folder ");
  return 0;
}

int HoldDataFolder(CGameApp* app, std::u16string* failure) {
  const WCHAR* wide = SjisToWide(app->dataPath);
  if (!wide || !wide[0]) return 1;
  const std::u16string folder(wide);
  DWORD error = NO_ERROR;
  const int held = Hold(folder, &app->holds.data, &error);
  if (held < 0 && failure) *failure = NotHeldText(folder, error);
  if (held != 0) return held;
  if (IsHeldFolder(app->holds.program, folder)) return 1;
  Refused(folder, " already runs on the data folder ", "the data folder ");
  return 0;
}

void ReleaseFolderHolds(CGameApp* app) {
  for (HANDLE* hold : {&app->holds.data, &app->holds.program}) {
    if (*hold != INVALID_HANDLE_VALUE) CloseHandle(*hold);
    *hold = INVALID_HANDLE_VALUE;
  }
}

namespace {

// A temporary name of velmi.cfg, in the program folder.
bool IsSettingsTemporaryName(const char* name) { return IsReplacingTemporaryName(name, "velmi.cfg") != 0; }

// A temporary name of system.dat, of the kept copy of a damaged one or of a
// save ("save" and three digits), in the save folder.  Nothing else there is
// touched: not the kept copy itself, not a file of the user's.
bool IsSaveTemporaryName(const char* name) {
  if (IsReplacingTemporaryName(name, "system.dat") || IsReplacingTemporaryName(name, "system.dat.damaged")) return true;
  if (StrLength(name) < 11 || std::strncmp(name, "save", 4) != 0) return false;
  for (int i = 4; i < 7; ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  char save[12];
  std::memcpy(save, name, 7);
  std::memcpy(save + 7, ".dat", 5);
  return IsReplacingTemporaryName(name, save) != 0;
}

// The folder of a path that ends in a separator, without it.
std::string FolderOfPath(const char* path) {
  std::string folder = path;
  while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  return folder;
}

}  // namespace

void RemoveOwnLeftTemporaries(CGameApp* app) {
  const bool programHeld = app->holds.program != INVALID_HANDLE_VALUE;
  bool dataHeld = app->holds.data != INVALID_HANDLE_VALUE;
  if (!dataHeld && programHeld && app->dataPath[0]) {
    const WCHAR* wide = SjisToWide(app->dataPath);
    dataHeld = wide && IsHeldFolder(app->holds.program, std::u16string(wide));
  }
  if (programHeld && app->programFolder[0])
    RemoveLeftTemporaries(FolderOfPath(app->programFolder).c_str(), IsSettingsTemporaryName);
  if (dataHeld && app->savePath[0]) RemoveLeftTemporaries(FolderOfPath(app->savePath).c_str(), IsSaveTemporaryName);
}
