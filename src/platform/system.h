// What the runner asks of the system beside files and threads: the kernel's
// version, the user's locale, whether the machine is on a network, starting
// other programs, opening a document or address with the desktop's chosen
// program, and listing the entries of a folder that match a pattern.
//
// Programs are always started from an argument vector: no command
// interpreter reads anything here, so no text a caller passes can add a
// command.
//
// POSIX implementation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// Starts argv[0] with argv as its arguments: a name without "/" is looked up
// on PATH, any other is the program's path as it is. The program starts in
// `directory` (null or "": the current one), with this process's
// environment and standard streams. False when it could not be started.
bool StartProcess(const std::vector<std::string>& argv, const char* directory, int* pid);
// Whether the process has ended, reaping it when it has: its exit code
// (128 + the signal number when a signal ended it) through exitCode. With
// `wait` true the call returns only once it has ended.
bool ProcessEnded(int pid, bool wait, int* exitCode);
// Leaves the process to run on its own: it is reaped in the background when
// it ends, so it never lingers as a zombie.
void ReleaseProcess(int pid);

// Hands a URL or a file to the desktop's opener ("xdg-open", looked up on
// PATH) as its one argument; true when the opener was started.
bool OpenWithDesktop(const char* target);

// A regular file that this process may execute.
bool IsExecutableFile(const char* path);

// One entry of a folder listing.
struct FolderEntry {
  std::string name;
  bool directory = false;
  // Nobody's mode bits allow writing to it, or this process may not.
  bool readOnly = false;
  bool hidden = false;    // its name begins with a dot
};
// The entries of the folder named by `pattern` up to its last "/" (the
// current folder when it has none) whose names match the rest of it as a
// wildcard ("*", "?", "[...]") the way the original platform's search
// matches: letters in either case, a dot at the start of a name like any
// other character, and a pattern ending in ".*" also matching the name
// without that ending ("*.*" matches every name, "save.*" also "save").
// In the folder's listing order, "." and ".." included when they match.
// False when the folder cannot be opened.
bool ListMatchingEntries(const char* pattern, std::vector<FolderEntry>* out);

}  // namespace os
