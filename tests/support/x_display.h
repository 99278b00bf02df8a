// A virtual X display of a chosen size for tests that look at the screen a
// player sees: an X server (Xvfb) started on a free display number and
// stopped again with the fixture, and pictures of its whole screen taken
// with the X tools (xwd, read through ImageMagick's convert).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

class XDisplay {
 public:
  // Starts the server with one screen of width x height at 24 bits; Name()
  // is empty (and Error() says why) when it could not be started.
  XDisplay(int32_t width, int32_t height);
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  const std::string& Name() const { return name_; }  // ":N"
  const std::string& Error() const { return error_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }

  // The whole screen as words 0xAARRGGBB, row by row, once it holds still
  // (empty when it could not be read).
  std::vector<uint32_t> Screen() const;

 private:
  std::vector<uint32_t> ReadOnce() const;

  int32_t width_, height_;
  std::string name_, error_;
  pid_t server_ = -1;
};

}  // namespace test_support
