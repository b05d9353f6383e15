/*
 * Walks the command once, gathering characters in a word that a blank or the end closes.
 */
#include "app/CommandWords.h"

bool SplitCommandWords(const std::string& command, std::vector<std::string>* words, std::string* error) {
  words->clear();
  std::string word;
  // Tells an empty quoted word from no word: a '' b gives three words, while a run of blanks adds
  // none.
  bool inWord = false;
  for (size_t i = 0; i < command.size(); ++i) {
    const char c = command[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (inWord) words->push_back(word);
      word.clear();
      inWord = false;
    } else if (c == '\'') {
      const size_t close = command.find('\'', i + 1);
      if (close == std::string::npos) {
        *error = "unclosed ' in the command";
        return false;
      }
      // Appended, not pushed, so quotes join what touches them: a'b c'd is the one word "ab cd".
      word += command.substr(i + 1, close - i - 1);
      inWord = true;
      i = close;
    } else if (c == '"') {
      inWord = true;
      for (++i;; ++i) {
        if (i >= command.size()) {
          *error = "unclosed \" in the command";
          return false;
        }
        if (command[i] == '"') break;
        // Before any other character the backslash stays in the word: "a\n" in double quotes keeps
        // all three characters.
        if (command[i] == '\\' && i + 1 < command.size() && (command[i + 1] == '"' || command[i + 1] == '\\')) ++i;
        word.push_back(command[i]);
      }
    } else if (c == '\\' && i + 1 < command.size()) {
      // A backslash as the very last character has nothing to escape and is kept by the branch
      // below.
      word.push_back(command[++i]);
      inWord = true;
    } else {
      word.push_back(c);
      inWord = true;
    }
  }
  if (inWord) words->push_back(word);
  if (words->empty()) {
    *error = "the command is empty";
    // On an unclosed quote *words may already hold the words before it; here it is empty.
    return false;
  }
  return true;
}
