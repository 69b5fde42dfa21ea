// Handle table, last error and the local heap.
#include <velmi_platform.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <unordered_set>

#include "internal.h"

namespace velmi {
namespace {

std::mutex& TableLock() {
  static std::mutex m;
  return m;
}
// Holds every published object, and a handle is valid only while its pointer is in this set. A
// stale or foreign pointer fails the lookup before anything reads through it.
std::unordered_set<KernelObject*>& Table() {
  static auto* t = new std::unordered_set<KernelObject*>;  // outlives static destructors
  return *t;
}

}  // namespace

// The handle value is the object's own address. No reference is added here; the single Release
// after Unpublish balances the count the object arrived with.
HANDLE PublishHandle(KernelObject* object) {
  std::lock_guard<std::mutex> lock(TableLock());
  Table().insert(object);
  return object;
}

// On success the caller owns one added reference and must Release it. A handle of another kind
// fails exactly like an unknown one, with ERROR_INVALID_HANDLE.
KernelObject* AcquireHandle(HANDLE handle, ObjKind kind) {
  {
    std::lock_guard<std::mutex> lock(TableLock());
    auto* object = static_cast<KernelObject*>(handle);
    auto it = Table().find(object);
    // The kind is read only after the pointer is found in the table. The increment happens under
    // the lock, while the table's own reference still keeps the object alive, so a concurrent
    // close cannot delete it in between.
    if (it != Table().end() && object->kind == kind) {
      object->refs.fetch_add(1, std::memory_order_relaxed);
      return object;
    }
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

void AddRef(KernelObject* object) { object->refs.fetch_add(1, std::memory_order_relaxed); }

// The object is deleted only when the count falls from 1 to 0. acq_rel makes the other holders'
// writes visible before the delete.
void Release(KernelObject* object) {
  if (object->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete object;
}

// Removes the handle from the table; the object lives on while others hold it.
static KernelObject* Unpublish(HANDLE handle, bool anyKind, ObjKind kind) {
  std::lock_guard<std::mutex> lock(TableLock());
  auto* object = static_cast<KernelObject*>(handle);
  auto it = Table().find(object);
  if (it == Table().end()) return nullptr;
  // Search handles close only with FindClose.
  if (anyKind ? object->kind == ObjKind::Find : object->kind != kind) return nullptr;
  Table().erase(it);
  return object;
}

bool CloseKind(HANDLE handle, ObjKind kind) {
  KernelObject* object = Unpublish(handle, false, kind);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  Release(object);
  return true;
}

// Any errno not listed becomes ERROR_INVALID_FUNCTION.
DWORD ErrnoToWin32(int err) {
  switch (err) {
    case 0:
      return NO_ERROR;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case EROFS:
      return ERROR_WRITE_PROTECT;
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case EFBIG:
      return ERROR_FILE_TOO_LARGE;
    case EIO:
      return ERROR_IO_DEVICE;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case ELOOP:
      return ERROR_CANT_RESOLVE_FILENAME;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case EXDEV:
      return ERROR_NOT_SUPPORTED;
    case ENOLCK:  // the system's table of locks is full, or a remote lock failed
      return ERROR_SHARING_BUFFER_EXCEEDED;
    default:
      return ERROR_INVALID_FUNCTION;
  }
}

// Converts errno at once, before other calls can change it. Returning FALSE lets callers write
// return FailErrno().
BOOL FailErrno() {
  SetLastError(ErrnoToWin32(errno));
  return FALSE;
}

}  // namespace velmi

using namespace velmi;

// Each thread keeps its own last error.
static thread_local DWORD t_lastError = 0;

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD error) { t_lastError = error; }

// Closes any published kind except Find; the kind argument is ignored when anyKind is true.
BOOL CloseHandle(HANDLE object) {
  KernelObject* o = Unpublish(object, true, ObjKind::File);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Release(o);
  return TRUE;
}

namespace {
// -1 never fails. Tracing after=2: the first two calls succeed (2→1, 1→0), the third finds 0,
// stores -1 and fails, and later calls succeed again.
std::atomic<int> g_allocsBeforeFailure{-1};
}  // namespace

void VelmiFailLocalAlloc(int after) { g_allocsBeforeFailure = after < 0 ? -1 : after; }

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
  int left = g_allocsBeforeFailure.load();
  // Decrements only while non-negative. On contention the failed exchange reloads left and the
  // loop retries.
  while (left >= 0 && !g_allocsBeforeFailure.compare_exchange_weak(left, left - 1)) {
  }
  if (left == 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Movable blocks are handed out fixed: nothing here ever locks them.
  void* p = (flags & LMEM_ZEROINIT) ? std::calloc(bytes ? bytes : 1, 1) : std::malloc(bytes ? bytes : 1);
  if (!p) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return p;
}

HLOCAL LocalFree(HLOCAL mem) {
  std::free(mem);
  return nullptr;
}
