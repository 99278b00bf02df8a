// The game-data image and the chunk walk.
//
// The image is one block, little-endian throughout: "FORM", u32 size of the
// rest (image size - 8), then chunks {4-letter tag, u32 body size, body} back
// to back. Every reference inside a chunk is a u32 byte offset from the start
// of the image (0 = none); a string is referenced by the offset of the text
// of one of the "STRG" chunk's entries {u32 length, UTF-8 bytes, NUL}.
// Records that point into the image live as long as the game.
//
// Each resource kind takes part in the walk through a registered chunk
// handler: the reader of its chunk, the reset of its table before every walk
// and its release at shut-down. The modules of the loader register their
// handlers when the table is first used; every other module registers its
// own (GameData_RegisterChunk) from its start-up initialisation, before the
// game is loaded. A tag without a handler is unknown: it is logged, the walk
// goes on, and the walk's result becomes false.
//
// Every offset, size and count a reader takes from the image is checked
// against the image (ChunkData below); a reader that meets broken data says
// so with GameData_ChunkError, which names the chunk on the runner log and
// makes the walk stop and fail.
#pragma once

#include <cstdint>

#include "core/collector.h"

struct SGameLink;
struct SScriptFrame;
class IOptionsIni;

// A tag as the walk compares it: the four letters in reading order as one
// little-endian word ("GEN8" = 'G' | 'E' << 8 | 'N' << 16 | '8' << 24).
constexpr uint32_t ChunkTag(const char (&tag)[5]) {
  return uint32_t(uint8_t(tag[0])) | uint32_t(uint8_t(tag[1])) << 8 | uint32_t(uint8_t(tag[2])) << 16 |
         uint32_t(uint8_t(tag[3])) << 24;
}
// The tag as four characters and a terminating NUL.
void ChunkTag_Text(uint32_t tag, char out[5]);

// ---------------------------------------------------------------------------
// Loader state

struct SGameData {
  SGameLink* link = nullptr;          // allocated by RunnerLoadGame, filled by the game side
  uint8_t* imageStart = nullptr;      // the image in use
  uint32_t imageSize = 0;
  uint8_t* imageEnd = nullptr;        // imageStart + imageSize
  char* fileName = nullptr;           // where the image came from (the program's path when embedded)
  char* firstFileName = nullptr;      // the first game file name of the run (the game to return to)
  IOptionsIni* optionsIni = nullptr;  // the parsed "options.ini", kept across a game change
  uint8_t* debugBytes = nullptr;      // the debug-information file, when present
  uint32_t debugSize = 0;
  int32_t codeCount = 0;              // link word 4, later the CODE chunk's count
  SScriptFrame** frameChainHead = nullptr;  // link word 8
  const uint8_t* texturePages = nullptr;  // the TPAG body (data/texture_pages.h reads it)
  uint32_t texturePagesSize = 0;
  int32_t globalCodeCount = 0;            // the GLOB count
  const uint8_t* globalCodeList = nullptr;  // the GLOB code indices (u32 each)
  // RunnerLoadGame found the game file's head at odds with the file (too
  // short, or its size word not the bytes after it) and read nothing.
  bool imageDamaged = false;
};
extern SGameData g_GameData;

// The image the loader uses from now on (not copied; the caller keeps it
// alive). Also what Code_Load records for the later walk.
void GameData_SetImage(uint8_t* start, uint32_t size);

// The start-up game file name: set from "-game", a "vdplayer:" argument or
// "data.win" beside the executable; RunnerLoadGame reads and replaces it.
// Copied; null or "" clears it.
void GameData_SetStartupFileName(const char* name);
const char* GameData_GetStartupFileName();

// ---------------------------------------------------------------------------
// Entry points

