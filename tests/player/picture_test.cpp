// The .rbp loader and the picture operations.
#include <gtest/gtest.h>

#include <velmi_platform.h>

#include <cstring>
#include <filesystem>

#include "common/file.h"
#include "formats/le_bytes.h"
#include "player/core/display.h"
#include "player/core/pack_reader.h"
#include "player/core/picture.h"
#include "tests/player/rbp_builder.h"
#include "tests/support/temp_folder.h"

namespace {

// Each test gets its own temporary folder: `dir` is the path the test writes files through, and
// `folder` is the same path with backslashes and a trailing backslash, which is the form the
// loader takes. The canvas and screen sizes are set before any load; TearDown frees the picture
// before removing the folder.
class PictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeTempDir("pic");
    ASSERT_FALSE(dir.empty());
    folder = dir + "/";
    for (char& c : folder)
      if (c == '/') c = '\\';
    SetCanvasWidth(800);
    SetCanvasHeight(600);
    SetScreenWidth(640);
    SetScreenHeight(480);
  }
  void TearDown() override {
    pic.FreePixels();
    vtest::RemoveTree(dir);
  }
  // Writes `b` to `file`, drops any earlier pixels, then loads `name` (the file's own name when
  // none is given) from the folder with flag 0 and no pack reader. It returns the loader's result:
  // 1 on success, 0 on failure, as the tests expect.
  int Load(const std::string& file, const Bytes& b, const char* name = nullptr) {
    WriteFileBytes(dir + "/" + file, b);
    pic.FreePixels();
    return LoadPicture(&pic, name ? name : file.c_str(), folder.c_str(), 0, nullptr);
  }
  uint16_t Px(int i) const { return pic.GetPixels()[i]; }
  std::string dir, folder;
  CPicture pic;
};

TEST_F(PictureTest, EveryTypeFromAFolder) {
  ASSERT_EQ(Load("a.rbp", MakeRbp565(2, 1, {0x1234, 0xF800}, 3, 2)), 1);
  EXPECT_EQ(pic.depth, 16u);
  EXPECT_EQ(Px(1), 0xF800);
  EXPECT_EQ(pic.canvasWidth, 3);
  EXPECT_STREQ(pic.name, "a.rbp");

  // The alpha values are stored as 0 to 63. With the flag true they are spread to 0 to 255 (1
  // becomes 7, 63 becomes 255); with it false they are kept as stored.
  ASSERT_EQ(Load("k.rbp", MakeRbpAlpha(3, 1, {1, 2, 3}, {0, 1, 63}, true, 3, 1)), 1);
  EXPECT_EQ(pic.depth, 24u);
  EXPECT_EQ(pic.alpha[0], 0);
  EXPECT_EQ(pic.alpha[1], 7);
  EXPECT_EQ(pic.alpha[2], 255);
  ASSERT_EQ(Load("r.rbp", MakeRbpAlpha(3, 1, {1, 2, 3}, {0, 1, 63}, false, 3, 1)), 1);
  EXPECT_EQ(pic.alpha[1], 1);
  EXPECT_EQ(pic.alpha[2], 63);

  // Grey 8 packs to 565 as red 8>>3 = 1, green 8>>2 = 2 and blue 1, which gives 0x0800 | 0x0040 |
  // 0x0001 = 0x0841.
  ASSERT_EQ(Load("g.rbp", MakeRbpGrey(2, 1, {255, 8}, 2, 1)), 1);
  EXPECT_EQ(Px(0), 0xFFFF);
  EXPECT_EQ(Px(1), 0x0841);

  // Palette entries take 4 bytes each, with the entry's low byte first. Entry 1 (0x000000FF)
  // therefore shows 0xFF at palette[4], and pixel 0 holds index 1.
  ASSERT_EQ(Load("p.rbp", MakeRbpPalette(2, 1, {0x00FF0000u, 0x000000FFu}, {1, 0}, 2, 1)), 1);
  EXPECT_EQ(pic.depth, 8u);
  EXPECT_EQ(pic.pixels[0], 1);
  EXPECT_EQ(pic.palette[4 * 1 + 0], 0xFF);

  // JBP1: a 100-pixel-wide picture is copied out of 112-pixel rows, a 64-wide one decoded in place.
  for (int w : {100, 64}) {
    ASSERT_EQ(Load("j.rbp", MakeRbpJbp1Flat(w, 20, 200, nullptr, w, 20)), 1) << w;
    EXPECT_EQ(pic.depth, 16u);
    // The first pixel, the last of the first row and the last of the picture are each checked
    // within 8 of 200 in red and green.
    for (int i : {0, w - 1, w * 20 - 1}) {
      uint16_t p = Px(i);
      EXPECT_NEAR(int(Red8(p)), 200, 8) << w;
      EXPECT_NEAR(int(Green8(p)), 200, 8) << w;
    }
  }
  std::vector<uint8_t> alpha(32 * 16, 0);
  alpha[0] = 4;
  alpha[1] = 255;
  // In the alpha plane, 4 loads as 7, 255 stays 255 and 0 stays 0.
  ASSERT_EQ(Load("ja.rbp", MakeRbpJbp1Flat(32, 16, 100, &alpha, 32, 16)), 1);
  EXPECT_EQ(pic.depth, 24u);
  EXPECT_EQ(pic.alpha[0], 7);
  EXPECT_EQ(pic.alpha[1], 255);
  EXPECT_EQ(pic.alpha[2], 0);
}

