// CSV loading (the core of load_csv): a comma-separated text file becomes a
// new ds_grid with one column per field of the first line and one row per
// line, every field stored as a string.
//
// Lines end at CR, at LF, or at CR LF (counted once); text after the last
// line end is a line of its own. Fields are separated by commas outside
// quoted fields; a double quote at the start of a field opens a quoted
// field and a quote followed by a comma or the end of the line closes it;
// other quotes go in pairs along the line, each pair giving one '"'.
#pragma once

#include <cstdint>

class CDS_Grid;

// The grid's index, or -1 when the file can be read from neither the save
// area (tried first) nor the program's own files, holds no line, or no
// grid can be made: the data structures cannot make it, or it would have
// more than 64 cells per byte of the file (both said on the runner log).
int32_t Csv_LoadFile(const char* name);
// The number of lines: every line end, plus one for text after the last.
int32_t Text_CountLines(const char* text);
// Cuts the text into lines in place (every CR and LF becomes a zero byte)
// and returns a new zero-filled table (MemoryManager) of lineCount line
// starts; an empty line keeps a null slot. At most lineCount slots are
// written. Null for a null or empty text or a count below 1.
char** Text_SplitLines(char* text, int32_t lineCount);
// The number of fields of a line (1 for an empty or null line).
int32_t Csv_CountFields(const char* line);
// Stores the fields of each line in row y of the grid; fields past the
// grid's width are dropped. False when the table is null or the index names
// no grid.
bool Csv_LoadIntoGrid(char** lines, int32_t lineCount, int32_t fieldCount, int32_t gridIndex);
// Stores the text as a string in cell (x, y); nothing for a cell outside
// the grid or a null text.
void Csv_ParseLineIntoGrid(CDS_Grid* grid, int32_t x, int32_t y, const char* text);
