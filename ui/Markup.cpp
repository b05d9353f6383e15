#include "ui/Markup.h"

#include <algorithm>
#include <cwctype>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "gfx/OwnedObject.h"

namespace {

// Style bits of the current font; the 32 combinations index the per-call font cache.
constexpr unsigned kBold = 1;
constexpr unsigned kItalic = 2;
constexpr unsigned kUnderline = 4;
constexpr unsigned kSuperscript = 8;
constexpr unsigned kSubscript = 16;
constexpr int kFontSlots = 32;

enum class Tag {
  Bold = 1,
  Break = 2,
  Font = 3,
  Italic = 4,
  Paragraph = 5,
  Subscript = 6,
  Superscript = 7,
  Underline = 8
};

struct TagEntry {
  const char16_t* name;
  int length;
  Tag code;
  bool block;
  bool attributes;  // the opening tag carries text up to its '>'
};

// Looked up from the last entry back, so that "sup"/"sub"/"strong" are tried before "p" and
// "br" before "b".
constexpr TagEntry kTags[] = {
    {u"b", 1, Tag::Bold, false, false},          {u"br", 2, Tag::Break, true, false},
    {u"em", 2, Tag::Italic, false, false},       {u"font", 4, Tag::Font, false, true},
    {u"i", 1, Tag::Italic, false, false},        {u"p", 1, Tag::Paragraph, true, false},
    {u"strong", 6, Tag::Bold, false, false},     {u"sub", 3, Tag::Subscript, false, false},
    {u"sup", 3, Tag::Superscript, false, false}, {u"u", 1, Tag::Underline, false, false},
};

constexpr int kColorStackSize = 8;
COLORREF colorStack[kColorStackSize];
int colorDepth = 0;

bool IsSpace(WCHAR c) { return std::iswspace(static_cast<wint_t>(c)) != 0; }

// Folds A to Z alone, so matching tag names does not depend on the locale.
WCHAR FoldAscii(WCHAR c) { return (c >= u'A' && c <= u'Z') ? static_cast<WCHAR>(c + 32) : c; }

bool StartsWithNoCase(const WCHAR* text, int length, const char16_t* prefix, int prefixLength) {
  if (length < prefixLength) return false;
  for (int i = 0; i < prefixLength; ++i) {
    if (FoldAscii(text[i]) != FoldAscii(prefix[i])) return false;
  }
  return true;
}

// Compares by prefix, so the text may run on after a known name: "br/" is taken as br.
const TagEntry* FindTag(const WCHAR* name, int length) {
  for (int i = static_cast<int>(std::size(kTags)) - 1; i >= 0; --i) {
    if (StartsWithNoCase(name, length, kTags[i].name, kTags[i].length)) return &kTags[i];
  }
  return nullptr;
}

int HexValue(WCHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  // Any other character counts as 0, so a malformed colour still gives a value.
  return 0;
}

// `attributes` is the text between the tag name and its closing '>'. Returns false when it
// does not start with one separator and "color=".
bool ParseColorAttribute(const WCHAR* attributes, int length, COLORREF* color) {
  // The shortest match is 7 characters, one separator and the six of "color=", so the value starts
  // at offset 7.
  if (length < 7 || !StartsWithNoCase(attributes + 1, length - 1, u"color=", 6)) return false;
  *color = MarkupColorValue(attributes + 7, length - 7);
  return true;
}

// start points into the caller's text and is not zero-terminated; use it with length, and while
// that text is alive.
struct Token {
  enum class Kind { end, word, tag } kind = Kind::end;
  const WCHAR* start = nullptr;  // the word's characters, or the tag's attribute text
  int length = 0;
  const TagEntry* tag = nullptr;
  bool closing = false;
  bool atTextStart = false;  // the tag's '<' is the first character of the text
};

class Tokenizer {
 public:
  Tokenizer(const WCHAR* text, int count) : text(text), count(count) {}

  bool SpacePending() const { return spacePending; }
  void ConsumeSpace() { spacePending = false; }

