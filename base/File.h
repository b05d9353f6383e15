#pragma once
// CFile: one file handle of the kernel behind a table of virtual operations. Only Close tells
// the user about an error (ShowUserAlert with the error number); everything else fails quietly.

#include "base/WideString.h"
#include "platform/types.h"

class CFile {
 public:
  // Open flags: bits 0-1 access, bits 4-6 sharing, and the creation bits.
  static constexpr UINT kRead = 0x0000;
  static constexpr UINT kWrite = 0x0001;
  static constexpr UINT kReadWrite = 0x0002;
  static constexpr UINT kShareExclusive = 0x0010;
  static constexpr UINT kShareDenyWrite = 0x0020;  // others may read
  static constexpr UINT kShareDenyRead = 0x0030;   // others may write
  static constexpr UINT kShareDenyNone = 0x0040;   // others may read and write
  static constexpr UINT kNoInherit = 0x0080;
  static constexpr UINT kCreate = 0x1000;
  static constexpr UINT kNoTruncate = 0x2000;  // with kCreate: keep an existing file

  CFile();
  explicit CFile(HANDLE handle);  // not closed on destruction
  CFile(const WCHAR* name, UINT flags);

  // The slots, in this order.
  virtual DWORD GetPosition();
  virtual BOOL Open(const WCHAR* name, UINT flags);
  virtual DWORD Seek(LONG distance, DWORD method);
  virtual BOOL SetLength(DWORD length);
  virtual DWORD GetLength();
  virtual DWORD Read(void* buffer, DWORD count);
  virtual void Write(const void* buffer, DWORD count);
  virtual void Abort();
  virtual BOOL Flush();
  virtual void Close();
  virtual ~CFile();
  // Kept for the slot order; it has no other meaning.
  virtual int GetReserved();

  HANDLE GetHandle() const { return handle; }
  const CWideString& GetFileName() const { return fileName; }

  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

 private:
  HANDLE handle;
  BOOL closeOnDestruction;
  CWideString fileName;
};
