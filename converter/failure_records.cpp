// The failures of a run: recorded, counted and folded by cause.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/file.h"
#include "common/file_failure.h"
#include "converter/conv_file_make.h"

void CConvFileMake::Record(Failure failure, int32_t items, bool cause) {
  // A failure that takes no counted item with it is counted on its own.
  if (items > 0) {
    AddFailedItems(items);
  } else if (failure.notWritten == 0) {
    m_uncountedFailures.fetch_add(1, std::memory_order_relaxed);
  }
  failure.items = std::max(items + failure.notWritten, 1);
  failure.cause = cause;
  Push(std::move(failure));
}

void CConvFileMake::Push(Failure failure) {
  {
    std::lock_guard<std::mutex> lock(m_failureLock);
    m_failures.push_back(std::move(failure));
  }
  m_failureCount.fetch_add(1, std::memory_order_relaxed);
}

namespace {

// The file a failed write concerns: the file not written, or the pack not
// created or finished.  None for a write to a pack, which the failure does
// not name, and none for a read: what stands at a path looked at for a
// write (a folder at a file's name) says nothing of why a read failed.
const char* ErrorPath(const CConvFileMake::Failure& f) {
  switch (f.why) {
    case FailureReason::kNotWritten:
      return f.detail.c_str();
    case FailureReason::kPicturePackNotCreated:
    case FailureReason::kVoicePackNotCreated:
    case FailureReason::kPackNotFinished:
      return f.item.c_str();
    default:
      return nullptr;
  }
}

// A folder or a read-only file that stopped the write at the file's
// temporary name (where it is written before it replaces the earlier one),
// not at its own: that path is the one in the way.
void LookAtTemporary(CConvFileMake::Failure& f) {
  const char* path = ErrorPath(f);
  if (FileFailureAtTemporary(path, f.errorKind)) f.inTheWay = std::string(path) + kReplacingSuffix;
}

// The error's meaning, with a look at its path as it is now, just after the
// failure.
void LookAtError(CConvFileMake::Failure& f) {
  if (f.error == 0) return;
  f.errorKind = ClassifyFileFailure(ErrorPath(f), f.error);
  LookAtTemporary(f);
}

// The path lies inside the folder (both as the run built them).
bool Inside(const char* path, const std::string& folder) {
  return path != nullptr && std::strncmp(path, folder.c_str(), folder.size()) == 0 && path[folder.size()] == '\\';
}

bool IsWrite(FailureReason why) {
  return why == FailureReason::kNotWritten || why == FailureReason::kPackWrite || why == FailureReason::kVoicePackWrite;
}

}  // namespace

void CConvFileMake::TraceToFolderNotMade(Failure& f) const {
  if (f.errorKind != FileFailure::kNoFolder && f.errorKind != FileFailure::kNotFound) return;
  const char* path = ErrorPath(f);
  // The folders come outermost first: the first that holds the path is the
  // highest that could not be made.
  for (const FolderNotMade& folder : m_foldersNotMade) {
    if (!Inside(path, folder.path)) continue;
    f.folderNotMade = folder.path;
    f.folderError = folder.error;
    f.folderErrorKind = folder.kind;
    return;
  }
}

bool CConvFileMake::TakenByDataLink(const Failure& f, int32_t items) {
  if (!m_dataLinkUnfollowable || m_foldersNotMade.empty() || !Inside(ErrorPath(f), m_foldersNotMade.front().path))
    return false;
  // Counted as Record counts them; the items not written were counted as
  // they came.
  if (items > 0) AddFailedItems(items);
  m_dataLinkItems += items + f.notWritten;
  return true;
}

void CConvFileMake::TellDataLink() {
  if (!m_dataLinkUnfollowable || m_foldersNotMade.empty()) return;
  const FolderNotMade& data = m_foldersNotMade.front();
  Failure f{data.path, FailureReason::kDataLinkUnfollowable, data.error};
  f.errorKind = data.kind;
  // The items are counted already; a link that took none stands for itself.
  if (m_dataLinkItems == 0) m_uncountedFailures.fetch_add(1, std::memory_order_relaxed);
  f.items = std::max(m_dataLinkItems, 1);
  f.cause = true;
  Push(std::move(f));
}

void CConvFileMake::AddFailure(const Failure& failure, int32_t items) {
  Failure f = failure;
  LookAtError(f);
  TraceToFolderNotMade(f);
  if (TakenByDataLink(f, items)) return;
  Record(std::move(f), items, true);
}

void CConvFileMake::AddLine(const Failure& failure) {
  Failure f = failure;
  LookAtError(f);
  TraceToFolderNotMade(f);
  if (TakenByDataLink(f, 0)) return;
  f.items = 0;
  f.cause = true;
  Push(std::move(f));
}

void CConvFileMake::AddUnconfirmed(const std::string& path, DWORD error, int32_t files, bool folder) {
  // Its items are converted: the failure counts files, apart from the data
  // not converted.
  Failure f{path, FailureReason::kWriteUnconfirmed, error};
  f.items = std::max(files, 1);
  f.cause = true;
  f.folderFlush = folder;
  m_unconfirmedFiles.fetch_add(f.items, std::memory_order_relaxed);
  Push(std::move(f));
}

void CConvFileMake::FailItem(const std::string& item, FailureReason why, DWORD error, const std::string& detail,
                             const std::string& leftBehind) {
  Failure f{item, why, error, detail};
  f.leftBehind = leftBehind;
  FailItem(std::move(f));
}

void CConvFileMake::FailItem(Failure f) {
  LookAtError(f);
  TraceToFolderNotMade(f);
  if (TakenByDataLink(f, 1)) return;
  // A cause of the folder or the disk stops every later write of the stage
  // there: the first is named, the others told in one line per cause at the
  // stage's end.  A cause of the one file (a folder or a read-only file at
  // its name) is named with each file, and so is a file left behind.
  if (m_stage >= 0 && IsWrite(f.why) && f.error != 0 && f.leftBehind.empty() && IsFolderOrDiskCause(f.errorKind)) {
    auto fold = std::find_if(m_folds.begin(), m_folds.end(), [&](const Fold& x) { return x.kind == f.errorKind; });
    if (fold == m_folds.end()) {
      m_folds.emplace_back(f.errorKind);
    } else {
      if (f.earlierKept) ++fold->earlierKeptCount;
      if (!fold->later) fold->later = std::move(f);
      ++fold->laterCount;
      AddFailedItems(1);
      return;
    }
  }
  Record(std::move(f), 1, false);
}

void CConvFileMake::EndStage() {
  for (Fold& fold : m_folds) {
    if (fold.laterCount == 0) continue;
    // Its items were counted one by one.  A single one keeps its own line;
    // more are told from the first of them, by the file that was not
    // written where the reason names one.
    Failure line = std::move(*fold.later);
    if (fold.laterCount > 1) {
      // The first one's cause, its error and what it was traced to, told of
      // them all.
      if (!line.detail.empty()) line.item = std::move(line.detail);
      line.detail.clear();
      line.why = FailureReason::kLaterNotWritten;
      line.earlierKept = false;
      line.items = fold.laterCount;
      line.cause = true;
      line.stage = m_stage;
      line.earlierFilesKept = fold.earlierKeptCount;
    }
    Push(std::move(line));
  }
  m_folds.clear();
  m_stage = -1;
}

std::vector<CConvFileMake::Failure> CConvFileMake::TakeFailures() {
  std::lock_guard<std::mutex> lock(m_failureLock);
  return std::exchange(m_failures, {});
}
