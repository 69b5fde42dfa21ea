#include "converter/test_hold.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

void HoldAtTestPoint(const char* point) {
  const char* hold = std::getenv("VELMI_CONVERT_HOLD");
  if (!hold) return;
  const char* colon = std::strchr(hold, ':');
  if (!colon || std::string(hold, colon) != point || !colon[1]) return;
  const std::string release = colon + 1;
  const std::string reached = release + ".reached";
  HANDLE marker =
      CreateFileA(reached.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
  while (GetFileAttributesA(release.c_str()) == INVALID_FILE_ATTRIBUTES) Sleep(10);
}

void HoldAtTemporaryFile(const char*, const char* replaces) {
  if (!std::getenv("VELMI_CONVERT_HOLD") || !replaces) return;
  if (std::strstr(replaces, "\\data\\bgm\\")) HoldAtTestPoint("music file");
  if (std::strstr(replaces, "\\data\\se\\")) HoldAtTestPoint("effect file");
}