  Token Next() {
    for (;;) {
      bool skipped = false;
      while (pos < count && IsSpace(text[pos])) {
        ++pos;
        skipped = true;
      }
      if (skipped) spacePending = true;
      if (pos >= count) return Token{};
      if (text[pos] != u'<') return Word(pos, pos);

      const int open = pos;
      int p = open + 1;
      const bool closing = p < count && text[p] == u'/';
      if (closing) ++p;
      const int nameStart = p;
      while (p < count && !IsSpace(text[p]) && text[p] != u'<' && text[p] != u'>') ++p;
      const TagEntry* entry = FindTag(text + nameStart, p - nameStart);

      if (!entry) {
        if (closing && p < count && text[p] == u'>') {
          pos = p + 1;  // an unknown closing tag is dropped
          continue;
        }
        return Word(open, open + 1);
      }
      Token token;
      token.kind = Token::Kind::tag;
      token.tag = entry;
      token.closing = closing;
      token.atTextStart = open == 0;
      if (entry->attributes && !closing) {
        const int attributesStart = p;
        while (p < count && text[p] != u'>' && text[p] != u'<') ++p;
        token.start = text + attributesStart;
        token.length = p - attributesStart;
        if (p < count && text[p] == u'>') ++p;
      } else if (p < count && text[p] == u'>') {
        ++p;
      } else {
        return Word(open, open + 1);
      }
      pos = p;
      if (entry->block) {
        spacePending = false;
        while (pos < count && IsSpace(text[pos])) ++pos;
      }
      return token;
    }
  }

 private:
  // A word from `start`, scanning for its end from `scanFrom`.
  Token Word(int start, int scanFrom) {
    int end = scanFrom;
    while (end < count && !IsSpace(text[end]) && text[end] != u'<') ++end;
    pos = end;
    Token token;
    token.kind = Token::Kind::word;
    token.start = text + start;
    token.length = end - start;
    return token;
  }

  const WCHAR* text;
  int count;
  int pos = 0;
  bool spacePending = false;
};

class Renderer {
 public:
  Renderer(HDC dc, int left, int top, int width, UINT format)
      : dc(dc), left(left), top(top), width(width), format(format) {
    fonts[0] = static_cast<HFONT>(GetCurrentObject(dc, OBJ_FONT));
    SIZE size{};
    GetTextExtentPoint32W(dc, u"\u00C5y", 2, &size);
    lineHeight = size.cy;
    spaceWidth = MeasureSpace();
  }

  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  void SetStyle(unsigned bit, bool on) { style = on ? (style | bit) : (style & ~bit); }

  void LineBreak() {
    Flush();
    y += lineHeight;
    x = 0;
  }

  void ParagraphBreak(bool atTextStart) {
    Flush();
    if (!atTextStart) y += (3 * lineHeight) / 2;
    x = 0;
  }

  void Word(const WCHAR* word, int length, bool spacePending) {
    if (style != lastStyle) {
      if (!fonts[style]) {
        madeFonts[style].Reset(MakeFont(style));
        fonts[style] = madeFonts[style];
      }
      SelectObject(dc, fonts[style]);
      spaceWidth = MeasureSpace();
      lastStyle = style;
    }
    SIZE size{};
    GetTextExtentPoint32W(dc, word, length, &size);
    const int wordWidth = size.cx;
    if (width < wordWidth) width = wordWidth;
    if (spacePending) x += spaceWidth;
    if (x + wordWidth > width && spacePending) {
      if (format & DT_WORDBREAK) {
        LineBreak();
      } else {
        width = x + wordWidth;
      }
    }
    if (!(format & DT_CALCRECT))
      line.push_back({word, length, spacePending ? spaceWidth : 0, x, wordWidth, left + width, style,
                       GetTextColor(dc)});
    x += wordWidth;
    if (x > widest) widest = x;
  }

  int Y() const { return y; }
  int Widest() const { return widest; }
  int LineHeight() const { return lineHeight; }

 private:
  RECT LineRect(int start, int right) const {
    // A negative top lets lines run upward from the origin.
    if (top < 0) return RECT{left + start, top - y, right, top - y - lineHeight};
    return RECT{left + start, top + y, right, top + y + lineHeight};
  }

  // A word laid out on the current line, drawn when the line is complete.
  struct LineWord {
    const WCHAR* text;
    int length;
    int gap;  // the space before it, 0 when it follows the word before directly
    int x;
    int width;
    int right;
    unsigned style;
    COLORREF color;
  };

