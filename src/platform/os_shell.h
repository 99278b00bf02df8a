// Other programs and folder listings: starting a program, opening a file
// or web address with the desktop's handler, the attribute bits of a file
// and listing a folder by a wildcard pattern.
//
// Programs are started from an argument vector, never through a shell: the
// program a caller names is the program that runs, and its arguments cannot
// add commands. The child gets the caller's environment, standard input
// from /dev/null, the caller's standard output and error, and no other open
// file of the caller's.
//
// Main thread only (the waits pump the caller's messages).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace os {

// One token of a command line taken from `at`: blanks (bytes below 33) are
// skipped, then a token is a run of bytes of 33 and above, or any bytes
// between double quotes (the quotes themselves are dropped wherever they
// stand, so "" is an empty token). Returns where the token ended (or the
// end of the text); *found tells whether there was a token.
const char* NextCommandToken(const char* at, std::string* token, bool* found);
// Every token of the text (none for null).
std::vector<std::string> SplitCommandLine(const char* text);

// The scheme of a web address in lower case ("http" of "HTTP://x"): a
// letter, then letters, digits, "+", "-" or ".", two or more in all, before
// the first ":". "" for a plain name (so "c:x" is a name) and for null.
std::string AddressScheme(const char* text);
// The schemes whose addresses go to the desktop's opener as they stand:
// http, https and mailto (a scheme as AddressScheme gives it).
bool OpenerTakesScheme(const std::string& scheme);
// The local path of a "file:" address ("file:/p", "file:///p" or
// "file://localhost/p"), its %XX escapes decoded and anything from "?" or
// "#" on dropped; "" when it names another host.
std::string FileAddressPath(const char* address);

}  // namespace os

// Starts the program with the arguments split as a command line into its
// argument vector, in the directory (null: the current one). A program
// name without "/" is looked for in the folders of PATH, one with "/" is
// taken as a path. With wait set, calls pump (when not null) every 50 ms
// until the program has ended. False when the program cannot be found or
// started (the wait does not change the result, nor does the program's exit
// status).
bool Win32_ExecuteProgram(const char* program, const char* arguments, const char* directory, bool wait,
                          void (*pump)() = nullptr);
// Opens the file (relative to the directory, null: the current one) or the
// web address. An executable file is started with the parameters as
// Win32_ExecuteProgram starts a program; any other existing file is handed
// to the desktop's opener ("xdg-open" on PATH) as its one argument, as is an
// address of the schemes http, https and mailto, or a file address naming an
// existing file. False for a missing file, another scheme, no opener, or
// when the opener cannot be started. Nothing is waited for.
bool Win32_ExecuteShell(const char* file, const char* parameters, const char* directory);

// Attribute bits of files and folders.
constexpr int32_t kFileAttributeReadOnly = 1;  // the process cannot write it
constexpr int32_t kFileAttributeHidden = 2;    // its name starts with "."
constexpr int32_t kFileAttributeSystem = 4;    // never set here
constexpr int32_t kFileAttributeDirectory = 16;
constexpr int32_t kFileAttributeArchive = 32;  // never set here
constexpr int32_t kFileAttributeMask = 55;
// The attribute bits of the path (a link taken as what it leads to); -1
// when the path cannot be read.
int32_t Win32_FileAttributes(const char* path);

// Lists the entries matching the save-area pattern, then those matching
// the reading pattern (either may be null or ""), handing each entry's name
// that the attributes take to add(list, name). A pattern is a folder and a
// last part with the wildcards "*" (any run) and "?" (one byte), matched
// ignoring ASCII letter case; "*.*" takes every name. The entries of one
// folder come in byte order of their names, "." and ".." included. A folder
// is taken only when the attributes (rounded to an integer) hold 16; any
// other entry when they hold no bit but 16, or share one of the bits 1, 2,
// 4 and 32 with the entry's own. A folder that cannot be listed adds
// nothing.
void Win32_FindFiles(void (*add)(void* list, const char* name), void* list, const char* savePattern,
                     const char* readPattern, double attributes);
