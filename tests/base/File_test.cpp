/*
 * Runs CFile against real files in a temporary directory: opening by flags, reading, cutting,
 * closing and giving up handles. Input goes to disk through dir, WidePath turns its name into the
 * UTF-16 path that CFile takes, and the outcome is judged by CFile's own accessors or by asking
 * the kernel layer about a raw handle. Failed closes are seen on captured stderr or through the
 * process-wide alert handler, so a test that sets that handler has to unset it again.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "base/File.h"
#include "base/UserAlert.h"
#include "platform/kernel/kernel.h"
#include "tests/support/TempDir.h"

namespace {

class FileTest : public ::testing::Test {
 protected:
  std::u16string WidePath(const std::string& name) const { return Utf8ToWide(dir.Path(name)); }

  TempDir dir;
};

TEST_F(FileTest, MissingFileForReading) {
  CFile file;
  EXPECT_EQ(file.Open(WidePath("missing").c_str(), CFile::kRead), 0);
  EXPECT_EQ(file.GetHandle(), INVALID_HANDLE_VALUE);
  // The name is recorded even though the open failed; the Close below is what clears it.
  EXPECT_TRUE(file.GetFileName() == WidePath("missing").c_str());
  ::testing::internal::CaptureStderr();
  file.Close();  // nothing open: nothing to report
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(file.GetFileName().GetLength(), 0);
  EXPECT_NE(file.Flush(), 0);  // success without a file
}

// Without a running window system the message box's text goes to stderr.
TEST_F(FileTest, FailedCloseReportsTheErrorNumber) {
  dir.WriteFile("x", "x");
  // Closing the handle behind CFile's back leaves it a value that is no longer valid, which makes
  // its own Close fail predictably.
  HANDLE stale = CreateFileW(WidePath("x").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_TRUE(CloseHandle(stale));
  CFile file(stale);
  ::testing::internal::CaptureStderr();
  file.Close();
  // 6 is ERROR_INVALID_HANDLE. A failed close still resets the object, as the next check shows.
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), ::testing::HasSubstr(": 6\n"));
  EXPECT_EQ(file.GetHandle(), INVALID_HANDLE_VALUE);
}

// With the program's handler set (its message box) the same text goes there instead.
TEST_F(FileTest, FailedCloseGoesToTheUserAlertHandler) {
  // A lambda without captures can only reach a variable with static storage. It outlives the test,
  // so it is cleared first in case the test is repeated in one process.
  static std::u16string shown;
  shown.clear();
  dir.WriteFile("x", "x");
  HANDLE stale = CreateFileW(WidePath("x").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_TRUE(CloseHandle(stale));
  CFile file(stale);
  SetUserAlertHandler([](const WCHAR* text) { shown = text; });
  ::testing::internal::CaptureStderr();
  file.Close();
  const std::string printed = ::testing::internal::GetCapturedStderr();
  // Unset here because the handler would otherwise stay in force for the tests that follow.
  SetUserAlertHandler(nullptr);
  EXPECT_TRUE(shown == u"6");
  EXPECT_EQ(printed, "");
}

TEST_F(FileTest, LengthKeepsThePosition) {
  dir.WriteFile("ten", "0123456789");
  CFile file(WidePath("ten").c_str(), CFile::kRead);
  ASSERT_NE(file.GetHandle(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(file.Seek(4, FILE_BEGIN), 4u);
  EXPECT_EQ(file.GetLength(), 10u);
  EXPECT_EQ(file.GetPosition(), 4u);
  // The '#' is a sentinel: a read of zero bytes must leave both the buffer and the position alone.
  char buffer[8] = {'#'};
  EXPECT_EQ(file.Read(buffer, 0), 0u);
  EXPECT_EQ(buffer[0], '#');
  EXPECT_EQ(file.GetPosition(), 4u);
  // Eight bytes are asked for, but from position 4 of 10 only 6 are left, so the count comes back
  // short. The read after it, at the end of the file, gives 0.
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 6u);
  EXPECT_EQ(std::string(buffer, 6), "456789");
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);
  EXPECT_EQ(file.GetReserved(), 0);
}

TEST_F(FileTest, CreationFlags) {
  dir.WriteFile("data", "existing");
  struct Case {
    UINT flags;
    DWORD lengthAfterOpen;
  } cases[] = {
      {CFile::kWrite | CFile::kCreate, 0},                           // truncates
      {CFile::kReadWrite | CFile::kCreate | CFile::kNoTruncate, 8},  // keeps
      {CFile::kReadWrite | CFile::kShareDenyNone, 8},                // opens the existing file only
  };
  for (const Case& c : cases) {
    // Written anew for each case, since the first one truncates the file and the next would then
    // find 0 bytes instead of 8.
    dir.WriteFile("data", "existing");
    CFile file(WidePath("data").c_str(), c.flags);
    ASSERT_NE(file.GetHandle(), INVALID_HANDLE_VALUE) << c.flags;
    EXPECT_EQ(file.GetLength(), c.lengthAfterOpen) << c.flags;
  }
  CFile noCreate;
  // Must fail without leaving a file behind: kWrite alone does not create.
  EXPECT_EQ(noCreate.Open(WidePath("new").c_str(), CFile::kWrite), 0);
  CFile created;
  EXPECT_EQ(created.Open(WidePath("new").c_str(), CFile::kWrite | CFile::kCreate | CFile::kNoInherit), 1);
}

TEST_F(FileTest, WriteSetLengthFlushAndClose) {
  {
    CFile file(WidePath("out").c_str(), CFile::kReadWrite | CFile::kCreate);
    file.Write("hello world", 11);
    file.Write(nullptr, 0);
    // Cuts the 11 bytes written to the first 5, which is the "hello" read back after the block.
    EXPECT_NE(file.SetLength(5), 0);
    EXPECT_NE(file.Flush(), 0);
    EXPECT_EQ(file.GetLength(), 5u);
    file.Close();
    EXPECT_EQ(file.GetHandle(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(file.GetFileName().GetLength(), 0);
  }
  EXPECT_EQ(dir.ReadFile("out"), "hello");
}

TEST_F(FileTest, HandedInHandleIsNotClosedOnDestruction) {
  dir.WriteFile("shared", "abc");
  HANDLE handle = CreateFileW(WidePath("shared").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  {
    // The constructor taking a handle does not take ownership. The block ends the object's life
    // while the handle stays with the test, which closes it below.
    CFile file(handle);
    EXPECT_EQ(file.GetLength(), 3u);
  }
  EXPECT_EQ(GetFileSize(handle, nullptr), 3u);  // still open
  EXPECT_TRUE(CloseHandle(handle));
}

TEST_F(FileTest, AbortAndReopenRelease) {
  dir.WriteFile("a", "1");
  dir.WriteFile("b", "22");
  CFile file(WidePath("a").c_str(), CFile::kRead);
  HANDLE first = file.GetHandle();
  ASSERT_EQ(file.Open(WidePath("b").c_str(), CFile::kRead), 1);
  // Holds only while the second file has not been given the same handle value; otherwise this
  // would return its size, 2.
  EXPECT_EQ(GetFileSize(first, nullptr), INVALID_FILE_SIZE);  // the first handle was closed
  EXPECT_EQ(file.GetLength(), 2u);
  HANDLE second = file.GetHandle();
  file.Abort();
  EXPECT_EQ(file.GetHandle(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(file.GetFileName().GetLength(), 0);
  EXPECT_EQ(GetFileSize(second, nullptr), INVALID_FILE_SIZE);
}

}  // namespace
