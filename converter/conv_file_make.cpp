#include "converter/conv_file_make.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <utility>

#include "common/file.h"
#include "common/sjis.h"
#include "common/temporary_files.h"
#include "converter/join.h"
#include "converter/output_names.h"
#include "converter/pack_writer.h"
#include "converter/pictures/picture_scratch.h"
#include "converter/run_end.h"
#include "converter/test_hold.h"
#include "velmi_platform.h"

std::string ShownPath(const std::string& path) {
  std::string utf8;
  const int wide = MultiByteToWideChar(932, 0, path.data(), int(path.size()), nullptr, 0);
  if (wide > 0) {
    std::vector<WCHAR> w(size_t(wide) + 1);
    MultiByteToWideChar(932, 0, path.data(), int(path.size()), w.data(), wide);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, nullptr, 0, nullptr, nullptr);
    if (bytes > 0) {
      utf8.resize(size_t(bytes));
      WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, utf8.data(), bytes, nullptr, nullptr);
    }
  }
  if (utf8.empty()) utf8 = path;  // not code page 932: shown as it is
  // UTF-8 has no byte 0x5C inside a character: every '\' separates.
  std::string shown;
  for (char c : utf8) {
    if (c == '\\' || c == '/') {
      if (!shown.empty() && shown.back() == '/') continue;  // "a\\b" (an empty folder part) is "a/b"
      shown += '/';
    } else {
      shown += c;
    }
  }
  return shown;
}

