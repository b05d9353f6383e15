/*
 * Runs the Win32-style file calls against real files in a temporary directory and checks the
 * last-error value beside each result. The main test takes one file through writing, seeking,
 * truncating and reopening, so its steps depend on the position and size left by the step before.
 * The others cover opens that must fail, handles that are no longer valid, and the last error
 * being separate for each thread.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/kernel/kernel.h"
#include "tests/support/TempDir.h"

namespace {

class KernelFiles : public ::testing::Test {
 protected:
  // The name is appended with no separator added, so the text from dir.Path("") has to end in one
  // for the file to land inside the directory.
  std::u16string Path(const std::u16string& name) const { return Utf8ToWide(dir.Path("")) + name; }

  TempDir dir;
};

TEST_F(KernelFiles, WriteSeekReadTruncate) {
  const std::u16string path = Path(u"d\u00e4t\u00e4.bin");  // non-ASCII name goes through UTF-8
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(file, "0123456789", 10, &n, nullptr));
  EXPECT_EQ(n, 10u);
  EXPECT_EQ(GetFileSize(file, nullptr), 10u);
  // Ten bytes are in the file: 3 back from the end is 10 - 3 = 7, and 2 back from there is 5. The
  // read below asks for 16 bytes but gets only the five that remain.
  EXPECT_EQ(SetFilePointer(file, -3, nullptr, FILE_END), 7u);
  EXPECT_EQ(SetFilePointer(file, -2, nullptr, FILE_CURRENT), 5u);
  char buffer[16] = {};
  ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &n, nullptr));
  EXPECT_EQ(std::string(buffer, n), "56789");
  ASSERT_TRUE(ReadFile(file, buffer, 4, &n, nullptr));  // at the end: success, nothing read
  EXPECT_EQ(n, 0u);

  EXPECT_EQ(SetFilePointer(file, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), 10u);  // a failed seek does not move

  LONG high = 1;  // 4 GiB + 2 with a high part
  // The return value holds only the low 32 bits; the high half goes in and comes back through the
  // pointer.
  EXPECT_EQ(SetFilePointer(file, 2, &high, FILE_BEGIN), 2u);
  EXPECT_EQ(high, 1);
  // SetEndOfFile cuts at the current position, so this seek decides the new size of 4.
  EXPECT_EQ(SetFilePointer(file, 4, nullptr, FILE_BEGIN), 4u);
  ASSERT_TRUE(SetEndOfFile(file));
  EXPECT_EQ(GetFileSize(file, nullptr), 4u);
  EXPECT_TRUE(FlushFileBuffers(file));
  EXPECT_TRUE(CloseHandle(file));

  file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // The last error also tells on success whether OPEN_ALWAYS found the file or made it.
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // Starts non-zero so that the 0 below proves the call wrote it.
  DWORD sizeHigh = 7;
  EXPECT_EQ(GetFileSize(file, &sizeHigh), 4u);
  EXPECT_EQ(sizeHigh, 0u);
  EXPECT_FALSE(WriteFile(file, "x", 1, &n, nullptr));  // opened for reading only
  EXPECT_TRUE(CloseHandle(file));

  EXPECT_EQ(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
}

TEST_F(KernelFiles, OpenFailures) {
  struct Case {
    std::u16string path;
    DWORD creation;
    DWORD error;
  } cases[] = {
      {Path(u"missing"), OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
      {Path(u"no/such/dir"), CREATE_ALWAYS, ERROR_FILE_NOT_FOUND},
      {Utf8ToWide(dir.Path("")), OPEN_EXISTING, ERROR_ACCESS_DENIED},  // a directory is not a file
      {Path(u"x"), 99, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CreateFileW(c.path.c_str(), GENERIC_READ, 0, nullptr, c.creation, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error) << WideToUtf8(c.path);
  }
}

TEST_F(KernelFiles, StaleAndForeignHandlesAreRefused) {
  const std::u16string path = Path(u"a");
  HANDLE first = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(CloseHandle(first));
  // Opened straight after the close so that it takes the freed slot.
  HANDLE second = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(second, INVALID_HANDLE_VALUE);
  EXPECT_NE(first, second);  // the slot is reused with a new generation
  DWORD n;
  EXPECT_FALSE(WriteFile(first, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(CloseHandle(first));
  for (HANDLE bad : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE, reinterpret_cast<HANDLE>(0x1234)}) {
    EXPECT_FALSE(CloseHandle(bad));
    EXPECT_EQ(GetFileSize(bad, nullptr), INVALID_FILE_SIZE);
  }
  // Still closes, so the refused calls on the stale handle did not touch its successor.
  EXPECT_TRUE(CloseHandle(second));
}

TEST(KernelLastError, IsPerThread) {
  SetLastError(ERROR_ACCESS_DENIED);
  // Starts at 1, so the success code seen later must come from the thread's own read.
  DWORD seen = 1;
  std::thread([&] {
    seen = GetLastError();
    SetLastError(ERROR_INVALID_HANDLE);
  }).join();
  EXPECT_EQ(seen, ERROR_SUCCESS);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

}  // namespace