TEST_F(PictureTest, NamesAndExtensions) {
  WriteFileBytes(dir + "/bg_x.rbp", MakeRbp565(1, 1, {7}, 1, 1));
  const char* name = "bg_x.zev";
  // With flag 1 a `.zev` name finds the `.rbp` file. pic.name takes the name that was found, and
  // flags gets its top bit set.
  ASSERT_EQ(LoadPicture(&pic, name, folder.c_str(), 1, nullptr), 1);
  EXPECT_STREQ(name, "bg_x.zev");  // the caller's text stays as it was
  EXPECT_STREQ(pic.name, "bg_x.rbp");
  EXPECT_EQ(pic.flags, 0x80000000u);
  pic.FreePixels();
  WriteFileBytes(dir + "/UP.RBP", MakeRbp565(1, 1, {7}, 1, 1));
  ASSERT_EQ(LoadPicture(&pic, "UP.RBP", folder.c_str(), 0, nullptr), 1);
  EXPECT_STREQ(pic.name, "UP.RBP");
  pic.FreePixels();
  // A folder whose last character before the backslash has a trail byte in
  // the lead-byte range (亜 is 88 9F) is still a folder.
  std::string sub = "\x88\x9f";
  // On disk the folder has the UTF-8 form of the character, while the loader is given its two-byte
  // form, so the loader must convert the path. The name "in" has no extension and still finds
  // in.rbp.
  ASSERT_TRUE(std::filesystem::create_directory(dir + "/\xe4\xba\x9c"));
  WriteFileBytes(dir + "/\xe4\xba\x9c/in.rbp", MakeRbp565(1, 1, {9}, 1, 1));
  ASSERT_EQ(LoadPicture(&pic, "in", (folder + sub + "\\").c_str(), 0, nullptr), 1);
  EXPECT_EQ(Px(0), 9);
  pic.FreePixels();
  std::string longName(64, 'a');
  // A 64-character name and a missing file both fail, and a failed load leaves no buffer owned.
  EXPECT_EQ(LoadPicture(&pic, longName.c_str(), folder.c_str(), 0, nullptr), 0);
  EXPECT_EQ(LoadPicture(&pic, "missing", folder.c_str(), 0, nullptr), 0);
  EXPECT_EQ(pic.owned, nullptr);
}

TEST_F(PictureTest, DamagedFilesFailAndUnknownTypesAreEmpty) {
  // Earlier contents must not survive as a depth with no pixels.
  ASSERT_EQ(Load("u.rbp", MakeRbpRaw("RBP5", 55, 4, 4, Bytes(32, 0))), 1);
  // Type 55 is not one the loader knows: the load succeeds with depth 32 and no pixels.
  EXPECT_EQ(pic.depth, 32u);
  EXPECT_EQ(pic.pixels, nullptr);
  const struct {
    const char* what;
    Bytes file;
  } bad[] = {
      {"short header", Bytes(20, 0)},
      {"565 body short", MakeRbpRaw("RBP5", 13, 4, 4, Bytes(31, 0))},
      {"alpha body short", MakeRbpRaw("RBP5", 1, 4, 4, Bytes(47, 0))},
      {"grey body short", MakeRbpRaw("RBP5", 90, 4, 4, Bytes(15, 0))},
      {"palette short", MakeRbpRaw("RBP5", 80, 4, 4, Bytes(1000, 0))},
      {"jbp1 length past end", MakeRbpRaw("RBP7", 30, 16, 16, Bytes(10, 0), 0xFFFFFFF0u)},
      {"jbp1 garbage", MakeRbpRaw("RBP7", 30, 16, 16, Bytes(100, 0x5A), 100)},
      {"huge size", MakeRbpRaw("RBP5", 13, 0x10000, 0x10000, Bytes(8, 0))},
  };
  for (auto& b : bad) EXPECT_EQ(Load("b.rbp", b.file), 0) << b.what;
  // A JBP1 stream whose size differs from the header's picture.
  Bytes j = MakeRbpJbp1Flat(32, 16, 100, nullptr, 32, 16);
  j[8] = 48;
  EXPECT_EQ(Load("s.rbp", j), 0);
  // Offsets larger than the file.
  Bytes o = MakeRbp565(1, 1, {7}, 1, 1);
  o[16] = 0xFF;
  o[19] = 0x7F;
  EXPECT_EQ(Load("o.rbp", o), 0);
}

