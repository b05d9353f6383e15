// Drawing costs on a 480 x 800 surface: fill, blit, a month of day numbers and the picture
// blend, each beside a plain memory copy of the same bytes as the bandwidth bound.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "gfx/Image.h"
#include "platform/win32.h"
#include "tests/support/Golden.h"
#include "tests/support/TempDir.h"

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 800;
// Four bytes a pixel: 480 * 800 * 4 = 1,536,000. The cast comes first, so the whole product is
// computed in 64 bits.
constexpr int64_t kBytes = int64_t(kWidth) * kHeight * 4;

// A memory DC with its own bitmap selected, for one benchmark's lifetime. The destructor puts the
// old bitmap back first, because a bitmap still selected into a DC must not be deleted.
struct Surface {
  Surface() {
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateCompatibleBitmap(dc, kWidth, kHeight);
    old = SelectObject(dc, bitmap);
  }
  ~Surface() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
};

// The bound: one pass writing (or reading and writing) the same number of bytes.
void BM_MemsetBound(benchmark::State& state) {
  std::vector<uint32_t> a(kWidth * kHeight);
  for (auto _ : state) {
    std::memset(a.data(), state.iterations() & 0xFF, kBytes);
    // Makes the compiler treat the buffer as read, so that it cannot drop the writes as dead
    // stores.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_MemsetBound);

void BM_MemcpyBound(benchmark::State& state) {
  std::vector<uint32_t> a(kWidth * kHeight, 1), b(kWidth * kHeight);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), kBytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_MemcpyBound);

void BM_FillRect(benchmark::State& state) {
  Surface s;
  // Created once outside the loop, so the time is that of the fill alone.
  HBRUSH brush = CreateSolidBrush(0x336699);
  RECT all{0, 0, kWidth, kHeight};
  for (auto _ : state) FillRect(s.dc, &all, brush);
  state.SetBytesProcessed(state.iterations() * kBytes);
  DeleteObject(brush);
}
BENCHMARK(BM_FillRect);

void BM_BitBlt(benchmark::State& state) {
  // Two surfaces of the same size, so that a blit moves exactly the kBytes that BM_MemcpyBound
  // copies.
  Surface from, to;
  for (auto _ : state) BitBlt(to.dc, 0, 0, kWidth, kHeight, from.dc, 0, 0, SRCCOPY);
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_BitBlt);

// The calendar's paint: 42 cells of 68 x 100, each with its day number centred.
void BM_DayNumbers(benchmark::State& state) {
  Surface s;
  LOGFONTW lf{};
  lf.lfHeight = 40;
  lf.lfWeight = 600;
  const char16_t face[] = u"Tahoma";
  // Six letters and the closing zero.
  std::copy(face, face + 7, lf.lfFaceName);
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ oldFont = SelectObject(s.dc, font);
  SetBkMode(s.dc, TRANSPARENT);
  WCHAR numbers[42][3];
  // Cells 0 to 30 get 1 to 31, and cells 31 to 41 start again at 1 and end at 11; two digits and
  // the zero fill the three units.
  for (int i = 0; i < 42; ++i) wsprintfW(numbers[i], u"%i", i % 31 + 1);
  for (auto _ : state) {
    for (int i = 0; i < 42; ++i) {
      // Seven columns, six rows, starting 100 pixels down. Cell 9 is column 2, row 1: left 136,
      // top 200, right 204, bottom 300. The last cell ends at 476 x 700, inside the surface.
      RECT cell{(i % 7) * 68, 100 + (i / 7) * 100, (i % 7) * 68 + 68, 200 + (i / 7) * 100};
      // DT_VCENTER takes effect only together with DT_SINGLELINE.
      DrawTextW(s.dc, numbers[i], -1, &cell, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    }
  }
  // An item is one number, not one month, so the rate reads as numbers per second.
  state.SetItemsProcessed(state.iterations() * 42);
  SelectObject(s.dc, oldFont);
  DeleteObject(font);
}
BENCHMARK(BM_DayNumbers);

// Measuring subjects never measured before (more than the shaped-run cache holds), in Latin,
// Arabic (the bidi path) and Japanese (a fallback face): the cost of shaping itself.
void BM_ShapeNewSubjects(benchmark::State& state) {
  static const char16_t* const kWords[] = {u"Team meeting about", u"\u0627\u062C\u062A\u0645\u0627\u0639 \u0645\u0639",
                                           u"\u4F1A\u8B70\uFF1A\u65B0\u88FD\u54C1\u306E"};
  Surface s;
  LOGFONTW lf{};
  lf.lfHeight = 14;
  lf.lfWeight = FW_BOLD;
  const char16_t face[] = u"Tahoma";
  std::copy(face, face + 7, lf.lfFaceName);
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ oldFont = SelectObject(s.dc, font);
  std::vector<std::u16string> subjects;
  // The suffix makes all 1024 texts different: the digit repeats every 10, the capital every 260,
  // and the small letter runs from a to d. For i = 537 it is 7, B (53 % 26 = 1) and c (537 / 260 =
  // 2).
  for (int i = 0; i < 1024; ++i) subjects.push_back(kWords[state.range(0)] + (u" " + std::u16string(1, u'0' + i % 10)) +
                                                    std::u16string(1, u'A' + i / 10 % 26) + std::u16string(1, u'a' + i / 260));
  size_t next = 0;
  for (auto _ : state) {
    // Wraps after the last subject, so a text returns only when the 1023 others have been
    // measured.
    const std::u16string& text = subjects[next++ % subjects.size()];
    SIZE size{};
    GetTextExtentPoint32W(s.dc, text.data(), static_cast<int>(text.size()), &size);
    benchmark::DoNotOptimize(size);
  }
  state.SetItemsProcessed(state.iterations());
  SelectObject(s.dc, oldFont);
  DeleteObject(font);
}
// The argument is the index into kWords: 0 Latin, 1 Arabic, 2 Japanese.
BENCHMARK(BM_ShapeNewSubjects)->Arg(0)->Arg(1)->Arg(2)->ArgNames({"script"});

// Writes a generated picture to a temporary PNG and loads it before the loop, so neither the file
// nor the decoding is timed.
void BM_DrawBlended(benchmark::State& state) {
  const TempDir dir;
  const std::string path = dir.Path("blend.png");
  std::vector<uint32_t> pixels(kWidth * kHeight);
  // Unsigned multiplication wraps, which scatters neighbouring pixels over unlike colours; the
  // mask clears the top byte. Pixel 1 becomes 0x3779B1.
  for (int i = 0; i < kWidth * kHeight; ++i) pixels[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
  pelmora::test::WritePng(path, pixels.data(), kWidth, kHeight, kWidth);
  CImage image;
  const std::u16string wide(path.begin(), path.end());
  // No return is needed: after SkipWithError the loop below runs no iterations.
  if (!image.LoadFromFile(nullptr, wide.c_str()) || !image.IsLoaded()) state.SkipWithError("picture did not load");
  Surface s;
  for (auto _ : state) image.DrawBlended(s.dc, 0, 0, 50, kWidth, kHeight, 0xC0C0C0);
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_DrawBlended)->Unit(benchmark::kMillisecond);

}  // namespace
