// The system-data topic of the application object: system.dat, the seen
// lists, the read flags and the event-picture display rule.
#include "player/scenario/system_data.h"

#include <string>
#include <vector>

#include "common/file.h"
#include "common/format.h"
#include "common/local_buffer.h"
#include "common/sjis.h"
#include "player/app/game_app.h"
#include "player/core/error_box.h"
#include "player/core/picture.h"
#include "player/core/stored_file.h"
#include "player/core/texts.h"
#include "player/scenario/save_image.h"
#include "player/scenario/story_tables.h"
#include "player/scenario/system_image.h"
#include "velmi_platform.h"

namespace {

constexpr const char* kSectionNames[kSystemSections] = {"seen list A", "seen list B", "read flags"};

// Writes the damaged file as it was read to system.dat.damaged, replacing an
// older copy; 1 when written.  A copy not written is told in its line, and
// the last error is the save folder's reason.
int WriteDamagedSystemCopy(CGameApp* app, const char* systemPath) {
  char copy[kPathSize];
  if (!FormatStringN(copy, sizeof copy, "%s%s", systemPath, kDamagedSystemSuffix)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::vector<uint8_t>& bytes = app->damagedSystem.bytes;
  if (!WriteFileReplacing(copy, bytes.data(), DWORD(bytes.size()))) {
    const DWORD error = GetLastError();
    PrintWriteFailure("system.dat.damaged", copy, error);
    SetLastError(app->SaveFolderWriteError(error));
    return 0;
  }
  app->damagedSystem = DamagedSystemData();
  return 1;
}

// What of the file did not read whole, in the words of the error stream.
std::string DescribeSystemDamage(const SystemReadReport& r) {
  std::string parts;
  auto add = [&](const std::string& part) { parts += (parts.empty() ? "" : "; ") + part; };
  if (r.variablesRead < uint32_t(kPersistentVariableCount))
    add("the persistent variables end after " + std::to_string(r.variablesRead) + " of " +
        std::to_string(kPersistentVariableCount));
  for (int i = 0; i < kSystemSections; ++i) {
    const std::string name = kSectionNames[i];
    // "2 names were", "1 record was".
    const std::string entries = std::to_string(r.entriesRead[i]) + (i == kSystemSections - 1 ? " record" : " name") +
                                (r.entriesRead[i] == 1 ? " was" : "s were");
    switch (r.sections[i]) {
      case SectionRead::kWhole:
        break;
      case SectionRead::kByLength:
        add(name + ": its count is damaged; its " + entries + " read by its byte length");
        break;
      case SectionRead::kByCount:
        add(name + ": its byte length is damaged; its " + entries + " read by its count");
        break;
      case SectionRead::kPartial:
        add(name + ": damaged; " + entries + " read before the damage");
        break;
      case SectionRead::kMissing:
        add(name + ": missing");
        break;
    }
  }
  if (r.bytesAfter) add(std::to_string(r.bytesAfter) + " bytes after the read flags");
  return parts;
}

}  // namespace

int CGameApp::WriteSystemData() {
  // No history is kept, or what stands at system.dat could not be read and
  // is left as it is: nothing to write.
  damagedSystem.copyFailed = false;
  if (!systemData.block || damagedSystem.unread != VelmiNameKind::kNothing) {
    SetLastError(NO_ERROR);
    return 1;
  }
  CSeenReadLists lists(&systemData);
  std::vector<uint8_t> image = BuildSystemImage(g_ScriptVariables + kPersistentVariableFirst, lists);
  char path[kPathSize];
  if (!SystemDataPath(this, path, sizeof path)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A file that did not read whole is kept before it is first replaced; while
  // the copy cannot be written, system.dat is left as it is.
  if (damagedSystem.copyDue && !WriteDamagedSystemCopy(this, path)) {
    damagedSystem.copyFailed = true;
    return 0;
  }
  const int written = WriteFileReplacing(path, image.data(), DWORD(image.size()));
  if (!written) SetLastError(SaveFolderWriteError(GetLastError()));
  return written;
}

int SystemDataPath(const CGameApp* app, char* out, size_t capacity) {
  return FormatStringN(out, capacity, "%ssystem.dat", app->savePath);
}

int SystemDataOutcomePath(const CGameApp* app, char* out, size_t capacity) {
  return FormatStringN(out, capacity, "%ssystem.dat%s", app->savePath,
                       app->damagedSystem.copyFailed ? kDamagedSystemSuffix : "");
}

void CGameApp::ReadSystemData() {
  char path[kPathSize];
  if (!systemData.block || !SystemDataPath(this, path, sizeof path)) return;
  const StoredFileRead read = ReadStoredFile(path);
  LocalBuffer image(read.image);
  const DWORD size = read.size;
  if (!image.p) {
    if (read.unread == VelmiNameKind::kNothing) return;  // no history yet
    // Replacing it would lose a history this run could not see.
    damagedSystem.unread = read.unread;
    PrintUnreadFileLine("system.dat", path, read.unread, "this run's play history is not written");
    return;
  }
  CSeenReadLists lists(&systemData);
  SystemReadReport report;
  if (ParseSystemImage(image.p, size, g_ScriptVariables + kPersistentVariableFirst, &lists, &report) ==
      SystemCheck::kOk)
    return;
  // Kept as it was read, for the copy before system.dat is first replaced.
  damagedSystem.bytes.assign(image.p, image.p + size);
  damagedSystem.copyDue = true;
  std::u16string line;
  AppendWide(line, "system.dat could be read only in part: ");
  AppendShownPath(line, path);
  AppendWide(line, ": ");
  AppendWide(line, DescribeSystemDamage(report).c_str());
  PrintErrorLine(line);
  std::u16string text;
  AppendWide(text, kTextSystemDataPartial);
  text += u'\n';
  AppendWide(text, kTextSystemDataCopyLabel);
  AppendShownPath(text, path);
  AppendWide(text, kDamagedSystemSuffix);
  ShowErrorBoxWide(text);
}

int AddSeenName(CGameApp* app, int list, const char* name) {
  if (!app->systemData.block) return 0;
  return CSeenReadLists(&app->systemData).AddSeenName(list, name);
}

int TestReadFlag(CGameApp* app, const char* scriptName, int block) {
  if (!app->systemData.block) return 0;
  return CSeenReadLists(&app->systemData).TestReadFlag(scriptName, block);
}

ReadFlagRecord* SetReadFlag(CGameApp* app, const char* scriptName, int block) {
  if (!app->systemData.block) return nullptr;
  return CSeenReadLists(&app->systemData).SetReadFlag(scriptName, block);
}

const SceneRecord* LookupSceneRecord(const char* scriptName) { return LookupSceneRecord(g_SceneTable, scriptName); }

int IsEventPictureName(const char* const* list, const char* name) {
  if (!list) return 0;
  for (; **list; ++list)
    if (SjisEqual(*list, name)) return 1;
  return 0;
}

void CGameApp::ApplyEventPictureRule() {
  systemData.eventPicture = 0;
  if (gameMode != MODE_STORY || !stage.backgroundName[0]) return;
  CPicture* picture = pictures[kSlotBackground];
  if (!picture || !picture->pixels) return;
  if (!IsEventPictureName(g_EventPictureNames, stage.backgroundName)) return;
  if (settings.dispFreeMode == 1) {
    CPicture::Darken(picture, 64);
    systemData.eventPicture = 1;
  } else if (settings.dispFreeMode == 2) {
    CPicture::Darken(picture, 0);
    systemData.eventPicture = 1;
  }
}
