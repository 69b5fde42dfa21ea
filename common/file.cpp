#include "common/file.h"

#include <atomic>
#include <string>
#include <vector>

#include "velmi_platform.h"

#include "common/sjis.h"
#include "common/temporary_files.h"

namespace {

constexpr int kWideBufferUnits = 2048;
constexpr size_t kVersionBytes = 144;

WCHAR g_wide[kWideBufferUnits];
HINSTANCE g_instance = nullptr;
char g_oggVersion[kVersionBytes];
std::atomic<FileProfile> g_profile{FileProfile::Player};

// A path in UTF-16 for the duration of one call, from the local heap.
class WidePath {
 public:
  explicit WidePath(const char* path) {
    if (path == nullptr) return;
    // UTF-16 never needs more units than the Shift-JIS text has bytes.
    size_t units = StrLength(path) + 1;
    if (units > 0x7FFFFFFF) return;
    text_ = static_cast<WCHAR*>(LocalAlloc(LMEM_FIXED, units * sizeof(WCHAR)));
    if (text_ == nullptr) return;
    if (MultiByteToWideChar(CP_ACP, 0, path, -1, text_, static_cast<int>(units)) == 0) {
      LocalFree(text_);
      text_ = nullptr;
    }
  }
  ~WidePath() {
    if (text_ != nullptr) LocalFree(text_);
  }
  WidePath(const WidePath&) = delete;
  WidePath& operator=(const WidePath&) = delete;

  const WCHAR* get() const { return text_; }

 private:
  WCHAR* text_ = nullptr;
};

// Attributes of the named path itself; false when it does not exist.
bool LookUp(const WCHAR* path, WIN32_FILE_ATTRIBUTE_DATA* data) {
  return path != nullptr && GetFileAttributesExW(path, GetFileExInfoStandard, data) != 0;
}

DWORD SizeOf(const WIN32_FILE_ATTRIBUTE_DATA& data) {
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return 0;
  if (data.nFileSizeHigh != 0) return INVALID_FILE_SIZE;
  return data.nFileSizeLow;
}

HANDLE OpenForRead(const WCHAR* path) {
  return CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS, nullptr);
}

// Origins 0, 1 and 2 seek; any other leaves the position at the start.
bool Seek(HANDLE file, int origin, LONG offset) {
  DWORD method;
  switch (origin) {
    case 0:
      method = FILE_BEGIN;
      break;
    case 1:
      method = FILE_CURRENT;
      break;
    case 2:
      method = FILE_END;
      break;
    default:
      return true;
  }
  return SetFilePointer(file, offset, nullptr, method) != INVALID_SET_FILE_POINTER;
}

}  // namespace

DWORD GetFileSizeByName(const char* path) {
  WidePath wide(path);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!LookUp(wide.get(), &data)) return INVALID_FILE_SIZE;
  return SizeOf(data);
}

int FileExists(const char* path) {
  WidePath wide(path);
  WIN32_FILE_ATTRIBUTE_DATA data;
  return LookUp(wide.get(), &data) ? 1 : 0;
}

DWORD ReadFilePart(const char* path, void* buffer, int origin, LONG offset, DWORD count) {
  WidePath wide(path);
  if (wide.get() == nullptr) return 0;
  HANDLE file = OpenForRead(wide.get());
  if (file == INVALID_HANDLE_VALUE) return 0;
  DWORD read = 0;
  if (Seek(file, origin, offset) && ReadFile(file, buffer, count, &read, nullptr) == 0) read = 0;
  CloseHandle(file);
  return read;
}

BYTE* ReadWholeFile(const char* path, DWORD* size, DWORD extra) {
  WidePath wide(path);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!LookUp(wide.get(), &data) || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return nullptr;
  DWORD length = SizeOf(data);
  if (length == INVALID_FILE_SIZE) return nullptr;

  HANDLE file = OpenForRead(wide.get());
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  size_t total = static_cast<size_t>(length) + extra;
  BYTE* buffer = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, total > 0 ? total : 1));
  bool whole = false;
  if (buffer != nullptr) {
    DWORD read = 0;
    // A file that shrank since its size was taken is a failure, not a
    // buffer with stale bytes in it.
    whole = length == 0 || (ReadFile(file, buffer, length, &read, nullptr) != 0 && read == length);
  }
  if (g_profile.load(std::memory_order_relaxed) == FileProfile::Converter) FlushFileBuffers(file);
  CloseHandle(file);
  if (!whole) {
    if (buffer != nullptr) LocalFree(buffer);
    return nullptr;
  }
  if (size != nullptr) *size = length;
  return buffer;
}

