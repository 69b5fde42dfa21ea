#include "converter/pictures/zev_decode.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "converter/pictures/bmp_image.h"

int ZevVariantOf(const BYTE* file, DWORD fileSize) {
  if (!file || fileSize < kZevHeaderBytes) return -1;
  return static_cast<int16_t>(GetLe16(file + 12));
}

DWORD ZevColourCode(const BYTE* file, DWORD fileSize) {
  if (!file || fileSize < kZevHeaderBytes) return 0xFFFFFFFF;
  return GetLe32(file + 16);
}

namespace {

// The most inflated data the deflate variant takes: h + 1 rows of the source
// stride and a megabyte more.
uint64_t InflatedCapacity(uint32_t h, uint64_t stride) { return (uint64_t{h} + 1) * stride + 1048576; }

// Bounded reader over the inflated rows.
struct RowSource {
  const BYTE* data;
  uint64_t size;
  uint64_t pos = 0;
  bool Has(uint64_t n) const { return size - pos >= n; }
};

// A planar-run row; with no `out` it only walks the input, to see whether
// the row would decode whole.
bool PlanarRow(RowSource& in, BYTE* out, int w, int p) {
  for (int k = 0; k < p; ++k) {
    int x = 0;
    while (x < w) {
      if (!in.Has(1)) return false;
      const BYTE v = in.data[in.pos++];
      if (out) out[x * p + k] = v;
      ++x;
      if (x < w && in.Has(1) && in.data[in.pos] == v) {
        if (!in.Has(2)) return false;
        const int n = in.data[in.pos + 1];
        in.pos += 2;
        // A run reaching past the plane is cut at its end.
        if (!out) {
          x += std::min(n, w - x);
          continue;
        }
        for (int i = 0; i < n && x < w; ++i, ++x) out[x * p + k] = v;
      }
    }
  }
  return true;
}

bool FilteredRow(RowSource& in, BYTE* out, const BYTE* above, int w, int p) {
  if (!in.Has(1)) return false;
  const int filter = in.data[in.pos++];
  const int n = w * p;
  if (filter > 4) return true;  // row left unwritten
  if (filter == 4) return PlanarRow(in, out, w, p);
  if (!in.Has(static_cast<uint64_t>(n))) return false;
  const BYTE* d = in.data + in.pos;
  in.pos += static_cast<uint64_t>(n);
  switch (filter) {
    case 0:
      for (int i = 0; i < n; ++i) out[i] = static_cast<BYTE>(i < p ? d[i] : d[i] + out[i - p]);
      break;
    case 1:
      for (int i = 0; i < n; ++i) out[i] = static_cast<BYTE>(d[i] + above[i]);
      break;
    case 2:
      for (int i = 0; i < n; ++i) out[i] = static_cast<BYTE>(i < p ? d[i] : d[i] + above[i - p]);
      break;
    default:
      for (int i = 0; i < n; ++i) out[i] = static_cast<BYTE>(i >= n - p ? d[i] : d[i] + above[i + p]);
      break;
  }
  return true;
}

// What is left of the inflated data after the last row holds a further
// row: w x p bytes or more (a row's data, which a damaged filter byte above
// 4 leaves behind it unread), or a filter byte 0 to 4 whose row decodes
// whole from it.  The header then disagrees with the data: the width,
// height or depth is damaged.
bool HoldsFurtherRow(const RowSource& in, int w, int p) {
  const uint64_t left = in.size - in.pos;
  if (left == 0) return false;
  if (left >= static_cast<uint64_t>(w) * p) return true;
  // Filters 0 to 3 need w x p bytes after their filter byte, which are not
  // there; a filter byte above 4 would consume itself alone.
  if (in.data[in.pos] != 4) return false;
  RowSource rest{in.data, in.size, in.pos + 1};
  return PlanarRow(rest, nullptr, w, p);
}

}  // namespace