bool IsFile(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

CConvFileMake::CConvFileMake(const int bitrateIndices[2], const int rate44k[2], int bgmStereo, int scalePercent)
    : m_scalePercent(scalePercent),
      m_sourceFolder{},
      m_outputFolder{},
      m_bitrateIndex{bitrateIndices[0], bitrateIndices[1]},
      m_rate44k{rate44k[0], rate44k[1]},
      m_stereo{bgmStereo, 0},
      m_pictureCount(0),
      m_scriptCount(0),
      m_qualityCode(0),
      m_doPictures(1),
      m_doMusic(1),
      m_doVoices(1),
      m_encoder(0),
      m_currentName{} {}

CConvFileMake::~CConvFileMake() {
  FreeSourceList();
  // A run refused after the take changes nothing: the data folder the take
  // made goes, while it is empty.
  if (m_dataMadeByTake && !m_ran) RemoveDirectoryA((std::string(m_outputFolder) + "\\data").c_str());
  for (HANDLE hold : m_folderHolds) CloseHandle(hold);
}

namespace {

bool IsFolderPath(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A temporary name of a pack the converter writes in the data folder.
bool IsPackTemporaryName(const char* name) {
  for (const char* pack : kPackNames)
    if (IsReplacingTemporaryName(name, pack)) return true;
  return false;
}

// A temporary name of a track the converter writes in the music's or the
// effects' folder: of a number in three digits, a dot and an encoder's
// extension ("000.mp3" ...).
bool IsTrackTemporaryName(const char* name) {
  const std::string n = name;
  for (int i = 0; i < kTrackNumberDigits; ++i)
    if (i >= int(n.size()) || !std::isdigit(static_cast<unsigned char>(n[size_t(i)]))) return false;
  for (const char* extension : kTrackExtensions) {
    const std::string track = n.substr(0, size_t(kTrackNumberDigits)) + "." + extension;
    if (IsReplacingTemporaryName(name, track.c_str())) return true;
  }
  return false;
}

}  // namespace

CConvFileMake::FolderTake CConvFileMake::TakeOutputFolder(std::string* folder, DWORD* error) {
  for (HANDLE taken : m_folderHolds) CloseHandle(taken);
  m_folderHolds.clear();
  m_dataHeld = false;
  const auto refuse = [&](const std::string& path, DWORD why) {
    *error = why;
    *folder = path;
    for (HANDLE taken : m_folderHolds) CloseHandle(taken);
    m_folderHolds.clear();
    m_dataHeld = false;
    return why == ERROR_SHARING_VIOLATION ? FolderTake::kInUse : FolderTake::kFailed;
  };
  // Held where it can be: a file system that keeps no locks, or a folder
  // that may be written but not listed (it cannot be opened), goes unheld.
  const auto hold = [&](const std::string& path, bool* held) {
    *held = false;
    const HANDLE h = VelmiHoldFolderA(path.c_str());
    if (h != INVALID_HANDLE_VALUE) {
      m_folderHolds.push_back(h);
      *held = true;
      return DWORD(NO_ERROR);
    }
    const DWORD why = GetLastError();
    return why == ERROR_NOT_SUPPORTED || why == ERROR_ACCESS_DENIED ? DWORD(NO_ERROR) : why;
  };
  const std::string output = m_outputFolder, data = output + "\\data";
  bool held = false;
  if (const DWORD why = hold(output, &held); why != NO_ERROR) return refuse(output, why);
  // The data folder is made here, before anything is written in it, and
  // held at once: another output folder may lead to it (a link), and a run
  // through that one meets this run's hold.  One that cannot be made is
  // told by the run.
  if (!FileExists(data.c_str())) m_dataMadeByTake = CreateDirectoryA(data.c_str(), nullptr) != 0;
  if (IsFolderPath(data)) {
    if (const DWORD why = hold(data, &m_dataHeld); why != NO_ERROR) return refuse(data, why);
  }
  // The folder is this run's alone: a temporary file there is one a run
  // that is gone left.  Without the hold another run's may be there,
  // being written: none is touched.
  if (m_dataHeld) {
    RemoveLeftTemporaries(data.c_str(), IsPackTemporaryName);
    for (const char* sub : kTrackFolderNames)
      if (IsFolderPath(data + "\\" + sub)) RemoveLeftTemporaries((data + "\\" + sub).c_str(), IsTrackTemporaryName);
  }
  *error = NO_ERROR;
  folder->clear();
  return FolderTake::kTaken;
}

void CConvFileMake::SetCurrentName(const char* name) {
  std::lock_guard<std::mutex> lock(m_nameLock);
  // Cut at a character boundary so the name stays valid Shift-JIS.
  size_t n = 0;
  while (name[n] && n < kNameChars - 1) {
    const size_t step = IsSjisLeadByte(static_cast<unsigned char>(name[n])) && name[n + 1] ? 2 : 1;
    if (n + step > kNameChars - 1) break;
    n += step;
  }
  std::memcpy(m_currentName, name, n);
  m_currentName[n] = '\0';
}

void CConvFileMake::GetCurrentName(char* out, size_t capacity) const {
  if (!out || capacity == 0) return;
  std::lock_guard<std::mutex> lock(m_nameLock);
  const size_t n = std::min(std::strlen(m_currentName), capacity - 1);
  std::memcpy(out, m_currentName, n);
  out[n] = '\0';
}

bool CConvFileMake::SourcePath(char* out, size_t capacity, const char* folder, const char* name) const {
  if (folder[0]) return Join(out, capacity, {m_sourceFolder, "\\", folder, "\\", name});
  return Join(out, capacity, {m_sourceFolder, "\\", name});
}

bool CConvFileMake::EntryName(char* out, size_t capacity, const SourceFileNode& node) {
  if (node.folder[0]) return Join(out, capacity, {node.folder, "\\", node.fileName});
  return Join(out, capacity, {node.fileName});
}

bool CConvFileMake::OutputPath(char* out, size_t capacity, const char* tail) const {
  return Join(out, capacity, {m_outputFolder, tail});
}

void CConvFileMake::BeginStage(Stage stage, int32_t items) {
  if (m_stage >= 0) EndStage();
  m_stage = stage;
  std::lock_guard<std::mutex> lock(m_stageLock);
  m_stageBegun[stage] = true;
  m_stageItems[stage] = items;
  m_stageFirstDone[stage] = DoneCount();
}

std::array<CConvFileMake::StageProgress, CConvFileMake::kStages> CConvFileMake::Stages() const {
  std::array<StageProgress, kStages> stages;
  std::lock_guard<std::mutex> lock(m_stageLock);
  // The stages run one after the other: a stage has ended where the next
  // began, and the last one begun is going on.
  int32_t end = DoneCount();
  for (int s = kStages - 1; s >= 0; --s) {
    if (!m_stageBegun[s]) continue;
    stages[s].begun = true;
    stages[s].items = m_stageItems[s];
    stages[s].done = std::clamp(end - m_stageFirstDone[s], 0, m_stageItems[s]);
    end = m_stageFirstDone[s];
  }
  return stages;
}

CConvFileMake::Item CConvFileMake::Classify(const char* fileName) {
  const char* ext = SjisFindLastChar(fileName, '.');
  if (!ext) return Item::None;
  if (SjisEqual(ext, ".zev")) return SjisEqual(fileName, "startup.ZEV") ? Item::None : Item::Picture;
  if (SjisEqual(ext, ".mes") || SjisEqual(ext, ".MAP")) return Item::Script;
  return Item::None;
}

void CConvFileMake::FailEntry(CPackWriter& pack, const char* entryName, const std::string& item, FailureReason why,
                              DWORD error, const std::string& detail) {
  static const BYTE kNothing[1] = {0};
  pack.AddEntry(entryName, kNothing, 0, FALSE);
  FailItem(item, why, error, detail);
}

void CConvFileMake::StoreEntry(CPackWriter& pack, const char* entryName, const BYTE* data, DWORD length, BOOL compress,
                               const std::string& item, FailureReason writeReason) {
  const bool lostBefore = pack.Failed() != FALSE;
  if (pack.AddEntry(entryName, data, length, compress)) {
    ++m_packTally.stored;
  } else if (std::strlen(entryName) > 63) {
    FailItem(item, FailureReason::kEntryNameTooLong, 0, entryName);
  } else if (lostBefore) {
    SkipLostEntry();
  } else {
    FailItem(item, writeReason, pack.Failed() ? pack.Error() : GetLastError());
  }
}

void CConvFileMake::SkipLostEntry() {
  ++m_packTally.notWritten;
  AddFailedItems(1);
}

void CConvFileMake::FinishPack(CPackWriter& pack, const std::string& packPath, const Failure* lacking) {
  if (pack.Finish()) {
    // Its items are in it, converted; a pack from a walk that missed a folder
    // or a link says which, a failure that stands for no item.
    AddConverted(m_packTally.stored);
    if (lacking) AddLine(*lacking);
    // In place, its items converted; the disk's silence is told all the same.
    if (pack.Unconfirmed() != 0) AddUnconfirmed(packPath, pack.Unconfirmed(), 1, false);
    return;
  }
  const DWORD error = pack.Error() != 0 ? pack.Error() : GetLastError();
  Failure f = PackFailure(pack, packPath, FailureReason::kPackNotFinished, error);
  f.lost = m_packTally.stored;
  f.notWritten = m_packTally.notWritten;
  // The entries not written were counted as they came; the written ones
  // fail with the pack.
  AddFailure(f, m_packTally.stored);
}

CConvFileMake::Failure CConvFileMake::PackFailure(const CPackWriter& pack, const std::string& packPath,
                                                  FailureReason why, DWORD error) {
  Failure f{packPath, why, error};
  f.leftBehind = pack.LeftBehind();
  // The pack writer never touches the pack of its name until the rename
  // that finishes it: an earlier pack there stays as it was.
  f.earlierKept = IsFile(packPath.c_str());
  return f;
}

void CConvFileMake::ConvertScript(CPackWriter& pack, const SourceFileNode& node) {
  SetCurrentName(node.fileName);
  char entryName[kFolderChars + 256];
  EntryName(entryName, sizeof entryName, node);
  char path[kFolderChars * 2 + 256];
  DWORD size = 0;
  BYTE* bytes = nullptr;
  const bool named = SourcePath(path, sizeof path, node.folder, node.fileName);
  if (named) bytes = ReadWholeFile(path, &size, 0);
  const DWORD readError = GetLastError();
  const std::string item = named ? std::string(path) : std::string(m_sourceFolder) + "\\" + entryName;
  // An empty file may come back as no buffer; only a real failure counts.
  if (!named) {
    FailEntry(pack, entryName, item, FailureReason::kPathTooLong);
  } else if (!bytes && GetFileSizeByName(path) != 0) {
    FailEntry(pack, entryName, item, FailureReason::kUnreadable, readError);
  } else {
    // A name too long for the directory (its slot stays empty) or a write failure.
    StoreEntry(pack, entryName, bytes, bytes ? size : 0, TRUE, item);
  }
  if (bytes) LocalFree(bytes);
  AddDone();
}

void CConvFileMake::WritePicturePack() {
  char packPath[kFolderChars + 32];
  const std::string packName = std::string(kOutputDataFolder) + "\\" +
                               (m_scalePercent == 80 ? kScaledPicturePackName : kPicturePackName);
  OutputPath(packPath, sizeof packPath, packName.c_str());

  // The directory holds exactly what the loop below writes: "chip.rbp" and
  // one entry per listed picture, script and map.
  int entries = 1;
  for (const SourceFileNode* n = m_first; n; n = n->next) entries += Classify(n->fileName) != Item::None;

  CPackWriter pack;
  AddTotal(entries);
  BeginStage(kPictureStage, entries);
  BeginPackTally();
  // A walk that missed a folder or a link that may hold pictures found only
  // part of the game: a pack from it would lack what they hold.  An earlier
  // pack stays as it is, the stage's items not converted; without one the
  // pack is written from what was found, its items converted, under the line
  // that tells what it lacks.
  std::optional<Failure> lacking;
  if (m_firstMissed) {
    const bool kept = IsFile(packPath);
    // A folder too deep to name has no code of its own: its name is too long.
    const DWORD error = m_firstMissed->error != 0 ? m_firstMissed->error : DWORD(ERROR_FILENAME_EXCED_RANGE);
    lacking.emplace(packPath, kept ? FailureReason::kEarlierPackKept : FailureReason::kPackLacksItems, error,
                    m_firstMissed->item);
    if (kept) {
      AddFailure(*lacking, entries);
      m_doneCount.fetch_add(entries, std::memory_order_relaxed);
      return;
    }
  }
  if (!pack.Begin(packPath, static_cast<DWORD>(entries))) {
    // Nothing can be written: every item counts as handled and failed.
    AddFailure(PackFailure(pack, packPath, FailureReason::kPicturePackNotCreated, pack.Error()), entries);
    m_doneCount.fetch_add(entries, std::memory_order_relaxed);
    return;
  }
  HoldAtTestPoint("pictures");
  WriteChipEntry(pack);
  auto scratch = std::make_unique<PictureScratch>();
  for (const SourceFileNode* n = m_first; n; n = n->next) {
    const Item kind = Classify(n->fileName);
    if (kind != Item::None && pack.Failed()) {
      // The pack is lost: its later items are not converted, only counted.
      SetCurrentName(n->fileName);
      SkipLostEntry();
      AddDone();
      continue;
    }
    switch (kind) {
      case Item::Picture:
        ConvertPicture(pack, *n, *scratch);
        break;
      case Item::Script:
        ConvertScript(pack, *n);
        break;
      case Item::None:
        break;
    }
  }
  FinishPack(pack, packPath, lacking ? &*lacking : nullptr);
}

bool CConvFileMake::DataFolderNotMade() const {
  // The folders come outermost first: "data" is the first one made.
  char data[kFolderChars + 16];
  return !m_foldersNotMade.empty() && OutputPath(data, sizeof data, "\\data") && m_foldersNotMade.front().path == data;
}

DWORD CConvFileMake::Run() {
  if (IsFinished()) return 0;
  const CRunGoing going;
  m_ran = true;
  SetTemporaryFileMadeHook(HoldAtTemporaryFile);
  HoldAtTestPoint("folder");
  static const char* const kFolders[] = {"\\data", "\\data\\bgm", "\\data\\se"};
  // A folder that cannot be made is told with each file the run cannot
  // write below it, a data name that is a link the run cannot follow once
  // for them all; what already stands at its name is told by the writes.
  m_foldersNotMade.clear();
  m_dataLinkUnfollowable = false;
  m_dataLinkItems = 0;
  for (const char* tail : kFolders) {
    char path[kFolderChars + 16];
    if (!OutputPath(path, sizeof path, tail) || FileExists(path) || CreateDirectoryA(path, nullptr)) continue;
    DWORD error = GetLastError();
    // Something at the name that is no folder, a link that leads nowhere
    // among them: the folder is not there, for the cause the name tells.
    // Only a link has a name that stands while what it names cannot be
    // reached.
    const bool link = error == ERROR_ALREADY_EXISTS && GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES;
    if (link) error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS) continue;
    m_foldersNotMade.push_back({path, error, ClassifyFileFailure(path, error)});
    // A data name that stands there and cannot be followed is a link: the
    // link, not each file below it, is told.
    if (tail == kFolders[0]) m_dataLinkUnfollowable = link;
    // No folder is made below one that is not there: its cause is told once.
    if (tail == kFolders[0]) break;
  }
  m_pictureCount = 0;
  m_scriptCount = 0;
  FreeSourceList();
  m_walkStack.clear();
  m_firstMissed.reset();
  CollectSourceFiles("", "", 0);
  ++m_pictureCount;  // "chip.rbp"

  // Each stage ends as its step returns: what it folded is told before the
  // next stage begins.
  if (m_doPictures) WritePicturePack();
  EndStage();
  ConvertBgm();
  EndStage();
  ConvertSoundEffects();
  EndStage();
  ConvertVoicePack();
  EndStage();
  TellDataLink();

  m_finished.store(1, std::memory_order_release);
  return 0;
}
