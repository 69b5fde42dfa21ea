// The temporary file a program is writing under the name of the file it is
// to replace (WriteFileReplacing's, a pack writer's), kept in one register
// so that a program ended by a signal removes it and says which file it was
// not replacing.  A temporary file is made, and renamed or removed, with
// the register held: the end never meets one half made or just renamed.
#pragma once

#include <windows.h>

#include <string>

// Holds the register for the making, the renaming or the removal of a
// temporary file (and for any short-lived file that must not outlive an
// end on a signal).  Once the program has begun to end on a signal
// (EndTemporaryFiles), a thread that asks for it waits there until the
// process is gone.
class CTemporaryFileLock {
 public:
  CTemporaryFileLock();
  ~CTemporaryFileLock();
  CTemporaryFileLock(const CTemporaryFileLock&) = delete;
  CTemporaryFileLock& operator=(const CTemporaryFileLock&) = delete;
};

// Under the lock: `temporary` (code page 932) has just been made, to
// replace `replaces`; or, null, none is being written any more.
void SetTemporaryFile(const char* temporary, const char* replaces);

// A function called on the writing thread each time a temporary file has
// been made and entered in the register (the register no longer held), with
// its name and the name of the file it is to replace; null for none.  The
// converter's test hold points stop a run there.
void SetTemporaryFileMadeHook(void (*made)(const char* temporary, const char* replaces));
void TemporaryFileMade(const char* temporary, const char* replaces);

// What the end of a program found: the file that was not replaced and its
// temporary file (both empty when none was being written), and whether the
// temporary file is gone (else the system's code of the failed removal).
struct TemporaryFileAtEnd {
  std::string temporary;
  std::string replaces;
  bool removed = true;
  DWORD error = NO_ERROR;
};

// For a program that ends on a signal: takes the register for good (every
// thread that then comes to make, rename or remove a temporary file stops
// there) and removes the temporary file being written.
TemporaryFileAtEnd EndTemporaryFiles();
