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
#include "tools/game_pictures.h"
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
    int paletteCount = 7;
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
      // One pixel wide, every filter: a row's data are as short as its depth.
      {V::Deflate, 24, 1, 10, {0, 1, 2, 3, 4}},
      {V::Deflate, 32, 1, 10, {0, 1, 2, 3, 4}},
      {V::Deflate, 24, 1, 1, {4}},
      // 1 x 1 and odd widths of every kind.
      {V::Deflate, 24, 1, 1, {0}},
      {V::Deflate, 32, 1, 1, {0}},
      {V::Deflate, 8, 1, 1, {}},
      {V::Lz, 24, 1, 1, {}},
      {V::Lz, 8, 1, 1, {}},
      {V::Deflate, 24, 3, 4, {1, 4, 0, 2, 3}},
      {V::Deflate, 32, 7, 5, {3, 2, 1, 0, 4}},
      {V::Deflate, 8, 3, 3, {}},
      {V::Lz, 24, 7, 6, {}},
      {V::Lz, 8, 3, 9, {}},
      // Palettes of 2, 255 and 256 colours.
      {V::Deflate, 8, 9, 7, {}, 2},
      {V::Deflate, 8, 9, 7, {}, 255},
      {V::Deflate, 8, 600, 3, {}, 256},
      {V::Lz, 8, 9, 7, {}, 2},
      {V::Lz, 8, 9, 7, {}, 255},
      {V::Lz, 8, 600, 3, {}, 256},
  };
  int seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.variant == V::Lz ? "lz " : "deflate ") << c.bits << " " << c.w << "x" << c.h
                                    << " " << c.paletteCount);
    const vtools::ZevPicture pic = Pattern(c.w, c.h, c.bits, seed++, c.paletteCount);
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

// A picture of w x h at the depth, with no pixels yet; a palette picture
// gets the tests' seven colours.
constexpr int kTestPaletteColours = 7;
vtools::ZevPicture EmptyPicture(int w, int h, int bits) {
  vtools::ZevPicture p;
  p.width = w;
  p.height = h;
  p.bitsPerPixel = bits;
  for (int i = 0; i < kTestPaletteColours && bits == 8; ++i)
    p.palette.insert(p.palette.end(), {BYTE(i * 30), BYTE(255 - i * 20), BYTE(i * 11 + 5)});
  return p;
}

// Noise in every pixel (palette indices within the count), but for the last
// `flatRows` rows of one colour.
vtools::ZevPicture NoisyPicture(int w, int h, int bits, uint32_t seed, int flatRows) {
  vtools::ZevPicture p = EmptyPicture(w, h, bits);
  const int count = kTestPaletteColours;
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

// Pictures that compress well: one colour, or a gradient across and down
// (palette indices within the count).
vtools::ZevPicture SmoothPicture(int w, int h, int bits, bool gradient) {
  vtools::ZevPicture p = EmptyPicture(w, h, bits);
  const int count = kTestPaletteColours;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (bits == 8) {
        p.pixels.push_back(static_cast<BYTE>(gradient ? (x + y / 4) % count : 3));
        continue;
      }
      const BYTE flat[4] = {40, 90, 200, 255};
      const BYTE slope[4] = {BYTE(x * 9), BYTE(y * 5), BYTE(x * 3 + y * 2), BYTE(255 - x)};
      p.pixels.insert(p.pixels.end(), gradient ? slope : flat, (gradient ? slope : flat) + bits / 8);
    }
  }
  return p;
}

