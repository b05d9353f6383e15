#pragma once
// Words of a text as the user's locale divides them (letters and digits of any script; spaces
// and punctuation are not words), for selecting a word and moving the caret by words.

#include <cstddef>
#include <string_view>
#include <vector>

struct WordSpan {
  size_t start = 0;  // UTF-16 units; end is one past the last unit
  size_t end = 0;
  bool operator==(const WordSpan&) const = default;
};

// The words of `text` in order. Every span starts and ends on a character boundary.
std::vector<WordSpan> FindWords(std::u16string_view text);

// Every segment of `text` in order, words and the runs between them, covering the whole text.
std::vector<WordSpan> FindSegments(std::u16string_view text);
