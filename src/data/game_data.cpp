/*
 * Indexes a game-data image, walks its chunks and hands each body to the handler registered for
 * its tag. GameData_SetImage records the image and has Index_Build check it and mark the text
 * starts in s_index, which later string reads are tested against. GameData_ProcessChunks runs the
 * resets, refuses a damaged image, then calls the readers; they reach the image through ChunkData
 * and report faults through GameData_ChunkError, whose flag the walk tests after each reader.
 * Runner_FreeGameData runs the releases before it forgets the image. The index, handler table and
 * current tag are shared without locks.
 */
#include "data/game_data.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "core/console.h"
#include "core/code.h"
#include "core/game_link.h"
#include "core/memory_manager.h"
#include "core/vm/vm_exec.h"
#include "data/code_load.h"
#include "data/debug_info.h"
#include "data/general_info.h"
#include "data/language.h"
#include "data/options.h"
#include "data/options_ini.h"

SGameData g_GameData;
SGameDataHooks g_GameDataHooks;
SLoaderSwitches g_LoaderSwitches;

namespace {

// Copies the bytes because words in the image may lie at any alignment, where reading through a
// cast pointer would be undefined. The bytes keep the host's order, so the little-endian image
// needs a little-endian host.
uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// ---------------------------------------------------------------------------
// The image being read: its bounds and a bit per byte of the span where the
// texts of the STRG entries lie, marking where each text starts, against
// which every string reference is checked in constant time. The texts lie
// together (in their chunk, as a rule), so the span is a small part of an
// image that holds pictures and sounds.

struct ImageIndex {
  const uint8_t* image = nullptr;
  uint32_t size = 0;
  uint32_t first = 0;             // offset of the first text start the bits cover
  uint32_t span = 0;              // offsets [first, first + span) are covered
  uint8_t* textStarts = nullptr;  // bit (o & 7) of byte o / 8, o = offset - first
  uint32_t capacity = 0;          // bytes of textStarts
  // Index_Build does not set this itself; its callers store its result here.
  bool sound = false;             // whole chunks and STRG entries
};
ImageIndex s_index;

// Leaves the bit buffer allocated so that the next image can use it again. With a span of 0,
// Index_Has answers false before it touches that buffer.
void Index_Reset(const uint8_t* image, uint32_t size) {
  s_index.image = image;
  s_index.size = size;
  s_index.first = 0;
  s_index.span = 0;
}

// Makes the bits cover [first, first + span), all clear.
void Index_Cover(uint32_t first, uint32_t span) {
  s_index.first = first;
  s_index.span = span;
  // The extra byte covers a partial last group and keeps the allocation above zero: a span of 40
  // takes 6 bytes.
  const uint32_t bytes = span / 8 + 1;
  if (bytes > s_index.capacity) {
    if (s_index.textStarts != nullptr) VD_FREE(s_index.textStarts);
    s_index.textStarts = static_cast<uint8_t*>(VD_MALLOC(bytes));
    s_index.capacity = bytes;
  }
  std::memset(s_index.textStarts, 0, bytes);
}

// The offset must lie inside the covered span, since nothing here checks it. With first = 108, a
// text at 120 gives o = 12, which is bit 4 of byte 1. Two entries with the same text set the same
// bit.
void Index_Add(uint32_t textOffset) {
  const uint32_t o = textOffset - s_index.first;
  s_index.textStarts[o / 8] |= uint8_t(1u << (o & 7));
}

inline bool Index_Has(uint32_t offset) {
  // An offset below first must be refused before the subtraction, which would otherwise wrap to a
  // huge unsigned value.
  if (offset >= s_index.size || offset < s_index.first) return false;
  const uint32_t o = offset - s_index.first;
  return o < s_index.span && (s_index.textStarts[o / 8] >> (o & 7) & 1) != 0;
}

// Clearing the whole struct also drops image and sound, so checked reads find no image afterwards.
void Index_Free() {
  if (s_index.textStarts != nullptr) VD_FREE(s_index.textStarts);
  s_index = ImageIndex{};
}

// Checks the chunk structure and the STRG entries of the image and indexes
// the strings. False with the fault (naming the chunk) in error. The bits
// cover the STRG bodies, where the texts lie as a rule; when some lie
// elsewhere they are widened to cover those too and marked again.
bool Index_Build(const uint8_t* image, uint32_t size, char* error, size_t capacity) {
  Index_Reset(image, size);
  // Start values that any chunk replaces; without a non-empty STRG chunk coverFrom stays above
  // coverTo.
  uint64_t coverFrom = UINT64_MAX, coverTo = 0;
  ChunkWalker walker(image, size);
  SChunkRef chunk;
  while (walker.Next(&chunk)) {
    if (chunk.tag != ChunkTag("STRG") || chunk.size == 0) continue;
    // chunk.offset is that of the tag, so the body starts 8 bytes later. A chunk at 100 with a
    // 40-byte body covers [108, 148); several STRG chunks give one span from the lowest body to
    // the highest end.
    const uint64_t body = chunk.offset + 8;
    coverFrom = std::min(coverFrom, body);
    coverTo = std::max(coverTo, body + chunk.size);
  }
  if (walker.broken()) {
    std::snprintf(error, capacity, "%s", walker.error());
    return false;
  }
  if (coverFrom >= coverTo) return true;  // no texts
  // Runs at most twice: once over the STRG bodies and, if a text lies outside them, once more over
  // the widened span. Index_Cover clears the bits each time, so the second pass has to mark every
  // text again.
  for (bool widened = false;; widened = true) {
    Index_Cover(static_cast<uint32_t>(coverFrom), static_cast<uint32_t>(coverTo - coverFrom));
    uint64_t lowest = coverFrom, highest = coverTo;  // what the texts need covered
    ChunkWalker strings(image, size);
    while (strings.Next(&chunk)) {
      if (chunk.tag != ChunkTag("STRG") || chunk.size == 0) continue;
      if (chunk.size < 4) {
        std::snprintf(error, capacity, "chunk STRG: a body of %u bytes has no count", chunk.size);
        return false;
      }
      const uint32_t n = ReadU32(chunk.body);
      // Multiplied in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32 bits and pass.
      // The 4 taken off the size is the count word, and the check above keeps that subtraction
      // from going below zero.
      if (uint64_t{n} * 4 > chunk.size - 4) {
        std::snprintf(error, capacity, "chunk STRG: %u entry offsets run past its end (%u bytes)",
                      n, chunk.size);
        return false;
      }
      for (uint32_t i = 0; i < n; ++i) {
        const uint32_t entry = ReadU32(chunk.body + 4 + 4 * uint64_t{i});
        if (uint64_t{entry} + 4 > size) {
          std::snprintf(error, capacity, "chunk STRG: entry %u at offset %u lies outside the image",
                        i, entry);
          return false;
        }
        const uint32_t length = ReadU32(image + entry);
        // The bounds test comes first, so the terminator is read only when it lies inside the
        // image. An entry at 200 with length 5 has its text at 204 to 208 and its NUL at 209, so
        // the image needs at least 210 bytes.
        if (uint64_t{entry} + 4 + length + 1 > size || image[uint64_t{entry} + 4 + length] != 0) {
          std::snprintf(error, capacity,
                        "chunk STRG: entry %u at offset %u (%u bytes) is not a NUL-terminated "
                        "text inside the image",
                        i, entry, length);
          return false;
        }
        // entry + 4 < size: the text start fits in 32 bits.
        const uint32_t text = entry + 4;
        if (text >= coverFrom && text < coverTo) {
          Index_Add(text);
        } else {
          // Not marked in this pass, because its bit would fall outside the buffer. With [108,
          // 148) covered, a text at 40 lowers the start to 40 and the next pass covers 108
          // offsets. The upper limit is exclusive, hence the + 1 below.
          lowest = std::min<uint64_t>(lowest, text);
          highest = std::max<uint64_t>(highest, uint64_t{text} + 1);
        }
      }
    }
    if (lowest == coverFrom && highest == coverTo) return true;
    if (widened) return true;  // cannot happen: the widened span covers every text
    coverFrom = lowest;
    coverTo = highest;
  }
}

// ---------------------------------------------------------------------------
// The handler table

struct Registered {
  uint32_t tag;
  SChunkHandler handler;
};
// The loader's own tags take 17 of these places, which leaves 47 for other modules.
constexpr int kMaxHandlers = 64;

struct Registry {
  Registered entries[kMaxHandlers];
  int count = 0;
};

// A tag that is already present keeps its place, so replacing a handler does not change when its
// reset or release runs, and it works even when the table is full.
bool AddHandler(Registry& r, uint32_t tag, const SChunkHandler& handler) {
  for (int i = 0; i < r.count; ++i) {
    if (r.entries[i].tag == tag) {
      r.entries[i].handler = handler;
      return true;
    }
  }
  if (r.count == kMaxHandlers) return false;
  r.entries[r.count++] = {tag, handler};
  return true;
}

// The globals are written only after the whole list has passed, so a broken chunk leaves them as
// ForgetGlobalCode set them. The list is not copied: globalCodeList points into the image and is
// valid only as long as the image is.
bool ReadGlobalCode(const uint8_t* body, uint32_t size, const uint8_t*) {
  ChunkData d(body, size);
  const uint32_t count = d.U32(0);
  // Checks the whole list at once: a count of 3 needs bytes 4 to 15, a body of at least 16. A
  // failed count read gives 0 and leaves the fault recorded, so the loop does not run and Report
  // returns false.
  d.Need(4, uint64_t{count} * 4, "global-code list");
  if (count > INT32_MAX) d.Fail("global-code count %u is negative", count);
  for (uint32_t i = 0; i < count && d.ok(); ++i) {
    const int32_t code = d.I32(4 + 4 * uint64_t{i});
    if (!Code_IndexLinked(code))
      d.Fail("global code %u: code index %d is not a row of the code table (%d rows)", i, code,
             g_GameLink->codeCount);
  }
  if (!d.Report()) return false;
  g_GameData.globalCodeCount = static_cast<int32_t>(count);
  g_GameData.globalCodeList = body + 4;
  return true;
}

// Runs before each walk, so a game without a GLOB chunk does not keep a pointer into the previous
// image.
void ForgetGlobalCode() {
  g_GameData.globalCodeCount = 0;
  g_GameData.globalCodeList = nullptr;
}

// The loader's own tags; every other module registers its own.
Registry& Handlers() {
  // Built on the first call, whichever module makes it, so the loader's tags come first in
  // registration order and later registrations can replace them. The lambda fills a local table
  // through AddHandler; calling Handlers() or GameData_RegisterChunk here would re-enter the
  // initialisation of the static.
  static Registry registry = [] {
    Registry r;
    AddHandler(r, ChunkTag("GEN8"), {&GameData_LoadHeader, nullptr, nullptr});
    AddHandler(r, ChunkTag("GEN7"), {&GameData_LoadOldHeader, nullptr, nullptr});
    AddHandler(r, ChunkTag("GENL"), {&GameData_LoadOldHeader, nullptr, nullptr});
    AddHandler(r, ChunkTag("OPTN"), {&Option_LoadChunk, &Option_ResetDefaults, &Option_Free});
    AddHandler(r, ChunkTag("LANG"), {&Language_LoadChunk, nullptr, &Language_Free});
    AddHandler(r, ChunkTag("GLOB"), {&ReadGlobalCode, &ForgetGlobalCode, nullptr});
    AddHandler(r, ChunkTag("CODE"), {&Code_PrepareChunk, nullptr, nullptr});
    AddHandler(r, ChunkTag("FUNC"), {&FUNC_Load, nullptr, nullptr});
    // Read by the start-up pass (strings, variables) or not at all.
    for (uint32_t tag : {ChunkTag("STRG"), ChunkTag("VARI"), ChunkTag("DAFL"), ChunkTag("HELP"), ChunkTag("RASP"),
                         ChunkTag("PSPS"), ChunkTag("STAT")}) {
      // An empty handler makes the tag known: the walk skips its chunks and its result stays true.
      AddHandler(r, tag, {});
    }
    // Known chunks of subsystems that register their readers when they are
    // built (extensions, embedded images): until then each is passed over,
    // never an unknown chunk that fails the start-up. The sound chunks are
    // the sound layer's (it registers them when it is installed).
    for (uint32_t tag : {ChunkTag("EXTN"), ChunkTag("EMBI")}) {
      AddHandler(r, tag, {});
    }
    return r;
  }();
  return registry;
}

constexpr uint32_t kResetOrder[] = {ChunkTag("SOND"), ChunkTag("SPRT"), ChunkTag("BGND"), ChunkTag("PATH"),
                                    ChunkTag("SCPT"), ChunkTag("FONT"), ChunkTag("TMLN"), ChunkTag("OBJT"),
                                    ChunkTag("ROOM"), ChunkTag("OPTN")};
constexpr uint32_t kReleaseOrder[] = {ChunkTag("PATH"), ChunkTag("TMLN")};

// Calls the chosen function of every handler: first those of the ordered
// tags, in that order, then the others in registration order.
template <size_t N>
void RunInOrder(const uint32_t (&order)[N], void (*SChunkHandler::*which)()) {
  Registry& r = Handlers();
  for (uint32_t tag : order) {
    // A listed tag without a handler, or without this function, is skipped.
    if (const SChunkHandler* h = GameData_FindChunkHandler(tag); h != nullptr && h->*which != nullptr) (h->*which)();
  }
  for (int i = 0; i < r.count; ++i) {
    const Registered& e = r.entries[i];
    // Without this test the ordered tags would run a second time. With only the loader's own
    // table, a release run finds nothing for PATH and TMLN, then calls Option_Free and
    // Language_Free in that order.
    if (std::find(std::begin(order), std::end(order), e.tag) != std::end(order)) continue;
    if (e.handler.*which != nullptr) (e.handler.*which)();
  }
}

uint32_t s_currentTag = 0;
// The only way a reader can fail the walk, which ignores the reader's return value. Cleared before
// the first chunk of each walk.
bool s_chunkFailed = false;
char s_memoryTag[5];

}  // namespace