BYTE* DecodeZevDeflate(const BYTE* file, DWORD* size) {
  if (!file || !size || *size < kZevHeaderBytes) return nullptr;
  const uint64_t fileSize = *size;
  const uint32_t w = GetLe16(file + 8), h = GetLe16(file + 10);
  const uint32_t code = GetLe32(file + 16);
  if (w == 0 || h == 0 || uint64_t{w} * h > bmp::kMaxPixels) return nullptr;
  const int p = code == 0 ? 3 : code == 1 ? 4 : 1;
  const uint64_t count = p == 1 ? code : 0;
  const uint64_t dataStart = kZevHeaderBytes + 3 * count;
  if (dataStart > fileSize) return nullptr;

  // Palette as 4-byte entries; indices beyond the count read zero.
  BYTE palette[256 * 4] = {};
  for (uint64_t i = 0; i < count && i < 256; ++i) std::memcpy(&palette[i * 4], file + kZevHeaderBytes + 3 * i, 3);

  const uint64_t s = bmp::PaddedStride(w, p * 8);
  uLongf inflatedSize = static_cast<uLongf>(InflatedCapacity(h, s));
  BYTE* inflated = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, inflatedSize));
  if (!inflated) return nullptr;
  const int z = uncompress(inflated, &inflatedSize, file + dataStart, static_cast<uLong>(fileSize - dataStart));
  if (z != Z_OK) {
    LocalFree(inflated);
    return nullptr;
  }

  DWORD bitmapSize = 0;
  BYTE* bitmap = bmp::NewBitmap(w, h, p == 4 ? 32 : 24, true, &bitmapSize);
  if (!bitmap) {
    LocalFree(inflated);
    return nullptr;
  }
  const uint64_t outStride = bmp::PaddedStride(w, p == 4 ? 32 : 24);
  BYTE* rows = bitmap + bmp::kHeaderBytes;
  auto imageRow = [&](uint32_t y) { return rows + (h - 1 - y) * outStride; };
  bool ok = true;

  if (p == 1) {
    // The h index rows ((h - 1) padded rows and w bytes), and less than one
    // padded row more: any other length means the header is damaged.
    const uint64_t need = (uint64_t{h} - 1) * s + w;
    if (need > inflatedSize || inflatedSize - need >= s) ok = false;
    for (uint32_t y = 0; ok && y < h; ++y) {
      const BYTE* src = inflated + y * s;
      BYTE* dst = imageRow(y);
      for (uint32_t x = 0; x < w; ++x) std::memcpy(dst + 3 * x, &palette[src[x] * 4], 3);
    }
  } else {
    static const BYTE kZeroRow[1] = {0};
    BYTE* zeros = nullptr;
    RowSource in{inflated, inflatedSize};
    for (uint32_t y = 0; ok && y < h; ++y) {
      const BYTE* above;
      if (y > 0) {
        above = imageRow(y - 1);
      } else {
        // The first row's "row above" is a row of zeros.
        zeros = static_cast<BYTE*>(LocalAlloc(LPTR, static_cast<SIZE_T>(w) * p));
        above = zeros ? zeros : kZeroRow;
        if (!zeros) ok = false;
      }
      if (ok) ok = FilteredRow(in, imageRow(y), above, static_cast<int>(w), p);
    }
    if (zeros) LocalFree(zeros);
    if (ok && HoldsFurtherRow(in, static_cast<int>(w), p)) ok = false;
    if (ok && p == 4) {
      // File order t, B, G, R becomes B, G, R, alpha = 255 - t.
      for (uint32_t y = 0; y < h; ++y) {
        BYTE* px = rows + y * outStride;
        for (uint32_t x = 0; x < w; ++x, px += 4) {
          const BYTE t = px[0];
          px[0] = px[1];
          px[1] = px[2];
          px[2] = px[3];
          px[3] = static_cast<BYTE>(255 - t);
        }
      }
    }
  }
  LocalFree(inflated);
  if (!ok) {
    LocalFree(bitmap);
    return nullptr;
  }
  *size = bitmapSize;
  return bitmap;
}

