/*
 * Reads the two sound shapes, plain ".pcm" images with a 28-byte little-endian head and RIFF WAVE
 * images, and turns their samples into what an encoder takes. ParseRiffWave is the chunk walk that
 * DecodeWaveToPcm, SamplesBeyondLength and EncodeFromWaveImage build on. Compressed WAVE samples
 * pass through a compression manager stream to 16-bit PCM first. EncodeFromPcmImage and
 * EncodeFromWaveImage fill source and target descriptions in WaveFormatBuffer blocks and hand the
 * samples to a SampleEncoder, and the MP3 entry points supply the bit rate.
 */
#include "converter/sound/sound_prep.h"

#include <msacm.h>

#include <algorithm>

#include "converter/sound/mp3_encoder.h"
#include "formats/le_bytes.h"

namespace {

// Compares exactly four bytes; the caller makes sure they lie inside the image.
bool TagIs(const BYTE* p, const char* tag) { return std::equal(p, p + 4, reinterpret_cast<const BYTE*>(tag)); }

void FillPcmFormat(WAVEFORMATEX* f, DWORD rate, WORD channels) {
  f->wFormatTag = WAVE_FORMAT_PCM;
  f->nChannels = channels;
  f->nSamplesPerSec = rate;
  f->wBitsPerSample = 16;
  // Example: two channels give a 4-byte block and, at 44,100 Hz, 176,400 bytes per second.
  f->nBlockAlign = WORD(f->wBitsPerSample / 8 * channels);
  f->nAvgBytesPerSec = f->nBlockAlign * rate;
  f->cbSize = 16;
}

// One stream conversion; `doubled` selects the MP3 path's buffer (twice the
// estimate, after a reset) over the Ogg path's (exactly the estimate).
DWORD ConvertThroughStream(const WAVEFORMATEX* source, const WAVEFORMATEX* target, const BYTE* samples, DWORD size,
                           BYTE** out, DWORD extra, bool doubled) {
  *out = nullptr;
  HACMSTREAM stream = nullptr;
  // A failed open returns 0 with *out null; after a successful open every path closes the stream
  // at the end.
  if (acmStreamOpen(&stream, nullptr, const_cast<WAVEFORMATEX*>(source), const_cast<WAVEFORMATEX*>(target), nullptr, 0,
                    0, 0) != MMSYSERR_NOERROR)
    return 0;
  if (doubled) acmStreamReset(stream, 0);
  DWORD estimate = 0;
  DWORD used = 0;
  // The estimate is the destination size the stream wants for the whole source. When doubled, the
  // allocation is the stream's destination length plus `extra` zeroed bytes (LPTR): estimate 1,000
  // and extra 64 allocate 2,064, of which the stream may fill 2,000. A capacity over 32 bits
  // allocates nothing.
  if (acmStreamSize(stream, size, &estimate, ACM_STREAMSIZEF_SOURCE) == MMSYSERR_NOERROR && estimate > 0) {
    const uint64_t capacity = doubled ? uint64_t(estimate) * 2 + extra : estimate;
    BYTE* buffer = capacity <= 0xFFFFFFFFu ? static_cast<BYTE*>(LocalAlloc(LPTR, SIZE_T(capacity))) : nullptr;
    if (buffer) {
      ACMSTREAMHEADER h{};
      h.cbStruct = sizeof h;
      h.pbSrc = const_cast<BYTE*>(samples);
      h.cbSrcLength = size;
      h.pbDst = buffer;
      h.cbDstLength = doubled ? estimate * 2 : estimate;
      if (acmStreamPrepareHeader(stream, &h, 0) == MMSYSERR_NOERROR) {
        if (acmStreamConvert(stream, &h, 0) == MMSYSERR_NOERROR) used = h.cbDstLengthUsed;
        acmStreamUnprepareHeader(stream, &h, 0);
      }
      // A conversion that gave no bytes frees the buffer, so a non-null *out always comes with a
      // positive count.
      if (used > 0)
        *out = buffer;
      else
        LocalFree(buffer);
    }
  }
  acmStreamClose(stream, 0);
  return used;
}

}  // namespace

