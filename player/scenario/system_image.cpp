#include "player/scenario/system_image.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "formats/le_bytes.h"
#include "common/sjis.h"

namespace {

// Copies name into a field of kSeenNameSize bytes, cut at a whole character,
// zero-filled behind the terminator.
void CopyName(char* field, const char* name) { SjisCopyField(field, kSeenNameSize, name, SIZE_MAX); }

// The name as a field would hold it, for comparisons.
struct FieldName {
  char text[kSeenNameSize];
  explicit FieldName(const char* name) { CopyName(text, name); }
};

uint32_t Link(const uint8_t* next) { return GetLe32(next); }

void SetLink(uint8_t* next, uint32_t value) { PutLe32(next, value); }

bool BlockInRange(int block) { return block >= 0 && block < kReadBlockCount; }

}  // namespace

void CSeenReadLists::ClearSeen() {
  // Only the entries in use can hold anything.
  SeenReadBlock* b = s_->block;
  std::memset(b->nodes, 0, std::min<uint32_t>(b->nodeCount, kSeenNodes) * sizeof b->nodes[0]);
  b->nodeCount = 0;
  s_->seenHead[0] = s_->seenHead[1] = s_->seenTail[0] = s_->seenTail[1] = 0;
}

void CSeenReadLists::ClearRead() {
  SeenReadBlock* b = s_->block;
  std::memset(b->records, 0, std::min<uint32_t>(b->recordCount, kReadFlagRecords) * sizeof b->records[0]);
  b->recordCount = 0;
  s_->readHead = s_->readTail = 0;
}

int CSeenReadLists::HasSeenName(int list, const char* name) const {
  if (list != kSeenListA && list != kSeenListB) return 0;
  FieldName key(name);
  for (const SeenNameNode* n = FirstSeen(list); n; n = NextSeen(n))
    if (SjisEqual(n->name, key.text)) return 1;
  return 0;
}

int CSeenReadLists::AddSeenName(int list, const char* name) {
  if (list != kSeenListA && list != kSeenListB) return 0;
  if (HasSeenName(list, name) || s_->block->nodeCount >= uint32_t(kSeenNodes)) return 0;
  uint32_t index = s_->block->nodeCount++;
  SeenNameNode& node = s_->block->nodes[index];
  SetLink(node.next, 0);
  CopyName(node.name, name);
  if (s_->seenTail[list])
    SetLink(s_->block->nodes[s_->seenTail[list] - 1].next, index + 1);
  else
    s_->seenHead[list] = index + 1;
  s_->seenTail[list] = index + 1;
  return 1;
}

ReadFlagRecord* CSeenReadLists::FindRecord(const char* scriptName) const {
  FieldName key(scriptName);
  for (const ReadFlagRecord* r = FirstRead(); r; r = NextRead(r))
    if (SjisEqual(r->scriptName, key.text)) return const_cast<ReadFlagRecord*>(r);
  return nullptr;
}

int CSeenReadLists::TestReadFlag(const char* scriptName, int block) const {
  if (!BlockInRange(block)) return 0;
  const ReadFlagRecord* r = FindRecord(scriptName);
  return r ? r->bits[block >> 3] & (1 << (block & 7)) : 0;
}

ReadFlagRecord* CSeenReadLists::SetReadFlag(const char* scriptName, int block) {
  if (!BlockInRange(block)) return nullptr;
  ReadFlagRecord* r = FindRecord(scriptName);
  if (!r) {
    if (s_->block->recordCount >= uint32_t(kReadFlagRecords)) return nullptr;
    uint32_t index = s_->block->recordCount++;
    r = &s_->block->records[index];
    std::memset(r, 0, sizeof *r);
    CopyName(r->scriptName, scriptName);
    if (s_->readTail)
      SetLink(s_->block->records[s_->readTail - 1].next, index + 1);
    else
      s_->readHead = index + 1;
    s_->readTail = index + 1;
  }
  r->bits[block >> 3] |= uint8_t(1 << (block & 7));
  return r;
}

const SeenNameNode* CSeenReadLists::FirstSeen(int list) const {
  if ((list != kSeenListA && list != kSeenListB) || !s_->seenHead[list]) return nullptr;
  return &s_->block->nodes[s_->seenHead[list] - 1];
}

