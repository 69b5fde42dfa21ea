#include "common/temporary_files.h"

#include <atomic>
#include <mutex>

#include "common/file.h"

#include "velmi_platform.h"

namespace {

struct Register {
  std::mutex lock;
  std::string temporary;
  std::string replaces;
};

// Never destroyed: the end on a signal keeps it locked while exit runs.
Register& TheRegister() {
  static auto* r = new Register;
  return *r;
}

}  // namespace

CTemporaryFileLock::CTemporaryFileLock() { TheRegister().lock.lock(); }

CTemporaryFileLock::~CTemporaryFileLock() { TheRegister().lock.unlock(); }

void SetTemporaryFile(const char* temporary, const char* replaces) {
  Register& r = TheRegister();
  r.temporary = temporary ? temporary : "";
  r.replaces = temporary && replaces ? replaces : "";
}

namespace {
std::atomic<void (*)(const char*, const char*)> g_madeHook{nullptr};
}  // namespace

void SetTemporaryFileMadeHook(void (*made)(const char* temporary, const char* replaces)) { g_madeHook.store(made); }

void TemporaryFileMade(const char* temporary, const char* replaces) {
  if (void (*made)(const char*, const char*) = g_madeHook.load()) made(temporary, replaces);
}

TemporaryFileAtEnd EndTemporaryFiles() {
  Register& r = TheRegister();
  r.lock.lock();  // for good: the program is ending
  TemporaryFileAtEnd end;
  end.temporary = r.temporary;
  end.replaces = r.replaces;
  // Only the plain file the run made goes: a link or anything else at its
  // name is not the run's.
  if (!end.temporary.empty() && !RemoveMadeTemporary(end.temporary.c_str())) {
    end.removed = false;
    end.error = GetLastError();
  }
  return end;
}
