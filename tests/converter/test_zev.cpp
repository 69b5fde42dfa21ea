// Desktop picture decoding: round trips through the sample generator's
// writer, the hand-made streams the format's corner cases need, and damaged
// files that must fail cleanly.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "converter/pictures/zev_decode.h"
#include "formats/le_bytes.h"
#include "tests/converter/test_support.h"
#include "tools/zev_writer.h"

namespace {

struct Decoded {
  std::vector<BYTE> bitmap;  // empty on failure
};

Decoded Decode(const std::vector<uint8_t>& file) {
  Decoded d;
  const DWORD fileSize = static_cast<DWORD>(file.size());
  if (ZevVariantOf(file.data(), fileSize) == 2) {
    DWORD size = fileSize;
    BYTE* b = DecodeZevDeflate(file.data(), &size);
    if (b) {
      d.bitmap.assign(b, b + size);
      LocalFree(b);
    }
  } else {
    const DWORD size = ZevLzBitmapSize(file.data(), fileSize);
    if (size == 0) return d;
    std::vector<BYTE> out(size);
    if (DecodeZevLz(out.data(), file.data(), size, fileSize) == 0) d.bitmap = out;
  }
  return d;
}

vtools::ZevPicture Pattern(int w, int h, int bits, int seed, int paletteCount = 7) {
  vtools::ZevPicture p;
  p.width = w;
  p.height = h;
  p.bitsPerPixel = bits;
  const int bpp = bits / 8;
  uint32_t s = static_cast<uint32_t>(seed) * 7919u + 17;
  for (int i = 0; i < w * h; ++i) {
    const int x = i % w, y = i / w;
    for (int c = 0; c < bpp; ++c) {
      s = s * 1103515245u + 12345u;
      // Runs, gradients and noise so every filter and match form has work.
      BYTE v = static_cast<BYTE>(((x / 7) * 40 + y * 3 + c * 50) & 0xFF);
      if ((y % 3) == 2) v = static_cast<BYTE>(s >> 24);
      if (bits == 8) v = static_cast<BYTE>((x / 3 + y) % (paletteCount + 2));  // some beyond the count
      p.pixels.push_back(v);
    }
  }
  for (int i = 0; i < paletteCount && bits == 8; ++i)
    p.palette.insert(p.palette.end(), {BYTE(i * 30), BYTE(255 - i * 20), BYTE(i * 11 + 5)});
  return p;
}

// Expected bitmap pixel (B, G, R[, A]) of the source picture; indices beyond
// the palette read black.
void Expected(const vtools::ZevPicture& p, int x, int y, BYTE* out) {
  const int bpp = p.BytesPerPixel();
  const BYTE* s = &p.pixels[(static_cast<size_t>(y) * p.width + x) * bpp];
  if (p.bitsPerPixel == 8) {
    if (s[0] < p.PaletteCount()) {
      std::memcpy(out, &p.palette[s[0] * 3], 3);
    } else {
      out[0] = out[1] = out[2] = 0;
    }
  } else {
    std::memcpy(out, s, bpp);
  }
}

}  // namespace

