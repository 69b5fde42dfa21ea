/*
 * Wraps the shared named-hold call in the conversion job's VELMI_CONVERT_HOLD variable, and turns
 * a temporary file into the "music file" or "effect file" points by the path it replaces.
 */
#include "converter/test_hold.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/test_hold.h"

void HoldAtTestPoint(const char* point) { HoldAtNamedPoint("VELMI_CONVERT_HOLD", point); }

void HoldAtTemporaryFile(const char*, const char* replaces) {
  // With the variable unset no point can hold, so the path is never searched.
  if (!std::getenv("VELMI_CONVERT_HOLD") || !replaces) return;
  const char* point = std::strstr(replaces, "\\data\\bgm\\")  ? "music file"
                      : std::strstr(replaces, "\\data\\se\\") ? "effect file"
                                                                  : nullptr;
  if (!point) return;
  HoldAtTestPoint(point);
  // The same point of one track only: "music file 003.mp3".
  const char* name = std::strrchr(replaces, '\\') + 1;
  HoldAtTestPoint((std::string(point) + " " + name).c_str());
}