TEST_F(PictureTest, PackEntriesStoredAndCoded) {
  std::string pack = dir + "/grpack_v.mlz";
  Bytes big = MakeRbp565(256, 256, std::vector<uint16_t>(256 * 256, 0x07E0), 320, 320);  // beyond the shared area
  // The last argument of WritePack is false here, for stored entries, and true below, for coded
  // ones. "A.zev" finds a.rbp, so case and extension do not matter inside the pack. The 256x256
  // picture on a 320-wide canvas does not fit the shared area.
  ASSERT_TRUE(WritePack(
      pack,
      {{"a.rbp", MakeRbp565(1, 1, {0x1F}, 1, 1)}, {"big.rbp", big}, {"p.rbp", MakeRbpPalette(1, 1, {0xFF}, {0}, 1, 1)}},
      false));
  std::string packWin = folder + "grpack_v.mlz";
  PackReader reader;
  ASSERT_EQ(LoadPicture(&pic, "A.zev", packWin.c_str(), 0, &reader), 1);
  EXPECT_EQ(Px(0), 0x1F);
  pic.FreePixels();
  ASSERT_EQ(LoadPicture(&pic, "big", packWin.c_str(), 0, &reader), 1);
  EXPECT_EQ(Px(256 * 256 - 1), 0x07E0);
  pic.FreePixels();
  // A paletted picture from the shared area gets a buffer of its own.
  ASSERT_EQ(LoadPicture(&pic, "p", packWin.c_str(), 0, &reader), 1);
  EXPECT_NE(pic.owned, SharedReadArea);
  pic.FreePixels();
  ASSERT_TRUE(WritePack(pack, {{"c.rbp", MakeRbpGrey(2, 1, {255, 8}, 2, 1)}}, true));
  PackReader fresh;
  // The rewritten pack is read through a new PackReader. Without a reader, the same pack path
  // fails to load.
  ASSERT_EQ(LoadPicture(&pic, "c", packWin.c_str(), 0, &fresh), 1);
  EXPECT_EQ(Px(1), 0x0841);
  pic.FreePixels();
  EXPECT_EQ(LoadPicture(&pic, "c", packWin.c_str(), 0, nullptr), 0);
}

// A failed allocation of the pixels or of the alpha plane leaves the picture
// empty, never with the old size over a new buffer.
TEST(PictureOps, CreateBlankFailureLeavesThePictureEmpty) {
  SetScreenWidth(640);
  SetCanvasWidth(800);
  SetScreenHeight(480);
  SetCanvasHeight(600);
  // kind 2 makes one allocation and kind 3 makes two, the pixels and then the alpha plane, so the
  // cases fail each allocation in turn. After a failure depth is 32, the same as for an unknown
  // type.
  struct Case {
    int failAfter;  // LocalAlloc calls that succeed first
    int kind;
  } cases[] = {{0, 2}, {0, 3}, {1, 3}};
  for (const Case& c : cases) {
    CPicture p;
    // The picture starts filled and sized 8x6, so that the failing call has old buffers and an old
    // size to drop.
    ASSERT_EQ(CPicture::CreateBlank(&p, 8, 6, 0x11, 3), 1);
    VelmiFailLocalAlloc(c.failAfter);
    EXPECT_EQ(CPicture::CreateBlank(&p, 16, 12, 0, c.kind), 0) << c.failAfter << " " << c.kind;
    VelmiFailLocalAlloc(-1);
    EXPECT_EQ(p.pixels, nullptr);
    EXPECT_EQ(p.owned, nullptr);
    EXPECT_EQ(p.alpha, nullptr);
    EXPECT_EQ(p.width, 0u);
    EXPECT_EQ(p.height, 0u);
    EXPECT_EQ(p.canvasWidth, 0);
    EXPECT_EQ(p.depth, 32u);
    // The picture takes a new size afterwards.
    ASSERT_EQ(CPicture::CreateBlank(&p, 16, 12, 0, c.kind), 1);
    EXPECT_EQ(p.width, 16u);
    p.FreePixels();
  }
}