TEST(ZevDecode, RoundTripsOfBothVariants) {
  struct Case {
    vtools::ZevVariant variant;
    int bits, w, h;
    std::vector<int> filters;
  };
  using V = vtools::ZevVariant;
  const Case cases[] = {
      {V::Deflate, 24, 1, 5, {3, 3, 3}},  // width 1: filter 3 yields the raw pixel
      {V::Deflate, 24, 5, 7, {0, 1, 2, 3, 4}},
      {V::Deflate, 24, 33, 9, {4, 2, 1}},
      {V::Deflate, 32, 8, 8, {0, 1, 2, 3, 4}},
      {V::Deflate, 32, 801, 3, {4, 3, 2}},
      {V::Deflate, 8, 5, 6, {}},  // palette rows padded to 4
      {V::Deflate, 8, 801, 4, {}},
      {V::Lz, 24, 5, 9, {}},
      {V::Lz, 24, 801, 5, {}},
      {V::Lz, 8, 5, 11, {}},
      {V::Lz, 8, 64, 64, {}},
  };
  int seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.variant == V::Lz ? "lz " : "deflate ") << c.bits << " " << c.w << "x" << c.h);
    const vtools::ZevPicture pic = Pattern(c.w, c.h, c.bits, seed++);
    vtools::ZevOptions options;
    options.variant = c.variant;
    if (!c.filters.empty()) options.filters = c.filters;
    const std::vector<uint8_t> file = vtools::WriteZev(pic, options);
    ASSERT_FALSE(file.empty());
    const Decoded d = Decode(file);
    ASSERT_FALSE(d.bitmap.empty());
    const BYTE* b = d.bitmap.data();
    const bool lzPalette = c.variant == V::Lz && c.bits == 8;
    EXPECT_EQ(ctest::BitmapWidth(b), c.w);
    EXPECT_EQ(ctest::BitmapHeight(b), c.h);
    EXPECT_EQ(ctest::BitmapBits(b), lzPalette ? 8 : c.bits == 32 ? 32 : 24);
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        BYTE want[4];
        const BYTE* got = ctest::BitmapPixel(b, x, y);
        if (lzPalette) {
          ASSERT_EQ(got[0], pic.pixels[static_cast<size_t>(y) * c.w + x]) << x << "," << y;
          continue;
        }
        Expected(pic, x, y, want);
        ASSERT_EQ(0, std::memcmp(got, want, c.bits == 32 ? 4 : 3)) << x << "," << y;
      }
    }
    if (lzPalette) {
      // The palette comes out as B, G, R, 0 from the file's R, G, B.
      for (int i = 0; i < pic.PaletteCount(); ++i) {
        EXPECT_EQ(0, std::memcmp(b + 54 + 4 * i, &pic.palette[3 * i], 3));
        EXPECT_EQ(b[54 + 4 * i + 3], 0);
      }
    }
  }
}

TEST(ZevDecode, LzHeaderKeepsUnpaddedSizes) {
  const vtools::ZevPicture pic = Pattern(5, 4, 24, 3);
  const std::vector<uint8_t> file = vtools::WriteZev(pic, {vtools::ZevVariant::Lz});
  const Decoded d = Decode(file);
  ASSERT_FALSE(d.bitmap.empty());
  const BYTE* b = d.bitmap.data();
  auto u32 = [&](int at) { return GetLe32(b + at); };
  EXPECT_EQ(u32(2), 54 + 3 * 5 * 4);  // file size from the unpadded image
  EXPECT_EQ(u32(34), 3 * 5 * 4);
  EXPECT_EQ(u32(10), 54);
}

// Hand-made deflate files: a header and the raw rows.
std::vector<uint8_t> DeflateFile(int w, int h, uint32_t code, const std::vector<uint8_t>& rows,
                                 const std::vector<uint8_t>& palette = {}) {
  std::vector<uint8_t> f(20, 0);
  PutLe16(&f[8], w);
  PutLe16(&f[10], h);
  f[12] = 2;
  PutLe32(&f[16], code);
  f.insert(f.end(), palette.begin(), palette.end());
  uLongf size = compressBound(static_cast<uLong>(rows.size()));
  std::vector<uint8_t> packed(size);
  compress(packed.data(), &size, rows.data(), static_cast<uLong>(rows.size()));
  f.insert(f.end(), packed.begin(), packed.begin() + static_cast<long>(size));
  return f;
}

TEST(ZevDecode, PlanarRunsAlphaAndOddFilters) {
  // 24-bit, 6 pixels, filter 4: planes of v, v, 5 (6 equal pixels) and a run
  // whose count reaches past the plane, which is cut at its end.
  std::vector<uint8_t> rows = {4, 10, 10, 5, 20, 20, 200, 30, 30, 5};
  // Row 2: an unknown filter leaves the row zero and consumes one byte.
  rows.push_back(9);
  Decoded d = Decode(DeflateFile(6, 2, 0, rows));
  ASSERT_FALSE(d.bitmap.empty());
  for (int x = 0; x < 6; ++x) {
    const BYTE* p = ctest::BitmapPixel(d.bitmap, x, 0);
    EXPECT_EQ(p[0], 10);
    EXPECT_EQ(p[1], 20);
    EXPECT_EQ(p[2], 30);
    const BYTE* q = ctest::BitmapPixel(d.bitmap, x, 1);
    EXPECT_EQ(q[0] | q[1] | q[2], 0);
  }
  // 32-bit: first file byte is the transparency: 0 -> alpha 255, 255 -> alpha 0.
  // Filter 0 adds the pixel to the left byte by byte (t 255 + 0, 4 + 1, ...).
  d = Decode(DeflateFile(2, 1, 1, {0, 0, 1, 2, 3, 255, 4, 5, 6}));
  ASSERT_FALSE(d.bitmap.empty());
  const BYTE* a = ctest::BitmapPixel(d.bitmap, 0, 0);
  const BYTE* b = ctest::BitmapPixel(d.bitmap, 1, 0);
  EXPECT_EQ(std::vector<int>(a, a + 4), (std::vector<int>{1, 2, 3, 255}));
  EXPECT_EQ(std::vector<int>(b, b + 4), (std::vector<int>{5, 7, 9, 0}));
  // Filter 3 on the first row reads zeros above; width 1 is raw.
  d = Decode(DeflateFile(1, 1, 0, {3, 7, 8, 9}));
  ASSERT_FALSE(d.bitmap.empty());
  EXPECT_EQ(ctest::BitmapPixel(d.bitmap, 0, 0)[2], 9);
  // Palette copied as stored (B, G, R); an index beyond the count reads black.
  d = Decode(DeflateFile(2, 1, 2, {0, 5, 0, 0}, {1, 2, 3, 4, 5, 6}));
  ASSERT_FALSE(d.bitmap.empty());
  EXPECT_EQ(ctest::BitmapPixel(d.bitmap, 0, 0)[0], 1);
  EXPECT_EQ(ctest::BitmapPixel(d.bitmap, 1, 0)[2], 0);
}