namespace {

// History of the LZ variant: one ring for the whole program, as the desktop
// decoder kept it; positions are 16-bit and wrap.
BYTE g_lzRing[65536];
uint16_t g_lzPos = 0;

// Where a run of the LZ stream stopped: the input bytes read, the flag word
// and the bytes of the current match not yet given.
struct LzState {
  uint64_t pos = 0;
  uint32_t flags = 0;
  uint32_t matchLeft = 0;
};

// Runs the LZ stream; emit(byte) returns false once nothing more is wanted.
// Returns true when emit asked to stop, false when the input ran out.
template <typename Emit>
bool RunLz(const BYTE* in, uint64_t length, LzState& state, Emit emit) {
  uint64_t pos = 0;
  uint32_t flags = 0;
  auto next = [&](uint32_t& v) {
    if (pos >= length) return false;
    v = in[pos++];
    return true;
  };
  auto put = [&](BYTE b) {
    g_lzRing[g_lzPos++] = b;
    return emit(b);
  };
  // Keeps where the run stopped; `asked` tells whether emit asked it to.
  auto end = [&](bool asked, uint32_t matchLeft) {
    state = {pos, flags, matchLeft};
    return asked;
  };
  for (;;) {
    flags >>= 1;
    if ((flags & 0x100) == 0) {
      uint32_t f;
      if (!next(f)) return end(false, 0);
      flags = f | 0xFF00;
    }
    uint32_t c;
    if (!next(c)) return end(false, 0);
    if (flags & 1) {
      if (!put(static_cast<BYTE>(c))) return end(true, 0);
      continue;
    }
    uint32_t length2 = 0, distance = 0, a, b, d0, d1;
    if (c >= 0xC0) {
      if (!next(a)) return end(false, 0);
      length2 = ((c >> 2) & 15) + 4;
      distance = ((c & 3) << 8) | a;
    } else if (c >= 0x80) {
      length2 = ((c >> 5) & 3) + 2;
      distance = c & 0x1F;
      if (distance == 0 && !next(distance)) return end(false, 0);
    } else if (c == 0x7F) {
      if (!next(a) || !next(b) || !next(d0) || !next(d1)) return end(false, 0);
      length2 = (a | (b << 8)) + 2;
      distance = d0 | (d1 << 8);
    } else {
      if (!next(d0) || !next(d1)) return end(false, 0);
      distance = d0 | (d1 << 8);
      length2 = c + 4;
    }
    for (uint32_t i = 0; i < length2; ++i) {
      if (!put(g_lzRing[static_cast<uint16_t>(g_lzPos - distance)])) return end(true, length2 - i - 1);
    }
  }
}

// The bytes the stream would still give after a run stopped at `state`,
// counted by the tokens' lengths alone until `limit` is reached: the rest of
// the current match, then each whole token left in the input, read with the
// flag word as it stood.  A token whose bytes the input does not hold whole
// gives nothing.  The history is neither read nor written, so the pictures
// after this one decode as they would without the count.
uint64_t LzOutputLeft(const BYTE* in, uint64_t length, const LzState& state, uint64_t limit) {
  uint64_t given = state.matchLeft;
  uint64_t pos = state.pos;
  uint32_t flags = state.flags;
  while (given < limit) {
    flags >>= 1;
    if ((flags & 0x100) == 0) {
      if (pos >= length) break;
      flags = in[pos++] | 0xFF00u;
    }
    if (pos >= length) break;
    const uint64_t left = length - pos;
    const uint32_t c = in[pos];
    uint64_t bytes = 1, gives = 1;  // a literal
    if ((flags & 1) == 0) {
      if (c >= 0xC0) {
        bytes = 2;
        gives = ((c >> 2) & 15) + 4;
      } else if (c >= 0x80) {
        bytes = (c & 0x1F) == 0 ? 2 : 1;
        gives = ((c >> 5) & 3) + 2;
      } else if (c == 0x7F) {
        bytes = 5;
        if (left < bytes) break;
        gives = uint64_t{GetLe16(in + pos + 1)} + 2;
      } else {
        bytes = 3;
        gives = c + 4;
      }
    }
    if (left < bytes) break;
    pos += bytes;
    given += gives;
  }
  return given;
}

// The bytes at the deflate variant's data start are one whole zlib stream:
// its header check, inflating to its end within what the deflate decoder
// would take of this header's picture, and its Adler-32 matching.
bool HoldsDeflateData(const BYTE* file, uint64_t fileSize) {
  const uint32_t w = GetLe16(file + 8), h = GetLe16(file + 10), code = GetLe32(file + 16);
  const int p = code == 0 ? 3 : code == 1 ? 4 : 1;
  const uint64_t dataStart = kZevHeaderBytes + 3 * uint64_t{p == 1 ? code : 0};
  if (dataStart + 2 > fileSize) return false;
  const BYTE* z = file + dataStart;
  // The two header bytes: method 8, a window of 32 KiB or less, no preset
  // dictionary, and the check that makes them a multiple of 31.
  if ((z[0] & 0x0F) != 8 || (z[0] >> 4) > 7 || (z[1] & 0x20) != 0 || (z[0] * 256u + z[1]) % 31 != 0) return false;
  const uint64_t most = InflatedCapacity(h, bmp::PaddedStride(w, p * 8));
  z_stream s{};
  if (inflateInit(&s) != Z_OK) return false;
  BYTE scratch[16384];
  s.next_in = const_cast<BYTE*>(z);
  s.avail_in = static_cast<uInt>(fileSize - dataStart);
  int result = Z_OK;
  while (result == Z_OK) {
    s.next_out = scratch;
    s.avail_out = sizeof scratch;
    result = inflate(&s, Z_NO_FLUSH);
    if (s.total_out > most) break;
  }
  const bool whole = result == Z_STREAM_END && s.total_out <= most;
  inflateEnd(&s);
  return whole;
}

}  // namespace

