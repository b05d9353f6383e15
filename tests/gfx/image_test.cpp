// CImage over real files: decoding once per name, failures, stretched and blended drawing.

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "gfx/Image.h"
#include "platform/gdi/diagnostics.h"
#include "tests/platform/gdi/GdiFixture.h"
#include "tests/support/Golden.h"
#include "tests/support/TempDir.h"

using namespace gdi_test;

namespace {

// Each test writes its pictures into a temporary folder of its own, so CImage reads real files and
// no test meets another's. The helpers return paths already widened for LoadFromFile.
class ImageTest : public ::testing::Test {
 protected:
  // A picture of one colour (0x00RRGGBB), or with a second colour in its left column.
  std::u16string Png(const char* name, int w, int h, uint32_t rgb, uint32_t left = 0xFFFFFFFF) {
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, rgb);
    // The default has its top byte set, which no 0x00RRGGBB colour has, so even a white left
    // column (0x00FFFFFF) can be asked for.
    if (left != 0xFFFFFFFF)
      for (int y = 0; y < h; ++y) pixels[static_cast<size_t>(y) * w] = left;
    const std::string path = (dir / name).string();
    // EXPECT and not ASSERT: the ASSERT macros return without a value, which does not compile in a
    // function returning a string.
    EXPECT_TRUE(pelmora::test::WritePng(path, pixels.data(), w, h, w));
    return Wide(path);
  }
  std::u16string File(const char* name, const std::string& bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a test opens the path.
    std::ofstream((dir / name).string(), std::ios::binary) << bytes;
    return Wide((dir / name).string());
  }
  // One UTF-16 unit per byte, which is right for ASCII paths only.
  static std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }
  TempDir temp;
  // Must stay below temp: members are initialised in order of declaration, and this one reads
  // temp.
  const std::filesystem::path dir = temp.Root();
};

TEST_F(ImageTest, HalfOpacityBlackOverWhiteIsHalfGrey) {
  CImage image;
  ASSERT_TRUE(image.LoadFromFile(nullptr, Png("black.png", 4, 4, 0).c_str()));
  ASSERT_TRUE(image.IsLoaded());
  TestDC target(6, 6);
  // Sides of -1 mean the picture's own 4 x 4, so it covers pixels 1 to 4 each way and (5, 5) is
  // the first one outside. Half of white is 127.5, expected as 127, or 0x7F.
  EXPECT_EQ(image.DrawBlended(target.dc, 1, 1, 50, -1, -1, 0xC0C0C0), 1);
  EXPECT_EQ(GetPixel(target.dc, 1, 1), 0x7F7F7Fu);
  EXPECT_EQ(GetPixel(target.dc, 4, 4), 0x7F7F7Fu);
  EXPECT_EQ(GetPixel(target.dc, 5, 5), kWhite);
  EXPECT_EQ(GetPixel(target.dc, 0, 0), kWhite);
}

TEST_F(ImageTest, BlendReachesEveryPixelOfRowsNotAMultipleOfFour) {
  CImage image;
  ASSERT_TRUE(image.LoadFromFile(nullptr, Png("red.png", 10, 2, 0xFF0000).c_str()));
  // One pixel wider and one taller than the 239 x 3 that is drawn, so the last column and row show
  // any overrun. 239 is 4 * 59 + 3, so a loop working in whole groups of four would miss three
  // pixels in each row.
  TestDC target(240, 4);
  image.DrawBlended(target.dc, 0, 0, 100, 239, 3, 0xC0C0C0);
  EXPECT_EQ(GetPixel(target.dc, 238, 0), kRed);  // the top-right pixel
  EXPECT_EQ(GetPixel(target.dc, 0, 2), kRed);
  EXPECT_EQ(GetPixel(target.dc, 238, 2), kRed);
  EXPECT_EQ(GetPixel(target.dc, 239, 0), kWhite);
  EXPECT_EQ(GetPixel(target.dc, 0, 3), kWhite);
  image.DrawBlended(target.dc, 0, 0, 0, 239, 3, 0xC0C0C0);  // opacity 0 changes nothing
  EXPECT_EQ(GetPixel(target.dc, 100, 1), kRed);
}

TEST_F(ImageTest, KeyColouredPicturePixelsKeepTheTarget) {
  CImage image;
  ASSERT_TRUE(image.LoadFromFile(nullptr, Png("keyed.png", 3, 1, 0x000000, 0x008080).c_str()));
  TestDC target(3, 1, kBlue);
  image.DrawBlended(target.dc, 0, 0, 100, -1, -1, 0x808000);  // COLORREF of 0x008080
  // At full opacity a pixel is either replaced or skipped: the keyed left column leaves the blue,
  // and the black beside it covers it.
  EXPECT_EQ(GetPixel(target.dc, 0, 0), kBlue);
  EXPECT_EQ(GetPixel(target.dc, 1, 0), kBlack);
}

