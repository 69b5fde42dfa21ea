/*
 * Converts the pack header and directory entries to and from little-endian bytes at fixed offsets,
 * recognises the magic, and checks whether one entry's data sits where its neighbours' offsets and
 * sizes place it. The checks read fields straight from the raw directory bytes, with no load into
 * structs.
 */
#include "formats/pack_format.h"

#include <cstring>

#include "formats/le_bytes.h"

void StoreRlzPackHeader(uint8_t* dst, const RlzPackHeader& header) {
  std::memcpy(dst, header.magic, 4);
  PutLe32(dst + 4, header.entryCount);
  PutLe32(dst + 8, header.totalSize);
  PutLe32(dst + 12, header.reserved);
}

void LoadRlzPackHeader(const uint8_t* src, RlzPackHeader* header) {
  std::memcpy(header->magic, src, 4);
  header->entryCount = GetLe32(src + 4);
  header->totalSize = GetLe32(src + 8);
  header->reserved = GetLe32(src + 12);
}

void StoreRlzPackEntry(uint8_t* dst, const RlzPackEntry& entry) {
  std::memcpy(dst, entry.name, RLZ_NAME_SIZE);
  // After the 64-byte name, five u32 fields follow in struct order: 64 + 5 × 4 = 84, the entry
  // size.
  PutLe32(dst + 64, entry.storedSize);
  PutLe32(dst + 68, entry.unpackedSize);
  PutLe32(dst + 72, entry.method);
  PutLe32(dst + 76, entry.dataOffset);
  PutLe32(dst + 80, entry.reserved);
}

void LoadRlzPackEntry(const uint8_t* src, RlzPackEntry* entry) {
  std::memcpy(entry->name, src, RLZ_NAME_SIZE);
  entry->storedSize = GetLe32(src + 64);
  entry->unpackedSize = GetLe32(src + 68);
  entry->method = GetLe32(src + 72);
  entry->dataOffset = GetLe32(src + 76);
  entry->reserved = GetLe32(src + 80);
}

// Reads four bytes, so the caller must supply at least that many.
int IsRlzPackMagic(const uint8_t* src) {
  return src[0] == 'R' && src[1] == 'L' && src[2] == 'Z' && (src[3] == '2' || src[3] == '3');
}

namespace {

// Entry i's field sits past the header and i entries. For example, i = 2 and field 76 gives 16 +
// 168 + 76 = 260. Values are widened to 64 bits, so adding an offset and a size cannot wrap.
unsigned long long FieldAt(const uint8_t* directory, uint32_t i, uint32_t field) {
  return GetLe32(directory + RlzDirectorySize(i) + field);
}
unsigned long long OffsetOf(const uint8_t* directory, uint32_t i) { return FieldAt(directory, i, 76); }
unsigned long long SizeOf(const uint8_t* directory, uint32_t i) { return FieldAt(directory, i, 64); }

// Where the data of the entry before i end by that entry's own fields (0
// before the first entry).
unsigned long long EndBefore(const uint8_t* directory, uint32_t i) {
  return i == 0 ? 0 : OffsetOf(directory, i - 1) + SizeOf(directory, i - 1);
}

// Where the data of the entry after i start by that entry's own offset
// (dataSize after the last entry).
unsigned long long StartAfter(const uint8_t* directory, uint32_t count, unsigned long long dataSize, uint32_t i) {
  return i + 1 >= count ? dataSize : OffsetOf(directory, i + 1);
}

}  // namespace

int RlzEntryIsWhole(const uint8_t* directory, uint32_t count, unsigned long long dataSize, uint32_t index) {
  if (directory == nullptr || index >= count) return 0;
  const unsigned long long start = OffsetOf(directory, index), end = start + SizeOf(directory, index);
  // The second test steps over a damaged neighbour before the entry. Entry 1 at 0 with size 10,
  // then entry 2 with a bad offset and size 5: entry 3 at 15 still meets, since 10 + 5 = 15.
  const bool startMeets = start == EndBefore(directory, index) ||
                          (index > 0 && start == EndBefore(directory, index - 1) + SizeOf(directory, index - 1));
  // Mirror of the start test. The end plus the next entry's size must reach the start of the entry
  // after that one.
  const bool endMeets =
      end == StartAfter(directory, count, dataSize, index) ||
      (index + 1 < count && end + SizeOf(directory, index + 1) == StartAfter(directory, count, dataSize, index + 1));
  return startMeets && endMeets ? 1 : 0;
}