// ---------------------------------------------------------------------------

void ChunkTag_Text(uint32_t tag, char out[5]) {
  // The lowest byte comes first, so 0x384E4547 becomes "GEN8". Bytes that are not letters are
  // copied as they are.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(tag >> (8 * i));
  out[4] = '\0';
}

bool GameData_RegisterChunk(uint32_t tag, const SChunkHandler& handler) { return AddHandler(Handlers(), tag, handler); }

void GameData_UnregisterChunk(uint32_t tag) {
  Registry& r = Handlers();
  for (int i = 0; i < r.count; ++i) {
    if (r.entries[i].tag != tag) continue;
    // Closes the gap by moving the later entries down one place, which keeps their registration
    // order.
    std::copy(r.entries + i + 1, r.entries + r.count, r.entries + i);
    --r.count;
    return;
  }
}

const SChunkHandler* GameData_FindChunkHandler(uint32_t tag) {
  Registry& r = Handlers();
  for (int i = 0; i < r.count; ++i) {
    // Points into the table itself, so a later unregister can put another tag's handler behind the
    // same pointer. Look it up again instead of keeping it.
    if (r.entries[i].tag == tag) return &r.entries[i].handler;
  }
  return nullptr;
}

void GameData_SetImage(uint8_t* start, uint32_t size) {
  g_GameData.imageStart = start;
  g_GameData.imageSize = start != nullptr ? size : 0;
  g_GameData.imageEnd = start != nullptr ? start + size : nullptr;
  // The code objects and every "inside the image?" question read this copy.
  g_GameCodeData.image = start;
  g_GameCodeData.imageSize = g_GameData.imageSize;
  // A new image has not been through the start-up pass yet.
  g_CodeLoad.failedImage = nullptr;
  g_CodeLoad.tablesFromImage = false;
  g_CodeLoad.variablesBound = nullptr;
  g_CodeLoad.functionsBound = nullptr;
  g_CodeLoad.codePrepared = nullptr;
  g_CodeLoad.bodiesKept = nullptr;
  g_CodeLoad.roomCodesMapped = nullptr;
  // The start-up pass reads strings before the walk: index them now. A
  // broken image is reported by the walk.
  char error[256];
  if (start != nullptr) s_index.sound = Index_Build(start, size, error, sizeof error);
}

