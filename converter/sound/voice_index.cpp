#include "converter/sound/voice_index.h"

#include <zlib.h>

#include <algorithm>
#include <functional>
#include <cstring>

#include "common/sjis.h"
#include "converter/sound/sound_prep.h"
#include "converter/sound/voice_decoder.h"
#include "formats/le_bytes.h"

namespace {

uint64_t OffsetOf(const BYTE* index, uint64_t record) {
  return GetLe32(index + VoiceIndexBytes(record) + kVoiceNameBytes);
}

// The record's sound starts at or past the record's own end, inside the
// file: what a record of an index that ends there holds.
bool PlacedAfterItself(const BYTE* index, uint64_t record, uint64_t fileSize) {
  const uint64_t offset = OffsetOf(index, record);
  return offset >= VoiceIndexBytes(record + 1) && offset <= fileSize;
}

// How many records the index holds, of the `fit` that the count names and
// the bytes hold.
uint64_t RecordsHeld(const BYTE* index, uint64_t fit, uint64_t fileSize) {
  for (uint64_t j = 0; j < fit; ++j) {
    if (!PlacedAfterItself(index, j, fileSize)) continue;
    const uint64_t offset = OffsetOf(index, j);
    if (j + 1 < fit && offset > OffsetOf(index, j + 1)) continue;
    // The sounds begin at this offset: the records whose bytes reach it are
    // read from sound data.
    const uint64_t cut = (offset - 4) / kVoiceRecordBytes;
    if (cut >= fit) return fit;
    // The record at the cut, read from sound data, shows it: its offset
    // does not follow its own bytes inside the file, or not in order.
    // Otherwise the records go on past this offset, which is damaged.
    if (!PlacedAfterItself(index, cut, fileSize) || OffsetOf(index, cut) < OffsetOf(index, cut - 1)) return cut;
  }
  return fit;
}

// Where the sounds begin as the first `fit` records show it: the offset of
// the first record that lies at or past its own end, inside the file and in
// order with the next record's; 0 when none does.
uint64_t SoundsBegin(const BYTE* index, uint64_t fit, uint64_t fileSize) {
  for (uint64_t j = 0; j < fit; ++j) {
    if (!PlacedAfterItself(index, j, fileSize)) continue;
    const uint64_t offset = OffsetOf(index, j);
    if (j + 1 < fit && offset > OffsetOf(index, j + 1)) continue;
    return offset;
  }
  return 0;
}

// The bytes from the end of the `named` records to `soundsAt` are records:
// whole records, each name ending inside its 60 bytes, their offsets in
// order after those before them and inside the file, and the first sound
// where they end.
bool RecordsBetween(const BYTE* index, uint64_t named, uint64_t soundsAt, uint64_t fileSize) {
  if ((soundsAt - 4) % kVoiceRecordBytes != 0) return false;
  const uint64_t held = (soundsAt - 4) / kVoiceRecordBytes;
  uint64_t first = UINT64_MAX;
  for (uint64_t j = 0; j < held; ++j) first = std::min(first, OffsetOf(index, j));
  if (first != soundsAt) return false;
  for (uint64_t j = named; j < held; ++j) {
    const BYTE* rec = index + VoiceIndexBytes(j);
    if (std::find(rec, rec + kVoiceNameBytes, BYTE(0)) == rec + kVoiceNameBytes) return false;
    const uint64_t offset = OffsetOf(index, j);
    if (offset < soundsAt || offset > fileSize || (j > 0 && offset < OffsetOf(index, j - 1))) return false;
  }
  return true;
}

// Judges the offsets of `candidates` (increasing record numbers) by the
// runs of offsets in strictly increasing order of the greatest length: one
// in no such run is out of order; one in some of them but not in every one
// is told apart from another that can take its place in a run by nothing
// the index holds, and both are marked, each naming the other.
void MarkOutOfOrder(std::vector<VoiceRecord>& records, const std::vector<size_t>& candidates) {
  const size_t n = candidates.size();
  if (n == 0) return;
  const auto offset = [&](size_t c) { return records[candidates[c]].offset; };
  // ending[c]: the longest run that ends at c; starting[c]: that starts there.
  std::vector<size_t> ending(n), starting(n);
  std::vector<uint64_t> tails;
  for (size_t c = 0; c < n; ++c) {
    const auto at = std::lower_bound(tails.begin(), tails.end(), offset(c));
    ending[c] = size_t(at - tails.begin()) + 1;
    if (at == tails.end()) {
      tails.push_back(offset(c));
    } else {
      *at = offset(c);
    }
  }
  const size_t longest = tails.size();
  tails.clear();  // from the end: runs of decreasing offsets, read backwards
  for (size_t c = n; c-- > 0;) {
    const auto at = std::lower_bound(tails.begin(), tails.end(), offset(c), std::greater<uint64_t>());
    starting[c] = size_t(at - tails.begin()) + 1;
    if (at == tails.end()) {
      tails.push_back(offset(c));
    } else {
      *at = offset(c);
    }
  }
  // The candidates that lie in some longest run, by their place in it.
  std::vector<std::vector<size_t>> byPlace(longest);
  for (size_t c = 0; c < n; ++c) {
    if (ending[c] + starting[c] - 1 == longest) {
      byPlace[ending[c] - 1].push_back(c);
    } else {
      records[candidates[c]].place = VoiceBodyPlace::kOutOfOrder;
    }
  }
  for (const std::vector<size_t>& place : byPlace) {
    if (place.size() < 2) continue;  // in every longest run
    for (size_t k = 0; k < place.size(); ++k) {
      // The nearest candidate that can take its place.
      const size_t other = k + 1 < place.size() ? place[k + 1] : place[k - 1];
      VoiceRecord& r = records[candidates[place[k]]];
      r.otherRecord = candidates[other];
      r.place = offset(place[k]) == offset(other) ? VoiceBodyPlace::kSharedOffset : VoiceBodyPlace::kCrossedOffset;
    }
  }
}

}  // namespace

