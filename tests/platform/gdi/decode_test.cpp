// Picture decoding through the caller's read callback: the formats that decode, and bad input
// (truncated, corrupt, huge, not a picture) that leaves no bitmap.

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "platform/gdi/imgdecmp.h"
#include "tests/platform/gdi/GdiFixture.h"

using namespace gdi_test;

namespace {

using Bytes = std::vector<uint8_t>;

struct Reader {
  const Bytes* data;
  size_t at = 0;
};

DWORD Read(LPSTR buffer, DWORD max, LPARAM lParam) {
  Reader* r = reinterpret_cast<Reader*>(lParam);
  const size_t n = std::min<size_t>(max, r->data->size() - r->at);
  if (n) std::memcpy(buffer, r->data->data() + r->at, n);
  r->at += n;
  return static_cast<DWORD>(n);
}

HBITMAP Decode(const Bytes& data, int maxSide = 10000) {
  Reader reader{&data};
  HBITMAP bitmap = reinterpret_cast<HBITMAP>(1);  // must be overwritten
  BYTE buffer[1024];
  DecompressImageInfo info{};
  info.dwSize = 60;
  info.pbBuffer = buffer;
  info.dwBufferMax = sizeof buffer;
  info.phBM = &bitmap;
  info.iBitDepth = 32;
  info.lParam = reinterpret_cast<LPARAM>(&reader);
  info.iScale = 100;
  info.iMaxWidth = maxSide;
  info.iMaxHeight = maxSide;
  info.pfnGetData = Read;
  info.crTransparentOverride = 0xFFFFFFFF;
  const HRESULT hr = DecompressImageIndirect(&info);
  EXPECT_EQ(hr == S_OK, bitmap != nullptr);
  return bitmap;
}

// A 48 x 16 picture of three 16 x 16 blocks, red, green and blue, whose last pixel is black
// at half transparency. Blocks that large keep their colour through JPEG.
SDL_Surface* Sample() {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 48, 16, 32, SDL_PIXELFORMAT_ARGB8888);
  uint32_t* p = static_cast<uint32_t*>(s->pixels);
  const uint32_t blocks[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 48; ++x) p[y * (s->pitch / 4) + x] = blocks[x / 16];
  p[15 * (s->pitch / 4) + 47] = 0x80000000;
  return s;
}

Bytes Encode(int (*save)(SDL_Surface*, SDL_RWops*)) {
  SDL_Surface* s = Sample();
  Bytes out(1 << 16);
  SDL_RWops* rw = SDL_RWFromMem(out.data(), static_cast<int>(out.size()));
  EXPECT_EQ(save(s, rw), 0);
  out.resize(static_cast<size_t>(SDL_RWtell(rw)));
  SDL_RWclose(rw);
  SDL_FreeSurface(s);
  return out;
}

int SavePng(SDL_Surface* s, SDL_RWops* rw) { return IMG_SavePNG_RW(s, rw, 0); }
int SaveBmp(SDL_Surface* s, SDL_RWops* rw) { return SDL_SaveBMP_RW(s, rw, 0); }
int SaveJpg(SDL_Surface* s, SDL_RWops* rw) { return IMG_SaveJPG_RW(s, rw, 0, 100); }

// A 2 x 1 GIF: a red and a blue pixel.
const Bytes kGif = {'G',  'I',  'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0, 0xFF, 0,    0, 0,   0,
                    0xFF, 0x2C, 0,   0,   0,   0,   2, 0, 1, 0, 0,    2, 2, 0x44, 0x0A, 0, 0x3B};

Bytes DataFile(const char* name) {
  const char* root = std::getenv("PELMORA_SOURCE_DIR");
  const std::string path = std::string(root ? root : ".") + "/tests/platform/gdi/data/" + name;
  Bytes out(1 << 16);
  FILE* f = std::fopen(path.c_str(), "rb");
  EXPECT_NE(f, nullptr) << path;
  if (!f) return {};
  out.resize(std::fread(out.data(), 1, out.size(), f));
  std::fclose(f);
  return out;
}

COLORREF PixelOf(HBITMAP bitmap, int x, int y) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  const COLORREF c = GetPixel(dc, x, y);
  SelectObject(dc, old);
  DeleteDC(dc);
  return c;
}

BITMAP SizeOf(HBITMAP bitmap) {
  BITMAP bm{};
  GetObjectW(bitmap, sizeof bm, &bm);
  return bm;
}

TEST(Decode, PngBmpJpegAndGifDecode) {
  struct Case {
    const char* format;
    Bytes data;
    int tolerance;  // JPEG is lossy
  };
  const Case cases[] = {{"PNG", Encode(SavePng), 0}, {"BMP", Encode(SaveBmp), 0}, {"JPEG", Encode(SaveJpg), 40}};
  for (const Case& c : cases) {
    HBITMAP bm = Decode(c.data);
    ASSERT_NE(bm, nullptr) << c.format;
    EXPECT_EQ(SizeOf(bm).bmWidth, 48) << c.format;
    EXPECT_EQ(SizeOf(bm).bmHeight, 16) << c.format;
    const COLORREF expected[3] = {kRed, 0x00FF00, kBlue};
    for (int x = 0; x < 3; ++x) {
      const COLORREF got = PixelOf(bm, 8 + 16 * x, 8);
      for (int shift : {0, 8, 16})
        EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((expected[x] >> shift) & 0xFF),
                    c.tolerance)
            << c.format << " x " << x;
    }
    if (std::string(c.format) == "PNG") {
      EXPECT_EQ(PixelOf(bm, 47, 15), RGB(127, 127, 127));  // half-transparent black over white
    }
    DeleteObject(bm);
  }
  HBITMAP gif = Decode(kGif);
  ASSERT_NE(gif, nullptr);
  EXPECT_EQ(PixelOf(gif, 0, 0), kRed);
  EXPECT_EQ(PixelOf(gif, 1, 0), kBlue);
  DeleteObject(gif);
}

