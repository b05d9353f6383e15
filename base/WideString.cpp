/*
 * Builds, changes and searches UTF-16 text held in reference-counted blocks. The constructors
 * start at the shared empty string or at another string's block, so a string has a valid block to
 * give up from its first moment. A change fills a fresh block from MakeBlock and hands it to Take,
 * which swaps the pointer and then releases the old block. GetLength counts up to the first zero
 * on each call, since no length is stored. The counts are atomic, but the pointer inside one
 * string object is not.
 */
#include "base/WideString.h"

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <new>

#include "platform/kernel/kernel.h"

namespace {

constexpr size_t kCountBytes = sizeof(int32_t);

// The shared empty string: constant-initialised, so it exists before any string is made.
struct EmptyBlock {
  alignas(int32_t) int32_t count;
  WCHAR terminator;
};
constinit EmptyBlock sharedEmpty = {0, 0};

WCHAR* SharedEmpty() { return &sharedEmpty.terminator; }

bool IsSharedEmpty(const WCHAR* characters) { return characters == &sharedEmpty.terminator; }

std::atomic_ref<int32_t> CountOf(WCHAR* characters) {
  auto* count = reinterpret_cast<int32_t*>(reinterpret_cast<unsigned char*>(characters) - kCountBytes);
  return std::atomic_ref<int32_t>(*count);
}

int LengthOf(const WCHAR* text) {
  int n = 0;
  while (text[n] != 0) {
    ++n;
  }
  return n;
}

}  // namespace

static_assert(offsetof(EmptyBlock, terminator) == kCountBytes, "the count lies right before the characters");

WCHAR* CWideString::MakeBlock(int n) {
  // The 6 extra bytes are the 4-byte count and the 2-byte terminator: 5 units need 16 bytes. The
  // units themselves stay uninitialised, so the caller must fill them.
  auto* bytes = new unsigned char[2 * static_cast<size_t>(n) + 6];
  new (bytes) int32_t(1);
  auto* block = reinterpret_cast<WCHAR*>(bytes + kCountBytes);
  block[n] = 0;
  return block;
}

void CWideString::Release(WCHAR* block) {
  if (IsSharedEmpty(block)) {
    return;
  }
  // fetch_sub returns the count before the subtraction, so 1 means this was the last owner. The
  // acquire-release order makes the other owners' accesses finish before the block is freed.
  if (CountOf(block).fetch_sub(1, std::memory_order_acq_rel) - 1 <= 0) {
    delete[](reinterpret_cast<unsigned char*>(block) - kCountBytes);
  }
}

void CWideString::AddRef(WCHAR* block) {
  if (!IsSharedEmpty(block)) {
    // Relaxed order is enough: the caller reaches the block through a string that already holds a
    // unit of the count, so it cannot vanish here.
    CountOf(block).fetch_add(1, std::memory_order_relaxed);
  }
}

// Takes over one unit of the count that the caller already owns and adds none itself. A block
// shared with another string therefore needs AddRef first.
void CWideString::Take(WCHAR* block) {
  WCHAR* old = characters;
  characters = block;
  Release(old);
}

CWideString::CWideString() : characters(SharedEmpty()) {}

CWideString::CWideString(const WCHAR* text) : characters(SharedEmpty()) { Assign(text); }

CWideString::CWideString(const char* text, int maxCount) : characters(SharedEmpty()) {
  if (text == nullptr) {
    return;
  }
  const size_t bytes = std::strlen(text);
  // Without a limit the byte count serves as capacity, because UTF-8 never needs more UTF-16 units
  // than it has bytes: a two-byte letter gives one unit, a four-byte sequence two.
  const size_t count = maxCount > 0 ? static_cast<size_t>(maxCount) : bytes;
  if (count == 0 || bytes == 0) {
    return;
  }
  WCHAR* block = MakeBlock(static_cast<int>(count));
  const size_t written = Utf8ToWideBuffer(std::string_view(text, bytes), block, count);
  // The text may be shorter than the block. A single two-byte letter gets room for 2 units but
  // fills 1, so the terminator moves to index 1.
  block[written] = 0;
  if (written == 0) {
    Release(block);
    return;
  }
  characters = block;
}

CWideString::CWideString(WCHAR c) : characters(SharedEmpty()) {
  if (c != 0) {
    WCHAR* block = MakeBlock(1);
    block[0] = c;
    characters = block;
  }
}

CWideString::CWideString(const CWideString& other) : characters(other.characters) { AddRef(characters); }

CWideString::~CWideString() { Empty(); }

void CWideString::Empty() { Take(SharedEmpty()); }

CWideString& CWideString::operator=(const CWideString& other) {
  // Equal pointers cover self-assignment as well as two strings that already share a block; the
  // count is right as it stands.
  if (characters != other.characters) {
    AddRef(other.characters);
    Take(other.characters);
  }
  return *this;
}

CWideString& CWideString::operator=(const WCHAR* text) {
  Assign(text);
  return *this;
}

