/*
 * Turns a system error code, together with the path it concerned, into a FileFailure kind, and
 * turns a kind into the words either program shows. ClassifyFileFailure maps most codes straight
 * to a kind. The not-found and access-denied codes look at the path as it stands now (its folders,
 * its temporary name, their attributes) to tell which kind fits. FileFailureAtTemporary checks a
 * kind against the temporary name so that the words can name that path instead. FileFailureReason
 * takes the English or code page 932 text from one table indexed by the kind's value.
 */
#include "common/file_failure.h"

#include <string>
#include <vector>

#include "velmi_platform.h"

#include "common/file.h"
#include "common/format.h"
#include "common/sjis.h"

namespace {

// One row of words per kind. FileFailureReason indexes the table by the kind's value, so row i
// must carry kind i, which is checked at build time below.
struct ReasonWords {
  FileFailure kind;
  const char* english;
  const char* japanese;  // code page 932; the UTF-8 text in the comment above
};

// The kOther row alone ends in a space in both languages, because FileFailureReason puts the error
// number straight after it.
constexpr ReasonWords kWords[] = {
    // 見つかりません
    {FileFailure::kNotFound, "not found", "\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1"},
    // フォルダが見つかりません
    {FileFailure::kNoFolder, "folder not found",
     "\x83t\x83H\x83\x8B\x83_\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1"},
    // フォルダと同じ名前のファイルがあります
    {FileFailure::kFileAtFolderName, "a file has the folder's name",
     "\x83t\x83H\x83\x8B\x83_\x82\xC6\x93\xAF\x82\xB6\x96\xBC\x91O\x82\xCC\x83t\x83@\x83"
     "C\x83\x8B\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB7"},
    // リンクが循環しています
    {FileFailure::kLinkLoop, "a link leads round in a loop", "\x83\x8A\x83\x93\x83\x4E\x82\xAA\x8F\x7A\x8A\xC2\x82\xB5\x82\xC4\x82\xA2\x82\xDC\x82\xB7"},
    // 同じ名前のフォルダがあります
    {FileFailure::kFolderAtName, "a folder has that name",
     "\x93\xAF\x82\xB6\x96\xBC\x91O\x82\xCC\x83t\x83H\x83\x8B\x83_\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB7"},
    // この名前にリンクがあります。削除してください
    {FileFailure::kLinkAtName, "a link stands at this name; remove it", "\x82\xB1\x82\xCC\x96\xBC\x91\x4F\x82\xC9\x83\x8A\x83\x93\x83\x4E\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB7\x81\x42\x8D\xED\x8F\x9C\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2"},
    // この名前にパイプかデバイスがあります。削除してください
    {FileFailure::kDeviceAtName, "a pipe or device stands at this name; remove it", "\x82\xB1\x82\xCC\x96\xBC\x91\x4F\x82\xC9\x83\x70\x83\x43\x83\x76\x82\xA9\x83\x66\x83\x6F\x83\x43\x83\x58\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB7\x81\x42\x8D\xED\x8F\x9C\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2"},
    // 読み取り専用のファイルです
    {FileFailure::kReadOnlyFile, "the file is read-only", "\x93\xC7\x82\xDD\x8E\xE6\x82\xE8\x90\xEA\x97\x70\x82\xCC\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xC5\x82\xB7"},
    // ファイルが使用中です
    {FileFailure::kFileInUse, "the file is in use", "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xAA\x8E\x67\x97\x70\x92\x86\x82\xC5\x82\xB7"},
    // 権限がありません
    {FileFailure::kNoPermission, "no permission", "\x8C\xA0\x8C\xC0\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1"},
    // 読み取り専用のディスクです
    {FileFailure::kReadOnlyDisk, "read-only disk",
     "\x93\xC7\x82\xDD\x8E\xE6\x82\xE8\x90\xEA\x97p\x82\xCC\x83"
     "f\x83"
     "B\x83X\x83N\x82\xC5\x82\xB7"},
    // ディスクに空きがありません
    {FileFailure::kDiskFull, "disk full",
     "\x83"
     "f\x83"
     "B\x83X\x83N\x82\xC9\x8B\xF3\x82\xAB\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1"},
    // ファイルが大きすぎます
    {FileFailure::kFileTooLarge, "file too large",
     "\x83t\x83@\x83"
     "C\x83\x8B\x82\xAA\x91\xE5\x82\xAB\x82\xB7\x82\xAC\x82\xDC\x82\xB7"},
    // ディスクの読み書きに失敗しました
    {FileFailure::kDiskFailed, "input/output error (the disk failed)",
     "\x83"
     "f\x83"
     "B\x83X\x83N\x82\xCC\x93\xC7\x82\xDD\x8F\x91\x82\xAB\x82\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD"},
    // 名前が長すぎます
    {FileFailure::kNameTooLong, "name too long", "\x96\xBC\x91O\x82\xAA\x92\xB7\x82\xB7\x82\xAC\x82\xDC\x82\xB7"},
    // 開いているファイルが多すぎます
    {FileFailure::kTooManyOpenFiles, "too many open files",
     "\x8AJ\x82\xA2\x82\xC4\x82\xA2\x82\xE9\x83t\x83@\x83"
     "C\x83\x8B\x82\xAA\x91\xBD\x82\xB7\x82\xAC\x82\xDC\x82\xB7"},
    // メモリが足りません
    {FileFailure::kOutOfMemory, "out of memory",
     "\x83\x81\x83\x82\x83\x8A\x82\xAA\x91\xAB\x82\xE8\x82\xDC\x82\xB9\x82\xF1"},
    // ファイルをロックできません
    {FileFailure::kNoLocks, "no file locks available",
     "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x83\x8D\x83\x62\x83\x4E\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1"},
    // システムエラー (followed by the number)
    {FileFailure::kOther, "system error ",
     "\x83V\x83X\x83"
     "e\x83\x80\x83G\x83\x89\x81[ "},
};

// The table holds every kind once, in the order of the kinds.
constexpr bool WordsInOrder() {
  // A row out of place makes its index disagree with its kind. The size check after the loop
  // catches rows missing or added at the end.
  for (size_t i = 0; i < sizeof kWords / sizeof kWords[0]; ++i)
    if (kWords[i].kind != FileFailure(i)) return false;
  return sizeof kWords / sizeof kWords[0] == size_t(FileFailure::kOther) + 1;
}
// Reordering the enum without the table fails the build instead of showing another kind's words.
static_assert(WordsInOrder());

using Wide = std::vector<WCHAR>;

// The path in UTF-16 with its terminator; empty when it does not convert.
Wide ToWide(const char* path) {
  // Converts with the system's ANSI code page. An empty result is the "does not convert" signal,
  // which AttributesOf turns into INVALID_FILE_ATTRIBUTES.
  Wide wide;
  if (path == nullptr || *path == 0) return wide;
  // A first call with no buffer asks for the length including the terminator. 0 (failure) or 1
  // (only the terminator) both give an empty result.
  const int units = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
  if (units <= 1) return wide;
  wide.resize(size_t(units));
  // If the second call fails, the buffer is cleared, so callers never see a half-filled path.
  if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide.data(), units) <= 0) wide.clear();
  return wide;
}

