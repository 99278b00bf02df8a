// Line splitting and the CSV grammar of load_csv.
#include "core/csv.h"

#include <cstring>

#include "core/console.h"
#include "core/ds_link.h"
#include "core/memory_manager.h"
#include "core/value.h"

namespace {

// The grid is sized from the first line and the line count alone, so a
// short file of one long line and many line ends would ask for a huge grid.
// A sheet's every cell costs its file at least one byte (its comma or line
// end); shorter lines leave cells empty, and a grid of more than this many
// cells per byte of the file is refused.
constexpr uint64_t kCellsPerFileByte = 64;

// The whole file as a zero-terminated text (MemoryManager), or null; its
// size through size.
char* ReadText(const char* name, int32_t* textSize) {
  uint8_t* data = nullptr;
  int32_t size = 0;
  if (LoadSave_SaveFileExists(name)) {
    data = LoadSave_ReadSaveFile(name, &size);
  } else if (LoadSave_BundleFileExists(name)) {
    data = LoadSave_ReadBundleFile(name, &size);
  }
  if (data == nullptr) return nullptr;
  if (size < 0) size = 0;
  // The block need not end in a zero byte; the copy does.
  auto* text = static_cast<char*>(VD_MALLOC(static_cast<uint32_t>(size) + 1));
  std::memcpy(text, data, static_cast<size_t>(size));
  text[size] = '\0';
  VD_FREE(data);
  *textSize = size;
  return text;
}

}  // namespace

int32_t Text_CountLines(const char* text) {
  if (text == nullptr) return 0;
  int32_t lines = 0;
  bool pending = false;  // characters since the last line end
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '\r' || (*p == '\n' && (p == text || p[-1] != '\r'))) {
      ++lines;
      pending = false;
    } else if (*p != '\n') {
      pending = true;
    }
  }
  return pending ? lines + 1 : lines;
}

char** Text_SplitLines(char* text, int32_t lineCount) {
  if (text == nullptr || *text == '\0' || lineCount < 1) return nullptr;
  auto** lines = static_cast<char**>(VD_CALLOC(sizeof(char*) * static_cast<uint32_t>(lineCount)));
  int32_t line = 0;
  bool atStart = true;
  for (char* p = text; *p != '\0' && line < lineCount; ++p) {
    if (*p == '\r') {
      *p = '\0';
      if (p[1] == '\n') *++p = '\0';
      ++line;
      atStart = true;
    } else if (*p == '\n') {
      *p = '\0';
      ++line;
      atStart = true;
    } else if (atStart) {
      lines[line] = p;
      atStart = false;
    }
  }
  return lines;
}

int32_t Csv_CountFields(const char* line) {
  if (line == nullptr) return 1;
  int32_t fields = 1;
  bool quoted = false;
  bool fieldStart = true;
  for (const char* p = line; *p != '\0'; ++p) {
    if (*p == '"') {
      if (quoted && (p[1] == ',' || p[1] == '\0')) quoted = false;
      else if (!quoted && fieldStart) quoted = true;
      fieldStart = false;
    } else if (*p == ',' && !quoted) {
      ++fields;
      fieldStart = true;
    } else {
      fieldStart = false;
    }
  }
  return fields;
}

void Csv_ParseLineIntoGrid(CDS_Grid* grid, int32_t x, int32_t y, const char* text) {
  if (grid == nullptr || text == nullptr) return;
  const int32_t width = CDS_Grid_Width(grid);
  const int32_t height = CDS_Grid_Height(grid);
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  SValue value;
  value.v64 = 0;
  value.flags = 0;
  value.kind = VALUE_UNDEFINED;
  Value_InitString(&value, text);
  CDS_Grid_SetCell(grid, x, y, &value);
  Value_Free(&value);
}

bool Csv_LoadIntoGrid(char** lines, int32_t lineCount, int32_t /*fieldCount*/, int32_t gridIndex) {
  CDS_Grid* grid = DsGrid_Get(gridIndex);
  if (lines == nullptr || grid == nullptr) return false;
  for (int32_t y = 0; y < lineCount; ++y) {
    const char* line = lines[y];
    if (line == nullptr) {
      Csv_ParseLineIntoGrid(grid, 0, y, "");
      continue;
    }
    auto* field = static_cast<char*>(VD_MALLOC(static_cast<uint32_t>(std::strlen(line)) + 1));
    int32_t length = 0;
    int32_t x = 0;
    bool quoted = false;
    bool fieldStart = true;
    bool pairOpen = false;  // a quote of a pair has been dropped on this line
    for (const char* p = line; *p != '\0'; ++p) {
      const char c = *p;
      if (c == ',' && !quoted) {
        field[length] = '\0';
        Csv_ParseLineIntoGrid(grid, x++, y, field);
        length = 0;
        fieldStart = true;
        continue;
      }
      if (c == '"') {
        if (quoted && (p[1] == ',' || p[1] == '\0')) {
          quoted = false;
        } else if (!quoted && fieldStart) {
          quoted = true;
        } else if (!pairOpen) {
          pairOpen = true;
        } else {
          pairOpen = false;
          field[length++] = '"';
        }
        fieldStart = false;
        continue;
      }
      field[length++] = c;
      fieldStart = false;
    }
    field[length] = '\0';
    Csv_ParseLineIntoGrid(grid, x, y, field);
    VD_FREE(field);
  }
  return true;
}

int32_t Csv_LoadFile(const char* name) {
  if (name == nullptr) return -1;
  int32_t size = 0;
  char* text = ReadText(name, &size);
  if (text == nullptr) return -1;
  const int32_t lineCount = Text_CountLines(text);
  char** lines = Text_SplitLines(text, lineCount);
  if (lines == nullptr) {
    VD_FREE(text);
    return -1;
  }
  const int32_t fields = Csv_CountFields(lines[0]);
  int32_t grid = -1;
  if (uint64_t(fields) * uint64_t(lineCount) > kCellsPerFileByte * (uint64_t(size) + 1)) {
    g_RunnerLog->Output("load_csv: \"%s\" would make a grid of %d x %d cells, more than its %d bytes can fill\n", name,
                        fields, lineCount, size);
  } else {
    grid = DsGrid_Create(fields, lineCount);
  }
  // A grid the structures could not make (an index of no grid among them)
  // is no grid either.
  if (grid >= 0 && !Csv_LoadIntoGrid(lines, lineCount, fields, grid)) {
    g_RunnerLog->Output("load_csv: no grid of %d x %d cells could be made for \"%s\"\n", fields, lineCount, name);
    grid = -1;
  }
  VD_FREE(lines);
  VD_FREE(text);
  return grid;
}
