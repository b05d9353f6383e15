#pragma once
// The store's watch and its socket, served on a thread of the test as the reminder service
// serves them, in a runtime folder of the test's own.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "pim/store/StoreWatch.h"
#include "pim/store/StoreWatchServer.h"

class WatchService {
 public:
  // Points XDG_RUNTIME_DIR at runtimeDir (an owner-only folder) for as long as it lives.
  explicit WatchService(const std::string& runtimeDir) {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    hadRuntime = old != nullptr;
    oldRuntime = old ? old : "";
    setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
  }
  ~WatchService() {
    Stop();
    if (hadRuntime) {
      setenv("XDG_RUNTIME_DIR", oldRuntime.c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
  }

  // Watches the store's root (a new session) and answers readers until Stop.
  bool Start() {
    Stop();
    if (!watch.Start() || !server.Listen() || pipe2(stop, O_CLOEXEC) != 0) {
      watch.Stop();
      server.Close();
      return false;
    }
    thread = std::thread([this] {
      for (;;) {
        pollfd fds[2] = {{server.Fd(), POLLIN, 0}, {stop[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 || fds[1].revents) {
          return;
        }
        server.Serve(watch);
      }
    });
    return true;
  }

  void Stop() {
    if (!thread.joinable()) {
      return;
    }
    const ssize_t ignored = write(stop[1], "x", 1);
    (void)ignored;
    thread.join();
    close(stop[0]);
    close(stop[1]);
    server.Close();
    watch.Stop();
  }

 private:
  CStoreWatch watch;
  CStoreWatchServer server;
  std::thread thread;
  int stop[2] = {-1, -1};
  bool hadRuntime = false;
  std::string oldRuntime;
};