DWORD AttributesOf(const Wide& path) {
  return path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.data());
}

bool IsFolder(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Only non-folders count here; a read-only folder is handled on its own in ClassifyRefusal.
bool IsReadOnlyFile(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool IsSeparator(WCHAR c) { return c == WCHAR('\\') || c == WCHAR('/'); }

// The path cut before its unit `end` (terminated).
Wide Prefix(const Wide& path, size_t end) {
  // `end` counts units before the cut, without the terminator. For example, "a\b" with end 1 gives
  // "a" and a 0.
  Wide prefix(path.begin(), path.begin() + ptrdiff_t(end));
  prefix.push_back(0);
  return prefix;
}

// The path with the suffix WriteFileReplacing writes under added.
Wide Temporary(const Wide& path) {
  // Drops the old terminator, then widens the ASCII suffix unit by unit. For example, "C:\x\f.dat"
  // becomes "C:\x\f.dat.tmp", terminated again.
  Wide name(path.begin(), path.end() - 1);
  for (const char* p = kReplacingSuffix; *p; ++p) name.push_back(WCHAR(*p));
  name.push_back(0);
  return name;
}

// The folder that holds the path (terminated), or empty.
Wide FolderOf(const Wide& path) {
  // Trace for "a\\b": end starts at 4, steps back over 'b' to 3, then over both separators to 1,
  // giving "a". A bare "b" reaches 0 and gives no folder.
  size_t end = path.empty() ? 0 : path.size() - 1;  // the terminator
  // Back over the name to the separator before it, then over separators.
  while (end > 0 && !IsSeparator(path[end - 1])) --end;
  while (end > 0 && IsSeparator(path[end - 1])) --end;
  // An empty Wide (not a terminated empty text) is what ends the upward loop in FileInFolderPlace.
  return end == 0 ? Wide() : Prefix(path, end);
}

// A file stands where one of the path's folders goes: up from the file's own
// folder, the first one that exists is a file, not a folder.
bool FileInFolderPlace(const Wide& path) {
  // Each pass strips one more name, and only the nearest existing ancestor decides. For
  // "out\a\b.dat" with "out\a" missing and "out" a file, the second pass finds "out" and returns
  // true. When no ancestor exists the answer is false.
  for (Wide folder = FolderOf(path); !folder.empty(); folder = FolderOf(folder)) {
    const DWORD attributes = AttributesOf(folder);
    if (attributes != INVALID_FILE_ATTRIBUTES) return !IsFolder(attributes);
  }
  return false;
}

// What stands at the path's temporary name when it is a link or something
// other than a file or a folder: the player's WriteFileReplacing leaves it as
// it is and writes nothing (the converter writes beside it).
bool StrangeAtTemporary(const char* path, FileFailure* kind) {
  // Looks only under the player's profile and works on the narrow path, so no conversion is
  // needed. A null or empty path has nothing to look at.
  if (path == nullptr || *path == 0 || GetFileProfile() != FileProfile::Player) return false;
  const VelmiNameKind at = VelmiNameKindA((std::string(path) + kReplacingSuffix).c_str());
  // A file, a folder or nothing at the temporary name is left to ClassifyRefusal.
  if (at != VelmiNameKind::kLink && at != VelmiNameKind::kOther) return false;
  *kind = at == VelmiNameKind::kLink ? FileFailure::kLinkAtName : FileFailure::kDeviceAtName;
  return true;
}

FileFailure ClassifyRefusal(const Wide& path) {
  // A path that does not convert cannot be looked at, so it gets the generic refusal.
  if (path.empty()) return FileFailure::kNoPermission;
  const Wide temporary = Temporary(path);
  // A refusal can come from the file's own name or from its temporary name, so both are read. A
  // folder at either one outranks every other reading.
  const DWORD file = AttributesOf(path), other = AttributesOf(temporary);
  if (IsFolder(file) || IsFolder(other)) return FileFailure::kFolderAtName;
  // A folder that may not be written refuses every file in it, read-only
  // ones too.
  const DWORD folder = AttributesOf(FolderOf(path));
  if (IsFolder(folder) && (folder & FILE_ATTRIBUTE_READONLY)) return FileFailure::kNoPermission;
  // Reached only when neither name is a folder and the folder itself is not marked read-only.
  if (IsReadOnlyFile(file) || IsReadOnlyFile(other)) return FileFailure::kReadOnlyFile;
  // Nothing visible explains the refusal.
  return FileFailure::kNoPermission;
}

}  // namespace

// Every code maps to one kind without looking at the disk, except the not-found pair and access
// denied.
FileFailure ClassifyFileFailure(const char* path, DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      // A file standing in a folder's place takes precedence over either not-found code. Only when
      // there is none does the code choose between kNoFolder and kNotFound.
      if (FileInFolderPlace(ToWide(path))) return FileFailure::kFileAtFolderName;
      return error == ERROR_PATH_NOT_FOUND ? FileFailure::kNoFolder : FileFailure::kNotFound;
    case ERROR_ACCESS_DENIED: {
      // Left unset unless StrangeAtTemporary returns true, and read only in that case.
      FileFailure strange;
      // The player's link or device at the temporary name is checked before the attributes, which
      // would otherwise read as a plain refusal.
      if (StrangeAtTemporary(path, &strange)) return strange;
      return ClassifyRefusal(ToWide(path));
    }
    case ERROR_SHARING_VIOLATION:
      return FileFailure::kFileInUse;
    case ERROR_CANT_RESOLVE_FILENAME:
      return FileFailure::kLinkLoop;
    case ERROR_WRITE_PROTECT:
      return FileFailure::kReadOnlyDisk;
    case ERROR_DISK_FULL:
      return FileFailure::kDiskFull;
    case ERROR_FILE_TOO_LARGE:
      return FileFailure::kFileTooLarge;
    case ERROR_IO_DEVICE:
      return FileFailure::kDiskFailed;
    case ERROR_FILENAME_EXCED_RANGE:
      return FileFailure::kNameTooLong;
    case ERROR_TOO_MANY_OPEN_FILES:
      return FileFailure::kTooManyOpenFiles;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return FileFailure::kOutOfMemory;
    case ERROR_SHARING_BUFFER_EXCEEDED:
      return FileFailure::kNoLocks;
    // Any unlisted code is told by its number through the kOther words.
    default:
      return FileFailure::kOther;
  }
}