// A picture whose header disagrees with its data fails, of every kind: the
// width or the height one more, one less, halved or doubled, the colour code
// or the variant changed, the second or the last row's filter byte set to 5
// (a row that consumes that byte alone, so the rows after it no longer use
// up the data, or the last row's data are left).  Where the data cannot
// show the damage the picture decodes at the header's size, a known limit:
// a palette width changed within the same 4-byte row stride, and a 24- or
// 32-bit picture of one colour one column narrower, whose filtered rows are
// mostly zeros: read at the narrower width they are well-formed rows of
// filter 0 that use up the data but for less than a row.
TEST(ZevDecode, HeadersThatDisagreeWithTheDataFail) {
  using V = vtools::ZevVariant;
  enum Change { kWidth, kHeight, kColourCode, kVariant, kFilter5, kLastFilter5 };
  enum Look { kPattern, kNoise, kFlat, kGradient };
  struct Kind {
    const char* name;
    V variant;
    int bits, w, h;
    uint32_t otherColourCode;
    Look look;
    int flatRows;
  };
  // Deflate pictures of smooth rows, whose filtered bytes are often small
  // (filter bytes where the rows are misread); LZ pictures of noise, whose
  // stream holds a byte for each pixel, taller than wide; and pictures of
  // every kind that compress well, whose LZ stream is far shorter than a
  // row: the rest of it after the last row gives more than its bytes.
  const Kind kinds[] = {
      {"deflate 24-bit", V::Deflate, 24, 8, 24, 1, kPattern, 0},
      {"deflate 32-bit", V::Deflate, 32, 8, 24, 0, kPattern, 0},
      {"deflate palette", V::Deflate, 8, 8, 24, 8, kPattern, 0},
      {"lz 24-bit", V::Lz, 24, 8, 24, 2, kNoise, 0},
      {"lz palette", V::Lz, 8, 8, 24, 0, kNoise, 0},
      {"lz 24-bit ending in one colour", V::Lz, 24, 8, 24, 2, kNoise, 4},
      {"deflate 24-bit flat", V::Deflate, 24, 8, 24, 1, kFlat, 0},
      {"deflate 24-bit gradient", V::Deflate, 24, 8, 24, 1, kGradient, 0},
      {"deflate 32-bit flat", V::Deflate, 32, 8, 24, 0, kFlat, 0},
      {"deflate 32-bit gradient", V::Deflate, 32, 8, 24, 0, kGradient, 0},
      {"deflate palette flat", V::Deflate, 8, 8, 24, 8, kFlat, 0},
      {"deflate palette gradient", V::Deflate, 8, 8, 24, 8, kGradient, 0},
      {"lz 24-bit flat", V::Lz, 24, 8, 24, 2, kFlat, 0},
      {"lz 24-bit gradient", V::Lz, 24, 8, 24, 2, kGradient, 0},
      {"lz palette flat", V::Lz, 8, 8, 24, 0, kFlat, 0},
      {"lz palette gradient", V::Lz, 8, 8, 24, 0, kGradient, 0},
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
      {"width one less",
       kWidth,
       1,
       1,
       -1,
       {"deflate palette", "deflate palette flat", "deflate palette gradient", "deflate 24-bit flat",
        "deflate 32-bit flat"}},
      {"width halved", kWidth, 1, 2, 0, {}},
      {"width doubled", kWidth, 2, 1, 0, {}},
      {"height one more", kHeight, 1, 1, 1, {}},
      {"height one less", kHeight, 1, 1, -1, {}},
      {"height halved", kHeight, 1, 2, 0, {}},
      {"height doubled", kHeight, 2, 1, 0, {}},
      {"colour code changed", kColourCode, 0, 0, 0, {}},
      {"variant changed", kVariant, 0, 0, 0, {}},
      {"the second row's filter byte 5", kFilter5, 0, 0, 0, {}},
      {"the last row's filter byte 5", kLastFilter5, 0, 0, 0, {}},
  };
  uint32_t seed = 40;
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    const vtools::ZevPicture pic = k.look == kNoise     ? NoisyPicture(k.w, k.h, k.bits, seed, k.flatRows)
                                   : k.look == kPattern ? Pattern(k.w, k.h, k.bits, int(seed))
                                                        : SmoothPicture(k.w, k.h, k.bits, k.look == kGradient);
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
        case kLastFilter5:
          if (k.variant == V::Lz || k.bits == 8) continue;  // no filter bytes
          damaged = WithInflatedRows(file, dataStart, [&](std::vector<uint8_t>& rows) {
            // The second row's filter byte follows the first row's 1 + w x p
            // (filter 0); the last row's is w x p before the end when that
            // row is not planar.
            const size_t at = c.change == kFilter5 ? 1 + size_t(k.w) * p : rows.size() - 1 - size_t(k.w) * p;
            ASSERT_LT(rows[at], 4);
            rows[at] = 5;
          });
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
// data in the file: any after a deflate stream's end; after an LZ stream,
// bytes that would give less than a row (one, two or three zero bytes: a
// flag byte or a match of 4 bytes at most).  Bytes after an LZ stream that
// would give a row or more are damage.
TEST(ZevDecode, BytesAfterTheDataOfAWholePicture) {
  using V = vtools::ZevVariant;
  const struct {
    V variant;
    int bits;
    bool smooth;
  } kinds[] = {{V::Deflate, 24, false}, {V::Deflate, 32, false}, {V::Deflate, 8, false}, {V::Lz, 24, false},
               {V::Lz, 8, false},       {V::Lz, 24, true},       {V::Lz, 8, true}};
  int seed = 60;
  for (const auto& k : kinds) {
    SCOPED_TRACE(testing::Message() << (k.variant == V::Lz ? "lz " : "deflate ") << k.bits
                                    << (k.smooth ? " gradient" : ""));
    const vtools::ZevPicture pic = k.smooth ? SmoothPicture(9, 7, k.bits, true) : Pattern(9, 7, k.bits, seed++);
    vtools::ZevOptions options;
    options.variant = k.variant;
    const std::vector<uint8_t> file = vtools::WriteZev(pic, options);
    ASSERT_FALSE(file.empty());
    const bool lzPalette = k.variant == V::Lz && k.bits == 8;
    const size_t r = static_cast<size_t>(9) * (k.bits == 8 ? 1 : 3);
    const struct {
      size_t count;
      bool zeros;
    } tails[] = {{1, true}, {2, true}, {3, true}, {1, false}, {r - 1, false}, {r, false}, {300, false}};
    for (const auto& t : tails) {
      SCOPED_TRACE(testing::Message() << t.count << (t.zeros ? " zero bytes" : " bytes"));
      std::vector<uint8_t> longer = file;
      for (size_t i = 0; i < t.count; ++i) longer.push_back(t.zeros ? 0 : static_cast<uint8_t>(i * 37 + 1));
      const Decoded d = Decode(longer);
      if (k.variant == V::Lz && !t.zeros && t.count >= r - 1) {
        // Matches of 4 to 130 bytes, many more than a row.
        EXPECT_TRUE(d.bitmap.empty());
      } else {
        ExpectPicture(d, pic, lzPalette);
      }
    }
  }
}

// An LZ stream whose last match runs past the last row gives the rows and
// converts while the rest of the match is less than a row; a whole row more
// is a header that disagrees with the data.  The rest of the match is only
// counted: the history ring stands where the last row ended, as the next
// picture, which copies from it, shows.
TEST(ZevDecode, AnLzMatchRunningPastTheLastRow) {
  const int w = 10, h = 3;
  for (const bool palette : {false, true}) {
    const int r = palette ? w : 3 * w;
    // A period of 7 bytes (7 does not divide r - 1 or r), then one match of
    // distance 7 for the rest of the rows and `over` bytes more.
    const uint8_t period[7] = {11, 22, 33, 44, 55, 66, 77};
    for (const int over : {0, 1, r - 1, r, 5 * r}) {
      SCOPED_TRACE(testing::Message() << (palette ? "palette" : "24-bit") << ", " << over << " bytes past");
      std::vector<uint8_t> f(20, 0);
      PutLe16(&f[8], w);
      PutLe16(&f[10], h);
      f[12] = 1;
      if (palette) {
        f[16] = 1;
        f.insert(f.end(), {1, 2, 3});
      }
      f.push_back(0x7F);  // flags: seven literals, then a match
      f.insert(f.end(), period, period + 7);
      f.push_back(0x7F);
      AppendLe16(f, static_cast<uint32_t>(r * h - 7 + over - 2));
      AppendLe16(f, 7);
      const Decoded d = Decode(f);
      if (over >= r) {
        EXPECT_TRUE(d.bitmap.empty());
        continue;
      }
      ASSERT_FALSE(d.bitmap.empty());
      for (int i = 0; i < r * h; ++i) {
        const BYTE* px = ctest::BitmapPixel(d.bitmap, (i % r) / (palette ? 1 : 3), i / r);
        ASSERT_EQ(px[palette ? 0 : i % 3], period[i % 7]) << i;
      }
      // The next picture: one 24-bit row copied from 7 bytes back, where
      // the last picture's rows ended.
      std::vector<uint8_t> next(20, 0);
      next[8] = 7;
      next[10] = 1;
      next[12] = 1;
      next.insert(next.end(), {0x00, 0x7F, 21 - 2, 0, 7, 0});
      const Decoded n = Decode(next);
      ASSERT_FALSE(n.bitmap.empty());
      for (int i = 0; i < 21; ++i)
        ASSERT_EQ(ctest::BitmapPixel(n.bitmap, i / 3, 0)[i % 3], period[(r * h + i) % 7]) << i;
    }
  }
}

// A deflate picture whose variant is damaged (any value but 2) is failed,
// also where its zlib data, read as an LZ stream, happen to fill its rows
// with less than a row to spare: the bytes where the deflate variant's data
// begin are a whole zlib stream, which no LZ stream is.  The same bytes
// with the stream's Adler-32 broken are no zlib stream, and are read as the
// variant says.
TEST(ZevDecode, ADeflatePictureWhoseVariantIsDamagedFails) {
  // Wide colour-keyed palette pictures whose zlib data fill the LZ rows.
  for (const auto& [w, h] : {std::pair{608, 196}, std::pair{688, 156}}) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    vtools::ZevOptions options;
    options.deflateLevel = 1;
    const std::vector<uint8_t> file =
        vtools::WriteZev(vtools::DrawGamePicture("thumbnail_vlm.ZEV", w, h, vtools::GamePictureKind::Keyed), options);
    ASSERT_FALSE(file.empty());
    ASSERT_FALSE(Decode(file).bitmap.empty());
    for (const int variant : {0, 1, 3, -1}) {
      SCOPED_TRACE(variant);
      std::vector<uint8_t> damaged = file;
      PutLe16(&damaged[12], static_cast<uint32_t>(variant) & 0xFFFF);
      EXPECT_TRUE(Decode(damaged).bitmap.empty());
      std::vector<uint8_t> noZlib = damaged;
      noZlib.back() ^= 0x01;
      const Decoded lz = Decode(noZlib);
      ASSERT_FALSE(lz.bitmap.empty());
      EXPECT_EQ(ctest::BitmapWidth(lz.bitmap.data()), w);
      EXPECT_EQ(ctest::BitmapBits(lz.bitmap.data()), 8);
    }
  }
  // 24- and 32-bit pictures: the deflate data begin right after the header
  // (the LZ variant reads colour code 1 as a palette of one entry).
  for (const int bits : {24, 32}) {
    SCOPED_TRACE(bits);
    const std::vector<uint8_t> file =
        vtools::WriteZev(SmoothPicture(64, 8, bits, false), {vtools::ZevVariant::Deflate});
    std::vector<uint8_t> damaged = file;
    PutLe16(&damaged[12], 0);
    EXPECT_TRUE(Decode(damaged).bitmap.empty());
  }
}