void GameData_PrepareWrites(const uint8_t* start, uint32_t size) {
#ifdef MADV_POPULATE_WRITE
  const uint8_t* image = g_GameData.imageStart;
  // The size is compared first so that imageSize - size cannot wrap. In an image of 100 bytes, a
  // range of 20 at offset 90 is refused because 90 is more than 80.
  if (image == nullptr || start < image || size > g_GameData.imageSize ||
      static_cast<size_t>(start - image) > g_GameData.imageSize - size) {
    return;
  }
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pageSize <= 0 || size == 0) return;
  const uintptr_t page = static_cast<uintptr_t>(pageSize);
  // Within the image's own pages: a mapping starts on a page.
  const uintptr_t first = std::max(reinterpret_cast<uintptr_t>(start) & ~(page - 1),
                                   reinterpret_cast<uintptr_t>(image) & ~(page - 1));
  // Rounds the end up to a whole page; the mask needs a page size that is a power of two. With
  // 4096-byte pages, 100 bytes at address 5000 give 4096 to 8192.
  const uintptr_t end = (reinterpret_cast<uintptr_t>(start) + size + page - 1) & ~(page - 1);
  // The result is ignored because this only saves time: if the call fails, the later writes fault
  // the pages in one by one.
  madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
  (void)start;
  (void)size;
