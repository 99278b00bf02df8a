// POSIX back end of the system queries.
#include "platform/system.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/utsname.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/os.h"

namespace os {

bool KernelVersion(int32_t* major, int32_t* minor) {
  *major = *minor = 0;
  utsname name{};
  if (uname(&name) != 0) return false;
  int a = 0, b = 0;
  if (std::sscanf(name.release, "%d.%d", &a, &b) < 1) return false;
  *major = a;
  *minor = b;
  return true;
}

std::string UserLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = GetEnvironmentVariable(variable);
    if (value != nullptr && value[0] != '\0') return value;
  }
  return std::string();
}

void SplitLocaleName(const char* name, std::string* language, std::string* territory) {
  language->clear();
  territory->clear();
  if (name == nullptr) return;
  const char* p = name;
  while (*p != '\0' && *p != '_' && *p != '.' && *p != '@') {
    *language += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    ++p;
  }
  if (*language == "c" || *language == "posix") {
    language->clear();
    return;
  }
  if (*p != '_') return;
  for (++p; *p != '\0' && *p != '.' && *p != '@'; ++p)
    *territory += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
}

bool NetworkConnected() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool connected = false;
  for (const ifaddrs* at = list; at != nullptr && !connected; at = at->ifa_next) {
    if (at->ifa_addr == nullptr) continue;
    const int family = at->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    const unsigned flags = at->ifa_flags;
    connected = (flags & IFF_UP) != 0 && (flags & IFF_RUNNING) != 0 && (flags & IFF_LOOPBACK) == 0;
  }
  freeifaddrs(list);
  return connected;
}

}  // namespace os
