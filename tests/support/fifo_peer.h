// A FIFO at a path with a writer that keeps trying to open it without
// blocking: code that opens the FIFO to read and waits for a writer gets
// one at once, reads nothing and goes on, so a test of code that must not
// take a FIFO fails instead of hanging. The writer stops with the object.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

class FifoPeer {
 public:
  explicit FifoPeer(const std::string& path) : m_path(path) {
    m_made = mkfifo(path.c_str(), 0644) == 0;
    if (!m_made) return;
    m_writer = std::thread([this] {
      while (!m_stop.load()) {
        const int fd = open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
          m_opened.fetch_add(1);
          close(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  ~FifoPeer() {
    m_stop.store(true);
    if (m_writer.joinable()) m_writer.join();
  }
  FifoPeer(const FifoPeer&) = delete;
  FifoPeer& operator=(const FifoPeer&) = delete;

  bool made() const { return m_made; }
  // How often the writer found a reader at the other end.
  int opened() const { return m_opened.load(); }

 private:
  std::string m_path;
  bool m_made = false;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_opened{0};
  std::thread m_writer;
};