TEST_F(ImageTest, TheSamePathDecodesOnceAndAnotherCaseIsAnotherFile) {
  const std::u16string upper = Png("BG.png", 3, 3, 0x0000FF);
  const std::u16string lower = Png("bg.png", 3, 3, 0xFF0000);
  // Only the names are compared here. On a file system that ignores case the second write would
  // replace the first picture, and the check for blue below would fail.
  ASSERT_NE(upper, lower);
  CImage image;
  TestDC target(3, 3);
  ASSERT_TRUE(image.LoadFromFile(nullptr, upper.c_str()));
  image.DrawBlended(target.dc, 0, 0, 100, -1, -1, 0xC0C0C0);
  ASSERT_EQ(GetPixel(target.dc, 1, 1), kBlue);
  ASSERT_TRUE(image.LoadFromFile(nullptr, lower.c_str()));
  image.DrawBlended(target.dc, 0, 0, 100, -1, -1, 0xC0C0C0);
  EXPECT_EQ(GetPixel(target.dc, 1, 1), kRed);
  // The very same path again is not decoded a second time: it would fail without the file.
  HBITMAP loaded = image.bitmap;
  std::filesystem::remove(dir / "bg.png");
  // A missing file under a new name returns false, so true here comes from the path remembered by
  // the load before.
  EXPECT_TRUE(image.LoadFromFile(nullptr, lower.c_str()));
  EXPECT_EQ(image.bitmap, loaded);
  EXPECT_TRUE(image.IsLoaded());
}

TEST_F(ImageTest, MissingFilesFailAndDropTheEarlierPicture) {
  CImage image;
  EXPECT_FALSE(image.LoadFromFile(nullptr, Wide((dir / "none.png").string()).c_str()));
  EXPECT_FALSE(image.IsLoaded());
  ASSERT_TRUE(image.LoadFromFile(nullptr, Png("one.png", 2, 2, 0).c_str()));
  // The failed load must also drop one.png; keeping it would show an outdated picture under the
  // new name.
  EXPECT_FALSE(image.LoadFromFile(nullptr, Wide((dir / "other.png").string()).c_str()));
  EXPECT_FALSE(image.IsLoaded());
  TestDC target(4, 4);
  image.DrawStretched(target.dc, 0, 0, 4, 4);
  image.DrawBlended(target.dc, 0, 0, 50, 4, 4, 0xC0C0C0);
  // Ink is the rectangle of changed pixels, so a right edge of 0 means that neither call drew
  // anything.
  EXPECT_EQ(target.Ink().right, 0);
}

TEST_F(ImageTest, BadFilesOpenButDoNotLoad) {
  std::string png(1024, '\0');
  {
    std::vector<uint32_t> pixels(64 * 64, 0x123456);
    const std::string path = (dir / "full.png").string();
    ASSERT_TRUE(pelmora::test::WritePng(path, pixels.data(), 64, 64, 64));
    std::ifstream in(path, std::ios::binary);
    png.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::string huge = png;
  // A PNG's width is a big-endian number at bytes 16 to 19, after the 8-byte signature and the
  // first chunk's length and type. 0x00005000 is 20480.
  huge[16] = 0x00;
  huge[17] = 0x00;
  huge[18] = 0x50;  // 20480 pixels wide
  huge[19] = 0x00;
  const std::pair<const char*, std::string> cases[] = {
      {"truncated.png", png.substr(0, png.size() / 3)},
      {"huge.png", huge},
      {"text.png", "this is not a picture\n"},
      {"empty.png", ""},
  };
  for (const auto& [name, bytes] : cases) {
    CImage image;
    // The return value tells only that the file could be opened; whether it held a usable picture
    // is for IsLoaded to say. Callers need both.
    EXPECT_TRUE(image.LoadFromFile(nullptr, File(name, bytes).c_str())) << name;
    EXPECT_FALSE(image.IsLoaded()) << name;
    EXPECT_EQ(image.GetWidth(), 0) << name;
  }
}

TEST_F(ImageTest, LoadsReloadsAndFailuresLeaveNoObjectBehind) {
  const std::u16string one = Png("one.png", 5, 5, 0x112233), two = Png("two.png", 3, 7, 0x445566);
  const std::u16string bad = File("bad.png", "not a picture");
  // Counted before the target and the image exist, so the closing brace below must release
  // everything they made, including the picture that two.png replaced.
  const int before = GdiLiveObjectCount();
  {
    TestDC target(8, 8);
    CImage image;
    ASSERT_TRUE(image.LoadFromFile(target.dc, one.c_str()));
    image.DrawBlended(target.dc, 0, 0, 30, 8, 8, 0x808000);
    ASSERT_TRUE(image.LoadFromFile(target.dc, two.c_str()));  // replaces the first picture
    image.DrawBlended(target.dc, 0, 0, 30, -1, -1, 0xC0C0C0);
    image.DrawStretched(target.dc, 0, 0, 8, 8);
    EXPECT_TRUE(image.LoadFromFile(target.dc, bad.c_str()));
    EXPECT_FALSE(image.IsLoaded());
    EXPECT_FALSE(image.LoadFromFile(target.dc, u"/nonexistent/picture.png"));
  }
  EXPECT_EQ(GdiLiveObjectCount(), before);
}

TEST_F(ImageTest, DrawStretchedAtOwnSizeOrExactlyTheGivenOne) {
  CImage image;
  ASSERT_TRUE(image.LoadFromFile(nullptr, Png("blue.png", 3, 2, 0x0000FF).c_str()));
  EXPECT_EQ(image.GetWidth(), 3);
  EXPECT_EQ(image.GetHeight(), 2);
  TestDC own(10, 10);
  image.DrawStretched(own.dc, 1, 2, -1, -1);
  // The right and bottom edges are exclusive: 1 + 3 and 2 + 2 for the picture's own size, and
  // below 1 + 7 and 1 + 5 for the size given.
  EXPECT_EQ(own.Ink(), (RECT{1, 2, 4, 4}));
  TestDC stretched(10, 10);
  image.DrawStretched(stretched.dc, 1, 1, 7, 5);
  EXPECT_EQ(stretched.Ink(), (RECT{1, 1, 8, 6}));
  EXPECT_EQ(GetPixel(stretched.dc, 7, 5), kBlue);
}

}  // namespace