// Only the image's length is checked; field values, such as a channel count of 0, are stored as
// read.
bool ReadPcmHeader(const BYTE* image, DWORD imageSize, PcmHeader* h) {
  if (!image || imageSize < kPcmHeaderSize) return false;
  h->dataLength = GetLe32(image + 4);
  h->compressed = image[8];
  h->decoderParam = image[9];
  h->formatTag = GetLe16(image + 12);
  h->channels = GetLe16(image + 14);
  h->samplesPerSec = GetLe32(image + 16);
  h->avgBytesPerSec = GetLe32(image + 20);
  h->blockAlign = GetLe16(image + 24);
  h->bitsPerSample = GetLe16(image + 26);
  return true;
}

// Example: a head claiming 10,000 bytes in a 5,028-byte image gives 5,000.
DWORD PcmSampleBytes(const PcmHeader& h, DWORD imageSize) {
  return imageSize < kPcmHeaderSize ? 0 : std::min(h.dataLength, imageSize - kPcmHeaderSize);
}

const BYTE* ParseRiffWave(const BYTE* image, DWORD imageSize, WAVEFORMATEX* format, DWORD* dataSize) {
  if (!image || imageSize < 12 || !TagIs(image, "RIFF") || !TagIs(image + 8, "WAVE")) return nullptr;
  // The walk ends at 8 plus the RIFF size or at the image's end, whichever comes first. It is
  // computed in 64 bits so that a size near 4 GiB cannot wrap.
  const uint64_t end = std::min<uint64_t>(8 + uint64_t(GetLe32(image + 4)), imageSize);
  bool haveFormat = false;
  const BYTE* data = nullptr;
  DWORD dataBytes = 0;
  for (uint64_t pos = 12; pos + 8 <= end;) {
    const BYTE* chunk = image + pos;
    const uint64_t body = pos + 8;
    const DWORD declared = GetLe32(chunk + 4);
    // `present` is the part of the chunk the walk's end holds, while `declared` still sets the
    // next position, so a chunk cut by the end is the walk's last.
    const DWORD present = DWORD(std::min<uint64_t>(declared, end - body));
    if (TagIs(chunk, "fmt ") && !haveFormat) {
      // A format chunk under 14 bytes, declared or held, rejects the whole image: the fields up to
      // the block alignment would be missing.
      if (declared < 14 || present < 14) return nullptr;
      std::fill(reinterpret_cast<BYTE*>(format), reinterpret_cast<BYTE*>(format) + kFormatBufferSize, BYTE(0));
      const DWORD copied = std::min(present, kFormatBufferSize);
      std::copy(image + body, image + body + copied, reinterpret_cast<BYTE*>(format));
      // Codec bytes beyond what was copied are not there to read.
      if (copied >= sizeof(WAVEFORMATEX))
        format->cbSize = WORD(std::min<DWORD>(format->cbSize, copied - sizeof(WAVEFORMATEX)));
      haveFormat = true;
    } else if (TagIs(chunk, "data") && (!data || dataBytes == 0)) {
      data = image + body;
      dataBytes = present;
    }
    if (haveFormat && data && dataBytes > 0) {
      *dataSize = dataBytes;
      return data;
    }
    // Chunks are padded to even lengths, so an odd size skips one more byte.
    pos = body + declared + (declared & 1);
  }
  return nullptr;
}

// For a WAVE only the first data chunk is checked, and against the image's end rather than the
// RIFF size; a WAVE without one is not short. A ".pcm" image counts only when it is uncompressed.
bool SoundImageIsShort(const BYTE* image, DWORD imageSize) {
  if (!image) return false;
  if (imageSize >= 12 && TagIs(image, "RIFF") && TagIs(image + 8, "WAVE")) {
    for (uint64_t pos = 12; pos + 8 <= imageSize;) {
      const DWORD declared = GetLe32(image + pos + 4);
      if (TagIs(image + pos, "data")) return pos + 8 + declared > imageSize;
      pos += 8 + uint64_t(declared) + (declared & 1);
    }
    return false;
  }
  PcmHeader h;
  return ReadPcmHeader(image, imageSize, &h) && h.compressed == 0 && h.dataLength > imageSize - kPcmHeaderSize;
}