#endif
}

// Index_Build sets the image before it checks anything, so a non-null image alone does not show
// that the check succeeded.
bool GameData_ImageIndexed() { return s_index.image != nullptr && s_index.sound; }

// ---------------------------------------------------------------------------
// Checked access

uint32_t GameData_CurrentTag() { return s_currentTag; }
void GameData_SetCurrentTag(uint32_t tag) { s_currentTag = tag; }

void GameData_ChunkError(const char* format, ...) {
  char text[512];
  va_list ap;
  va_start(ap, format);
  // Longer messages are cut to fit the buffer.
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  char tag[5];
  ChunkTag_Text(s_currentTag, tag);
  g_RunnerLog->Output("Broken game data in chunk %s: %s\n", tag, text);
  // Does not stop the reader, which has to return by itself; the walk sees the flag only after
  // that.
  s_chunkFailed = true;
}

const uint8_t* GameData_ReadImage(uint32_t* size) {
  *size = s_index.image != nullptr ? s_index.size : 0;
  return s_index.image;
}

// The text is null both for offset 0 and for a bad offset; only the result tells them apart.
bool GameData_StringAt(uint32_t offset, const char** text) {
  *text = nullptr;
  if (offset == 0) return true;
  if (s_index.image == nullptr || !Index_Has(offset)) return false;
  *text = reinterpret_cast<const char*>(s_index.image + offset);
  return true;
}