TEST(PictureOps, TintDarkenComposeThumbnailStamp) {
  SetScreenWidth(640);
  SetCanvasWidth(800);
  SetScreenHeight(480);
  SetCanvasHeight(600);
  CPicture p;
  ASSERT_EQ(CPicture::CreateBlank(&p, 4, 2, 0, 3), 1);
  EXPECT_EQ(p.depth, 24u);
  EXPECT_EQ(p.canvasWidth, 5);
  p.GetPixels()[0] = PackRgb565(100, 100, 100);
  // Percents are packed as red | green << 8 | blue << 16. Grey 100 stores as red 96, green 100,
  // blue 96, which gives 96 at 100%, 200 at 200% and 48 at 50%.
  CPicture::TintPercent(&p, 100 | 200 << 8 | 50 << 16);
  EXPECT_EQ(p.GetPixels()[0], PackRgb565(96, 200, 48));
  p.GetPixels()[1] = PackRgb565(200, 200, 200);
  CPicture::TintPercent(&p, 100 | 200 << 8 | 100 << 16);
  // 200 at 200% is capped at 0xFC, the top of the 6-bit green channel.
  EXPECT_EQ(Green8(p.GetPixels()[1]), 0xFCu);  // saturates
  // Depth 24 pixels are 2 bytes apart: every pixel darkens, the alpha stays.
  for (int i = 0; i < 8; ++i) p.GetPixels()[i] = 0xFFFF, p.alpha[i] = 9;
  // Darkening by 128 halves the channels: red 0xF8 becomes 0x7C and green 0xFC becomes 0x7E.
  CPicture::Darken(&p, 128);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(p.GetPixels()[i], PackRgb565(0x7C, 0x7E, 0x7C)) << i;
  EXPECT_EQ(p.alpha[7], 9);
  CPicture empty;
  CPicture::TintPercent(&empty, 0);  // no pixels: nothing to do
  CPicture::Darken(&empty, 0);

  CPicture target, src;
  CPicture::CreateBlank(&target, 4, 4, 0, 2);
  CPicture::CreateBlank(&src, 2, 2, 0xFF, 3);
  // At (3,3) only target pixel 15 (row 3, column 3) is covered; the rest of the 5x5 area falls
  // outside the target.
  CPicture::AlphaCompose(&target, &src, 3, 3, 0, 0, 5, 5);  // clipped to one pixel
  EXPECT_EQ(target.GetPixels()[15], 0xFFFF);
  EXPECT_EQ(target.GetPixels()[14], 0);
  // At (-1,-1) only source pixel (1,1) lands on the target, at pixel 0.
  CPicture::AlphaCompose(&target, &src, -1, -1, 0, 0, 2, 2);
  EXPECT_EQ(target.GetPixels()[0], 0xFFFF);
  EXPECT_EQ(target.GetPixels()[1], 0);

  std::vector<uint16_t> screen(640 * 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) screen[y * 640 + x] = (x % 4 < 2) ? 0xFFFF : 0x0000;
  DWORD size = 0;
  // Each thumbnail pixel averages a 4x4 block. The stripes are two white and two black, so the
  // average is half white. The size is a 54-byte header plus 2 bytes per pixel.
  BYTE* bmp = MakeThumbnailBmp(screen.data(), 640, 480, 160, 120, &size);
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(size, 54u + 160 * 120 * 2);
  EXPECT_EQ(bmp[0], 'B');
  uint16_t first = GetLe16(bmp + 54);
  EXPECT_EQ(first, PackRgb565(0xF8 / 2, 0xFC / 2, 0xF8 / 2));  // 4x4 box average
  LocalFree(bmp);
  std::vector<uint16_t> small(100 * 100, 0xFFFF);
  // A screen smaller than the thumbnail gives all-zero pixel bytes.
  bmp = MakeThumbnailBmp(small.data(), 100, 100, 160, 120, &size);
  ASSERT_NE(bmp, nullptr);
  int nonZero = 0;
  for (DWORD i = 54; i < size; ++i) nonZero += bmp[i] != 0;
  EXPECT_EQ(nonZero, 0);
  LocalFree(bmp);

  uint32_t s = PackDateTime("2008-10-24 16:48:30");
  // Bits from 25 hold the year minus 2000; then come the month (21–24), day (16–20), hour (11–15)
  // and minute (5–10), and the low 5 bits hold the seconds halved (30 gives 15).
  EXPECT_EQ(s >> 25, 8u);
  EXPECT_EQ((s >> 21) & 15, 10u);
  EXPECT_EQ((s >> 16) & 31, 24u);
  EXPECT_EQ((s >> 11) & 31, 16u);
  EXPECT_EQ((s >> 5) & 63, 48u);
  EXPECT_EQ(s & 31, 15u);
  p.FreePixels();
  target.FreePixels();
  src.FreePixels();
}