const SeenNameNode* CSeenReadLists::NextSeen(const SeenNameNode* node) const {
  uint32_t next = Link(node->next);
  return next && next <= uint32_t(kSeenNodes) ? &s_->block->nodes[next - 1] : nullptr;
}

const ReadFlagRecord* CSeenReadLists::FirstRead() const {
  return s_->readHead ? &s_->block->records[s_->readHead - 1] : nullptr;
}

const ReadFlagRecord* CSeenReadLists::NextRead(const ReadFlagRecord* record) const {
  uint32_t next = Link(record->next);
  return next && next <= uint32_t(kReadFlagRecords) ? &s_->block->records[next - 1] : nullptr;
}

std::vector<uint8_t> BuildSystemImage(const int16_t* persistent, const CSeenReadLists& lists) {
  std::vector<uint8_t> out;
  out.reserve(kSystemOffLists + 24);
  AppendTag(out, "YMS0");
  for (int i = 0; i < kPersistentVariableCount; ++i) AppendLe16(out, uint16_t(persistent[i]));
  std::vector<uint8_t> staging;
  auto appendSection = [&](uint32_t count) {
    AppendLe32(out, count);
    AppendLe32(out, uint32_t(staging.size()));
    out.insert(out.end(), staging.begin(), staging.end());
    staging.clear();
  };
  auto stageName = [&](const char* name) { staging.insert(staging.end(), name, name + StrLength(name) + 1); };
  for (int list = 0; list < 2; ++list) {
    uint32_t count = 0;
    for (const SeenNameNode* n = lists.FirstSeen(list); n; n = lists.NextSeen(n), ++count) stageName(n->name);
    appendSection(count);
  }
  uint32_t count = 0;
  for (const ReadFlagRecord* r = lists.FirstRead(); r; r = lists.NextRead(r), ++count) {
    stageName(r->scriptName);
    staging.insert(staging.end(), r->bits, r->bits + sizeof r->bits);
  }
  appendSection(count);
  return out;
}

namespace {

constexpr size_t kReadBitBytes = kReadBlockCount / 8;

// The end of the entry at p (a NUL-terminated name; for a read record, its
// bit bytes after it) when it ends by limit, else null.
const uint8_t* EntryEnd(const uint8_t* p, const uint8_t* limit, bool record) {
  const void* nul = std::memchr(p, 0, size_t(limit - p));
  if (!nul) return nullptr;
  p = static_cast<const uint8_t*>(nul) + 1;
  if (record) {
    if (size_t(limit - p) < kReadBitBytes) return nullptr;
    p += kReadBitBytes;
  }
  return p;
}

// The number of entries that fill [p, end) exactly, or -1.
int64_t EntriesFilling(const uint8_t* p, const uint8_t* end, bool record) {
  int64_t n = 0;
  while (p != end) {
    p = EntryEnd(p, end, record);
    if (!p) return -1;
    ++n;
  }
  return n;
}

// The end of count entries from p, all ending by limit, else null.
const uint8_t* CountedEnd(const uint8_t* p, const uint8_t* limit, uint32_t count, bool record) {
  for (uint32_t i = 0; i < count && p; ++i) p = EntryEnd(p, limit, record);
  return p;
}

bool IsRecordSection(int section) { return section == kSystemSections - 1; }

// The two words of a section and where its entries start.
struct SectionWords {
  uint32_t count = 0;
  uint32_t length = 0;
  bool lengthFits = false;  // the entries the length frames lie inside the image
  const uint8_t* entries = nullptr;
};

// The words of the section at `at`; false when they pass the image's end.
bool OpenSection(const uint8_t* image, size_t size, size_t at, SectionWords* w) {
  if (at > size || size - at < 8) return false;
  w->count = GetLe32(image + at);
  w->length = GetLe32(image + at + 4);
  w->lengthFits = w->length <= size - at - 8;
  w->entries = image + at + 8;
  return true;
}

// 1 when the sections from `first` on, starting at `at`, each hold exactly
// the entries their two words frame, and the last ends at the image's end.
bool RestReadsWhole(const uint8_t* image, size_t size, size_t at, int first) {
  for (int section = first; section < kSystemSections; ++section) {
    SectionWords w;
    if (!OpenSection(image, size, at, &w) || !w.lengthFits) return false;
    if (EntriesFilling(w.entries, w.entries + w.length, IsRecordSection(section)) != int64_t(w.count)) return false;
    at += 8 + size_t(w.length);
  }
  return at == size;
}

// Takes up to count entries of the section from [p, limit), stopping at the
// first that does not end by limit; the number taken.
uint32_t TakeEntries(int section, const uint8_t* p, const uint8_t* limit, uint32_t count, CSeenReadLists* lists) {
  const bool record = IsRecordSection(section);
  uint32_t taken = 0;
  for (; taken < count; ++taken) {
    const uint8_t* end = EntryEnd(p, limit, record);
    if (!end) break;
    const char* name = reinterpret_cast<const char*>(p);
    if (!record) {
      lists->AddSeenName(section, name);
    } else if (ReadFlagRecord* r = lists->SetReadFlag(name, 0)) {
      // A record for which the pool has no room is skipped.
      std::memcpy(r->bits, end - kReadBitBytes, sizeof r->bits);
    }
    p = end;
  }
  return taken;
}

}  // namespace