ChunkData GameData_ImageData() { return ChunkData(s_index.image, s_index.image != nullptr ? s_index.size : 0); }

void ChunkData::Fail(const char* format, ...) {
  if (!ok()) return;
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(m_error, sizeof m_error, format, ap);
  va_end(ap);
  // An empty m_error means no fault, so a message that formats to nothing still needs some text
  // here.
  if (m_error[0] == '\0') std::snprintf(m_error, sizeof m_error, "fault");
}

bool ChunkData::Need(uint64_t at, uint64_t bytes, const char* what) {
  if (!ok()) return false;
  // Written as a subtraction because at + bytes could wrap in 64 bits. In a body of 16 bytes, 8
  // bytes at 12 fail since only 4 are left, while 0 bytes at 16 pass.
  if (at <= m_size && bytes <= m_size - at) return true;
  Fail("%s: %llu bytes at +%llu run past the end of the body (%u bytes)", what,
       static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(at), m_size);
  return false;
}

uint8_t ChunkData::U8(uint64_t at) { return Need(at, 1, "byte") ? m_body[at] : 0; }

uint32_t ChunkData::U32(uint64_t at) { return Need(at, 4, "word") ? ReadU32(m_body + at) : 0; }

uint64_t ChunkData::U64(uint64_t at) {
  if (!Need(at, 8, "64-bit word")) return 0;
  uint64_t v;
  std::memcpy(&v, m_body + at, 8);
  return v;
}

float ChunkData::F32(uint64_t at) {
  if (!Need(at, 4, "float")) return 0.0f;
  float v;
  std::memcpy(&v, m_body + at, 4);
  return v;
}

// Returns null for offset 0 as well as for a fault, so a caller that must tell them apart asks
// ok(). A returned text points into the image and ends with the NUL that Index_Build checked.
const char* ChunkData::String(uint64_t at, const char* what) {
  if (!Need(at, 4, what)) return nullptr;
  const uint32_t offset = ReadU32(m_body + at);
  if (offset == 0) return nullptr;
  if (s_index.image != nullptr && Index_Has(offset)) return reinterpret_cast<const char*>(s_index.image + offset);
  Fail("%s: string offset %u (at +%llu) is not on a STRG entry", what, offset, static_cast<unsigned long long>(at));
  return nullptr;
}

