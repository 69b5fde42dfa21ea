// Bounded joining of texts into the fixed buffers of the conversion job.
#pragma once

#include <cstddef>
#include <cstring>
#include <initializer_list>

// Bounded concatenation: appends every text to out; false (out cut at the
// last whole text) when the result does not fit capacity with its terminator.
inline bool Join(char* out, size_t capacity, std::initializer_list<const char*> parts) {
  if (capacity == 0) return false;
  size_t used = 0;
  out[0] = '\0';
  for (const char* part : parts) {
    const size_t n = std::strlen(part);
    if (used + n + 1 > capacity) {
      out[used] = '\0';
      return false;
    }
    std::memcpy(out + used, part, n);
    used += n;
  }
  out[used] = '\0';
  return true;
}

