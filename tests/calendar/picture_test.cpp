// Reference pictures of the calendar control: March 2008 with marks, the selection on the 20th
// and today's border on the 12th, at 240 x 268 and 480 x 760, with the built-in colours and the
// shipped skins, week numbers (also on the built-in colours), Sunday-first, and a background
// picture at 50 % and 100 %; and two-digit days clear of the cell borders at 480 x 800.

#include <gtest/gtest.h>

#include <string>

#include "app/Settings.h"
#include "tests/calendar/CalendarHarness.h"
#include "tests/support/Golden.h"

namespace calendar_test {
namespace {

using pelmora::test::MatchesGolden;
using pelmora::test::Tolerance;

std::string ResourceDir() {
  const char* source = std::getenv("PELMORA_SOURCE_DIR");
  return std::string(source ? source : ".") + "/resources/";
}

// A picture with structure in both directions, so that scaling and blending show: a diagonal
// colour ramp with a dark frame and a bright disc.
std::string WriteBackgroundPicture(const std::filesystem::path& folder) {
  const int w = 120, h = 190;
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint32_t r = 40 + 200 * x / w, g = 60 + 150 * y / h, b = 200 - 150 * (x + y) / (w + h);
      const int dx = x - 70, dy = y - 80;
      if (dx * dx + dy * dy < 30 * 30) r = g = b = 245;
      if (x < 6 || y < 6 || x >= w - 6 || y >= h - 6) r = g = b = 20;
      pixels[static_cast<size_t>(y) * w + x] = (r << 16) | (g << 8) | b;
    }
  }
  const std::string path = (folder / "background.png").string();
  EXPECT_TRUE(pelmora::test::WritePng(path, pixels.data(), w, h, w));
  return path;
}

enum class Colors { builtIn, darkSkin, lightSkin };

// The largest difference of one colour channel between any pixel of `box` and `background`.
int StrongestContrast(const RECT& box, COLORREF background) {
  int strongest = 0;
  for (int y = box.top; y < box.bottom; ++y) {
    for (int x = box.left; x < box.right; ++x) {
      const COLORREF p = HeadlessScreenPixel(x, y);
      for (int shift : {0, 8, 16})
        strongest = std::max(strongest, std::abs(static_cast<int>((p >> shift) & 0xFF) -
                                                 static_cast<int>((background >> shift) & 0xFF)));
    }
  }
  return strongest;
}

// Where the week number of `row` stands: the bottom left of the row's first cell.
RECT WeekNumberBox(const MonthGeometry& g, int row) {
  const RECT cell = g.Cell(row, 0);
  return RECT{cell.left + 1, cell.bottom - 12, cell.left + 8, cell.bottom - 1};
}

struct PictureCase {
  const char* name;
  int width, height;
  const char* locale;
  Colors colors;
  bool weekNumbers;
  int opacity;  // 0: no background picture
};

void PrintTo(const PictureCase& c, std::ostream* out) { *out << c.name; }

class CalendarPicture : public ::testing::TestWithParam<PictureCase> {
 protected:
  TempStore store;
};

TEST_P(CalendarPicture, MatchesReference) {
  const PictureCase& c = GetParam();
  store.Appointment("trip", "20080330T100000", "20080402T090000");
  store.Appointment("course", "20080310T100000", "20080312T090000");
  store.Appointment("dentist", "20080320T083000", "20080320T090000");
  store.Appointment("lunch", "20080325T120000", "20080325T130000");
  store.Task("with-appointment", "20080310");
  store.Task("alone", "20080317");
  store.Task("selected", "20080320");

  HarnessOptions options;
  options.width = c.width;
  options.height = c.height;
  options.locale = c.locale;
  Harness h(options);
  CCalendarCtrl& cal = *h.calendar;
  if (c.colors != Colors::builtIn) {
    SkinSettings skin;
    ASSERT_TRUE(ReadSkin(ResourceDir(),
                         c.colors == Colors::darkSkin ? "skin.pelmorablack.ini" : "skin.pelmoralight.ini", skin));
    cal.SetColors(skin.calendar.colors);
    cal.SetShowGridLines(skin.calendar.showGridLines);
  }
  if (c.opacity > 0) {
    const CWideString path(WriteBackgroundPicture(store.root).c_str());
    cal.SetBackgroundImages(path, CWideString(), c.opacity);
  }
  cal.SetShowWeekNumbers(c.weekNumbers);
  cal.SetDate({2008, 3, 20});
  h.Create();

  COLORREF colors[CCalendarCtrl::kColorCount];
  cal.GetColors(colors);
  const MonthGeometry g = cal.Geometry();
  // The bars are filled unless a picture lies under them.
  const COLORREF bar = HeadlessScreenPixel(2, 2);
  if (c.opacity > 0) {
    EXPECT_NE(bar, colors[CCalendarCtrl::kColorYearMonthBarBg]);
  } else {
    EXPECT_EQ(bar, colors[CCalendarCtrl::kColorYearMonthBarBg]);
    EXPECT_EQ(HeadlessScreenPixel(g.ColumnLeft(3) + 2, g.barHeight + 2), colors[CCalendarCtrl::kColorDayBarBg]);
  }
  // The selected cell's background, inside its one-pixel inset.
  const RECT selected = g.Cell(g.RowOf(20), g.ColumnOf(20));
  EXPECT_EQ(HeadlessScreenPixel(selected.right - 3, selected.bottom - 3), colors[CCalendarCtrl::kColorSelectedBg]);
  // Today's border, one pixel in from the cell's top edge.
  const RECT today = g.Cell(g.RowOf(12), g.ColumnOf(12));
  EXPECT_EQ(HeadlessScreenPixel((today.left + today.right) / 2, today.top + 1),
            colors[CCalendarCtrl::kColorTodayBorder]);

  // The week number of the second row, at the bottom left of its first cell beside the day
  // number, stands out from the cell (it shares its colour with the year/month bar's text).
  if (c.weekNumbers) {
    EXPECT_GE(StrongestContrast(WeekNumberBox(g, 1), colors[CCalendarCtrl::kColorGridBg]), 96);
  }

  int width = 0, height = 0;
  const uint32_t* pixels = HeadlessScreenPixels(&width, &height);
  ASSERT_EQ(width, c.width);
  ASSERT_EQ(height, c.height);
  // Text is drawn by FreeType: allow a few grey levels on the glyph edges.
  EXPECT_TRUE(MatchesGolden(std::string("calendar/") + c.name, pixels, width, height, width,
                            Tolerance{.maxChannelDiff = 48, .maxDifferingPixels = 120}));
}

