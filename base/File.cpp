/*
 * Wraps one kernel file handle and turns the class's flag word into the arguments of CreateFileW.
 * A successful Open sets handle, closeOnDestruction and fileName; Close and Abort reset all three.
 * Positioning, length, reading and writing work on that handle and share its one file position.
 * closeOnDestruction is what lets the destructor close the handle, and only a successful Open sets
 * it.
 */
#include "base/File.h"

#include "base/UserAlert.h"
#include "platform/kernel/kernel.h"

namespace {

DWORD AccessOf(UINT flags) {
  switch (flags & 0x3) {
    case CFile::kWrite:
      return GENERIC_WRITE;
    case CFile::kReadWrite:
      return GENERIC_READ | GENERIC_WRITE;
    default:
      return GENERIC_READ;
  }
}

DWORD ShareOf(UINT flags) {
  // Sharing is a number held in bits 4-6, not a set of separate bits: kShareDenyRead (0x30)
  // contains both 0x10 and 0x20, so the masked field has to be compared as a whole. Unlisted
  // values share nothing.
  switch (flags & 0x70) {
    case CFile::kShareDenyWrite:
      return FILE_SHARE_READ;
    case CFile::kShareDenyRead:
      return FILE_SHARE_WRITE;
    case CFile::kShareDenyNone:
      return FILE_SHARE_READ | FILE_SHARE_WRITE;
    default:
      return 0;
  }
}

DWORD DispositionOf(UINT flags) {
  // kNoTruncate counts only together with kCreate; alone it still gives OPEN_EXISTING.
  if ((flags & CFile::kCreate) == 0) {
    return OPEN_EXISTING;
  }
  return (flags & CFile::kNoTruncate) != 0 ? OPEN_ALWAYS : CREATE_ALWAYS;
}

}  // namespace

CFile::CFile() : handle(INVALID_HANDLE_VALUE), closeOnDestruction(0) {}

CFile::CFile(HANDLE handle) : handle(handle), closeOnDestruction(0) {}

CFile::CFile(const WCHAR* name, UINT flags) : handle(INVALID_HANDLE_VALUE), closeOnDestruction(0) { Open(name, flags); }

CFile::~CFile() {
  if (handle != INVALID_HANDLE_VALUE && closeOnDestruction) {
    Close();
  }
}

DWORD CFile::GetPosition() { return SetFilePointer(handle, 0, nullptr, FILE_CURRENT); }

BOOL CFile::Open(const WCHAR* name, UINT flags) {
  // A handle this object opened earlier is closed first rather than leaked.
  if (handle != INVALID_HANDLE_VALUE && closeOnDestruction) {
    CloseHandle(handle);
  }
  closeOnDestruction = 0;
  handle = INVALID_HANDLE_VALUE;
  fileName.Empty();
  if (name == nullptr) {
    return 0;
  }
  fileName = name;

  SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), nullptr, (flags & kNoInherit) == 0};
  HANDLE opened = CreateFileW(name, AccessOf(flags), ShareOf(flags), &security, DispositionOf(flags),
                              FILE_FLAG_RANDOM_ACCESS | FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) {
    GetLastError();  // read, not reported
    return 0;
  }
  handle = opened;
  closeOnDestruction = 1;
  return 1;
}

DWORD CFile::Seek(LONG distance, DWORD method) { return SetFilePointer(handle, distance, nullptr, method); }

BOOL CFile::SetLength(DWORD length) {
  Seek(static_cast<LONG>(length), FILE_BEGIN);
  return SetEndOfFile(handle);
}

DWORD CFile::GetLength() {
  // Measuring moves the file position, so it is put back afterwards: at 10 in a 100-byte file the
  // three seeks return 10, 100 and 10.
  const DWORD position = Seek(0, FILE_CURRENT);
  const DWORD length = Seek(0, FILE_END);
  Seek(static_cast<LONG>(position), FILE_BEGIN);
  return length;
}

DWORD CFile::Read(void* buffer, DWORD count) {
  if (count == 0) {
    return 0;
  }
  DWORD read = 0;
  // A result of 0 stands for an error as well as for the end of the file.
  if (!ReadFile(handle, buffer, count, &read, nullptr)) {
    return 0;
  }
  return read;
}

void CFile::Write(const void* buffer, DWORD count) {
  if (count == 0) {
    return;
  }
  DWORD written;
  WriteFile(handle, buffer, count, &written, nullptr);
}

void CFile::Abort() {
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
  }
  handle = INVALID_HANDLE_VALUE;
  closeOnDestruction = 0;
  fileName.Empty();
}

BOOL CFile::Flush() {
  if (handle == INVALID_HANDLE_VALUE) {
    return 1;
  }
  return FlushFileBuffers(handle);
}

void CFile::Close() {
  bool failed = false;
  if (handle != INVALID_HANDLE_VALUE) {
    failed = !CloseHandle(handle);
  }
  // The fields are reset before the alert, so the object already counts as closed while the alert
  // is shown.
  handle = INVALID_HANDLE_VALUE;
  closeOnDestruction = 0;
  fileName.Empty();
  if (failed) {
    CWideString text;
    text.SetNumber(static_cast<int32_t>(GetLastError()));
    ShowUserAlert(text.GetText());
  }
}

int CFile::GetReserved() { return 0; }
