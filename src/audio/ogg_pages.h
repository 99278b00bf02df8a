// The page layout check run before Ogg data reaches the decoder. The
// decoder seeks by bisection: it syncs to whatever page it finds near a
// byte offset and trusts the pages it meets to follow the framing's order.
// Data whose pages break that order (a page of one chained stream after the
// next stream began, a stream that begins twice, a page after its stream's
// last, a page hidden inside another page) drives it into corrupting its
// own packet state, so such data is refused before it is opened.
//
// A page here is what the decoder's page sync accepts: the capture pattern,
// a whole header and segment table, a whole body and a matching checksum,
// at any byte offset. Damaged stretches between pages are skipped as the
// decoder skips them, so a cut or partly damaged stream still passes; data
// packed with false capture patterns, whose checksums would cost far more
// than the data's size, is refused. Data with no page in its first 64 KB
// is left to the decoder, which refuses it without reading further, so a
// huge file that is no Ogg stream is not read whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct SOggPageFault {
  const char* what = nullptr;  // nullptr: the layout is sound
  uint64_t offset = 0;         // where the offending page starts
};

// Checks Ogg data held in memory.
SOggPageFault OggPages_Check(const uint8_t* data, size_t size);
// Checks a file from its start and puts it back at its start. A read error
// is a fault too.
SOggPageFault OggPages_CheckFile(FILE* file);
