#include "converter/test_hold.h"

#include <cstdlib>
#include <cstring>

#include "common/test_hold.h"

void HoldAtTestPoint(const char* point) { HoldAtNamedPoint("VELMI_CONVERT_HOLD", point); }

void HoldAtTemporaryFile(const char*, const char* replaces) {
  if (!std::getenv("VELMI_CONVERT_HOLD") || !replaces) return;
  if (std::strstr(replaces, "\\data\\bgm\\")) HoldAtTestPoint("music file");
  if (std::strstr(replaces, "\\data\\se\\")) HoldAtTestPoint("effect file");
}
