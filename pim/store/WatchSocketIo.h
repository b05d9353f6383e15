#pragma once
// The byte-level side of the store watch's socket, which the reader's end and the watch's end
// share: the address, the peer's user, and a whole message sent or received on a non-blocking
// descriptor by a deadline.

#include <sys/un.h>

#include <cstddef>
#include <cstdint>
#include <string>

// Milliseconds of CLOCK_MONOTONIC, which the deadlines count in.
int64_t WatchClockMs();
// path must be shorter than sun_path.
sockaddr_un WatchSocketAddress(const std::string& path);
// Whether the other end of a connected socket runs as our user.
bool PeerIsOwnUser(int fd);
// All of text; false on an error or when the deadline passes first.
bool SendWhole(int fd, const std::string& text, int64_t deadlineMs);
// Everything until the peer shuts its side; false on an error, when the deadline passes first,
// or once more than `most` bytes came.
bool ReceiveWhole(int fd, size_t most, int64_t deadlineMs, std::string& text);