DWORD ZevLzBitmapSize(const BYTE* file, DWORD fileSize) {
  if (!file || fileSize < kZevHeaderBytes) return 0;
  const uint64_t w = GetLe16(file + 8), h = GetLe16(file + 10), count = GetLe16(file + 16);
  if (w == 0 || h == 0 || w * h > bmp::kMaxPixels) return 0;
  const uint64_t w4 = (w + 3) & ~uint64_t{3};
  return static_cast<DWORD>(count ? 54 + 5 * count + h * w4 : 54 + 3 * h * w4);
}

int DecodeZevLz(BYTE* dest, const BYTE* file, DWORD destSize, DWORD inputLength) {
  if (!dest || !file || inputLength < kZevHeaderBytes) return -1;
  const uint64_t w = GetLe16(file + 8), h = GetLe16(file + 10), count = GetLe16(file + 16);
  if (w == 0 || h == 0 || w * h > bmp::kMaxPixels) return -1;
  const uint64_t r = count ? w : 3 * w;
  const uint64_t stride = (r + 3) & ~uint64_t{3};
  const uint64_t offset = 54 + 4 * count;
  if (offset + stride * h > destSize) return -1;
  const uint64_t streamStart = kZevHeaderBytes + 3 * count;
  if (streamStart > inputLength) return -1;

  BYTE* rows = dest + offset;
  uint64_t row = 0, inRow = 0;
  BYTE* out = rows + (h - 1) * stride;
  // Each byte goes straight into its row (the same bytes the ring holds).
  const uint64_t streamLength = inputLength - streamStart;
  LzState state;
  const bool done = RunLz(file + streamStart, streamLength, state, [&](BYTE b) {
    out[inRow++] = b;
    if (inRow == r) {
      inRow = 0;
      if (++row == h) return false;
      out = rows + (h - 1 - row) * stride;
    }
    return true;
  });
  if (!done) return -1;
  // Once the last row is whole, the rest of the stream would give a row or
  // more: the header's size disagrees with the data.  Less is the rest of a
  // match the last row cut, or bytes after the data.
  if (LzOutputLeft(file + streamStart, streamLength, state, r) >= r) return -1;
  // A deflate picture whose variant was damaged: its zlib data read as an
  // LZ stream can fill the rows by chance, but a whole zlib stream with its
  // Adler-32 is no LZ stream.
  if (HoldsDeflateData(file, inputLength)) return -1;

  for (uint64_t i = 0; i < count; ++i) {
    const BYTE* e = file + kZevHeaderBytes + 3 * i;
    BYTE* o = dest + 54 + 4 * i;
    o[0] = e[2];
    o[1] = e[1];
    o[2] = e[0];
    o[3] = 0;
  }
  const uint64_t image = r * h;  // the header keeps the unpadded size
  bmp::WriteHeaders(dest, static_cast<uint32_t>(w), static_cast<uint32_t>(h), count ? 8 : 24,
                    static_cast<uint32_t>(image), static_cast<uint32_t>(offset), static_cast<uint32_t>(offset + image),
                    static_cast<uint32_t>(count));
  return 0;
}

DWORD DecodeZevLzFlat(const BYTE* input, DWORD inputLength, BYTE* output, DWORD outputCapacity) {
  if (!input || !output || outputCapacity == 0) return 0;
  DWORD written = 0;
  LzState state;
  RunLz(input, inputLength, state, [&](BYTE b) {
    output[written++] = b;
    return written < outputCapacity;
  });
  return written;
}
