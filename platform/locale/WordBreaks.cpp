// Word boundaries through ICU's rule-based word break iterator.

#include "platform/locale/WordBreaks.h"

#include <unicode/ubrk.h>

#include <memory>

#include "platform/locale/locale_control.h"

namespace {

struct BreakCloser {
  void operator()(UBreakIterator* it) const { ubrk_close(it); }
};

enum class Keep { words, all };

std::vector<WordSpan> Segments(std::u16string_view text, Keep keep) {
  std::vector<WordSpan> out;
  if (text.empty()) return out;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UBreakIterator, BreakCloser> it(
      ubrk_open(UBRK_WORD, UserLocaleName().c_str(), text.data(), static_cast<int32_t>(text.size()), &status));
  // Without an iterator, FindSegments still covers the text with one span, while FindWords finds
  // nothing.
  if (U_FAILURE(status) || !it) return keep == Keep::all ? std::vector<WordSpan>{{0, text.size()}} : out;
  int32_t start = ubrk_first(it.get());
  // Each boundary ends one segment and starts the next, so the spans have no gaps: "ab, c" breaks
  // at 0, 2, 3, 4 and 5.
  for (int32_t end = ubrk_next(it.get()); end != UBRK_DONE; start = end, end = ubrk_next(it.get())) {
    // The status describes the segment ending at the current boundary, so it must be read before
    // the next ubrk_next. Spaces and punctuation report UBRK_WORD_NONE.
    bool word = ubrk_getRuleStatus(it.get()) != UBRK_WORD_NONE;
    if (word || keep == Keep::all) out.push_back({static_cast<size_t>(start), static_cast<size_t>(end)});
  }
  return out;
}

}  // namespace

std::vector<WordSpan> FindWords(std::u16string_view text) { return Segments(text, Keep::words); }

std::vector<WordSpan> FindSegments(std::u16string_view text) { return Segments(text, Keep::all); }