namespace {

// Four printable ASCII bytes and a size that fits the `toRiffEnd` bytes
// from `p` to the RIFF end, of which the file holds `held`.  A file that
// ends before the RIFF end may cut the chunk's head: the bytes it holds
// then tell.
bool BeginsChunk(const BYTE* p, uint64_t held, uint64_t toRiffEnd) {
  // Fewer than 8 bytes to the RIFF end can hold no chunk head. When the file holds fewer than 8
  // bytes, only the tag bytes it holds are checked and the size is not.
  if (toRiffEnd < 8 || (held < 8 && held == toRiffEnd)) return false;
  for (uint64_t i = 0; i < 4 && i < held; ++i)
    if (p[i] < 0x20 || p[i] > 0x7E) return false;
  return held < 8 || GetLe32(p + 4) <= toRiffEnd - 8;
}

DWORD WaveSamplesBeyondLength(const BYTE* image, DWORD imageSize) {
  WaveFormatBuffer format;
  DWORD taken = 0;
  const BYTE* data = ParseRiffWave(image, imageSize, format.get(), &taken);
  if (!data) return 0;
  // The chunk's own size, read from its head just before the samples; `taken` may be smaller
  // because ParseRiffWave cuts it to the walk's end.
  const uint64_t declared = GetLe32(data - 4);
  const uint64_t dataEnd = uint64_t(data - image) + declared;
  const uint64_t riffEnd = 8 + uint64_t(GetLe32(image + 4));
  uint64_t beyond = 0;
  if (dataEnd > riffEnd) {
    // The RIFF size ends inside the chunk; past the file's end the file
    // is cut short, which is told as such.
    if (riffEnd < imageSize && dataEnd <= imageSize) beyond = dataEnd - riffEnd;
  } else {
    const uint64_t end = std::min<uint64_t>(riffEnd, imageSize);
    const uint64_t next = dataEnd + (declared & 1);
    // Example: RIFF end 1,000 and a data chunk with an even size ending at 900; if the bytes from
    // 900 begin no chunk, those 100 bytes count as samples beyond.
    if (next < end && !BeginsChunk(image + next, end - next, riffEnd - next)) beyond = end - dataEnd;
  }
  // A block alignment of 0 counts as a 1-byte frame.
  const DWORD frame = std::max<DWORD>(format.get()->nBlockAlign, 1);
  return beyond >= frame ? DWORD(beyond) : 0;
}

}  // namespace

DWORD SamplesBeyondLength(const BYTE* image, DWORD imageSize) {
  if (image && imageSize >= 12 && TagIs(image, "RIFF") && TagIs(image + 8, "WAVE"))
    return WaveSamplesBeyondLength(image, imageSize);
  PcmHeader h;
  if (!ReadPcmHeader(image, imageSize, &h) || h.compressed != 0) return 0;
  // ReadPcmHeader succeeded, so the image holds at least the head and this cannot wrap.
  const DWORD held = imageSize - kPcmHeaderSize;
  if (held <= h.dataLength) return 0;
  // A frame of the source format the samples are converted from.
  const DWORD frame = 2 * std::max<DWORD>(h.channels, 1);
  const DWORD beyond = held - h.dataLength;
  return beyond >= frame ? beyond : 0;
}

void BuildTargetFormat(WAVEFORMATEX* f, int rate44k, int stereo) {
  FillPcmFormat(f, rate44k ? 44100 : 22050, stereo ? 2 : 1);
}

void BuildPcmSourceFormat(WAVEFORMATEX* f, const PcmHeader& h) { FillPcmFormat(f, h.samplesPerSec, h.channels); }

bool FormatsDiffer(const WAVEFORMATEX* a, const WAVEFORMATEX* b) {
  return a->nSamplesPerSec != b->nSamplesPerSec || a->nChannels != b->nChannels ||
         a->wBitsPerSample != b->wBitsPerSample;
}