// An LZ stream whose first two bytes pass zlib's header check (flag byte
// 0x78, then a short match 0x9C) but that inflates to no whole stream is an
// LZ picture as its variant says, and decodes to its rows.
TEST(ZevDecode, AnLzStreamThatBeginsLikeZlibDecodes) {
  std::vector<uint8_t> f(20, 0);
  f[8] = 4;  // 4x1, 24-bit: a row of 12 bytes
  f[10] = 1;
  f[12] = 1;
  const std::vector<uint8_t> literals = {1, 2, 3, 4};
  // Flags 0x78: three matches, four literals, a match.  Each match copies 2
  // bytes from 28 back in the history.
  std::vector<uint8_t> stream = {0x78, 0x9C, 0x9C, 0x9C};
  stream.insert(stream.end(), literals.begin(), literals.end());
  stream.push_back(0x9C);
  ASSERT_EQ((stream[0] * 256u + stream[1]) % 31, 0u);
  f.insert(f.end(), stream.begin(), stream.end());
  const Decoded d = Decode(f);
  ASSERT_FALSE(d.bitmap.empty());
  EXPECT_EQ(ctest::BitmapWidth(d.bitmap.data()), 4);
  // The literals begin the third pixel of the one row.
  const BYTE* p = ctest::BitmapPixel(d.bitmap, 2, 0);
  EXPECT_EQ(p[0], 1);
  EXPECT_EQ(p[1], 2);
  EXPECT_EQ(p[2], 3);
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
      {"a filter 0 row cut short", std::vector<uint8_t>(17, 0), false},
      {"a row's data, which a last filter byte above 4 leaves", std::vector<uint8_t>(18, 0), true},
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
