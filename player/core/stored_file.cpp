#include "player/core/stored_file.h"

#include "common/file.h"

StoredFileRead ReadStoredFile(const char* path) {
  StoredFileRead read;
  const VelmiNameKind at = VelmiNameKindA(path);
  if (at == VelmiNameKind::kNothing) return read;
  const VelmiNameKind leadsTo = at == VelmiNameKind::kLink ? VelmiNameLeadsToA(path) : at;
  if (leadsTo == VelmiNameKind::kPlainFile) read.image = ReadWholeFile(path, &read.size, 0);
  if (read.image) return read;
  read.size = 0;
  // A pipe or device a link leads to is told as one at the name; a link
  // that leads to no file, a folder or a file that does not read, as a link.
  read.unread = leadsTo == VelmiNameKind::kOther ? VelmiNameKind::kOther : at;
  return read;
}
