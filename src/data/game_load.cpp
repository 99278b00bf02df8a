// RunnerLoadGame: finding the game data and reading it into memory, with
// "options.ini" and the debug information beside it.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/builtin_registry.h"
#include "core/console.h"
#include "core/error_report.h"
#include "core/code.h"
#include "core/game_link.h"
#include "core/instance_link.h"
#include "core/memory_manager.h"
#include "data/debug_info.h"
#include "data/game_data.h"
#include "data/options.h"
#include "data/options_ini.h"
#include "data/save_area.h"
#include "platform/os.h"

namespace {

char* s_startupName = nullptr;
// The block holding the image in use when this loader allocated it (a file
// read or mapped, or the copy of the image the program carries). It is
// replaced, not freed, at shut-down: records may point into it until the
// next game start.
uint8_t* s_ownedImage = nullptr;
size_t s_ownedMapping = 0;  // bytes mapped when the block is a file mapping, else 0

void ReleaseOwnedImage() {
  if (s_ownedImage != nullptr) {
    if (s_ownedMapping != 0) {
      munmap(s_ownedImage, s_ownedMapping);
    } else {
      VD_FREE(s_ownedImage);
    }
  }
  s_ownedImage = nullptr;
  s_ownedMapping = 0;
}

void ReplaceText(char** field, const char* text) {
  if (*field != nullptr) VD_FREE(*field);
  *field = nullptr;
  if (text == nullptr || text[0] == '\0') return;
  const size_t length = std::strlen(text);
  *field = static_cast<char*>(VD_MALLOC(length + 1));
  std::memcpy(*field, text, length + 1);
}

// The regular file at the path opened for reading, with its length: null
// unless it holds 1 byte to under 4 GB.
FILE* OpenWhole(const char* path, uint32_t* length) {
  *length = 0;
  if (!GameData_FileExists(path)) return nullptr;
  FILE* f = os::OpenRegularFile(path, "rb");
  if (f == nullptr) return nullptr;
  struct stat st;
  if (fstat(fileno(f), &st) == 0 && st.st_size > 0 && static_cast<uint64_t>(st.st_size) < UINT32_MAX) {
    *length = static_cast<uint32_t>(st.st_size);
    return f;
  }
  std::fclose(f);
  return nullptr;
}

// The part of a game file that the loader writes into: from the first to
// the end of the last chunk of bytecode ("CODE"), whose variable and
// function references are bound in place, or of texture-page entries
// ("TPAG"), whose texture fields the pages' reader fills in. Found from the
// chunk heads alone; {0, 0} when the heads do not make a sound chunk list
// (the walk reports that) or there is neither.
struct SFileSpan {
  uint32_t start = 0, end = 0;
};

SFileSpan PatchedSpan(int fd, uint32_t length) {
  SFileSpan span;
  uint32_t at = 8;
  while (length >= at && length - at >= 8) {
    uint8_t head[8];
    if (pread(fd, head, sizeof head, at) != static_cast<ssize_t>(sizeof head)) return {};
    uint32_t tag, size;
    std::memcpy(&tag, head, 4);
    std::memcpy(&size, head + 4, 4);
    if (size > length - at - 8) return {};
    const uint32_t end = at + 8 + size;
    if (tag == ChunkTag("CODE") || tag == ChunkTag("TPAG")) {
      if (span.end == 0) span.start = at;
      span.end = end;
    }
    at = end;
  }
  return span;
}

// Anonymous memory given in 2 MB pages where the system allows it (the
// setting is read once).
bool LargePagesAllowed() {
  static const bool allowed = [] {
    FILE* f = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r");
    if (f == nullptr) return false;
    char text[128] = {};
    const size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = '\0';
    return std::strstr(text, "[always]") != nullptr || std::strstr(text, "[madvise]") != nullptr;
  }();
  return allowed;
}

constexpr size_t kLargePage = size_t{2} << 20;

size_t RoundUp(size_t value, size_t unit) { return (value + unit - 1) / unit * unit; }

// Reads [from, from + bytes) of the file into memory.
bool ReadAt(int fd, uint8_t* to, size_t bytes, size_t from) {
  while (bytes > 0) {
    const ssize_t n = pread(fd, to, bytes, static_cast<off_t>(from));
    if (n <= 0) return false;
    to += n;
    bytes -= static_cast<size_t>(n);
    from += static_cast<size_t>(n);
  }
  return true;
}

// The file mapped privately with its patched span (PatchedSpan) read into
// anonymous memory at the same place. Each 4 KB page of a file mapping
// costs a fault of its own when it is first written, and a copy (the
// bytecode is bound in place all over); anonymous memory that the file is
// read into costs one copy, and in 2 MB pages one fault for 512 pages. A
// span of less than half a large page is read into small pages: a large
// page would be cleared and filled whole for it, which costs more than the
// small pages' faults. Every other part of the file stays mapped from it:
// the loader reads those parts, and they come from the file cache without
// a copy. The mapping starts on a large page, so that the file's offsets
// and their addresses agree in their large-page position and the file
// cache can map its large pages of the file whole. Null when no such
// layout can be made; *mappedBytes is what to unmap.
uint8_t* MapWithLargePages(int fd, uint32_t length, size_t* mappedBytes) {
  const SFileSpan span = PatchedSpan(fd, length);
  if (span.end == 0) return nullptr;
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pageSize <= 0 || kLargePage % static_cast<size_t>(pageSize) != 0) return nullptr;
  const size_t page = static_cast<size_t>(pageSize);
  const bool inLarge = span.end - span.start >= kLargePage / 2;
  const size_t unit = inLarge ? kLargePage : page;
  const size_t from = span.start / unit * unit;  // file offsets of the anonymous part
  const size_t to = RoundUp(span.end, unit);
  const size_t total = std::max(RoundUp(length, page), to);
  // Address room for the layout and a large page to align it with.
  void* room = mmap(nullptr, total + kLargePage, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (room == MAP_FAILED) return nullptr;
  const uintptr_t roomStart = reinterpret_cast<uintptr_t>(room);
  const uintptr_t base = RoundUp(roomStart, kLargePage);
  if (base > roomStart) munmap(room, base - roomStart);
  const uintptr_t roomEnd = roomStart + total + kLargePage;
  if (roomEnd > base + total) munmap(reinterpret_cast<void*>(base + total), roomEnd - (base + total));
  uint8_t* image = reinterpret_cast<uint8_t*>(base);
  uint8_t* patched = image + from;
  const bool laid =
      mmap(image, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd, 0) != MAP_FAILED &&
      mmap(patched, to - from, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED &&
      (!inLarge || madvise(patched, to - from, MADV_HUGEPAGE) == 0) &&
      ReadAt(fd, patched, std::min<size_t>(to, length) - from, from);
  if (!laid) {
    munmap(image, total);
    return nullptr;
  }
  *mappedBytes = total;
  return image;
}

// The game file mapped into this process privately, as the program's own
// code is: its pages are read as they are first touched and copied only
// where the loader writes into them, so a start neither clears nor copies
// the many megabytes of pictures and sounds it does not touch yet; the
// bytecode, which the loader writes all over, comes in large pages where
// it can (MapWithLargePages). Null (nothing mapped) when the file cannot be
// mapped; the caller reads it then. *mappedBytes is what to unmap.
uint8_t* MapGameFile(const char* path, uint32_t* size, size_t* mappedBytes) {
  *size = 0;
  *mappedBytes = 0;
  uint32_t length = 0;
  FILE* f = OpenWhole(path, &length);
  if (f == nullptr) return nullptr;
  uint8_t* image = LargePagesAllowed() ? MapWithLargePages(fileno(f), length, mappedBytes) : nullptr;
  if (image == nullptr) {
    void* mapped = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE, fileno(f), 0);
    if (mapped != MAP_FAILED) {
      image = static_cast<uint8_t*>(mapped);
      *mappedBytes = length;
    }
  }
  std::fclose(f);
  if (image != nullptr) *size = length;
  return image;
}

// The head of a game file checked against the file before anything is
// read: the first chunk's size word must be the bytes after the head, so a
// file that cannot be game data (or is 4 GB or more) is refused at once.
// Only a regular file is looked at (opened without waiting, so a pipe or a
// device never blocks); anything else is left to the reader.
enum class EImageHead { kFits, kDamaged, kNotAFile };

EImageHead CheckImageHead(const char* path, std::string* why) {
  FILE* file = os::OpenRegularFile(path, "rb");
  if (file == nullptr) return EImageHead::kNotAFile;
  const int fd = fileno(file);
  struct stat st;
  uint8_t head[8];
  EImageHead result = EImageHead::kNotAFile;
  if (fstat(fd, &st) == 0) {
    const uint64_t length = static_cast<uint64_t>(st.st_size);
    char text[160];
    result = EImageHead::kDamaged;
    if (length < 8 || pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) {
      std::snprintf(text, sizeof text, "%llu bytes cannot hold its head", static_cast<unsigned long long>(length));
    } else {
      uint32_t declared = 0;
      std::memcpy(&declared, head + 4, 4);
      result = declared == length - 8 ? EImageHead::kFits : EImageHead::kDamaged;
      std::snprintf(text, sizeof text, "its size word %u does not match the %llu bytes after it", declared,
                    static_cast<unsigned long long>(length - 8));
    }
    *why = text;
  }
  std::fclose(file);
  return result;
}

// The parsed INI file (empty when the file is), or null when it cannot be
// read.
IOptionsIni* ParseIni(const char* path) {
  uint32_t size = 0;
  uint8_t* text = GameData_ReadFile(path, &size);
  if (text == nullptr) return GameData_FileExists(path) ? OptionsIni_Parse("", 0) : nullptr;
  IOptionsIni* ini = OptionsIni_Parse(reinterpret_cast<const char*>(text), size);
  VD_FREE(text);
  return ini;
}

// Game over without a game: end this game when it was started by another
// one to return to, else leave the program.
void GiveUp() {
  if (g_ReturnToGame) {
    g_ErrorReportHooks.gameEnd();
  } else {
    g_ErrorReportHooks.exitProcess(1);
  }
}

}  // namespace