const uint8_t* ChunkData::Offset(uint64_t at, uint32_t bytes, const char* what) {
  if (!Need(at, 4, what)) return nullptr;
  const uint32_t offset = ReadU32(m_body + at);
  if (offset == 0) return nullptr;
  // Testing bytes against the size first keeps the subtraction from wrapping. In an image of 1000
  // bytes, 16 bytes may start at 984 but not at 985.
  if (s_index.image != nullptr && bytes <= s_index.size && offset <= s_index.size - bytes) {
    return s_index.image + offset;
  }
  Fail("%s: offset %u (at +%llu) lies outside the image (%u bytes)", what, offset,
       static_cast<unsigned long long>(at), s_index.size);
  return nullptr;
}

ChunkData GameData_Record(uint32_t offset) {
  if (s_index.image == nullptr || offset > s_index.size) return ChunkData(s_index.image, 0);
  return ChunkData(s_index.image + offset, s_index.size - offset);
}

bool ChunkData::Report() {
  if (ok()) return true;
  // A fault recorded in a ChunkData does not fail the walk until it is passed on here. The text
  // goes through "%s" so that a percent sign in it is not taken as a format.
  GameData_ChunkError("%s", m_error);
  return false;
}

// ---------------------------------------------------------------------------
// Chunk iteration

ChunkWalker::ChunkWalker(const uint8_t* block, uint32_t size) : m_block(block), m_size(block != nullptr ? size : 0) {}

// The size word leaves out the 8-byte head, so a block of 1000 bytes must hold 992.
bool ChunkWalker::SizeMatches() const { return m_block != nullptr && m_size >= 8 && ReadU32(m_block + 4) == m_size - 8; }

bool ChunkWalker::Next(SChunkRef* chunk) {
  // m_at starts at 8, past the block's own head, so a block of 8 bytes or fewer ends at once
  // without a fault.
  if (broken() || m_at >= m_size) return false;
  const uint32_t left = m_size - m_at;
  if (left < 8) {
    // With fewer than 4 bytes left there is no whole tag to read, and the message names the
    // enclosing FORM instead.
    char tag[5] = "FORM";
    if (left >= 4) ChunkTag_Text(ReadU32(m_block + m_at), tag);
    std::snprintf(m_error, sizeof m_error,
                  "chunk %s: its head at offset %u runs past the end (%u bytes left)", tag, m_at,
                  left);
    return false;
  }
  chunk->tag = ReadU32(m_block + m_at);
  chunk->offset = m_at;
  chunk->size = ReadU32(m_block + m_at + 4);
  chunk->body = m_block + m_at + 8;
  // The fields are already filled here, so a caller may use them only when the result is true.
  // With 40 bytes left the body may take at most 32; this bound also keeps m_at from passing
  // m_size or wrapping.
  if (chunk->size > left - 8) {
    char tag[5];
    ChunkTag_Text(chunk->tag, tag);
    std::snprintf(m_error, sizeof m_error,
                  "chunk %s: its body of %u bytes at offset %u runs past the end (%u bytes left)",
                  tag, chunk->size, m_at + 8, left - 8);
    return false;
  }
  // Chunks follow each other without padding, so the next head starts right after this body.
  m_at += 8 + chunk->size;
  return true;
}

// ---------------------------------------------------------------------------
// The walk