TEST(ZevDecode, LzMatchFormsAndPersistentHistory) {
  // Width 20, one 24-bit row = 60 bytes: literal 7, then distance 1 length 19
  // (0xC0 form), then the other forms.
  std::vector<uint8_t> f(20, 0);
  f[8] = 20;
  f[10] = 1;
  f[12] = 1;
  const std::vector<uint8_t> stream = {
      0x01,               // flags: literal, then matches
      7,                  // literal 7
      0xFC, 1,            // length 19, distance 1
      0xA1,               // length 3, distance 1 (short form)
      0x80, 2,            // length 2, distance from the next byte (2)
      0x7F, 30, 0, 1, 0,  // length 32, distance 1
      0x00, 1,  0,        // length 4, distance 1 (16-bit distance form)
  };
  f.insert(f.end(), stream.begin(), stream.end());
  const Decoded d = Decode(f);
  ASSERT_FALSE(d.bitmap.empty());
  for (int x = 0; x < 20; ++x) {
    const BYTE* p = ctest::BitmapPixel(d.bitmap, x, 0);
    ASSERT_EQ(p[0], 7);
    ASSERT_EQ(p[2], 7);
  }
  // The flat form reads the same stream until the input ends.
  std::vector<BYTE> flat(100);
  EXPECT_EQ(DecodeZevLzFlat(stream.data(), static_cast<DWORD>(stream.size()), flat.data(), 100), 61u);
  EXPECT_EQ(DecodeZevLzFlat(stream.data(), static_cast<DWORD>(stream.size()), flat.data(), 10), 10u);
}

TEST(ZevDecode, DamagedFilesFailWithoutReadingOutside) {
  const vtools::ZevPicture pic = Pattern(40, 30, 24, 9);
  const std::vector<uint8_t> deflate = vtools::WriteZev(pic, {vtools::ZevVariant::Deflate});
  const std::vector<uint8_t> lz = vtools::WriteZev(pic, {vtools::ZevVariant::Lz});
  // Every truncation fails (exact-size copies, so ASan sees any over-read).
  for (const auto* file : {&deflate, &lz}) {
    for (size_t cut : {size_t{0}, size_t{12}, size_t{20}, size_t{21}, file->size() / 2, file->size() - 1}) {
      std::vector<uint8_t> shortFile(file->begin(), file->begin() + static_cast<long>(cut));
      EXPECT_TRUE(Decode(shortFile).bitmap.empty()) << cut;
    }
  }
  // Corrupt zlib data.
  std::vector<uint8_t> bad = deflate;
  for (size_t i = 22; i < bad.size(); i += 3) bad[i] ^= 0x5A;
  EXPECT_TRUE(Decode(bad).bitmap.empty());
  // A palette that claims more entries than the file holds.
  std::vector<uint8_t> pal = deflate;
  pal[16] = 0xFF;
  pal[17] = 0xFF;
  pal[18] = 0x01;
  EXPECT_TRUE(Decode(pal).bitmap.empty());
  // Zero sizes and a destination too small for the LZ rows.
  std::vector<uint8_t> empty = deflate;
  empty[8] = empty[9] = 0;
  EXPECT_TRUE(Decode(empty).bitmap.empty());
  std::vector<BYTE> small(100);
  EXPECT_EQ(DecodeZevLz(small.data(), lz.data(), 100, static_cast<DWORD>(lz.size())), -1);
}

