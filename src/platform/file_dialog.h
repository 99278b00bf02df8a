// The open-file dialog. There is no toolkit in the process: the dialog is
// one of the desktop's dialog programs ("zenity", else "kdialog"), found on
// PATH and run with a fixed argument vector (no shell), which prints the
// chosen path on its standard output. Without a display, without either
// program, or when the user cancels, no file is chosen.
//
// Filters come in the open-file form: pairs of zero-terminated texts, a
// description and its patterns separated by ';' ("All Files (*.*)", "*.*"),
// ended by an empty description. The first pair is the one selected.
#pragma once

#include <string>
#include <vector>

namespace dialog {

enum class Tool { kZenity, kKDialog };

// Whether there is a display to show a dialog on (DISPLAY or
// WAYLAND_DISPLAY set and not empty).
bool DisplayAvailable();

// The path of an executable regular file of that name in one of PATH's
// folders (in order); "" when there is none. Relative folders are skipped.
std::string FindOnPath(const char* program);

// The argument vector (program name first) that asks the tool for one file
// to open with the filters. The pattern "*.*" means every file and becomes
// "*"; the separators of the tool's filter syntax ('|', line ends) are
// replaced by spaces inside descriptions and patterns.
std::vector<std::string> OpenFileArguments(Tool tool, const char* filter);

// Runs the program (a path) with the argument vector, its standard input
// and error on /dev/null, and reads its standard output. True with the
// output less one trailing line end in *chosen when the program exits with
// status 0 and printed a path of at most 4096 bytes; false otherwise.
bool RunPicker(const std::string& program, const std::vector<std::string>& arguments, std::string* chosen);

// The whole dialog: false without a display, without a dialog program, or
// when nothing was chosen.
bool OpenFile(const char* filter, std::string* chosen);

}  // namespace dialog
