// The file built-ins: the "File.." family of 73 rows. Text files (numbers 1
// to 31), binary files (numbers 1 to 31, a table of their own) and the one
// legacy file are buffer-backed streams (storage/load_save_stream.h): read
// whole on open, written whole into the save area on close, and at game end
// for every one still open. The other groups of the family: the file system
// (storage/file_system.h), programs, parameters and the environment, INI
// files (storage/ini_file.h), HTTP, JSON (storage/json_convert.h), archives
// and CSV.
//
// File numbers are read as 32-bit integers, names and texts as text. Misuse
// is a non-fatal run-time error: the message is shown and the game goes on.
// Main thread only.
#pragma once

#include <cstdint>

// What the family takes from the program, defined by the game loop: the
// command-line words (word n, or null when n is not below the count;
// run/command_line.h) and the archive extraction (run/commands.h): the
// archive, found in the save area, else the game's folder (the name as the
// script gave it), extracted below the folder in the save area; the number
// of entries, 0 when it cannot be opened.
int32_t CommandLine_ArgumentCount();
const char* CommandLine_Argument(int32_t n);
int32_t Command_UnzipFile(const char* archive, const char* folder, char* names, int32_t count, int32_t size);

// Rows 66 to 69 of the family, registered where they stand: the HTTP
// request rows http_post_string (2), http_get (1), http_get_file (2) and
// http_request (4), flag 0, in this order, which the built-ins define.
// Rows 70 and 71 are json_encode and json_decode (storage/json_convert.h).
void Http_InitFunctions();

// The family's registrar (it also closes every open file, as a new game
// starts with none).
void File_InitFunctions();
// Adds the family under "File.." (once per process).
void Files_Init();
// At game end: every text, binary and legacy file still open is closed and
// written back, and the current INI written when it changed.
void Files_Shutdown();

// The family's run-time error: non-fatal (the game goes on) unless fatal.
void File_ReportError(const char* text, bool fatal = false);

// The rows of the groups, in registration order.
void File_AddStreamFunctions();  // file_bin_open .. file_writeln (32 rows)
void FileSystem_AddFunctions();  // file_exists .. filename_change_ext (17 rows)
void Program_AddFunctions();     // execute_program .. environment_get_variable (5 rows)
void Archive_AddFunctions();     // zip_unzip, load_csv (2 rows)