SystemCheck ParseSystemImage(const uint8_t* image, size_t size, int16_t* persistent, CSeenReadLists* lists,
                             SystemReadReport* report) {
  SystemReadReport local;
  SystemReadReport& r = report ? *report : local;
  r = SystemReadReport();
  if (!image) size = 0;
  // The variables present are taken, a cut one's last odd byte not.
  const size_t present = size > kSystemOffVariables ? (size - kSystemOffVariables) / 2 : 0;
  r.variablesRead = uint32_t(std::min<size_t>(present, kPersistentVariableCount));
  for (int i = 0; i < kPersistentVariableCount; ++i)
    persistent[i] = uint32_t(i) < r.variablesRead ? int16_t(GetLe16(image + kSystemOffVariables + 2 * i)) : 0;
  lists->ClearSeen();
  lists->ClearRead();
  if (size < kSystemOffLists) return SystemCheck::kShort;
  bool whole = true;
  size_t at = kSystemOffLists;
  for (int section = 0; section < kSystemSections; ++section) {
    SectionWords w;
    if (!OpenSection(image, size, at, &w)) return SystemCheck::kDamaged;
    const bool record = IsRecordSection(section);
    const int64_t framed = w.lengthFits ? EntriesFilling(w.entries, w.entries + w.length, record) : -1;
    if (framed == int64_t(w.count)) {
      r.sections[section] = SectionRead::kWhole;
      r.entriesRead[section] = TakeEntries(section, w.entries, w.entries + w.length, w.count, lists);
      at += 8 + size_t(w.length);
      continue;
    }
    whole = false;
    // The two words disagree: the one that frames the section and leaves
    // the rest of the file whole stands, when only one does.
    const bool byLength = framed >= 0 && RestReadsWhole(image, size, at + 8 + size_t(w.length), section + 1);
    const uint8_t* counted = CountedEnd(w.entries, image + size, w.count, record);
    const bool byCount = counted && RestReadsWhole(image, size, size_t(counted - image), section + 1);
    if (byLength && !byCount) {
      r.sections[section] = SectionRead::kByLength;
      r.entriesRead[section] = TakeEntries(section, w.entries, w.entries + w.length, uint32_t(framed), lists);
      at += 8 + size_t(w.length);
    } else if (byCount && !byLength) {
      r.sections[section] = SectionRead::kByCount;
      r.entriesRead[section] = TakeEntries(section, w.entries, counted, w.count, lists);
      at = size_t(counted - image);
    } else {
      // The entries before the damage, inside the length and the image.
      const uint8_t* limit = w.lengthFits ? w.entries + w.length : image + size;
      r.sections[section] = SectionRead::kPartial;
      r.entriesRead[section] = TakeEntries(section, w.entries, limit, w.count, lists);
      if (!w.lengthFits) return SystemCheck::kDamaged;
      at += 8 + size_t(w.length);
    }
  }
  // Bytes after the last section belong to none of them.
  r.bytesAfter = size - at;
  if (at != size) whole = false;
  return whole ? SystemCheck::kOk : SystemCheck::kDamaged;
}