// Locates and reads the image: the one the program carries (SGameLink, from
// a pristine copy at every game start), else the start-up game file (read
// from the program's files, else from the save area), else the file the user
// picks. The game link's code-entry table decides how code runs: with it
// the compiled functions, without it the image's bytecode
// (g_RunnerCompiledCode). Also reads "options.ini" and the ".vxdebug" file
// beside it. A game that cannot be found shows "Unable to find game!!: %s"
// in a message box and exits with status 1 (or ends this game when it was
// started to return to another).
// Always returns false; what it found is in g_GameData.
bool RunnerLoadGame();
// Logs "LoadGameData()\n" and walks the image in use.
bool LoadGameData();
// The walk: resets every table, registers the compiled variables, makes the
// global object, walks the chunks and binds the compiled code (code_load.h).
// True when every chunk was known and sound; false for a null image, a FORM
// size that does not match, an image whose start-up pass (Code_Load) met a
// broken chunk, a broken chunk (the walk stops there) or an unknown tag (the
// walk goes on).
bool GameData_ProcessChunks(const uint8_t* image, uint32_t size);
// The loader is about to write into [start, start + size) of the image in
// use: its pages are made writable in one call where the system can (the
// pages of a mapped game file are otherwise copied a fault at a time).
// Nothing is written; a range outside the image is left alone.
void GameData_PrepareWrites(const uint8_t* start, uint32_t size);
// True when the address lies inside the image in use (the end inclusive);
// defined with the code objects (core/code.h), which read the same image.
bool GameData_ContainsPointer(const void* address);
// Shut-down: releases the registered tables (paths, timelines, ...), forgets
// the image, frees the link record and the debug information.
void Runner_FreeGameData();

// ---------------------------------------------------------------------------
// Registration

// reader(body, body size, image start); the walk calls it for every chunk of
// its tag whose body size is not 0, and ignores its result.
using ChunkReaderFn = bool (*)(const uint8_t* body, uint32_t size, const uint8_t* image);

struct SChunkHandler {
  ChunkReaderFn reader = nullptr;  // null: the tag is known and its chunks are passed over
  void (*reset)() = nullptr;       // empties the kind's table before every walk
  void (*release)() = nullptr;     // frees the kind's table at shut-down
};

// Registers (or replaces) the handler of a tag. Resets run in the fixed
// order SOND, SPRT, BGND, PATH, SCPT, FONT, TMLN, OBJT, ROOM, OPTN, then the
// resets of other tags in registration order; releases run PATH, TMLN, then
// the others in registration order. Returns false when the table is full.
bool GameData_RegisterChunk(uint32_t tag, const SChunkHandler& handler);
// Forgets a tag's handler (it becomes unknown).
void GameData_UnregisterChunk(uint32_t tag);
// The handler of a tag, or null when the tag is unknown.
const SChunkHandler* GameData_FindChunkHandler(uint32_t tag);

// The steps of the walk and of RunnerLoadGame that belong to other modules,
// which define them.
// The working_directory value follows the loader's game file name: the game
// loop, which defines it, makes it again from the name.
void Variable_InitWorkingDirectory();

// The virtual-button settings of "options.ini", read when the file is
// (the input layer defines it).
void IO_VirtualKey_LoadIni(const IOptionsIni* ini);
// Layer format only, after the table resets: the camera list emptied and a
// new camera made the default one (the game loop defines it).
void Camera_ResetForGame();
// While the general information is read, when the collector flag is set:
// the script object library starts (it defines it).
void JS_Init();
// After the last chunk, before the compiled code's references are bound,
// when the collector flag is set: the script-object view of the resources
// (the script object library defines it).
void JS_BuildResourceObject();
// After the last chunk: the particle shapes' images among the embedded
// images (the renderer defines it).
void Particle_FindShapeImages();

struct SGameDataHooks {
  // Fills the link record of the program's compiled code: the game's own
  // (GameLink_Fill), a test's game run's, or null in a program that has no
  // compiled code, whose code objects run the image's bytecode.
  void (*fillLink)(SGameLink* link) = nullptr;
};
extern SGameDataHooks g_GameDataHooks;

// ---------------------------------------------------------------------------
// The files of RunnerLoadGame and of the resources that scripts add, on the
// POSIX file system: the program's own files are the paths as given, and
// the save area's are SaveArea_MapWritePath's.

// The program's own path (UTF-8), read once.
const char* GameData_ProgramPath();
// The full path of a name among the program's own files; false (out = "")
// when it does not fit the capacity.
bool GameData_MapReadPath(char* out, uint32_t capacity, const char* name);
// The path names an existing regular file.
bool GameData_FileExists(const char* path);
// The whole file in a new MemoryManager block (the caller frees it), null
// when it cannot be read, is empty or is 4 GB or more.
uint8_t* GameData_ReadFile(const char* path, uint32_t* size);
// The open-file dialog (filter "All Files (*.*)") that RunnerLoadGame shows
// when no game file was named and the run is not "-headless": a new
// MemoryManager string with the chosen path, or null when nothing was
// chosen (the runner's commands define it).
char* Win32_PickGameFile();

