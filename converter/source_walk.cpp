// The walk of the desktop game's folder: the list of source files the run
// converts.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <velmi_platform.h>

#include "common/sjis.h"
#include "converter/conv_file_make.h"
#include "converter/join.h"

namespace {

// The place (below the source folder, "\" between folders) starts with the
// folder `name`, letters in any case: true with what follows it in *rest.
bool StartsWithFolder(const std::string& place, const char* name, std::string* rest) {
  const size_t cut = place.find('\\');
  if (!SjisEqual(place.substr(0, cut).c_str(), name)) return false;
  *rest = cut == std::string::npos ? std::string() : place.substr(cut + 1);
  return true;
}

// The sound stage that reads the place: AdvData\MUSIC itself for the
// music, AdvData\SE itself for the sound effects, and a name directly in
// either that its stage opens; none (-1) for any other place, a folder
// below them too, which may hold pictures.  *own: the place is the stage's
// folder itself.
int SoundStageOf(const std::string& place, bool* own) {
  std::string below, rest;
  *own = false;
  if (!StartsWithFolder(place, "AdvData", &below) || below.empty()) return -1;
  int stage = -1;
  if (StartsWithFolder(below, "MUSIC", &rest)) {
    stage = CConvFileMake::kMusicStage;
  } else if (StartsWithFolder(below, "SE", &rest)) {
    stage = CConvFileMake::kEffectStage;
  } else {
    return -1;
  }
  *own = rest.empty();
  if (*own) return stage;
  return rest.find('\\') == std::string::npos && CConvFileMake::SoundStageReads(stage, rest.c_str()) ? stage : -1;
}

// A name in the folder (below the source folder) as a place below it.
std::string Below(const char* folder, const char* name) {
  return folder[0] ? std::string(folder) + "\\" + name : std::string(name);
}

}  // namespace

void CConvFileMake::FreeSourceList() {
  SourceFileNode* node = m_first;
  while (node) {
    SourceFileNode* next = node->next;
    delete node;
    node = next;
  }
  m_first = m_last = nullptr;
  m_nodeCount = 0;
}

int CConvFileMake::AppendSourceFile(const char* folder, const char* fileName, const char* outputSubPath, int flag) {
  auto* node = new SourceFileNode{};
  Join(node->folder, sizeof node->folder, {folder});
  Join(node->fileName, sizeof node->fileName, {fileName});
  Join(node->outputSubPath, sizeof node->outputSubPath, {outputSubPath});
  node->flag = flag;
  node->prev = m_last;
  node->next = nullptr;
  if (m_last) {
    m_last->next = node;
  } else {
    m_first = node;
  }
  m_last = node;
  return ++m_nodeCount;
}