Bytes PngHeader(uint32_t width, uint32_t height) {
  Bytes png = Encode(SavePng);
  for (int i = 0; i < 4; ++i) {
    png[16 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
    png[20 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
  }
  return png;
}

TEST(Decode, WebPDecodes) {
  // 48 x 16: red, with the right third blue (lossless); plain red (lossy).
  HBITMAP lossless = Decode(DataFile("blocks-lossless.webp"));
  ASSERT_NE(lossless, nullptr);
  EXPECT_EQ(SizeOf(lossless).bmWidth, 48);
  EXPECT_EQ(SizeOf(lossless).bmHeight, 16);
  EXPECT_EQ(PixelOf(lossless, 5, 5), kRed);
  EXPECT_EQ(PixelOf(lossless, 40, 5), kBlue);
  DeleteObject(lossless);
  Bytes lossy = DataFile("red-lossy.webp");
  HBITMAP bm = Decode(lossy);
  ASSERT_NE(bm, nullptr);
  EXPECT_NEAR(GetRValue(PixelOf(bm, 24, 8)), 255, 8);
  EXPECT_NEAR(GetBValue(PixelOf(bm, 24, 8)), 0, 8);
  DeleteObject(bm);
  lossy.resize(lossy.size() - 10);
  EXPECT_EQ(Decode(lossy), nullptr);  // truncated
}

TEST(Decode, BadInputLeavesNoBitmap) {
  const Bytes png = Encode(SavePng);
  Bytes corrupt = png;
  for (size_t i = 40; i < corrupt.size(); ++i) corrupt[i] ^= 0x5A;
  Bytes bmpHuge = Encode(SaveBmp);
  bmpHuge[18] = 0xFF;  // width 0x...FF: far over the limit
  bmpHuge[19] = 0xFF;
  bmpHuge[20] = 0x00;
  bmpHuge[21] = 0x01;
  const std::pair<const char*, Bytes> cases[] = {
      {"empty", {}},
      {"not a picture", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
      {"truncated PNG", Bytes(png.begin(), png.begin() + png.size() / 2)},
      {"PNG signature only", Bytes(png.begin(), png.begin() + 8)},
      {"corrupt PNG", corrupt},
      {"PNG over 16384 wide", PngHeader(16385, 1)},
      {"PNG over 64 MB", PngHeader(5000, 4000)},
      {"BMP over the limit", bmpHuge},
      {"truncated GIF", Bytes(kGif.begin(), kGif.begin() + 20)},
      {"truncated JPEG header", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00}},
  };
  for (const auto& [what, data] : cases) EXPECT_EQ(Decode(data), nullptr) << what;
}

TEST(Decode, GifTransparencyAndInterlaceAndAHostileFrame) {
  // The 2 x 1 picture with a graphic control block marking index 0 transparent.
  Bytes transparent(kGif.begin(), kGif.begin() + 19);
  const Bytes control = {0x21, 0xF9, 4, 1, 0, 0, 0, 0};
  transparent.insert(transparent.end(), control.begin(), control.end());
  transparent.insert(transparent.end(), kGif.begin() + 19, kGif.end());
  HBITMAP bm = Decode(transparent);
  ASSERT_NE(bm, nullptr);
  EXPECT_EQ(PixelOf(bm, 0, 0), kWhite);  // transparent: white behind it
  EXPECT_EQ(PixelOf(bm, 1, 0), kBlue);
  DeleteObject(bm);

  // 1 x 2 interlaced: the stored rows are 0 then 1 either way; a frame of more rows than the
  // code stream holds fails.
  Bytes interlaced = kGif;
  interlaced[6] = 1;
  interlaced[8] = 2;
  interlaced[24] = 1;
  interlaced[26] = 2;
  interlaced[28] = 0x40;
  bm = Decode(interlaced);
  ASSERT_NE(bm, nullptr);
  EXPECT_EQ(PixelOf(bm, 0, 0), kRed);
  EXPECT_EQ(PixelOf(bm, 0, 1), kBlue);
  DeleteObject(bm);
  Bytes tooTall = kGif;
  tooTall[26] = 9;
  EXPECT_EQ(Decode(tooTall), nullptr);

  // A fuzzed file on which the system GIF reader writes out of bounds: its frame runs past the
  // end of the data, so it is refused.
  const Bytes hostile = DataFile("gif-frame-overrun.gif");
  ASSERT_EQ(hostile.size(), 316u);
  EXPECT_EQ(Decode(hostile), nullptr);
}

TEST(Decode, PngChunksPastTheEndAreRefusedAtOnce) {
  // Fuzzed: a chunk claims far more bytes than the file has; the system PNG reader would spend
  // minutes on it.
  const Bytes hostile = DataFile("png-chunk-overrun.png");
  ASSERT_EQ(hostile.size(), 465u);
  EXPECT_EQ(Decode(hostile), nullptr);
  Bytes noEnd = Encode(SavePng);
  noEnd.resize(noEnd.size() - 12);  // without IEND
  EXPECT_EQ(Decode(noEnd), nullptr);
}

TEST(Decode, LargePicturesShrinkToTheMaximumSize) {
  HBITMAP bm = Decode(Encode(SavePng), 24);
  ASSERT_NE(bm, nullptr);
  EXPECT_EQ(SizeOf(bm).bmWidth, 24);
  EXPECT_EQ(SizeOf(bm).bmHeight, 8);
  EXPECT_EQ(PixelOf(bm, 20, 4), kBlue);
  DeleteObject(bm);
}

}  // namespace
