// What the runner asks of the system beside files, threads and other
// programs (platform/os_shell.h): the kernel's version, the user's locale
// and whether the machine is on a network.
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

}  // namespace os