// The well-formed picture decodes to its own pixels.
void ExpectPicture(const Decoded& d, const vtools::ZevPicture& pic, bool lzPalette) {
  ASSERT_FALSE(d.bitmap.empty());
  const BYTE* b = d.bitmap.data();
  ASSERT_EQ(ctest::BitmapWidth(b), pic.width);
  ASSERT_EQ(ctest::BitmapHeight(b), pic.height);
  for (int y = 0; y < pic.height; ++y) {
    for (int x = 0; x < pic.width; ++x) {
      const BYTE* got = ctest::BitmapPixel(b, x, y);
      if (lzPalette) {
        ASSERT_EQ(got[0], pic.pixels[static_cast<size_t>(y) * pic.width + x]) << x << "," << y;
        continue;
      }
      BYTE want[4];
      Expected(pic, x, y, want);
      ASSERT_EQ(0, std::memcmp(got, want, pic.bitsPerPixel == 32 ? 4 : 3)) << x << "," << y;
    }
  }
}

// The deflate file with the inflated rows changed by `edit`.
std::vector<uint8_t> WithInflatedRows(const std::vector<uint8_t>& file, size_t dataStart,
                                      const std::function<void(std::vector<uint8_t>&)>& edit) {
  std::vector<uint8_t> rows(1 << 20);
  uLongf size = static_cast<uLongf>(rows.size());
  EXPECT_EQ(uncompress(rows.data(), &size, file.data() + dataStart, static_cast<uLong>(file.size() - dataStart)), Z_OK);
  rows.resize(size);
  edit(rows);
  std::vector<uint8_t> out(file.begin(), file.begin() + static_cast<long>(dataStart));
  uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
  std::vector<uint8_t> packed(packedSize);
  compress(packed.data(), &packedSize, rows.data(), static_cast<uLong>(rows.size()));
  out.insert(out.end(), packed.begin(), packed.begin() + static_cast<long>(packedSize));
  return out;
}

// Noise in every pixel (palette indices within the count), but for the last
// `flatRows` rows of one colour.
vtools::ZevPicture NoisyPicture(int w, int h, int bits, uint32_t seed, int flatRows) {
  vtools::ZevPicture p;
  p.width = w;
  p.height = h;
  p.bitsPerPixel = bits;
  const int count = 7;
  for (int i = 0; i < count && bits == 8; ++i)
    p.palette.insert(p.palette.end(), {BYTE(i * 30), BYTE(255 - i * 20), BYTE(i * 11 + 5)});
  uint32_t s = seed * 2654435761u + 1;
  for (int y = 0; y < h; ++y) {
    for (int i = 0; i < w * (bits / 8); ++i) {
      s = s * 1103515245u + 12345u;
      const BYTE v = static_cast<BYTE>(s >> 24);
      const BYTE flat = static_cast<BYTE>(bits == 8 ? 3 : 90 + i % (bits / 8));
      p.pixels.push_back(y >= h - flatRows ? flat : bits == 8 ? static_cast<BYTE>(v % count) : v);
    }
  }
  return p;
}