TEST_F(PictureTest, SaveHeaderChecksOffsets) {
  // The save file starts with the magic "YMN3". Its layout: thumbnail offset as a little-endian
  // 32-bit value at 4, date text at 8, icon at 92, script name at 106. In the BMP, the width is at
  // +18, the height at +22 and the pixels at +54.
  Bytes save(200, 0);
  std::memcpy(save.data(), "YMN3", 4);
  std::memcpy(save.data() + 8, "2008-10-24 16:48:30", 19);
  save[92] = 5;
  std::memcpy(save.data() + 106, "scene01", 8);
  // Embedded 2x2 BMP after the header's 128 bytes (rows bottom-up).
  size_t bmp = 128;
  save.resize(bmp + 54 + 8, 0);
  save[4] = uint8_t(bmp);
  save[bmp + 18] = 2;
  save[bmp + 22] = 2;
  save[bmp + 54] = 0x11;  // bottom-left pixel
  WriteFileBytes(dir + "/save001.dat", save);
  char script[16];
  uint32_t icon = 0, stamp = 0;
  ASSERT_EQ(ReadSaveHeader(&pic, "save001.dat", folder.c_str(), script, sizeof script, &icon, &stamp), 1);
  EXPECT_EQ(icon, 5u);
  EXPECT_STREQ(script, "scene01");
  EXPECT_EQ(stamp, PackDateTime("2008-10-24 16:48:30"));
  // The first stored row is the bottom one, so its left pixel becomes pixel 2 once the rows are
  // turned top-down.
  EXPECT_EQ(Px(2), 0x11);  // turned top-down
  pic.FreePixels();
  // A thumbnail whose offset or size does not fit leaves the picture empty;
  // the header still reads, so that the save can be chosen and loaded.
  struct Case {
    const char* what;
    uint32_t offset;
    uint8_t width;
  };
  const Case cases[] = {{"offset past the file", 0xFFF0, 2},
                        {"offset 0xFFFFFFFF", 0xFFFFFFFF, 2},
                        {"offset 0, the header itself", 0, 2},
                        {"offset inside the header", 4, 2},
                        {"larger than the bytes that follow", uint32_t(bmp), 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes damaged = save;
    PutLe32(damaged.data() + 4, c.offset);
    damaged[bmp + 18] = c.width;
    WriteFileBytes(dir + "/save002.dat", damaged);
    pic.FreePixels();
    // save001 is read first so that the picture holds pixels, and the damaged read must then clear
    // them.
    ASSERT_EQ(ReadSaveHeader(&pic, "save001.dat", folder.c_str(), script, sizeof script, &icon, &stamp), 1);
    ASSERT_NE(pic.pixels, nullptr);
    script[0] = 0;
    icon = stamp = 0;
    EXPECT_EQ(ReadSaveHeader(&pic, "save002.dat", folder.c_str(), script, sizeof script, &icon, &stamp), 1);
    EXPECT_EQ(pic.pixels, nullptr);
    EXPECT_EQ(icon, 5u);
    EXPECT_STREQ(script, "scene01");
    EXPECT_EQ(stamp, PackDateTime("2008-10-24 16:48:30"));
  }
  save[0] = 'X';
  WriteFileBytes(dir + "/save004.dat", save);
  // With a wrong magic the read fails, and the stamp is set to 0.
  EXPECT_EQ(ReadSaveHeader(&pic, "save004.dat", folder.c_str(), script, sizeof script, &icon, &stamp), 0);
  EXPECT_EQ(stamp, 0u);
}

}  // namespace
