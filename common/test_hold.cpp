/*
 * Blocks the calling thread at a named point chosen through an environment variable: it marks the
 * arrival with a file, then polls every 10 ms for a release file.
 */
#include "common/test_hold.h"

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

void HoldAtNamedPoint(const char* variable, const char* point) {
  const char* hold = std::getenv(variable);
  if (!hold) return;
  const char* colon = std::strchr(hold, ':');
  // A missing colon, another point name or an empty file part all return at once.
  if (!colon || std::string(hold, colon) != point || !colon[1]) return;
  const std::string release = colon + 1;
  const std::string reached = release + ".reached";
  HANDLE marker =
      CreateFileA(reached.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // A marker that cannot be created does not skip the wait.
  if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
  while (GetFileAttributesA(release.c_str()) == INVALID_FILE_ATTRIBUTES)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}
