// Listing of game-data images and debug-information files for people
// debugging a data file: every chunk's tag, offset and size, and the records
// of the chunks the writer knows (STRG, GEN8/GEN7/GENL, OPTN, LANG, SCPT,
// GLOB, OBJT, ROOM, TPAG, TXTR, CODE, VARI, FUNC) with names resolved through
// their strings. Every read is bounds-checked: a broken file stops the
// listing with a clear message, never a read outside the given bytes.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string>

namespace gamedata {

// Returns false for a broken image, with the reason in *error (what was
// listed before the fault stays in `out`).
bool DumpImage(std::span<const uint8_t> image, std::ostream& out, std::string* error);

// The ".vxdebug" file: chunks DBGI, SCPT and INST.
bool DumpDebugInfo(std::span<const uint8_t> file, std::ostream& out, std::string* error);

}  // namespace gamedata