const char* GameData_ProgramPath() {
  static char path[4096];
  if (path[0] == '\0') {
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    path[n > 0 ? n : 0] = '\0';
  }
  return path;
}

bool GameData_FileExists(const char* path) {
  struct stat st;
  return path != nullptr && path[0] != '\0' && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool GameData_MapReadPath(char* out, uint32_t capacity, const char* name) {
  const size_t length = std::strlen(name);
  if (length + 1 > capacity) {
    if (capacity > 0) out[0] = '\0';
    return false;
  }
  std::memcpy(out, name, length + 1);
  return true;
}

uint8_t* GameData_ReadFile(const char* path, uint32_t* size) {
  *size = 0;
  uint32_t length = 0;
  FILE* f = OpenWhole(path, &length);
  if (f == nullptr) return nullptr;
  uint8_t* block = static_cast<uint8_t*>(VD_MALLOC(length));
  if (block != nullptr && std::fread(block, 1, length, f) != length) {
    VD_FREE(block);
    block = nullptr;
  }
  if (block != nullptr) *size = length;
  std::fclose(f);
  return block;
}

void GameData_SetStartupFileName(const char* name) { ReplaceText(&s_startupName, name); }

const char* GameData_GetStartupFileName() { return s_startupName; }

bool RunnerLoadGame() {
  const std::string given = s_startupName != nullptr ? s_startupName : "";
  g_StartupConsole->Output("RunnerLoadGame: %s\n", given.c_str());
  g_GameData.imageDamaged = false;

  if (g_GameData.link != nullptr) VD_FREE(g_GameData.link);
  g_GameData.link = static_cast<SGameLink*>(VD_CALLOC(sizeof(SGameLink)));
  SGameLink* link = g_GameData.link;
  if (g_GameDataHooks.fillLink != nullptr) g_GameDataHooks.fillLink(link);
  g_GameLink = link;  // the code objects run the rows of this record
  Code_ResetUnlinkedReports();
  // Without a code-entry table the code objects run the image's bytecode.
  g_RunnerCompiledCode = link->codeEntries != nullptr;
  g_GameData.codeCount = link->codeCount;
  g_GameData.frameChainHead = link->frameHead;

  // The game file: the program itself when it carries the image, else the
  // name given at start-up, else the one the user picks.
  std::string chosen;
  bool readable = true;  // false: a name that could not be mapped is named, not read
  if (link->image != nullptr) {
    const char* self = GameData_ProgramPath();
    chosen = self != nullptr ? self : "";
  } else if (!given.empty()) {
    ReplaceText(&g_GameData.fileName, given.c_str());
    Variable_InitWorkingDirectory();
    // Room for any save-area or bundle path of the name; a path that does
    // not fit is not mapped, and nothing is read.
    const uint32_t capacity = 4096 + static_cast<uint32_t>(given.size());
    std::string path(capacity, '\0');
    // Without a save area (its folder is known once a game's name is) the
    // write mapping gives a path relative to the current folder, which is
    // not where the name points: nothing is read then.
    const bool mapped = GameData_FileExists(given.c_str())
                            ? GameData_MapReadPath(path.data(), capacity, given.c_str())
                            : SaveArea_MapWritePath(path.data(), capacity, given.c_str()) && path[0] == '/';
    chosen = mapped ? path.c_str() : given;
    readable = mapped;
    g_StartupConsole->Output("RunnerLoadGame() - %s\n", chosen.c_str());
  } else {
    char* picked = g_ConsoleSettings.headless ? nullptr : Win32_PickGameFile();
    if (picked == nullptr) {
      GiveUp();
      return false;
    }
    chosen = picked;
    VD_FREE(picked);
    g_StartupConsole->Output("RunnerLoadGame() - %s\n", chosen.c_str());
  }
  GameData_SetStartupFileName(chosen.c_str());
  ReplaceText(&g_GameData.fileName, chosen.c_str());
  Variable_InitWorkingDirectory();

  // "options.ini" in the game file's folder.
  g_StartupConsole->Output("VXG Game launching. Game file: %s\n", chosen.c_str());
  size_t separator = chosen.rfind('/');
  if (separator == std::string::npos) separator = chosen.rfind('\\');
  if (readable && separator != std::string::npos) {
    const std::string ini = chosen.substr(0, separator) + "/options.ini";
    g_StartupConsole->Output("Checking if INIFile exists at %s\n", ini.c_str());
    if (GameData_FileExists(ini.c_str())) {
      g_StartupConsole->Output("INIFile %s Exists, loading....\n", ini.c_str());
      if (g_GameData.optionsIni == nullptr || !g_ReturnToGame) {
        delete g_GameData.optionsIni;
        g_GameData.optionsIni = ParseIni(ini.c_str());
      }
      IO_VirtualKey_LoadIni(g_GameData.optionsIni);
      OptionsIni_Load(g_GameData.optionsIni);
    }
  }

  // The debug information: the name with ".vxdebug" from its last ".".
  const size_t dot = chosen.rfind('.');
  if (readable && dot != std::string::npos) {
    const std::string debug = chosen.substr(0, dot) + ".vxdebug";
    if (GameData_FileExists(debug.c_str())) {
      const uint32_t capacity = 4096 + static_cast<uint32_t>(debug.size());
      std::string path(capacity, '\0');
      uint32_t size = 0;
      uint8_t* bytes =
          GameData_MapReadPath(path.data(), capacity, debug.c_str()) ? GameData_ReadFile(path.c_str(), &size) : nullptr;
      if (bytes != nullptr) {
        if (g_GameData.debugBytes != nullptr) VD_FREE(g_GameData.debugBytes);
        g_GameData.debugBytes = bytes;
        g_GameData.debugSize = size;
        DebugInfo_Load(bytes, size);
      }
    }
  }

  // The image. The loader patches the image it walks, so the one the program
  // carries is copied at every game start and stays as it was.
  g_StartupConsole->Output("Reading File %s\n", chosen.c_str());
  uint8_t* image = nullptr;
  uint32_t size = 0;
  size_t mapped = 0;
  MemoryManager::PushTag("WAD file");
  if (link->image != nullptr) {
    if (link->imageSize > 0) image = static_cast<uint8_t*>(VD_MALLOC(link->imageSize));
    if (image != nullptr) {
      std::memcpy(image, link->image, link->imageSize);
      size = link->imageSize;
    }
  } else {
    std::string why;
    if (readable && !chosen.empty() && CheckImageHead(chosen.c_str(), &why) == EImageHead::kDamaged) {
      MemoryManager::PopTag();
      g_RunnerLog->Output("Broken game data in chunk FORM of %s: %s\n", chosen.c_str(), why.c_str());
      g_GameData.imageDamaged = true;
      GiveUp();
      return false;
    }
    // The file is mapped, or read when it cannot be.
    const bool named = readable && !chosen.empty();
    image = named ? MapGameFile(chosen.c_str(), &size, &mapped) : nullptr;
    if (image == nullptr) image = named ? GameData_ReadFile(chosen.c_str(), &size) : nullptr;
    if (image != nullptr) {
      g_StartupConsole->Output("Loaded File %s(%d)\n", chosen.c_str(), static_cast<int>(size));
    } else {
      g_DebugConsole->Output("FAILED to load File %s\n", chosen.c_str());
    }
  }
  MemoryManager::PopTag();
  if (image == nullptr) {
    char message[1024];
    std::snprintf(message, sizeof message, "Unable to find game!!: %s", chosen.c_str());
    // A message box the player answers before the program ends (a
    // "-headless" run logs the text instead).
    Win32_ShowMessage(message);
    GiveUp();
    return false;
  }
  ReleaseOwnedImage();
  s_ownedImage = image;
  s_ownedMapping = mapped;
  GameData_SetImage(image, size);
  if (size >= 4 && (std::memcmp(image, "FORM", 4) == 0 || std::memcmp(image, "MROF", 4) == 0)) {
    g_StartupConsole->Output("IFF wad found\n");
  }
  if (g_GameData.firstFileName == nullptr) ReplaceText(&g_GameData.firstFileName, chosen.c_str());
  return false;
}