const PictureCase kCases[] = {
    {"march2008_240x268", 240, 268, "en_GB.UTF-8", Colors::builtIn, false, 0},
    {"weeknumbers_240x268", 240, 268, "en_GB.UTF-8", Colors::darkSkin, true, 0},
    {"weeknumbers_builtin_240x268", 240, 268, "en_GB.UTF-8", Colors::builtIn, true, 0},
    {"sundayfirst_240x268", 240, 268, "en_US.UTF-8", Colors::darkSkin, true, 0},
    {"darkskin_480x760", 480, 760, "en_GB.UTF-8", Colors::darkSkin, true, 0},
    {"lightskin_480x760", 480, 760, "en_GB.UTF-8", Colors::lightSkin, true, 0},
    {"background50_480x760", 480, 760, "en_GB.UTF-8", Colors::darkSkin, false, 50},
    {"background100_480x760", 480, 760, "en_GB.UTF-8", Colors::lightSkin, false, 100},
};
INSTANTIATE_TEST_SUITE_P(Calendar, CalendarPicture, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Sunday-first: the Sunday column is the first one and its name is drawn in pure red.
TEST(CalendarPictureDetail, SundayNameIsRed) {
  TempStore store;
  HarnessOptions options;
  options.locale = "en_US.UTF-8";
  Harness h(options);
  h.Create();
  const MonthGeometry g = h.calendar->Geometry();
  auto redPixels = [&](int column) {
    const RECT r = g.NameCell(column);
    int count = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) count += HeadlessScreenPixel(x, y) == 0x0000FF;
    return count;
  };
  EXPECT_GT(redPixels(0), 5);
  for (int column = 1; column < 7; ++column) EXPECT_EQ(redPixels(column), 0) << column;
}

// At 480 x 800 two-digit days keep clear of the cell borders: across the rows 17-23 and 24-30
// of March 2008 (no marks, no selection, no today border there) the columns of pixels within a
// tenth of the column (7 pixels) on either side of each vertical grid line hold only the grid's
// background. Two pixels would not do: numbers fitted edge to edge leave that much already.
TEST(CalendarPictureDetail, TwoDigitDaysKeepClearOfTheCellBorders) {
  TempStore store;
  HarnessOptions options;
  options.width = 480;
  options.height = 800;
  Harness h(options);
  h.calendar->SetDate({2008, 3, 3});
  h.Create();
  COLORREF colors[CCalendarCtrl::kColorCount];
  h.calendar->GetColors(colors);
  const COLORREF background = colors[CCalendarCtrl::kColorGridBg];
  const MonthGeometry g = h.calendar->Geometry();
  ASSERT_EQ(g.columnWidth, 69);
  for (int row : {3, 4}) {
    SCOPED_TRACE(row);
    ASSERT_EQ(g.FirstDayOfRow(row), row == 3 ? 17 : 24);
    const int top = g.RowTop(row) + 1;  // below the row's grid line
    const int bottom = g.RowTop(row) + g.rowHeight;
    for (int column = 0; column < 7; ++column) {
      const RECT cell = g.Cell(row, column);
      // The fixture holds what it claims: a number in every cell, a grid line on every border.
      EXPECT_GE(StrongestContrast(RECT{cell.left + 3, top, cell.right - 3, bottom}, background), 200) << column;
      if (column == 0) continue;
      EXPECT_EQ(HeadlessScreenPixel(cell.left, (top + bottom) / 2), colors[CCalendarCtrl::kColorGrid]) << column;
      for (int dx = -7; dx <= 7; ++dx) {
        if (dx == 0) continue;
        int textPixels = 0;
        for (int y = top; y < bottom; ++y) textPixels += HeadlessScreenPixel(cell.left + dx, y) != background;
        EXPECT_EQ(textPixels, 0) << "border " << cell.left << " offset " << dx;
      }
    }
  }
}

}  // namespace
}  // namespace calendar_test