bool ParseVoiceIndex(const BYTE* index, uint64_t indexBytes, uint64_t fileSize, std::vector<VoiceRecord>* records,
                     uint64_t* beyond, VoiceIndexCount* countCheck) {
  records->clear();
  if (beyond) *beyond = 0;
  VoiceIndexCount check;
  if (!index || indexBytes < 4 || fileSize < 4) return false;
  const uint64_t given = std::min(indexBytes, fileSize);
  const uint64_t count = GetLe32(index);
  const uint64_t fit = std::min(count, (given - 4) / kVoiceRecordBytes);
  if (count > 0 && fit == 0) return false;
  uint64_t held = RecordsHeld(index, fit, fileSize);
  check.beyond = count - held;
  if (held == count) {
    // The count against the offsets the other way: where the sounds begin,
    // by the records it names, or with none named by those after it.
    const uint64_t named = VoiceIndexBytes(count);
    const uint64_t reach = std::min(fileSize, kVoiceIndexMostBytes);
    if (count == 0 && given < std::min(fileSize, VoiceIndexBytes(2))) {
      check.bytesWanted = std::min(fileSize, VoiceIndexBytes(2));
    } else {
      const uint64_t soundsAt = SoundsBegin(index, count > 0 ? count : (given - 4) / kVoiceRecordBytes, fileSize);
      // Bytes after the records named that no offset of theirs accounts
      // for: the first sound lies past them, or, with no record named,
      // anything after the count.  A first record whose own offset is
      // damaged is told as such, not as bytes unnamed.
      const bool firstAgrees = count == 0 || (soundsAt > 0 && OffsetOf(index, 0) == soundsAt);
      if (soundsAt > named && soundsAt <= reach && given < soundsAt) {
        check.bytesWanted = soundsAt;
      } else if (soundsAt > named && soundsAt <= reach && RecordsBetween(index, count, soundsAt, fileSize)) {
        held = (soundsAt - 4) / kVoiceRecordBytes;
        check.pastCount = held - count;
      } else if (firstAgrees && (count == 0 ? fileSize > named : soundsAt > named)) {
        check.unnamedBytes = true;
      }
    }
  }
  if (beyond) *beyond = check.beyond;
  if (countCheck) *countCheck = check;

  records->resize(size_t(held));
  for (uint64_t i = 0; i < held; ++i) {
    const BYTE* rec = index + VoiceIndexBytes(i);
    VoiceRecord& r = (*records)[size_t(i)];
    const BYTE* end = std::find(rec, rec + kVoiceNameBytes, BYTE(0));
    r.nameTerminated = end != rec + kVoiceNameBytes;
    std::memcpy(r.name, rec, size_t(end - rec));
    r.name[end - rec] = '\0';
    r.offset = OffsetOf(index, i);
    r.place = VoiceBodyPlace::kInFile;
    r.damagedRecord = i;
    r.otherRecord = i;
  }
  // A file cut short: the offsets from some record to the last lie past its
  // end.
  size_t tail = size_t(held);
  while (tail > 0 && (*records)[tail - 1].offset > fileSize) --tail;
  for (size_t i = tail; i < size_t(held); ++i) (*records)[i].place = VoiceBodyPlace::kOutside;
  // Before them, every offset lies between the index's end and the file's.
  // A placeholder whose offset is the next record's (the last one's, the
  // end of the file) has an empty body, which is whole: it takes no place
  // in the order of the sounds, and the records around it are judged as if
  // it were not there.
  const uint64_t indexEnd = VoiceIndexBytes(held);
  std::vector<size_t> placed;
  for (size_t i = 0; i < tail; ++i) {
    VoiceRecord& r = (*records)[i];
    const uint64_t next = i + 1 < size_t(held) ? (*records)[i + 1].offset : fileSize;
    if (r.offset < indexEnd) {
      r.place = VoiceBodyPlace::kInIndex;
    } else if (r.offset > fileSize) {
      r.place = VoiceBodyPlace::kPastEnd;
    } else if (!(IsPlaceholderRecord(r) && r.offset == next)) {
      placed.push_back(i);
    }
  }
  MarkOutOfOrder(*records, placed);

  // Each sound runs to the next offset: in order inside the file, or lost
  // with the damaged offset that ends it, or with the file's end.
  for (size_t i = 0; i < size_t(held); ++i) {
    VoiceRecord& r = (*records)[i];
    const bool last = i + 1 == size_t(held);
    const uint64_t next = last ? fileSize : (*records)[i + 1].offset;
    if (r.place == VoiceBodyPlace::kInFile && !(r.offset <= next && next <= fileSize)) {
      if (!last && (*records)[i + 1].place == VoiceBodyPlace::kOutside) {
        r.place = VoiceBodyPlace::kOutside;  // the file ends inside its sound
      } else {
        r.place = VoiceBodyPlace::kEndDamaged;
        r.damagedRecord = i + 1;
      }
    }
    // An empty sound: the last offset is the end of the file (one equal
    // to the next offset is marked with it above).  A placeholder's empty
    // body is whole.
    if (r.place == VoiceBodyPlace::kInFile && next == r.offset && !IsPlaceholderRecord(r))
      r.place = VoiceBodyPlace::kNoSound;
    r.bodyInFile = r.place == VoiceBodyPlace::kInFile;
    r.size = r.bodyInFile ? next - r.offset : 0;
  }
  return true;
}

