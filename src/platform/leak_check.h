// A pause of the leak checker around the calls into the system's OpenGL
// driver: the driver builds and caches its own objects at the first use of
// each kind of work and keeps some of them past its unloading, which would
// otherwise be reported as our leaks. Nothing without the address sanitizer.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define VD_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VD_LEAK_CHECK 1
#endif
#endif

#if defined(VD_LEAK_CHECK)
#include <sanitizer/lsan_interface.h>
#endif

namespace platform {

struct [[maybe_unused]] LeakCheckPause {
#if defined(VD_LEAK_CHECK)
  LeakCheckPause() { __lsan_disable(); }
  ~LeakCheckPause() { __lsan_enable(); }
  LeakCheckPause(const LeakCheckPause&) = delete;
  LeakCheckPause& operator=(const LeakCheckPause&) = delete;
#endif
};

}  // namespace platform
