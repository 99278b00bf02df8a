/*
 * Runs Xvfb as a child process and learns its display number through a pipe. The constructor waits
 * for that number, Screen() takes pictures by running the X tools against it, and the destructor
 * ends the child. An empty name_ marks a failed start and makes every picture empty.
 */
#include "support/x_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace test_support {

XDisplay::XDisplay(int32_t width, int32_t height) : width_(width), height_(height) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) {
    error_ = "no pipe";
    return;
  }
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  // The child inherits the write end across exec, so its number can be passed as text.
  const std::string fd = std::to_string(pipeEnds[1]);
  server_ = fork();
  if (server_ == 0) {
    close(pipeEnds[0]);
    const int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) {
      dup2(quiet, 1);
      dup2(quiet, 2);
    }
    // The server takes the first free display number and writes it to fd.
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset",
           static_cast<char*>(nullptr));
    // Reached when exec failed; _exit leaves the parent's copied stdio buffers and exit handlers
    // alone.
    _exit(127);
  }
  // With the parent's write end closed, a server that dies gives end of file at once and not a
  // wait until the timeout.
  close(pipeEnds[1]);
  if (server_ < 0) {
    close(pipeEnds[0]);
    error_ = "no process for the X server";
    return;
  }
  std::string number;
  pollfd wait{pipeEnds[0], POLLIN, 0};
  // The 15 seconds apply to each character; "7\n" ends the loop with number "7".
  while (poll(&wait, 1, 15000) > 0) {
    char c = 0;
    if (read(pipeEnds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(pipeEnds[0]);
  if (number.empty()) {
    error_ = "the X server (Xvfb) did not start";
    return;
  }
  name_ = ":" + number;
}

XDisplay::~XDisplay() {
  if (server_ <= 0) return;
  kill(server_, SIGTERM);
  int status = 0;
  // Reaps the child so that no zombie process remains.
  waitpid(server_, &status, 0);
}

std::vector<uint32_t> XDisplay::Screen() const {
  // The last picture a client sent may still be on its way to the server:
  // the screen is read until two reads agree.
  std::vector<uint32_t> last = ReadOnce();
  for (int tries = 0; tries < 20 && !last.empty(); ++tries) {
    usleep(20000);
    std::vector<uint32_t> again = ReadOnce();
    if (again == last) break;
    last = std::move(again);
  }
  return last;
}

std::vector<uint32_t> XDisplay::ReadOnce() const {
  std::vector<uint32_t> pixels;
  if (name_.empty()) return pixels;
  const std::string command = "xwd -root -silent -display " + name_ + " | convert xwd:- -depth 8 rgb:-";
  FILE* in = popen(command.c_str(), "r");
  if (in == nullptr) return pixels;
  const size_t count = size_t(width_) * size_t(height_);
  std::vector<unsigned char> rgb(count * 3);
  const size_t got = std::fread(rgb.data(), 1, rgb.size(), in);
  pclose(in);
  // A failed tool shows up as too few bytes, and the picture is then empty.
  if (got != rgb.size()) return pixels;
  pixels.resize(count);
  // Bytes 12 34 56 (hex) become 0xFF123456.
  for (size_t k = 0; k < count; ++k)
    pixels[k] = 0xFF000000u | uint32_t(rgb[3 * k]) << 16 | uint32_t(rgb[3 * k + 1]) << 8 | rgb[3 * k + 2];
  return pixels;
}

}  // namespace test_support