bool IsVoiceSoundName(const char* name) {
  const char* ext = SjisFindLastChar(name, '.');
  return ext && SjisEqual(ext, ".pcm");
}

bool IsPlaceholderRecord(const VoiceRecord& record) {
  return record.nameTerminated && !IsVoiceSoundName(record.name);
}

bool VoiceEntryName(char* out, size_t capacity, const char* name, int encoder) {
  const char* ext = SjisFindLastChar(name, '.');
  const size_t stem = ext ? size_t(ext - name) : std::strlen(name);
  static const char kPrefix[] = "VOICE\\";
  const size_t prefix = sizeof kPrefix - 1, suffix = 4;
  if (prefix + stem + suffix + 1 > capacity) return false;
  std::memcpy(out, kPrefix, prefix);
  std::memcpy(out + prefix, name, stem);
  std::memcpy(out + prefix + stem, encoder == 0 ? ".mp3" : ".ogg", suffix + 1);
  return true;
}

BYTE* BuildVoicePcmImage(const BYTE* body, DWORD size, BYTE* scratch, DWORD* imageSize) {
  *imageSize = 0;
  PcmHeader h;
  if (size < kPcmHeaderSize + 4 || !ReadPcmHeader(body, size, &h)) return nullptr;
  const DWORD deflated = std::min<DWORD>(GetLe32(body + kPcmHeaderSize), size - (kPcmHeaderSize + 4));
  uLongf inflated = kVoiceInflateBytes;
  if (uncompress(scratch, &inflated, body + kPcmHeaderSize + 4, deflated) != Z_OK) return nullptr;

  if (h.compressed == 0) {
    // Plain samples: the head, then what inflated (the head's length is cut
    // to it when the image is read).
    BYTE* image = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, kPcmHeaderSize + inflated));
    if (!image) return nullptr;
    std::memcpy(image, body, kPcmHeaderSize);
    std::memcpy(image + kPcmHeaderSize, scratch, inflated);
    *imageSize = DWORD(kPcmHeaderSize + inflated);
    return image;
  }
  // Transform-coded: the sample count may not run more than the fade beyond
  // the blocks that were inflated.
  const uint64_t samples = h.dataLength / 2;
  const uint64_t blocks = (uint64_t(inflated) + kVoiceBlockBytes - 1) / kVoiceBlockBytes;
  if (samples > blocks * kVoiceBlockStep + 32) return nullptr;
  const uint64_t bytes = uint64_t(kPcmHeaderSize) + h.dataLength;
  BYTE* image = bytes <= 0xFFFFFFFFu ? static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, SIZE_T(bytes))) : nullptr;
  if (!image) return nullptr;
  ExpandPcmVoice(image + kPcmHeaderSize, scratch, h.dataLength, DWORD(inflated), h.decoderParam);
  if (h.dataLength & 1) image[bytes - 1] = 0;  // the decoder writes whole samples
  std::memcpy(image, body, kPcmHeaderSize);
  image[8] = 0;  // now plain samples
  image[9] = 0;
  *imageSize = DWORD(bytes);
  return image;
}
