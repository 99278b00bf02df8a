// What the runner asks of the system beside files, threads and other
// programs (platform/os_shell.h): the kernel's version, the user's locale,
// whether the machine is on a network, and its processor and memory.
//
// POSIX implementation.
#pragma once

#include <cstdint>
#include <string>

namespace os {

// The kernel's release ("6.1.0-18-amd64") as its first two numbers; false
// (both 0) when it cannot be read.
bool KernelVersion(int32_t* major, int32_t* minor);

// The name of the locale the user chose for messages: the first of the
// environment variables LC_ALL, LC_MESSAGES and LANG that is set and not
// empty; "" when none is.
std::string UserLocaleName();
// A locale name "language[_territory][.codeset][@modifier]" split into its
// language in lower case and its territory in upper case; the names "C" and
// "POSIX" (with any codeset) and "" give two empty texts.
void SplitLocaleName(const char* name, std::string* language, std::string* territory);

// True when an interface other than the loopback one is up and running and
// has an IPv4 or IPv6 address.
bool NetworkConnected();

// The processor and the memory.
struct MachineFacts {
  std::string processor;   // the processor's name; "" when the system does not say
  int32_t cores = 0;       // physical cores
  int32_t logical = 0;     // logical processors
  bool is64 = false;       // a 64-bit system
  uint64_t memory = 0;     // bytes of physical memory; 0 when unknown
  int32_t memoryLoad = 0;  // percent of it in use, 0 to 100
};
// The processor's name and counts from the text of /proc/cpuinfo: the
// first "model name" (else "Processor" or "cpu model"); the logical
// processors are its "processor" entries, the cores its distinct pairs of
// "physical id" and "core id". Counts the text does not give are `online`
// (the processors the system has online).
void ParseCpuInfo(const std::string& text, int32_t online, MachineFacts* facts);
// The percent of memory in use from the text of /proc/meminfo (MemTotal
// and MemAvailable); -1 when it gives neither.
int32_t MemoryLoadFromMeminfo(const std::string& text);
// This machine's facts (/proc/cpuinfo, /proc/meminfo, sysconf, sysinfo,
// uname).
MachineFacts ReadMachineFacts();

}  // namespace os