// A picture whose header disagrees with its data fails, of every kind: the
// width or the height one more, one less, halved or doubled, the colour code
// or the variant changed, one row's filter byte set to 5 (a row that
// consumes that byte alone, so the rows after it no longer use up the
// data).  Where the data cannot show the damage the picture decodes at the
// header's size, a known limit: a palette width changed within the same
// 4-byte row stride, an LZ width or height one less whose cut falls inside
// the stream's last token (fewer than a row's bytes of input left unread).
TEST(ZevDecode, HeadersThatDisagreeWithTheDataFail) {
  using V = vtools::ZevVariant;
  enum Change { kWidth, kHeight, kColourCode, kVariant, kFilter5 };
  struct Kind {
    const char* name;
    V variant;
    int bits, w, h;
    uint32_t otherColourCode;
    int flatRows;
  };
  // Deflate pictures of smooth rows, whose filtered bytes are often small
  // (filter bytes where the rows are misread); LZ pictures of noise, whose
  // stream holds a byte for each pixel, taller than wide: a width one less
  // leaves more than a row's bytes of the stream unread, unless the picture
  // ends in one colour, one token.
  const Kind kinds[] = {
      {"deflate 24-bit", V::Deflate, 24, 8, 24, 1, 0}, {"deflate 32-bit", V::Deflate, 32, 8, 24, 0, 0},
      {"deflate palette", V::Deflate, 8, 8, 24, 8, 0}, {"lz 24-bit", V::Lz, 24, 8, 24, 2, 0},
      {"lz palette", V::Lz, 8, 8, 24, 0, 0},           {"lz 24-bit ending in one colour", V::Lz, 24, 8, 24, 2, 4},
  };
  struct Case {
    const char* what;
    Change change;
    int numerator, denominator, add;  // a size becomes size * n / d + add
    // The kinds (by name) whose data cannot show this change.
    std::vector<std::string> limit;
  };
  const Case cases[] = {
      {"width one more", kWidth, 1, 1, 1, {}},
      {"width one less", kWidth, 1, 1, -1, {"deflate palette", "lz 24-bit ending in one colour"}},
      {"width halved", kWidth, 1, 2, 0, {}},
      {"width doubled", kWidth, 2, 1, 0, {}},
      {"height one more", kHeight, 1, 1, 1, {}},
      {"height one less", kHeight, 1, 1, -1, {"lz 24-bit ending in one colour"}},
      {"height halved", kHeight, 1, 2, 0, {}},
      {"height doubled", kHeight, 2, 1, 0, {}},
      {"colour code changed", kColourCode, 0, 0, 0, {}},
      {"variant changed", kVariant, 0, 0, 0, {}},
      {"a row's filter byte 5", kFilter5, 0, 0, 0, {}},
  };
  uint32_t seed = 40;
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    const vtools::ZevPicture pic =
        k.variant == V::Lz ? NoisyPicture(k.w, k.h, k.bits, seed, k.flatRows) : Pattern(k.w, k.h, k.bits, int(seed));
    ++seed;
    vtools::ZevOptions options;
    options.variant = k.variant;
    const std::vector<uint8_t> file = vtools::WriteZev(pic, options);
    ASSERT_FALSE(file.empty());
    const bool lzPalette = k.variant == V::Lz && k.bits == 8;
    ExpectPicture(Decode(file), pic, lzPalette);
    const size_t dataStart = 20 + 3 * static_cast<size_t>(pic.PaletteCount());
    const int p = k.bits / 8;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      std::vector<uint8_t> damaged = file;
      int w = k.w, h = k.h;
      switch (c.change) {
        case kWidth:
          w = k.w * c.numerator / c.denominator + c.add;
          PutLe16(&damaged[8], static_cast<uint32_t>(w));
          break;
        case kHeight:
          h = k.h * c.numerator / c.denominator + c.add;
          PutLe16(&damaged[10], static_cast<uint32_t>(h));
          break;
        case kColourCode:
          PutLe32(&damaged[16], k.otherColourCode);
          break;
        case kVariant:
          PutLe16(&damaged[12], k.variant == V::Lz ? 2 : 1);
          break;
        case kFilter5:
          if (k.variant == V::Lz || k.bits == 8) continue;  // no filter bytes
          // The second row's filter byte, after the first row's 1 + w x p.
          damaged = WithInflatedRows(file, dataStart, [&](std::vector<uint8_t>& rows) { rows[1 + k.w * p] = 5; });
          break;
      }
      const Decoded d = Decode(damaged);
      const bool limit = std::find(c.limit.begin(), c.limit.end(), k.name) != c.limit.end();
      if (!limit) {
        EXPECT_TRUE(d.bitmap.empty()) << "decoded, " << w << "x" << h;
        continue;
      }
      // Converted at the header's size.
      ASSERT_FALSE(d.bitmap.empty());
      EXPECT_EQ(ctest::BitmapWidth(d.bitmap.data()), w);
      EXPECT_EQ(ctest::BitmapHeight(d.bitmap.data()), h);
    }
  }
}

