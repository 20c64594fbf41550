#pragma once

// A watch on a folder for the folders made in it, such as the program's private directories,
// so that a test can act on each the moment it appears.

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

namespace veltram::test {

/// Watches one folder, on a thread of its own, from Start until Stop or its end.
class NewFolderWatcher {
 public:
  NewFolderWatcher() = default;
  ~NewFolderWatcher() { Stop(); }
  NewFolderWatcher(const NewFolderWatcher&) = delete;
  NewFolderWatcher& operator=(const NewFolderWatcher&) = delete;

  /// Calls `made` with the path of each folder made in `folder`, as it appears, until `made`
  /// gives false or Stop is called. False when the folder can't be watched.
  bool Start(const std::filesystem::path& folder,
             std::function<bool(const std::filesystem::path&)> made) {
    int watcher = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watcher < 0) return false;
    if (inotify_add_watch(watcher, folder.c_str(), IN_CREATE | IN_ONLYDIR) < 0) {
      close(watcher);
      return false;
    }
    thread_ = std::thread([this, watcher, folder, made = std::move(made)] {
      alignas(inotify_event) char events[4096];
      while (!stop_) {
        struct pollfd ready = {watcher, POLLIN, 0};
        if (poll(&ready, 1, 20) <= 0) continue;
        ssize_t count = read(watcher, events, sizeof events);
        for (ssize_t at = 0; at < count && !stop_;) {
          const auto* event = reinterpret_cast<const inotify_event*>(events + at);
          if (event->len > 0 && (event->mask & IN_ISDIR) != 0 && !made(folder / event->name)) {
            stop_ = true;
          }
          at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
      }
      close(watcher);
    });
    return true;
  }

  /// Ends the watch and waits for its thread.
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

}  // namespace veltram::test