int FileFailureAtTemporary(const char* path, FileFailure kind) {
  // A link or device kind counts only when a fresh look finds that same kind, so the result is
  // always 0 under the converter's profile.
  if (kind == FileFailure::kLinkAtName || kind == FileFailure::kDeviceAtName) {
    FileFailure strange;
    return StrangeAtTemporary(path, &strange) && strange == kind;
  }
  const bool folder = kind == FileFailure::kFolderAtName;
  // Only kFolderAtName and kReadOnlyFile are checked by attributes; every other kind gives 0.
  if (!folder && kind != FileFailure::kReadOnlyFile) return 0;
  const Wide wide = ToWide(path);
  if (wide.empty()) return 0;
  const auto stops = [folder](DWORD attributes) { return folder ? IsFolder(attributes) : IsReadOnlyFile(attributes); };
  // True only when the cause is absent at the file's own name but present at its temporary name.
  // For example, a plain "x.dat" beside a folder "x.dat.tmp" gives 1, while a folder at both names
  // gives 0, so the words then name the file itself.
  return !stops(AttributesOf(wide)) && stops(AttributesOf(Temporary(wide)));
}

// Kinds tied to the one file (not found, in use, read-only file, disk failed, name too long and so
// on) fall to 0.
int IsFolderOrDiskCause(FileFailure kind) {
  switch (kind) {
    case FileFailure::kNoFolder:
    case FileFailure::kFileAtFolderName:
    case FileFailure::kLinkLoop:
    case FileFailure::kNoPermission:
    case FileFailure::kReadOnlyDisk:
    case FileFailure::kDiskFull:
    case FileFailure::kFileTooLarge:
      return 1;
    default:
      return 0;
  }
}

// A null out or a zero capacity writes nothing at all.
void FileFailureReason(char* out, size_t capacity, FileFailure kind, DWORD error, int japanese) {
  if (out == nullptr || capacity == 0) return;
  // A value past the table is read as kOther, so the table is never read beyond its end.
  const size_t index = size_t(kind) < sizeof kWords / sizeof kWords[0] ? size_t(kind) : size_t(FileFailure::kOther);
  const char* words = japanese ? kWords[index].japanese : kWords[index].english;
  // The error code is used only for kOther; every other kind's words stand alone.
  if (FileFailure(index) != FileFailure::kOther) {
    FormatStringN(out, capacity, "%s", words);
    return;
  }
  // 16 bytes hold the ten digits of the largest 32-bit value plus a terminator. For example,
  // kOther with error 1117 in English gives "system error 1117".
  char number[16];
  FormatUnsigned(number, uint32_t(error));
  FormatStringN(out, capacity, "%s%s", words, number);
}
