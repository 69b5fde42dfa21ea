// Arbitrary bytes as velmi.cfg: read, changed, written back and read again.
#include <cstdint>
#include <cstdio>
#include <string>


#include "player/core/ini_store.h"
#include "tests/support/fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzScratchFolder dir("ini");
  static std::string file = dir.path() + "/velmi.cfg";
  // The scratch path with every '/' turned into '\\', built once, is the form of path handed to
  // IniStore on each call below.
  static std::string win = [] {
    std::string w = file;
    for (char& c : w)
      if (c == '/') c = '\\';
    return w;
  }();
  // Each input replaces the whole file before it is read.
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  // The lengths passed below, 127 and 30, stay inside these 128 bytes.
  char out[128];
  IniStore::GetInt("SYSTEM_CONFIG", "MASTER_VOL", 100, win.c_str());
  IniStore::GetString("GAME_INST_FOLDER", "DATA01", "", out, 127, win.c_str());
  IniStore::GetString("KEY_CONFIG", "KEY_A", "", out, 30, win.c_str());
  IniStore::Set("SYSTEM_CONFIG", "MASTER_VOL", "100", win.c_str());
  IniStore::Set("NEW_SECTION", "KEY", "value", win.c_str());
  IniStore::Flush();
  // The key was just set to "value", which GetInt reads as 0; anything else, such as the default 1
  // for a key not found, stops the run with a trap.
  if (IniStore::GetInt("NEW_SECTION", "KEY", 1, win.c_str()) != 0) __builtin_trap();  // "value" parses as 0
  IniStore::Flush();
  return 0;
}
