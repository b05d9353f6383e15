// One picture with every primitive and some text, compared with its reference. Text pixels may
// move by a few grey levels between FreeType versions, hence the tolerance.

#include <gtest/gtest.h>

#include "platform/gdi/objects.h"
#include "tests/platform/gdi/GdiFixture.h"
#include "tests/support/Golden.h"

using namespace gdi_test;

namespace {

// Paints shapes, lines, gradients, blits, an icon and several lines of text onto one 240 by 200
// light grey surface and compares the whole with a stored picture. Pens and brushes live in short
// blocks, so a Tools object ends before the next one begins. Font builds the font for each text
// line from a table, and the result is written out as a PNG before the comparison, so it can be
// looked at when the test fails.
HFONT Font(LONG height, LONG weight, bool italic, bool underline) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfItalic = italic;
  lf.lfUnderline = underline;
  const char16_t face[] = u"Tahoma";
  std::copy(face, face + 7, lf.lfFaceName);
  return CreateFontIndirectW(&lf);
}

TEST(Showcase, EveryPrimitiveAndSomeText) {
  TestDC t(240, 200, 0xF0F0F0);
  HDC dc = t.dc;
  {
    Tools tools(dc, CreatePen(PS_SOLID, 1, kBlack), CreateSolidBrush(RGB(255, 200, 0)));
    Rectangle(dc, 5, 5, 45, 35);
    RoundRect(dc, 50, 5, 95, 35, 12, 12);
    Ellipse(dc, 100, 5, 140, 35);
    const POINT triangle[3] = {{150, 35}, {170, 5}, {190, 35}};
    Polygon(dc, triangle, 3);
  }
  {
    Tools tools(dc, CreatePen(PS_SOLID, 3, RGB(0, 128, 0)), CreateSolidBrush(kBlue));
    MoveToEx(dc, 195, 5, nullptr);
    LineTo(dc, 235, 35);
    const POINT zigzag[5] = {{5, 45}, {20, 60}, {35, 45}, {50, 60}, {65, 45}};
    Polyline(dc, zigzag, 5);
  }
  {
    Tools tools(dc, CreatePen(PS_NULL, 1, 0), CreateSolidBrush(RGB(200, 0, 200)));
    Rectangle(dc, 70, 42, 100, 62);
  }
  // Two bands meet at y = 52, where both are white: the first runs from blue to white, the second
  // back to blue. Neighbouring bands need their own vertices, because a vertex also fixes a corner
  // of its rectangle.
  TRIVERTEX v[4] = {{105, 40, 0x2000, 0x4000, 0xC000, 0},
                    {235, 52, 0xFF00, 0xFF00, 0xFF00, 0},
                    {105, 52, 0xFF00, 0xFF00, 0xFF00, 0},
                    {235, 64, 0x2000, 0x4000, 0xC000, 0}};
  GRADIENT_RECT bands[2] = {{0, 1}, {2, 3}};
  GradientFill(dc, v, 4, bands, 2, GRADIENT_FILL_RECT_V);
  for (int i = 0; i < 20; ++i) SetPixel(dc, 5 + 2 * i, 68, kRed);

  TestDC checker(4, 4);
  // Green squares are the key further down: the stretched copy shows both colours, the keyed one
  // lets the grey surface through between the black squares.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) SetPixel(checker.dc, x, y, ((x + y) & 1) ? kBlack : 0x00FF00);
  StretchBlt(dc, 5, 75, 32, 32, checker.dc, 0, 0, 4, 4, SRCCOPY);
  TransparentImage(dc, 42, 75, 32, 32, checker.bitmap, 0, 0, 4, 4, 0x00FF00);
  uint32_t argb[16 * 16];
  // Alpha grows with the column, from 0 to 15 * 17 = 255, so the icon fades in from left to right.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) argb[y * 16 + x] = (static_cast<uint32_t>(x * 17) << 24) | 0xC00000;
  HICON icon = gdi::CreateIconFromArgb(16, 16, argb);
  DrawIconEx(dc, 80, 75, icon, 32, 32, 0, nullptr, DI_NORMAL);
  DestroyIcon(icon);

  SetBkMode(dc, TRANSPARENT);
  struct Line {
    LONG height, weight;
    bool italic, underline;
    UINT format;
    const char16_t* text;
    RECT rect;
  };
  const Line lines[] = {
      {14, FW_NORMAL, false, false, DT_SINGLELINE, u"Plain 14 & more", {118, 72, 238, 88}},
      {14, FW_BOLD, false, false, DT_SINGLELINE | DT_RIGHT, u"Bold, right", {118, 88, 238, 104}},
      {-12, FW_NORMAL, true, true, DT_SINGLELINE | DT_CENTER, u"italic underlined", {118, 104, 238, 120}},
      {13,
       FW_NORMAL,
       false,
       false,
       DT_WORDBREAK | DT_CENTER,
       u"Word wrap at spaces across a narrow box \u2192 \u2312 \u00e9\u00e8",
       {5, 125, 120, 195}},
      {28, 600, false, false, DT_SINGLELINE | DT_CENTER | DT_VCENTER, u"12 31", {125, 125, 235, 195}},
  };
  for (const Line& l : lines) {
    HFONT f = Font(l.height, l.weight, l.italic, l.underline);
    HGDIOBJ old = SelectObject(dc, f);
    // Weight 600 occurs in one entry, the large digits, and serves as the mark for red text.
    SetTextColor(dc, l.weight == 600 ? RGB(200, 0, 0) : RGB(20, 20, 60));
    // DrawTextW takes a rectangle it may change, so it gets a copy of the constant table entry.
    RECT r = l.rect;
    DrawTextW(dc, l.text, -1, &r, l.format);
    SelectObject(dc, old);
    DeleteObject(f);
  }
  const std::vector<uint32_t> pixels = t.Pixels();
  pelmora::test::WritePng(pelmora::test::OutputDir() + "/gdi/showcase.png", pixels.data(), t.w, t.h, t.w);
  EXPECT_TRUE(pelmora::test::MatchesGolden("gdi/showcase", pixels.data(), t.w, t.h, t.w,
                                           {.maxChannelDiff = 40, .maxDifferingPixels = 60}));
}

}  // namespace