 public:
  // Draws the words of the line, in visual order where it holds right-to-left words.
  void Flush() {
    if (line.empty()) return;
    const COLORREF current = GetTextColor(dc);
    Reorder();
    for (const LineWord& w : line) {
      SelectObject(dc, fonts[w.style]);
      SetTextColor(dc, w.color);
      const UINT wordFormat = format | ((w.style & kSubscript) ? (DT_SINGLELINE | DT_BOTTOM) : 0);
      RECT rect = LineRect(w.x, w.right);
      DrawTextW(dc, w.text, w.length, &rect, wordFormat);
      if (w.gap > 0 && (w.style & kUnderline) && w.x >= w.gap) {
        // The underline runs on through the gap before the word.
        RECT gap = LineRect(w.x - w.gap, left + w.x);
        DrawTextW(dc, u" ", 1, &gap, wordFormat);
      }
    }
    SelectObject(dc, fonts[lastStyle]);
    SetTextColor(dc, current);
    line.clear();
  }

 private:
  // Words are placed left to right as they come; where the line's text reads otherwise (an
  // Arabic or Hebrew subject), they are placed again in the order the text layer gives.
  void Reorder() {
    // Every character that reads right to left, or turns text that way, lies from U+0590 up.
    bool maybeRightToLeft = false;
    for (const LineWord& w : line)
      maybeRightToLeft = maybeRightToLeft || std::any_of(w.text, w.text + w.length, [](WCHAR c) { return c >= 0x0590; });
    if (!maybeRightToLeft) return;
    std::u16string text;
    std::vector<int> starts;
    for (const LineWord& w : line) {
      if (w.gap > 0 && !text.empty()) text += u' ';
      starts.push_back(static_cast<int>(text.size()));
      text.append(w.text, static_cast<size_t>(w.length));
    }
    std::vector<UINT> order(text.size());
    GCP_RESULTSW results{};
    results.lStructSize = sizeof results;
    results.lpOrder = order.data();
    if (!GetCharacterPlacementW(dc, text.data(), static_cast<int>(text.size()), 0, &results, GCP_REORDER)) return;
    std::vector<std::pair<UINT, size_t>> visual;  // (leftmost visual position, word)
    for (size_t i = 0; i < line.size(); ++i) {
      UINT leftmost = static_cast<UINT>(text.size());
      for (int c = 0; c < line[i].length; ++c) leftmost = std::min(leftmost, order[starts[i] + c]);
      visual.emplace_back(leftmost, i);
    }
    std::sort(visual.begin(), visual.end());
    bool inOrder = true;
    for (size_t k = 0; k < visual.size(); ++k) inOrder = inOrder && visual[k].second == k;
    if (inOrder) return;
    std::vector<LineWord> placed;
    int at = line.front().x;
    for (size_t k = 0; k < visual.size(); ++k) {
      LineWord w = line[visual[k].second];
      // Between two words the wider of their logical gaps: a space stays a space.
      w.gap = k == 0 ? 0 : std::max(w.gap, line[visual[k - 1].second].gap);
      at += w.gap;
      w.x = at;
      at += w.width;
      placed.push_back(w);
    }
    line = std::move(placed);
  }

  int MeasureSpace() const {
    SIZE size{};
    GetTextExtentPoint32W(dc, u" ", 1, &size);
    return size.cx;
  }

  HFONT MakeFont(unsigned fontStyle) const {
    LOGFONTW font{};
    GetObjectW(fonts[0], sizeof font, &font);
    font.lfWeight = (fontStyle & kBold) ? FW_BOLD : FW_NORMAL;
    font.lfItalic = (fontStyle & kItalic) ? 1 : 0;
    font.lfUnderline = (fontStyle & kUnderline) ? 1 : 0;
    if (fontStyle & (kSuperscript | kSubscript)) font.lfHeight = font.lfHeight * 7 / 10;
    return CreateFontIndirectW(&font);
  }

