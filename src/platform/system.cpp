// POSIX back end of the system queries.
#include "platform/system.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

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

namespace {

// A file of /proc whole, up to a bound that no real one reaches.
std::string ReadProcFile(const char* path) {
  constexpr size_t kLimit = size_t{8} << 20;
  std::string text;
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return text;
  char block[4096];
  size_t n = 0;
  while (text.size() < kLimit && (n = std::fread(block, 1, sizeof block, file)) > 0) text.append(block, n);
  std::fclose(file);
  return text;
}

std::string Trimmed(const std::string& text, size_t from, size_t to) {
  while (from < to && std::isspace(static_cast<unsigned char>(text[from]))) ++from;
  while (to > from && std::isspace(static_cast<unsigned char>(text[to - 1]))) --to;
  return text.substr(from, to - from);
}

// Each "key : value" line of a /proc text, in order.
template <typename Visit>
void ForEachField(const std::string& text, Visit visit) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const size_t colon = text.find(':', at);
    if (colon != std::string::npos && colon < end) visit(Trimmed(text, at, colon), Trimmed(text, colon + 1, end));
    at = end + 1;
  }
}

// The leading number of a field's value; -1 when there is none.
long long FieldNumber(const std::string& value) {
  if (value.empty() || !std::isdigit(static_cast<unsigned char>(value[0]))) return -1;
  return std::strtoll(value.c_str(), nullptr, 10);
}

}  // namespace

void ParseCpuInfo(const std::string& text, int32_t online, MachineFacts* facts) {
  std::string name, fallbackName;
  int32_t logical = 0;
  std::set<std::pair<long long, long long>> cores;
  long long package = -1, core = -1;
  const auto endEntry = [&] {
    if (package >= 0 && core >= 0) cores.insert({package, core});
    package = core = -1;
  };
  ForEachField(text, [&](const std::string& key, const std::string& value) {
    if (key == "processor" && FieldNumber(value) >= 0) {
      endEntry();
      ++logical;
    } else if (key == "model name") {
      if (name.empty()) name = value;
    } else if (key == "Processor" || key == "cpu model") {
      if (fallbackName.empty()) fallbackName = value;
    } else if (key == "physical id") {
      package = FieldNumber(value);
    } else if (key == "core id") {
      core = FieldNumber(value);
    }
  });
  endEntry();
  facts->processor = !name.empty() ? name : fallbackName;
  facts->logical = logical > 0 ? logical : online;
  facts->cores = !cores.empty() ? static_cast<int32_t>(cores.size()) : facts->logical;
}

int32_t MemoryLoadFromMeminfo(const std::string& text) {
  long long total = -1, available = -1;
  ForEachField(text, [&](const std::string& key, const std::string& value) {
    if (key == "MemTotal") total = FieldNumber(value);
    else if (key == "MemAvailable") available = FieldNumber(value);
  });
  if (total <= 0 || available < 0) return -1;
  if (available > total) return 0;
  return static_cast<int32_t>((total - available) * 100 / total);
}

MachineFacts ReadMachineFacts() {
  MachineFacts facts;
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  ParseCpuInfo(ReadProcFile("/proc/cpuinfo"), online > 0 ? static_cast<int32_t>(online) : 1, &facts);
  utsname name{};
  facts.is64 = sizeof(void*) == 8 || (uname(&name) == 0 && std::strstr(name.machine, "64") != nullptr);
  struct sysinfo memory {};
  if (sysinfo(&memory) == 0) {
    const uint64_t unit = memory.mem_unit > 0 ? memory.mem_unit : 1;
    facts.memory = static_cast<uint64_t>(memory.totalram) * unit;
    int32_t load = MemoryLoadFromMeminfo(ReadProcFile("/proc/meminfo"));
    if (load < 0 && memory.totalram > 0)
      load = static_cast<int32_t>(static_cast<uint64_t>(memory.totalram - memory.freeram) * 100 / memory.totalram);
    facts.memoryLoad = load > 0 ? load : 0;
  }
  return facts;
}

}  // namespace os