// Whole pictures of every kind decode as they are with bytes after their
// data in the file: after a deflate stream's end, or fewer than a row's
// bytes after an LZ stream's; a row's worth of bytes after an LZ stream is
// damage.
TEST(ZevDecode, BytesAfterTheDataOfAWholePicture) {
  using V = vtools::ZevVariant;
  const struct {
    V variant;
    int bits;
  } kinds[] = {{V::Deflate, 24}, {V::Deflate, 32}, {V::Deflate, 8}, {V::Lz, 24}, {V::Lz, 8}};
  int seed = 60;
  for (const auto& k : kinds) {
    SCOPED_TRACE(testing::Message() << (k.variant == V::Lz ? "lz " : "deflate ") << k.bits);
    const vtools::ZevPicture pic = Pattern(9, 7, k.bits, seed++);
    vtools::ZevOptions options;
    options.variant = k.variant;
    const std::vector<uint8_t> file = vtools::WriteZev(pic, options);
    ASSERT_FALSE(file.empty());
    const bool lzPalette = k.variant == V::Lz && k.bits == 8;
    const size_t r = static_cast<size_t>(9) * (k.bits == 8 ? 1 : 3);
    for (const size_t extra : {size_t{1}, r - 1, r, size_t{300}}) {
      SCOPED_TRACE(extra);
      std::vector<uint8_t> longer = file;
      for (size_t i = 0; i < extra; ++i) longer.push_back(static_cast<uint8_t>(i * 37 + 1));
      const Decoded d = Decode(longer);
      if (k.variant == V::Lz && extra >= r) {
        EXPECT_TRUE(d.bitmap.empty());
      } else {
        ExpectPicture(d, pic, lzPalette);
      }
    }
  }
}

// Inflated data that leave less than a further row after the last one are
// no damage: a filter byte above 4, a planar row or a filter 0 to 3 row
// that does not decode whole from what is left.  A planar row that does is.
TEST(ZevDecode, WhatIsLeftAfterTheRows) {
  // 24-bit, 6 x 1: one row of filter 0 (1 + 18 bytes), then what is left.
  std::vector<uint8_t> row(19);
  for (size_t i = 1; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i);
  const struct {
    const char* what;
    std::vector<uint8_t> left;
    bool fails;
  } cases[] = {
      {"nothing", {}, false},
      {"a filter byte above 4", {9}, false},
      {"a filter byte above 4 before a planar row", {9, 4, 7, 7, 5, 8, 8, 5, 9, 9, 5}, false},
      {"a filter 0 row cut short", std::vector<uint8_t>(18, 0), false},
      {"a planar row cut short", {4, 7, 7, 5, 8, 8, 5, 9, 9}, false},
      {"a whole planar row", {4, 7, 7, 5, 8, 8, 5, 9, 9, 5}, true},
      {"a planar row of runs cut at the plane's end", {4, 7, 7, 200, 8, 8, 200, 9, 9, 200}, true},
      {"a row's worth of any bytes", std::vector<uint8_t>(19, 9), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> rows = row;
    rows.insert(rows.end(), c.left.begin(), c.left.end());
    const Decoded d = Decode(DeflateFile(6, 1, 0, rows));
    EXPECT_EQ(d.bitmap.empty(), c.fails);
  }
  // Palette rows: 5 indices padded to 8; the h rows hold at least
  // (h - 1) x 8 + 5 bytes and less than 8 more.
  const std::vector<uint8_t> palette = {1, 2, 3, 4, 5, 6};
  for (const size_t size : {size_t{12}, size_t{13}, size_t{16}, size_t{20}, size_t{21}, size_t{24}}) {
    SCOPED_TRACE(size);
    const Decoded d = Decode(DeflateFile(5, 2, 2, std::vector<uint8_t>(size, 1), palette));
    EXPECT_EQ(d.bitmap.empty(), size < 13 || size >= 21);
  }
}

TEST(ZevWriter, ShortMatchesFarBackRoundTrip) {
  // A 2- or 3-byte repeat far back must not take the one-byte distance form.
  for (const size_t distance : {32u, 255u, 256u, 300u, 40000u}) {
    for (const size_t length : {2u, 3u}) {
      SCOPED_TRACE(testing::Message() << "distance " << distance << " length " << length);
      std::vector<uint8_t> data(distance + 64);
      uint32_t s = 12345u + static_cast<uint32_t>(distance);
      for (uint8_t& b : data) {
        s = s * 1103515245u + 12345u;
        b = static_cast<uint8_t>(s >> 24);
      }
      const size_t at = distance + 20;
      for (size_t k = 0; k < length; ++k) data[at + k] = data[20 + k];
      data[at + length] = static_cast<uint8_t>(data[20 + length] + 1);
      const std::vector<uint8_t> stream = vtools::LzEncode(data, true);
      std::vector<BYTE> flat(data.size() + 16);
      ASSERT_EQ(DecodeZevLzFlat(stream.data(), static_cast<DWORD>(stream.size()), flat.data(),
                                static_cast<DWORD>(flat.size())),
                data.size());
      flat.resize(data.size());
      EXPECT_EQ(flat, data);
    }
  }
}
