// The desktop game's voice index "AdvData\voice.dat": a u32 record count,
// records of a 60-byte name and a u32 body offset, then the bodies.  A body
// is a RIFF WAVE image or a ".pcm" head whose samples are zlib-deflated
// (u32 deflated length at 28, deflated bytes from 32), transform-coded when
// the head's compressed flag is set.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

constexpr DWORD kVoiceRecordBytes = 64;
constexpr DWORD kVoiceNameBytes = 60;
constexpr DWORD kVoiceInflateBytes = 20u * 1024 * 1024;  // bound of one inflated body

// Where a record's sound lies.  A record's sound runs from its offset to the
// next record's offset (the last one's to the end of the file).
enum class VoiceBodyPlace : uint8_t {
  kInFile,      // in order inside the file
  kOutside,     // a file cut short: its sound runs past the end, where every later offset lies
  kInIndex,     // its offset is damaged: it points into the index
  kPastEnd,     // its offset is damaged: past the end of the file, while later ones lie inside it
  kOutOfOrder,  // its offset is damaged: out of order with the offsets around it
  kEndDamaged,  // its own offset is intact; the next record's, where its sound ends, is damaged
  // Its offset and another record's (otherRecord) cannot both be right, and
  // the index does not tell which is damaged:
  kSharedOffset,   // the two offsets are equal
  kCrossedOffset,  // the two offsets are out of order with each other
  kNoSound,        // its offset is the end of the file: its sound is empty
};

struct VoiceRecord {
  char name[kVoiceNameBytes + 1];  // always terminated
  bool nameTerminated;             // the stored name ended inside its 60 bytes
  uint64_t offset;                 // body in the file
  uint64_t size;
  bool bodyInFile;  // place == kInFile: offset <= next offset <= file size
  VoiceBodyPlace place;
  // The record whose damaged offset costs this one its sound: itself, or,
  // for kEndDamaged, the next one.
  uint64_t damagedRecord;
  // kSharedOffset, kCrossedOffset: the record whose offset this one's
  // contradicts.
  uint64_t otherRecord;
};

// What the parse found of the count held against the offsets.
struct VoiceIndexCount {
  // Records the count names beyond the index (a count too large).
  uint64_t beyond = 0;
  // Records read past the count: the bytes between the records it names
  // and where the sounds begin are records (a count too small).
  uint64_t pastCount = 0;
  // The bytes between the records the count names and where the sounds
  // begin are no records: the file holds bytes the index does not name.
  bool unnamedBytes = false;
  // More of the file than was given is needed to judge the count: read
  // this many bytes from its start and parse again.
  uint64_t bytesWanted = 0;
};

// The most bytes an index of records may take: the offsets that show where
// the sounds begin are not followed past it.
constexpr uint64_t kVoiceIndexMostBytes = 4 + uint64_t(kVoiceRecordBytes) * (1u << 20);

// Bytes of the index (count and records) for a count.
inline uint64_t VoiceIndexBytes(uint64_t count) { return 4 + kVoiceRecordBytes * count; }

// The records of an index whose count and records are in `index` (the
// file's first indexBytes bytes, fileSize in all); false when the count
// names records and not one of them fits the bytes given.
//
// No single field says how many records the index holds.  The count is
// believed up to the records that fit the file, and cut only where the
// offsets show that the records from the cut on are read from sound data:
// the earliest record whose offset lies at or past its own end, inside the
// file and in order with the next record's offset marks where the sounds
// begin, unless the record at the cut it makes still looks like a record
// (its offset at or past its own end, inside the file and in order with
// the one before it), in which case that offset is damaged and the next
// such record decides.  The records cut away go to *beyond when given.
// A count that the records hold is held against the offsets too: where the
// sounds begin (as the first record whose offset agrees shows it, or for a
// count of 0 the records that follow it) past the end of the records it
// names, the bytes between are read as records when they are records
// (names, offsets in order, the first sound where they end), and the count
// is damaged; otherwise the count stands and the bytes are not named
// (`count`, when given, tells which).  Bytes that the count cannot be
// judged without ask the caller for more (count->bytesWanted).
//
// Then each offset is judged against the others: a placeholder's (see
// IsPlaceholderRecord) that equals the next record's, or for the last
// record the file's size, gives it an empty body, which is whole, and is
// left out of the judgement.  One that points into the
// index or, with later offsets inside the file, past its end, or that falls
// out of every longest run of offsets in order, is damaged; it costs its
// record, and the record before it when that record's sound no longer lies
// in order.  Two offsets of which each lies in some longest run but not in
// every one (two equal offsets, or two out of order with each other, as in
// a swap) cannot be told apart: both records are failed, each naming the
// other.  Offsets past the end of the file from some record to the last
// mean a file cut short (kOutside).
bool ParseVoiceIndex(const BYTE* index, uint64_t indexBytes, uint64_t fileSize, std::vector<VoiceRecord>* records,
                     uint64_t* beyond = nullptr, VoiceIndexCount* count = nullptr);

// A record names a sound when its extension (from the last '.') is ".pcm",
// ASCII case ignored.
bool IsVoiceSoundName(const char* name);
// A record whose whole name is no sound's: its pack entry is a placeholder,
// and its body, empty or not, is never read.
bool IsPlaceholderRecord(const VoiceRecord& record);

// "VOICE\" + the name with everything from its last '.' replaced by ".mp3"
// (encoder 0) or ".ogg"; false when it does not fit `capacity` bytes with
// its terminator.
bool VoiceEntryName(char* out, size_t capacity, const char* name, int encoder);

// Turns a deflated body into a ".pcm" image of plain samples (local heap,
// *imageSize set); `scratch` holds kVoiceInflateBytes.  Null when the body
// is too short, does not inflate, or claims more samples than its coded
// blocks carry.  Compressed bodies need the decoder table loaded.
BYTE* BuildVoicePcmImage(const BYTE* body, DWORD size, BYTE* scratch, DWORD* imageSize);