// An index outside 0 to 12 is clamped; index 7 gives 128 kbit/s for two channels and 64 for one.
int Mp3BitrateFor(int index, int stereo) {
  static const int kKbps[13] = {16, 32, 48, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
  const int kbps = kKbps[std::clamp(index, 0, 12)];
  return stereo ? kbps : kbps / 2;
}

DWORD ConvertPcmForMp3(const WAVEFORMATEX* source, const WAVEFORMATEX* target, const BYTE* samples, DWORD size,
                       BYTE** out, DWORD extra) {
  return ConvertThroughStream(source, target, samples, size, out, extra, true);
}

DWORD ConvertPcmForOgg(const WAVEFORMATEX* source, const WAVEFORMATEX* target, const BYTE* samples, DWORD size,
                       BYTE** out) {
  return ConvertThroughStream(source, target, samples, size, out, 0, false);
}

BYTE* DecodeWaveToPcm(const BYTE* image, DWORD imageSize, WAVEFORMATEX* format, DWORD* size) {
  WaveFormatBuffer source;
  DWORD dataBytes = 0;
  const BYTE* data = ParseRiffWave(image, imageSize, source.get(), &dataBytes);
  *size = 0;
  if (!data) return nullptr;
  // A PCM WAVE needs no conversion: null comes back with *size set to the data size, and only that
  // size tells it apart from a failure.
  if (source.get()->wFormatTag == WAVE_FORMAT_PCM) {
    *size = dataBytes;
    return nullptr;
  }
  std::fill(reinterpret_cast<BYTE*>(format), reinterpret_cast<BYTE*>(format) + kFormatBufferSize, BYTE(0));
  format->wFormatTag = WAVE_FORMAT_PCM;
  format->wBitsPerSample = 16;
  // The flags hold the suggestion to the PCM tag and 16 bits set just above; the other fields are
  // the manager's choice.
  if (acmFormatSuggest(nullptr, source.get(), format, kFormatBufferSize,
                       ACM_FORMATSUGGESTF_WFORMATTAG | ACM_FORMATSUGGESTF_WBITSPERSAMPLE) != MMSYSERR_NOERROR)
    return nullptr;
  BYTE* out = nullptr;
  *size = ConvertPcmForOgg(source.get(), format, data, dataBytes, &out);
  return out;
}

BYTE* EncodeFromPcmImage(const BYTE* image, int rate44k, int stereo, SampleEncoder encode, int setting, DWORD* size) {
  PcmHeader h;
  // The image size is read before *size is cleared, so every early return leaves it 0.
  const DWORD imageSize = *size;
  *size = 0;
  if (!ReadPcmHeader(image, imageSize, &h)) return nullptr;
  // Goes in as the sample count and comes back from the encoder as the coded size.
  DWORD bytes = PcmSampleBytes(h, imageSize);
  WaveFormatBuffer source, target;
  BuildPcmSourceFormat(source.get(), h);
  BuildTargetFormat(target.get(), rate44k, stereo);
  BYTE* coded = encode(target.get(), setting, image + kPcmHeaderSize, source.get(), &bytes);
  *size = coded ? bytes : 0;
  return coded;
}

BYTE* EncodeFromWaveImage(const BYTE* image, int rate44k, int stereo, SampleEncoder encode, int setting, DWORD* size) {
  const DWORD imageSize = *size;
  *size = 0;
  WaveFormatBuffer source, target, decodedFormat;
  DWORD bytes = 0;
  const BYTE* samples = ParseRiffWave(image, imageSize, source.get(), &bytes);
  if (!samples) return nullptr;
  BYTE* decoded = nullptr;
  WAVEFORMATEX* from = source.get();
  if (from->wFormatTag != WAVE_FORMAT_PCM) {
    // DecodeWaveToPcm walks the image again; its converted size replaces `bytes`, and its buffer
    // is freed once the encoder has run.
    decoded = DecodeWaveToPcm(image, imageSize, decodedFormat.get(), &bytes);
    if (!decoded) return nullptr;
    samples = decoded;
    from = decodedFormat.get();
  }
  BuildTargetFormat(target.get(), rate44k, stereo);
  BYTE* coded = encode(target.get(), setting, samples, from, &bytes);
  if (decoded) LocalFree(decoded);
  *size = coded ? bytes : 0;
  return coded;
}

namespace {

BYTE* Mp3Encode(const WAVEFORMATEX* target, int kbps, const BYTE* samples, WAVEFORMATEX* source, DWORD* bytes) {
  return Mp3EncodeBuffer(target, kbps, samples, source, bytes);
}

}  // namespace

BYTE* EncodeMp3FromPcm(const BYTE* image, int bitrateIndex, int rate44k, int stereo, DWORD* size) {
  return EncodeFromPcmImage(image, rate44k, stereo, Mp3Encode, Mp3BitrateFor(bitrateIndex, stereo), size);
}

BYTE* EncodeMp3FromWave(const BYTE* image, int bitrateIndex, int rate44k, int stereo, DWORD* size) {
  return EncodeFromWaveImage(image, rate44k, stereo, Mp3Encode, Mp3BitrateFor(bitrateIndex, stereo), size);
}