bool GameData_ProcessChunks(const uint8_t* image, uint32_t size) {
  g_StartupConsole->Output("initialise everything!\n");
  // The resets and the set-up below come before the image is looked at, so they happen even when
  // the walk then fails.
  RunInOrder(kResetOrder, &SChunkHandler::reset);
  if (g_LayerFormat) Camera_ResetForGame();
  Code_RegisterCompiledVariables();
  Gc_NumberContextPools();
  Code_CreateGlobalObject();
  if (image == nullptr) return false;
  // The start-up pass has named the broken chunk already.
  if (g_CodeLoad.failedImage != nullptr && g_CodeLoad.failedImage == image) return false;

  ChunkWalker walker(image, size);
  if (!walker.SizeMatches()) {
    // Below 8 bytes the size word at +4 may not be there to print, so this case has its own
    // message.
    if (size < 8) {
      g_RunnerLog->Output("Broken game data in chunk FORM: %u bytes cannot hold its head\n", size);
    } else {
      g_RunnerLog->Output("Broken game data in chunk FORM: its size word %u does not match the %u bytes after it\n",
                          ReadU32(image + 4), size - 8);
    }
    return false;
  }
  // GameData_SetImage indexed this image already; a failed or other index
  // is built again here, where its fault is reported.
  char error[256];
  // The index is used again only for the same address and size; otherwise string offsets would be
  // tested against the texts of another image.
  if (!(s_index.sound && s_index.image == image && s_index.size == size))
    s_index.sound = Index_Build(image, size, error, sizeof error);
  if (!s_index.sound) {
    g_RunnerLog->Output("Broken game data in %s\n", error);
    return false;
  }

  bool allKnown = true;
  s_chunkFailed = false;
  SChunkRef chunk;
  while (walker.Next(&chunk)) {
    ChunkTag_Text(chunk.tag, s_memoryTag);
    g_StartupConsole->Output("Process Chunk: %s   %d\n", s_memoryTag, static_cast<int>(chunk.size));
    const SChunkHandler* handler = GameData_FindChunkHandler(chunk.tag);
    if (handler == nullptr) {
      g_RunnerLog->Output("unknown Chunk %s:%d\n", s_memoryTag, static_cast<int32_t>(chunk.tag));
      // An unknown tag only turns the final result false; the remaining chunks are still read and
      // the closing steps still run.
      allKnown = false;
      continue;
    }
    if (chunk.size == 0 || handler->reader == nullptr) continue;
    MemoryManager::PushTag(s_memoryTag);
    s_currentTag = chunk.tag;
    handler->reader(chunk.body, chunk.size, image);
    // The tag is cleared and the memory tag popped before the failure test, so an early return
    // leaves neither behind.
    s_currentTag = 0;
    MemoryManager::PopTag();
    if (s_chunkFailed) return false;  // the reader named the fault
  }
  // Next returns false both at the end and at a fault, so the two are told apart here.
  if (walker.broken()) {
    g_RunnerLog->Output("Broken game data in %s\n", walker.error());
    return false;
  }

  if (g_GeneralInfo.collector) JS_BuildResourceObject();
  Particle_FindShapeImages();
  Code_BindCompiledReferences();
  return allKnown;
}

bool LoadGameData() {
  g_StartupConsole->Output("LoadGameData()\n");
  return GameData_ProcessChunks(g_GameData.imageStart, g_GameData.imageSize);
}

void Runner_FreeGameData() {
  // Must come first, while the image pointers and the code tables are still in place for the
  // release functions.
  RunInOrder(kReleaseOrder, &SChunkHandler::release);
  // Only the pointers are dropped; the image block is not freed here and stays with its owner.
  g_GameData.imageStart = nullptr;
  g_GameData.imageSize = 0;
  g_GameData.imageEnd = nullptr;
  g_GameCodeData = SGameCodeData{};
  g_CodeLoad.failedImage = nullptr;
  g_CodeLoad.tablesFromImage = false;
  g_CodeLoad.variablesBound = nullptr;
  g_CodeLoad.functionsBound = nullptr;
  g_CodeLoad.codePrepared = nullptr;
  g_CodeLoad.bodiesKept = nullptr;
  g_CodeLoad.roomCodesMapped = nullptr;
  g_CodeLoad.localCount = 0;
  g_VMLocalsCount = 0;
  Index_Free();
  // Compared before the record is freed and its pointer cleared, so that g_GameLink is not left
  // pointing at freed memory. A g_GameLink that refers to another record is kept.
  if (g_GameLink == g_GameData.link) g_GameLink = nullptr;
  if (g_GameData.link != nullptr) VD_FREE(g_GameData.link);
  g_GameData.link = nullptr;
  if (g_GameData.debugBytes != nullptr) VD_FREE(g_GameData.debugBytes);
  g_GameData.debugBytes = nullptr;
  g_GameData.debugSize = 0;
  DebugInfo_Clear();
}