bool CConvFileMake::FolderIdentity(const char* folder, FolderId* id) const {
  char path[kFolderChars + 8];
  if (!Join(path, sizeof path, {m_sourceFolder, "\\", folder})) return false;
  HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool ok = GetFileInformationByHandle(h, &info) != FALSE;
  CloseHandle(h);
  if (ok) *id = FolderId{info.dwVolumeSerialNumber, uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
  return ok;
}

bool CConvFileMake::LeadsIntoSource(const char* folder) const {
  if (m_walkStack.empty()) return false;
  const FolderId root = m_walkStack.front();
  // Climb from the link's target through "..", which the file system takes
  // physically (the parent of the target, not of the link), until the top.
  char path[kFolderChars];
  if (!Join(path, sizeof path, {folder})) return false;
  FolderId id{}, previous{};
  for (int depth = 0; depth < 256 && FolderIdentity(path, &id); ++depth) {
    if (id == root) return true;
    if (depth > 0 && id == previous) break;  // the top: ".." is itself
    previous = id;
    char up[kFolderChars];
    if (!Join(up, sizeof up, {path, "\\.."})) break;
    std::memcpy(path, up, sizeof path);
  }
  return false;
}

void CConvFileMake::MissWalkPlace(Failure failure, bool link, const std::string& place) {
  bool own = false;
  const int soundStage = SoundStageOf(place, &own);
  if (soundStage >= 0 && !m_doMusic) {
    // What it holds was not asked for: told, neither failed nor counted.
    failure.why = link ? FailureReason::kLinkNotAsked : FailureReason::kFolderNotAsked;
    failure.stage = soundStage;
    AddNote(std::move(failure));
    return;
  }
  if (own) {
    // The stage looks for its files by name: it tells the miss.
    m_soundFolderMisses[soundStage] = SoundFolderMiss{std::move(failure), link};
    return;
  }
  (link ? m_unfollowedLinks : m_unlistedFolders).fetch_add(1, std::memory_order_relaxed);
  // A file its sound stage opens by name holds no picture, and its stage
  // finds what it can.
  if (!m_firstMissed && soundStage < 0) m_firstMissed = failure;
  AddFailure(failure);
}

void CConvFileMake::SettleSoundFolderMiss(Stage stage, bool readByName) {
  std::optional<SoundFolderMiss> miss = std::exchange(m_soundFolderMisses[stage], std::nullopt);
  if (!miss) return;
  Failure& f = miss->failure;
  // A folder that may be searched but not listed: every file its stage
  // reads was read, and only files of other names may have been missed.
  const DWORD attributes = GetFileAttributesA(f.item.c_str());
  const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  if (readByName && folder && !miss->link) {
    f.why = FailureReason::kFolderReadByName;
    f.stage = stage;
    AddNote(std::move(f));
    return;
  }
  (miss->link ? m_unfollowedLinks : m_unlistedFolders).fetch_add(1, std::memory_order_relaxed);
  AddFailure(f);
}

void CConvFileMake::AddNote(Failure note) {
  note.cause = true;
  note.items = 0;
  std::lock_guard<std::mutex> lock(m_failureLock);
  m_notes.push_back(std::move(note));
}

std::vector<CConvFileMake::Failure> CConvFileMake::TakeNotes() {
  std::lock_guard<std::mutex> lock(m_failureLock);
  return std::exchange(m_notes, {});
}

int CConvFileMake::CollectSourceFiles(const char* folder, const char* outputSubPath, int flag) {
  // With an empty folder the pattern holds "\\", which the file system takes.
  char pattern[kFolderChars + 8];
  const std::string here = std::string(m_sourceFolder) + "\\" + folder;
  if (!Join(pattern, sizeof pattern, {m_sourceFolder, "\\", folder, "\\*.*"})) {
    // A folder too deep to name is not walked.
    MissWalkPlace(Failure{here, FailureReason::kFolderPathTooLong}, false, folder);
    return 0;
  }
  // A folder reached again through a link (a link back into the walk) is not
  // walked twice: everything in it is already on the list or about to be.
  FolderId id{};
  const bool known = FolderIdentity(folder, &id);
  if (known && std::find(m_walkStack.begin(), m_walkStack.end(), id) != m_walkStack.end()) return 0;
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(pattern, &data);
  if (find == INVALID_HANDLE_VALUE) {
    // A folder always lists "." and "..": it could not be read at all.
    MissWalkPlace(Failure{here, FailureReason::kFolderUnlistable, GetLastError()}, false, folder);
    return 0;
  }
  if (known) m_walkStack.push_back(id);
  int found = 0;
  do {
    const char* name = data.cFileName;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (name[0] == '.') continue;
      char sub[kFolderChars];
      const bool fits = folder[0] ? Join(sub, sizeof sub, {folder, "\\", name}) : Join(sub, sizeof sub, {name});
      if (!fits) {
        MissWalkPlace(Failure{here + "\\" + name, FailureReason::kFolderPathTooLong}, false, Below(folder, name));
        continue;
      }
      // A link to a folder of the game itself is passed over: that folder is
      // walked under its own name, and a link back up would walk for ever.
      if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && LeadsIntoSource(sub)) continue;
      found += CollectSourceFiles(sub, outputSubPath, flag);
      continue;
    }
    // A link the listing shows as no folder leads to a file, or to nothing
    // it could reach (a loop, a target not there, one it may not look at):
    // the listing kept which and why.
    DWORD linkError = 0;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && VelmiFindLinkUnfollowed(find, &linkError)) {
      MissWalkPlace(Failure{here + "\\" + name, FailureReason::kLinkUnfollowable, linkError}, true,
                    Below(folder, name));
      continue;
    }
    if (std::strlen(name) >= sizeof(SourceFileNode::fileName)) {
      // A name the list cannot hold is never converted: an item of the
      // run's total, handled and failed.
      AddTotal(1);
      AddDone();
      FailItem(here + "\\" + name, FailureReason::kFileNameTooLong);
      continue;
    }
    AppendSourceFile(folder, name, outputSubPath, flag);
    ++found;
    const char* ext = SjisFindLastChar(name, '.');
    if (!ext) continue;
    if (SjisEqual(ext, ".zev")) {
      if (!SjisEqual(name, "startup.ZEV")) ++m_pictureCount;
    } else if (SjisEqual(ext, ".MAP")) {
      ++m_pictureCount;
    } else if (SjisEqual(ext, ".mes")) {
      ++m_scriptCount;
    }
  } while (FindNextFileA(find, &data));
  FindClose(find);
  if (known) m_walkStack.pop_back();
  return found;
}
