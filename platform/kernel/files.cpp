// File handles over POSIX descriptors.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/kernel/handles.h"
#include "platform/kernel/kernel.h"

using namespace kernel;

namespace {

// On failure the last error is set and fd is left unassigned, so callers must return at once with
// their own failure value.
bool FileDescriptor(HANDLE file, int& fd) {
  HandleObject object = FindHandle(file);
  if (object.kind != HandleKind::file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  fd = object.fd;
  return true;
}

// Must directly follow the failed call, before anything else can change errno. It returns FALSE so
// that callers can return its result.
BOOL FailWithErrno() {
  SetLastError(ErrorFromErrno(errno));
  return FALSE;
}

}  // namespace

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security, DWORD creation, DWORD flags,
                   HANDLE templateFile) {
  (void)share;
  (void)flags;
  (void)templateFile;
  if (path == nullptr || path[0] == 0) {
    SetLastError(path == nullptr ? ERROR_INVALID_PARAMETER : ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  int openFlags;
  const bool reading = (access & GENERIC_READ) != 0;
  const bool writing = (access & GENERIC_WRITE) != 0;
  if (reading && writing) {
    openFlags = O_RDWR;
  } else if (writing) {
    openFlags = O_WRONLY;
  } else {
    // No access at all still opens the file (for its size or attributes) on the platform.
    openFlags = O_RDONLY;
  }
  switch (creation) {
    case CREATE_NEW:
      // O_EXCL makes open itself fail when the file exists, so the check and the creation are one
      // step.
      openFlags |= O_CREAT | O_EXCL;
      break;
    case CREATE_ALWAYS:
      openFlags |= O_CREAT | O_TRUNC;
      break;
    case OPEN_EXISTING:
      break;
    case OPEN_ALWAYS:
      // No O_TRUNC here: an existing file keeps its contents.
      openFlags |= O_CREAT;
      break;
    case TRUNCATE_EXISTING:
      if (!writing) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
      }
      openFlags |= O_TRUNC;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
  }
  // Handles are not inherited unless the caller asks for it, so the descriptor is closed on exec
  // by default.
  if (security == nullptr || !security->bInheritHandle) {
    openFlags |= O_CLOEXEC;
  }

  const std::string utf8 = WideToUtf8(path);
  // Has to be asked before open, which may create the file; afterwards it would exist in either
  // case.
  struct stat before {};
  const bool existed = stat(utf8.c_str(), &before) == 0;

  int fd;
  // A signal can interrupt open before it finishes, which is no failure of the file. The mode 0666
  // is narrowed by the process's umask.
  do {
    fd = open(utf8.c_str(), openFlags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    SetLastError(ErrorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  struct stat info {};
  // POSIX lets a directory be opened for reading, so it is turned away here, and the descriptor is
  // closed to avoid a leak.
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE handle = AddHandle(HandleObject{HandleKind::file, fd, nullptr});
  // Without a handle nothing else would close the descriptor, so it is closed here.
  if (handle == nullptr) {
    close(fd);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  // For these two modes the last error tells a successful caller whether the file was there
  // before; the handle is valid either way.
  const bool reportsExisting = creation == CREATE_ALWAYS || creation == OPEN_ALWAYS;
  SetLastError(reportsExisting && existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

namespace {

// Moves count bytes with step (read or write) until done, an end of file (step returns 0) or an
// error; done receives the bytes moved either way.
template <typename Buffer, typename Step>
BOOL Transfer(HANDLE file, Buffer* buffer, DWORD count, LPDWORD done, OVERLAPPED* overlapped, Step step) {
  if (done != nullptr) {
    *done = 0;
  }
  // Overlapped requests are refused. A null buffer is accepted only with a count of 0, which then
  // succeeds without moving anything.
  if (overlapped != nullptr || (buffer == nullptr && count != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int fd;
  if (!FileDescriptor(file, fd)) {
    return FALSE;
  }
  DWORD total = 0;
  BOOL result = TRUE;
  // A step may move less than asked. For a count of 100, steps of 60 and 40 finish the job, while
  // 60 and then 0 ends it with TRUE and 60 in done.
  while (total < count) {
    const ssize_t n = step(fd, buffer + total, count - total);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    // Bytes moved before the error are still reported through done.
    if (n < 0) {
      result = FailWithErrno();
      break;
    }
    if (n == 0) {
      break;
    }
    total += static_cast<DWORD>(n);
  }
  if (done != nullptr) {
    *done = total;
  }
  return result;
}

}  // namespace

// A file read returns everything up to the count or the end of the file, as on the platform.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, OVERLAPPED* overlapped) {
  // The leading :: selects the POSIX function over the parameter named read.
  return Transfer(file, static_cast<unsigned char*>(buffer), count, read, overlapped,
                  [](int fd, unsigned char* at, size_t n) { return ::read(fd, at, n); });
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written, OVERLAPPED* overlapped) {
  return Transfer(file, static_cast<const unsigned char*>(buffer), count, written, overlapped,
                  [](int fd, const unsigned char* at, size_t n) { return ::write(fd, at, n); });
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method) {
  int fd;
  if (!FileDescriptor(file, fd)) {
    return INVALID_SET_FILE_POINTER;
  }
  // Without a high part the distance is a signed 32-bit value, so a negative one moves backwards.
  int64_t move = distance;
  if (distanceHigh != nullptr) {
    // The low part goes through uint32_t so that its top bit is not extended over the high part.
    // High -1 with low -1 gives -1; high 1 with low 0x80000000 gives 0x180000000.
    move = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                                static_cast<uint32_t>(distance));
  }
  int64_t base;
  switch (method) {
    case FILE_BEGIN:
      base = 0;
      break;
    case FILE_CURRENT:
      base = lseek(fd, 0, SEEK_CUR);
      break;
    case FILE_END: {
      struct stat info {};
      // A failure becomes -1 and meets the same check as a failed lseek, with errno still set.
      base = fstat(fd, &info) == 0 ? info.st_size : -1;
      break;
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_SET_FILE_POINTER;
  }
  if (base < 0) {
    SetLastError(ErrorFromErrno(errno));
    return INVALID_SET_FILE_POINTER;
  }
  // The first test rules out overflow before base + move is computed. With base at least 0, a
  // negative move cannot overflow.
  if ((move > 0 && base > INT64_MAX - move) || base + move < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  const int64_t target = base + move;
  // Without a high part the new position must fit the 32-bit result.
  if (distanceHigh == nullptr && target > static_cast<int64_t>(UINT32_MAX - 1)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (lseek(fd, static_cast<off_t>(target), SEEK_SET) < 0) {
    SetLastError(ErrorFromErrno(errno));
    return INVALID_SET_FILE_POINTER;
  }
  if (distanceHigh != nullptr) {
    *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(target) >> 32);
  }
  // A low part of 0xFFFFFFFF is a valid position with a high part; callers tell it from a
  // failure by the last error.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(static_cast<uint64_t>(target) & 0xFFFFFFFF);
}

DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh) {
  int fd;
  if (!FileDescriptor(file, fd)) {
    return INVALID_FILE_SIZE;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    SetLastError(ErrorFromErrno(errno));
    return INVALID_FILE_SIZE;
  }
  const auto size = static_cast<uint64_t>(info.st_size);
  if (sizeHigh != nullptr) {
    *sizeHigh = static_cast<DWORD>(size >> 32);
  }
  // Cleared because a size whose low part is 0xFFFFFFFF looks like INVALID_FILE_SIZE; the last
  // error tells the two apart.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size & 0xFFFFFFFF);
}

BOOL FlushFileBuffers(HANDLE file) {
  int fd;
  if (!FileDescriptor(file, fd)) {
    return FALSE;
  }
  return fsync(fd) == 0 ? TRUE : FailWithErrno();
}

BOOL SetEndOfFile(HANDLE file) {
  int fd;
  if (!FileDescriptor(file, fd)) {
    return FALSE;
  }
  // A seek of 0 from the current position reads the position without moving it.
  const off_t position = lseek(fd, 0, SEEK_CUR);
  if (position < 0) {
    return FailWithErrno();
  }
  int result;
  do {
    // Cuts the file at the position, or extends it with zeros when the position lies past the end.
    // The position itself does not move.
    result = ftruncate(fd, position);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? TRUE : FailWithErrno();
}