int CWideString::Assign(const WCHAR* text, int count) {
  if (text == nullptr) {
    Empty();
    return 0;
  }
  if (count < 0) {
    count = LengthOf(text);
  }
  if (count == 0) {
    Empty();
    return 0;
  }
  // Copy before releasing: the text may lie in this string's own block.
  WCHAR* block = MakeBlock(count);
  std::memcpy(block, text, 2 * static_cast<size_t>(count));
  Take(block);
  return count;
}

void CWideString::Append(const WCHAR* text, int count) {
  if (text == nullptr || count == 0) {
    return;
  }
  if (count < 0) {
    count = LengthOf(text);
    if (count == 0) {
      return;
    }
  }
  const int length = GetLength();
  if (length == 0) {
    Assign(text, count);
    return;
  }
  WCHAR* block = MakeBlock(length + count);
  std::memcpy(block, characters, 2 * static_cast<size_t>(length));
  std::memcpy(block + length, text, 2 * static_cast<size_t>(count));
  // The old block goes only after both copies, so a string can be appended to itself.
  Take(block);
}

CWideString& CWideString::operator+=(const CWideString& other) {
  Append(other.characters);
  return *this;
}

CWideString& CWideString::operator+=(const WCHAR* text) {
  Append(text);
  return *this;
}

void CWideString::Format(const WCHAR* format, ...) {
  WCHAR buffer[1024];
  va_list args;
  va_start(args, format);
  wvsprintfW(buffer, format, args);
  va_end(args);
  // The formatted text is complete in the local buffer before the old block is released, so an
  // argument may point into this string's own text.
  Assign(buffer);
}

void CWideString::SetNumber(int32_t value, int radix) {
  if (radix < 2 || radix > 36) {
    Empty();
    return;
  }
  // As _ltow: signed with a minus sign in radix 10, the 32-bit pattern unsigned in the others.
  const bool negative = radix == 10 && value < 0;
  // Negating in unsigned arithmetic also holds for the smallest value: -2147483648 becomes
  // 2147483648, which int32_t cannot represent.
  uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  // Radix 2 needs the most room, 32 digits and the terminator; the minus sign occurs only in radix
  // 10, where numbers are far shorter.
  WCHAR digits[34];
  int n = sizeof digits / sizeof digits[0];
  digits[--n] = 0;
  // Digits are written from the end backwards, lowest first: 255 in radix 16 stores f, then f
  // again. The body runs once even for zero, which gives "0".
  do {
    const uint32_t digit = magnitude % static_cast<uint32_t>(radix);
    digits[--n] = static_cast<WCHAR>(digit < 10 ? u'0' + digit : u'a' + digit - 10);
    magnitude /= static_cast<uint32_t>(radix);
  } while (magnitude != 0);
  if (negative) {
    digits[--n] = u'-';
  }
  Assign(digits + n);
}

int CWideString::GetLength() const { return LengthOf(characters); }

void CWideString::Unshare() {
  if (IsSharedEmpty(characters) || CountOf(characters).load(std::memory_order_acquire) <= 1) {
    return;
  }
  const int length = GetLength();
  WCHAR* block = MakeBlock(length);
  std::memcpy(block, characters, 2 * static_cast<size_t>(length));
  // Another owner may have let go meanwhile, so the old block is released, not just counted
  // down.
  Take(block);
}

WCHAR* CWideString::GetWritableAt(int index) {
  Unshare();
  return characters + index;
}

// Keeps the present text when n is its length or not positive. Any other n drops the text and
// returns a block whose units are uninitialised up to the zero at index n.
WCHAR* CWideString::GetWritableBuffer(int n) {
  Unshare();
  if (n <= 0 || n == GetLength()) {
    return characters;
  }
  Take(MakeBlock(n));
  return characters;
}

CWideString CWideString::Left(int count) const {
  if (count < 0 || count > GetLength()) {
    return *this;
  }
  return Mid(0, count);
}

CWideString CWideString::Mid(int start, int count) const {
  CWideString result;
  const int length = GetLength();
  if (start < 0 || start > length) {
    return result;
  }
  // Comparing with the units left avoids the sum start + count, which could overflow. For
  // "calendar", Mid(3, 10) has 5 units left and yields "endar"; a start equal to the length yields
  // an empty string.
  if (count < 0 || count > length - start) {
    count = length - start;
  }
  result.Assign(characters + start, count);
  return result;
}

int CWideString::Find(const WCHAR* text) const {
  if (text == nullptr) {
    return -1;
  }
  const int needle = LengthOf(text);
  const int length = GetLength();
  // An empty needle matches at index 0, even in an empty string. A needle longer than the text
  // never enters the loop.
  for (int i = 0; i + needle <= length; ++i) {
    if (std::memcmp(characters + i, text, 2 * static_cast<size_t>(needle)) == 0) {
      return i;
    }
  }
  return -1;
}

int CWideString::ReverseFind(WCHAR c) const {
  // As wcsrchr, the terminator itself is found for a zero character.
  const int length = GetLength();
  if (c == 0) {
    return length;
  }
  for (int i = length - 1; i >= 0; --i) {
    if (characters[i] == c) {
      return i;
    }
  }
  return -1;
}

bool CWideString::operator==(const WCHAR* text) const { return text != nullptr && lstrcmpW(characters, text) == 0; }

int CWideString::CompareNoCase(const WCHAR* text) const { return _wcsicmp(characters, text); }