namespace {

// Writes count bytes to an open file at origin/offset; with flush, the
// bytes are also on the disk, and a flush that fails makes the write a
// failure (0).  The last error tells why a write fell short.
DWORD WriteOpen(HANDLE file, const void* buffer, int origin, LONG offset, DWORD count, bool flush) {
  DWORD written = 0;
  if (!Seek(file, origin, offset)) {
    written = 0;
  } else if (WriteFile(file, buffer, count, &written, nullptr) == 0) {
    written = 0;
  } else if (written < count) {
    SetLastError(ERROR_DISK_FULL);  // a short write that names no error
  } else if (flush && FlushFileBuffers(file) == 0) {
    written = 0;
  }
  return written;
}

// Closes the file keeping the last error: the caller reads why a write fell
// short, which closing must not overwrite.
void CloseKeepingError(HANDLE file) {
  const DWORD error = GetLastError();
  CloseHandle(file);
  SetLastError(error);
}

DWORD WriteShare() {
  return g_profile.load(std::memory_order_relaxed) == FileProfile::Converter ? 0 : FILE_SHARE_WRITE;
}

constexpr DWORD kWriteFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS;

bool Exists(DWORD error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

// Makes the temporary file that is to replace `path` by exclusive creation,
// which never opens what already stands at a name (a link is not followed,
// a pipe not waited on): path + ".tmp", or, when something stands there, a
// name of this run's own beside it, path + ".<process>-<n>.tmp".  A folder
// there fails the call with ERROR_ACCESS_DENIED, nothing made, and so does,
// with `onlyBesidePlainFiles`, anything but a plain file (one a killed run
// left).  The caller holds the register.
HANDLE MakeTemporary(const char* path, DWORD share, bool onlyBesidePlainFiles, std::string* temporary) {
  static std::atomic<unsigned> s_made{0};
  const std::string plain = std::string(path) + kReplacingSuffix;
  HANDLE file = CreateFileA(plain.c_str(), GENERIC_WRITE, share, nullptr, CREATE_NEW, kWriteFlags, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    *temporary = plain;
    return file;
  }
  if (!Exists(GetLastError())) return INVALID_HANDLE_VALUE;
  const VelmiNameKind there = VelmiNameKindA(plain.c_str());
  if (there == VelmiNameKind::kFolder || (onlyBesidePlainFiles && there != VelmiNameKind::kPlainFile)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  const std::string own = "." + std::to_string(GetCurrentProcessId()) + "-";
  for (int n = 0; n < 1000; ++n) {
    const std::string name = path + own + std::to_string(++s_made) + kReplacingSuffix;
    file = CreateFileA(name.c_str(), GENERIC_WRITE, share, nullptr, CREATE_NEW, kWriteFlags, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      *temporary = name;
      return file;
    }
    if (!Exists(GetLastError())) break;
  }
  return INVALID_HANDLE_VALUE;
}

// The player's temporary file: path + ".tmp", made new; beside a plain file
// there, under a name of its own.  A folder, a link, a pipe or a device at
// path + ".tmp" is left as it stands and the write fails, the earlier file
// kept: the failure's words name what stands there.
HANDLE OpenPlayerTemporary(const char* path, std::string* temporary) {
  temporary->clear();
  HANDLE file = INVALID_HANDLE_VALUE;
  {
    CTemporaryFileLock lock;
    file = MakeTemporary(path, WriteShare(), true, temporary);
    if (file != INVALID_HANDLE_VALUE) SetTemporaryFile(temporary->c_str(), path);
  }
  if (file != INVALID_HANDLE_VALUE) TemporaryFileMade(temporary->c_str(), path);
  return file;
}

// Removes a temporary file this run made, only while a plain file stands at
// its name.  False, the last error telling why, when one stays.
bool RemoveOwnTemporary(const std::string& temporary) {
  if (VelmiNameKindA(temporary.c_str()) != VelmiNameKind::kPlainFile) return true;
  if (DeleteFileA(temporary.c_str()) != 0) return true;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace

DWORD WriteFileAt(const char* path, const void* buffer, int origin, LONG offset, DWORD count, int create) {
  const WCHAR* wide = SjisToWide(path);
  if (wide == nullptr) return 0;
  HANDLE file = CreateFileW(wide, GENERIC_WRITE, WriteShare(), nullptr, create == 1 ? CREATE_ALWAYS : OPEN_ALWAYS,
                            kWriteFlags, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  const DWORD written = WriteOpen(file, buffer, origin, offset, count, false);
  CloseKeepingError(file);
  return written;
}

HANDLE CreateReplacingTemporary(const char* path, std::string* temporary) {
  temporary->clear();
  if (path == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE file = INVALID_HANDLE_VALUE;
  {
    CTemporaryFileLock lock;
    file = MakeTemporary(path, 0, false, temporary);
    if (file != INVALID_HANDLE_VALUE) SetTemporaryFile(temporary->c_str(), path);
  }
  if (file != INVALID_HANDLE_VALUE) TemporaryFileMade(temporary->c_str(), path);
  return file;
}

int RemoveMadeTemporary(const char* temporary) {
  return temporary == nullptr || RemoveOwnTemporary(temporary) ? 1 : 0;
}

int IsReplacingTemporaryName(const char* name, const char* replaced) {
  const std::string n = name ? name : "", r = replaced ? replaced : "";
  const std::string suffix = kReplacingSuffix;
  if (n.size() < r.size() + suffix.size() || n.compare(0, r.size(), r) != 0 ||
      n.compare(n.size() - suffix.size(), suffix.size(), suffix) != 0)
    return 0;
  const std::string middle = n.substr(r.size(), n.size() - r.size() - suffix.size());
  if (middle.empty()) return 1;
  // ".<digits>-<digits>"
  const size_t dash = middle.find('-');
  if (middle[0] != '.' || dash == std::string::npos || dash < 2 || dash + 1 >= middle.size()) return 0;
  for (size_t i = 1; i < middle.size(); ++i)
    if (i != dash && (middle[i] < '0' || middle[i] > '9')) return 0;
  return 1;
}

void RemoveLeftTemporaries(const char* folder, bool (*isLeft)(const char* name)) {
  if (folder == nullptr || isLeft == nullptr) return;
  WIN32_FIND_DATAA found;
  const HANDLE find = FindFirstFileA((std::string(folder) + "\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  std::vector<std::string> left;
  do {
    if (isLeft(found.cFileName)) left.push_back(std::string(folder) + "\\" + found.cFileName);
  } while (FindNextFileA(find, &found));
  FindClose(find);
  // A file a killed run left is removed whatever its read-only mark, which
  // stays as it is.  The run's temporary files have one link: a file that
  // another name shares is someone else's, and stays with its mode, as
  // anything but a plain file does.
  const CTemporaryFileLock lock;
  for (const std::string& path : left) VelmiDeleteLoneFileA(path.c_str());
}

int WriteFileReplacing(const char* path, const void* buffer, DWORD count, int flushRename, std::string* leftBehind) {
  if (leftBehind) leftBehind->clear();
  if (path == nullptr) return 0;
  std::string temporary;
  HANDLE file = g_profile.load(std::memory_order_relaxed) == FileProfile::Converter
                    ? CreateReplacingTemporary(path, &temporary)
                    : OpenPlayerTemporary(path, &temporary);
  // A temporary file that could not be opened is not this call's: it stays.
  if (file == INVALID_HANDLE_VALUE) return 0;
  // The new content is on the disk before its name replaces the old file's,
  // and the rename is on the disk before the call returns (or once the
  // caller flushes the folder): a power cut leaves either file whole, never
  // an empty one.  A rename whose folder flush failed is done all the same,
  // its error kept.  The temporary file is new or emptied: it is written
  // from its start without a seek.
  int ok = WriteOpen(file, buffer, -1, 0, count, true) == count;
  CloseKeepingError(file);
  DWORD error = GetLastError();
  {
    WidePath from(temporary.c_str()), to(path);
    CTemporaryFileLock lock;
    if (ok && (from.get() == nullptr || to.get() == nullptr)) ok = 0;
    if (ok) {
      const DWORD flags = MOVEFILE_REPLACE_EXISTING | (flushRename ? MOVEFILE_WRITE_THROUGH : 0);
      ok = MoveFileExW(from.get(), to.get(), flags) != 0;
      error = GetLastError();
    }
    if (!ok && !RemoveOwnTemporary(temporary) && leftBehind) *leftBehind = temporary;
    SetTemporaryFile(nullptr, nullptr);
  }
  SetLastError(error);
  return ok;
}

int FlushFolder(const char* folder) {
  WidePath wide(folder);
  if (wide.get() == nullptr) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  // A folder opens as a file only with backup semantics; its handle flushes
  // its entries.  A folder that cannot be opened cannot be flushed: nothing
  // could be done, so only a flush that fails is a failure.
  HANDLE handle = CreateFileW(wide.get(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    SetLastError(NO_ERROR);
    return 1;
  }
  const int ok = FlushFileBuffers(handle) != 0;
  const DWORD error = GetLastError();
  CloseHandle(handle);
  SetLastError(error);
  return ok;
}

const WCHAR* SjisToWide(const char* text) {
  if (text == nullptr || MultiByteToWideChar(CP_ACP, 0, text, -1, g_wide, kWideBufferUnits) == 0) {
    g_wide[0] = 0;
    return nullptr;
  }
  return g_wide;
}

void SetFileProfile(FileProfile profile) { g_profile.store(profile, std::memory_order_relaxed); }

FileProfile GetFileProfile() { return g_profile.load(std::memory_order_relaxed); }

void SetInstanceHandle(HINSTANCE instance) { g_instance = instance; }

HINSTANCE GetInstanceHandle() { return g_instance; }

void SetOggOverlayVersion(const char* text) {
  // Keep whole characters only.
  size_t n = 0;
  if (text != nullptr) {
    while (text[n] != 0) {
      size_t len = (IsSjisLeadByte(static_cast<unsigned char>(text[n])) && text[n + 1] != 0) ? 2 : 1;
      if (n + len > kVersionBytes - 1) break;
      n += len;
    }
    for (size_t i = 0; i < n; ++i) g_oggVersion[i] = text[i];
  }
  g_oggVersion[n] = 0;
}

void GetOggOverlayVersion(char* out) { StrCopy(out, g_oggVersion); }