  HDC dc;
  int left;
  int top;
  int width;
  UINT format;
  int lineHeight = 0;
  int spaceWidth = 0;
  int x = 0;
  int y = 0;
  int widest = 0;
  unsigned style = 0;
  unsigned lastStyle = 0;
  HFONT fonts[kFontSlots] = {};  // slot 0: the DC's own font, borrowed
  COwnedFont madeFonts[kFontSlots];
  std::vector<LineWord> line;
};

void OpenFont(HDC dc, const Token& token) {
  COLORREF color = 0;
  if (!ParseColorAttribute(token.start, token.length, &color)) return;
  // Saves the colour in force so that the closing tag can bring it back.
  if (colorDepth < kColorStackSize) colorStack[colorDepth++] = GetTextColor(dc);
  SetTextColor(dc, color);
}

void CloseFont(HDC dc) {
  if (colorDepth > 0) {
    SetTextColor(dc, colorStack[--colorDepth]);
  } else {
    SetTextColor(dc, colorStack[0]);
  }
}

}  // namespace

// Skips an optional quote and '#', then reads six digits as red, green, blue; anything after them
// is ignored. "#FF8000" gives 255, 128 and 0, which COLORREF stores as 0x0080FF with red lowest.
COLORREF MarkupColorValue(const WCHAR* value, int length) {
  int i = 0;
  if (i < length && (value[i] == u'\'' || value[i] == u'"')) ++i;
  if (i < length && value[i] == u'#') ++i;
  // Digits missing before the end count as 0, like any other non-digit.
  int digits[6];
  for (int& d : digits) d = i < length ? HexValue(value[i++]) : 0;
  const COLORREF r = static_cast<COLORREF>(digits[0] << 4 | digits[1]);
  const COLORREF g = static_cast<COLORREF>(digits[2] << 4 | digits[3]);
  const COLORREF b = static_cast<COLORREF>(digits[4] << 4 | digits[5]);
  return r | g << 8 | b << 16;
}

int DrawMarkup(HDC dc, LPCWSTR text, int count, RECT* rect, UINT format) {
  if (!dc || !text) return 0;
  SetBkMode(dc, TRANSPARENT);

  int left = 0;
  int top = 0;
  int width = 0;
  if (rect) {
    left = rect->left;
    top = rect->top;
    width = rect->right - rect->left;
  } else {
    // MoveToEx reports the current position; the second call puts it back.
    POINT position{};
    MoveToEx(dc, 0, 0, &position);
    MoveToEx(dc, position.x, position.y, nullptr);
    left = position.x;
    top = position.y;
    width = GetDeviceCaps(dc, HORZRES) - position.x;
  }
  if (width < 0) width = 0;
  format = (format & ~(DT_CENTER | DT_RIGHT | DT_TABSTOP)) | DT_NOPREFIX;
  if (count < 0) count = static_cast<int>(std::char_traits<char16_t>::length(text));

  const int saved = SaveDC(dc);
  colorDepth = 0;
  int y = 0;
  int widest = 0;
  int lineHeight = 0;
  {
    Renderer renderer(dc, left, top, width, format);
    Tokenizer tokens(text, count);
    const bool singleLine = (format & DT_SINGLELINE) != 0;
    for (Token token = tokens.Next(); token.kind != Token::Kind::end; token = tokens.Next()) {
      if (token.kind == Token::Kind::word) {
        renderer.Word(token.start, token.length, tokens.SpacePending());
        tokens.ConsumeSpace();
        continue;
      }
      const bool on = !token.closing;
      switch (token.tag->code) {
        case Tag::Bold:
          renderer.SetStyle(kBold, on);
          break;
        case Tag::Italic:
          renderer.SetStyle(kItalic, on);
          break;
        case Tag::Underline:
          renderer.SetStyle(kUnderline, on);
          break;
        case Tag::Superscript:
          renderer.SetStyle(kSuperscript, on);
          break;
        case Tag::Subscript:
          renderer.SetStyle(kSubscript, on);
          break;
        case Tag::Break:
          if (on && !singleLine) renderer.LineBreak();
          break;
        case Tag::Paragraph:
          if (on && !singleLine) renderer.ParagraphBreak(token.atTextStart);
          break;
        case Tag::Font:
          if (on) {
            OpenFont(dc, token);
          } else {
            CloseFont(dc);
          }
          break;
      }
    }
    renderer.Flush();
    y = renderer.Y();
    widest = renderer.Widest();
    lineHeight = renderer.LineHeight();
    // The cached fonts are deleted after the DC has its own font back.
    RestoreDC(dc, saved);
  }

  if ((format & DT_CALCRECT) && rect) {
    rect->right = rect->left + widest;
    rect->bottom = rect->top + y + lineHeight;
  }
  return y;
}