// Command-line switches the loader reads. The command-line parser sets
// them; "options.ini" may turn debug and trace on.
struct SLoaderSwitches {
  bool inAWindow = false;         // "-inawindow"
  bool steam = false;             // "-steam"
  bool multiVB = false;           // "-multivb"
  bool noVB = false;              // "-novb"
  bool manualVSync = false;       // "-manualvsync"
  bool sleepMarginGiven = false;  // "-sleepmargin"
  bool debug = false;             // "-debug"
  bool trace = false;             // "-trace"
};
extern SLoaderSwitches g_LoaderSwitches;

// ---------------------------------------------------------------------------
// Checked access for the chunk readers

// Reports broken data in the chunk being read: logs "Broken game data in
// chunk %s: %s\n" on the runner log and fails the walk. Readers return
// (false) right after it.
void GameData_ChunkError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The tag of the chunk being read (0 outside a reader). Readers called
// outside the walk (the start-up pass) set it for their errors.
uint32_t GameData_CurrentTag();
void GameData_SetCurrentTag(uint32_t tag);

// Reads of one chunk body with every position checked against the body and
// every offset against the image in use by the walk. The first fault is
// kept (ok() turns false, error() says what and where) and later reads give
// 0 / null, so a reader can read a record and check once.
class ChunkData {
 public:
  ChunkData(const uint8_t* body, uint32_t size) : m_body(body), m_size(size) {}

  const uint8_t* body() const { return m_body; }
  uint32_t size() const { return m_size; }
  bool ok() const { return m_error[0] == '\0'; }
  const char* error() const { return m_error; }

  // True when [at, at + bytes) lies inside the body; else records the fault.
  bool Need(uint64_t at, uint64_t bytes, const char* what);
  uint8_t U8(uint64_t at);
  uint32_t U32(uint64_t at);
  int32_t I32(uint64_t at) { return static_cast<int32_t>(U32(at)); }
  uint64_t U64(uint64_t at);
  float F32(uint64_t at);
  // The text of the string whose offset is the u32 at `at`: null for offset
  // 0; a fault when the offset is not the text of a STRG entry.
  const char* String(uint64_t at, const char* what);
  // The image address of the u32 offset at `at`, checked to leave `bytes`
  // bytes inside the image: null for offset 0.
  const uint8_t* Offset(uint64_t at, uint32_t bytes, const char* what);
  // Records a fault of the reader's own.
  void Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Hands the recorded fault to GameData_ChunkError; returns ok().
  bool Report();

 private:
  const uint8_t* m_body;
  uint32_t m_size;
  char m_error[200] = {};
};

// Reads of a record that lies at an image offset of the image being read:
// positions count from the record and are checked against the end of the
// image. An offset outside the image gives a reader of 0 bytes, whose first
// read faults.
ChunkData GameData_Record(uint32_t offset);

// The text at an image offset when it is the text of a STRG entry of the
// image being read (offset 0: *text = null, true).
bool GameData_StringAt(uint32_t offset, const char** text);
// The image the checked reads refer to (the one being walked, else the one
// set last) and its size; null and 0 when there is none.
const uint8_t* GameData_ReadImage(uint32_t* size);
// True when that image's chunks all fit and its STRG entries are sound
// texts (else the walk reports the fault).
bool GameData_ImageIndexed();
// Checked reads of the whole image being read, for records that lie
// outside the chunk body (positions are image offsets). Empty when no image
// is being read.
ChunkData GameData_ImageData();

// ---------------------------------------------------------------------------
// Chunk iteration over an IFF block (game data or debug information)

struct SChunkRef {
  uint32_t tag = 0;
  uint32_t offset = 0;  // of the chunk's tag in the block
  const uint8_t* body = nullptr;
  uint32_t size = 0;
};

class ChunkWalker {
 public:
  ChunkWalker(const uint8_t* block, uint32_t size);
  // The block has its 8-byte head and its size word equals size - 8.
  bool SizeMatches() const;
  // The next chunk; false at the end or at a chunk whose head or body runs
  // past the block (broken() then says so, with error()).
  bool Next(SChunkRef* chunk);
  bool broken() const { return m_error[0] != '\0'; }
  const char* error() const { return m_error; }

 private:
  const uint8_t* m_block;
  uint32_t m_size;
  uint32_t m_at = 8;
  char m_error[160] = {};
};
