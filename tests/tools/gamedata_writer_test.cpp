// Byte layouts of the game-data writer, checked against hand-written bytes
// and through an independent reader (image_reader.h).
#include <gtest/gtest.h>

#include <functional>

#include "gamedata/debug_info.h"
#include "gamedata/writer.h"
#include "image_reader.h"

using namespace gamedata;
using testimage::E;
using testimage::Img;

namespace {

constexpr uint32_t B = 16;  // body of the first chunk: after "FORM", size, tag, size

// Turns 32-bit words into little-endian bytes, for writing bytecode and expected bodies as words.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  E e;
  for (uint32_t w : words) e.w(w);
  return e.v;
}

TEST(GameDataWriter, FormFramingAndRawChunks) {
  Writer w;
  w.AddRawChunk("ABCD", std::vector<uint8_t>{1, 2, 3});
  w.BeginChunk("XYZW").U8(7);  // typed chunks end on a 4-byte boundary
  w.AddRawChunk("EMPT", {});
  std::vector<uint8_t> image = w.Build();
  E want;
  want.v = {'F', 'O', 'R', 'M'};
  // Three chunk headers of 8 bytes and bodies of 3, 4 and 0 bytes: 24 + 7 = 31. The raw chunk
  // keeps its odd length, so the next header starts at byte 19. The padding of XYZW therefore
  // counts from its own body, which runs from byte 27 to 31, and not from the start of the file.
  want.w(31);
  want.v.insert(want.v.end(), {'A', 'B', 'C', 'D'});
  want.w(3).u8(1).u8(2).u8(3);
  want.v.insert(want.v.end(), {'X', 'Y', 'Z', 'W'});
  want.w(4).w(7);
  want.v.insert(want.v.end(), {'E', 'M', 'P', 'T'});
  want.w(0);
  EXPECT_EQ(image, want.v);
}

TEST(GameDataWriter, StringsAreDeduplicatedNulTerminatedAndReferencedByTheirText) {
  Writer w;
  // "b" comes twice and must give a single string. Indexes follow first use: "b" 0, "a" 1, "" 2,
  // the two-byte UTF-8 letter 3, and later "late" 4.
  w.AddScpt({{"b", 0}, {"a", 1}, {"b", 2}, {"", 3}, {"\xc3\xbc", 4}});
  EXPECT_EQ(w.StringIndex("a"), 1u);
  EXPECT_EQ(w.StringIndex(""), 2u);
  w.AddStrg();
  ChunkBuilder& late = w.BeginChunk("XTRA");  // strings of chunks after STRG are in it too
  late.String(std::string_view("late"));
  late.String(std::string_view("a"));
  // A missing string is written as reference 0, unlike the empty string "", which has an entry of
  // its own in STRG.
  late.String(OptString{});
  Img img{w.Build()};

  // SCPT: 4 + 5*4 + 5*8 = 64 bytes; STRG body after its header at 16 + 64 + 8.
  const uint32_t s = 88, e0 = s + 24, e1 = e0 + 8, e2 = e1 + 8, e3 = e2 + 8, e4 = e3 + 8;
  E strg;
  strg.w(5).w(e0).w(e1).w(e2).w(e3).w(e4);
  strg.w(1).u8('b').u8(0).pad4();
  strg.w(1).u8('a').u8(0).pad4();
  strg.w(0).u8(0).pad4();
  strg.w(2).u8(0xc3).u8(0xbc).u8(0).pad4();
  strg.w(4).u8('l').u8('a').u8('t').u8('e').u8(0).pad4();
  EXPECT_EQ(img.body("STRG"), strg.v);
  EXPECT_EQ(img.chunk("STRG").body, s);

  // A count and five offsets come before the entries, 24 bytes, and each entry is a name and a
  // code index, 8 bytes.
  const uint32_t scpt = B + 24;
  // References point at the text, 4 bytes past the start of the entry, where the length word
  // stands.
  EXPECT_EQ(img.u32(scpt), e0 + 4);
  EXPECT_EQ(img.u32(scpt + 8), e1 + 4);
  EXPECT_EQ(img.u32(scpt + 16), e0 + 4);  // "b" again
  EXPECT_EQ(img.u32(scpt + 24), e2 + 4);
  EXPECT_EQ(img.text(img.u32(scpt + 32)), "\xc3\xbc");
  EXPECT_EQ(img.body("XTRA"), Words({e4 + 4, e1 + 4, 0}));
}

// One chunk per case, written first in the image (body at B) with STRG after
// it; the expected body is built with string offsets from the reader.
struct ChunkCase {
  const char* name;
  // The format version, then whether the layer format is on: {} takes the defaults, {6} sets the
  // version alone and {16, true} sets both.
  Format format;
  std::function<void(Writer&)> add;
  // Gets the finished image, since string references are known only once STRG has been placed.
  std::function<E(const Img&)> expected;
};

TEST(GameDataWriter, ChunkLayouts) {
  // Offsets in the image count from the start of the file, so the expectations write them as B
  // plus a distance within the body. Bodies are compared whole: a field that a case does not set
  // is checked at its default too. An empty slot (std::nullopt) keeps its place in the offset
  // table as 0 and takes no record.
  const std::vector<ChunkCase> cases = {
      {"SCPT", {}, [](Writer& w) { w.AddScpt({{"scr_a", 3}, {"scr_b", 7}}); },
       [](const Img& i) {
         // A count and two offsets take 12 bytes, so the records are at B + 12 and, 8 bytes on, B
         // + 20.
         return E().w(2).w(B + 12).w(B + 20).w(i.str("scr_a")).w(3).w(i.str("scr_b")).w(7);
       }},
      {"GLOB", {}, [](Writer& w) { w.AddGlob({5, -1}); }, [](const Img&) { return E().w(2).w(5).w(-1); }},
      {"LANG", {},
       [](Writer& w) {
         w.AddLang({1, {"hello", "bye"}, {{"English", "GB", {"Hello", "Bye"}}}});
       },
       [](const Img& i) {
         // This chunk has no offset table: the entry ids follow the counts, then each language
         // gives its name, region and one text per id, in the order of the ids.
         return E().w(1).w(1).w(2).w(i.str("hello")).w(i.str("bye")).w(i.str("English")).w(i.str("GB"))
             .w(i.str("Hello")).w(i.str("Bye"));
       }},
      {"OPTN new layout", {},
       [](Writer& w) {
         Options o;
         // Bit 32 is set as well, so a writer that kept only the low 32 bits of the flags would
         // fail here.
         o.flags = 0x1'0000'8011;
         o.window_colour = 0x123456;
         o.colour_depth = 2;
         o.resolution = 3;
         o.frequency = 1;
         o.value_b = 4;
         o.value_c = 5;
         o.constants = {{"@@SleepMargin", "1"}, {"@@DrawColour", "4294967295"}};
         w.AddOptn(o);
       },
       [](const Img& i) {
         return E().w(0x80000000).w(2).q(0x1'0000'8011).w(100).w(0x123456).w(2).w(3).w(1).w(4).w(5).zeros(8)
             .w(0).w(255).w(2).w(i.str("@@SleepMargin")).w(i.str("1")).w(i.str("@@DrawColour"))
             .w(i.str("4294967295"));
       }},
      {"OPTN old layout", {},
       [](Writer& w) {
         Options o;
         o.layout = Options::Layout::Old;
         // The old layout has no flags word: each flag gets a word of its own, at a place that
         // does not follow from its bit number. Bit 9 goes to word 15, for instance, and bit 15 to
         // word 22.
         o.flags = (1 << 0) | (1 << 2) | (1 << 9) | (1 << 15) | (1 << 19) | (1 << 21) | (1 << 23);
         o.value_a = 7;
         o.window_colour = 0xff;
         o.colour_depth = 1;
         o.resolution = 2;
         o.frequency = 3;
         o.value_b = 8;
         o.value_c = 9;
         o.value_d = 10;
         o.constants = {{"VersionMajor", "2"}};
         w.AddOptn(o);
       },
       [](const Img& i) {
         // Word indexes are byte offsets divided by 4, so +60 is word 15. The fixed part has 36
         // words, 144 bytes, and its last word is the constant count; the name and value pairs
         // follow it.
         std::vector<uint32_t> words(36, 0);
         words[0] = 1;       // +0 full screen
         words[2] = 1;       // +8 new audio
         words[5] = 7;       // +20 value A
         words[8] = 0xff;    // +32 window colour
         words[10] = 1;      // +40 colour depth
         words[11] = 2;      // +44 resolution
         words[12] = 3;      // +48 frequency
         words[14] = 8;      // +56 value B
         words[15] = 1;      // +60 Alt+Enter (flag 9)
         words[21] = 9;      // +84 value C
         words[22] = 1;      // +88 pause on focus loss (flag 15)
         words[28] = 10;     // +112 value D
         words[30] = 1;      // +120 flag 19
         words[32] = 1;      // +128 errors end the game (flag 21)
         words[34] = 1;      // +136 flag 23
         words[35] = 1;      // +140 constant count
         E e;
         for (uint32_t x : words) e.w(x);
         return e.w(i.str("VersionMajor")).w(i.str("2"));
       }},
      {"OBJT version 16", {},
       [](Writer& w) {
         Object o;
         o.name = "obj_a";
         o.sprite = 3;
         o.solid = true;
         o.depth = -10;
         o.points = {{1, 2}};
         // Only event type 3 has an event. Types 0 to 2 still get an offset and a list each, with
         // a count of 0.
         o.events.resize(4);
         o.events[3] = {{0, {12}}};
         w.AddObjt({o, std::nullopt});
       },
       [](const Img& i) {
         // The object at B + 12 has 8 words up to B + 44, 12 words of physics up to B + 92 and one
         // point up to B + 100. The event table takes 5 words, so the first list is at B + 120.
         // From there offsets lead from type to event to action: B + 132, B + 140, B + 152.
         return E().w(2).w(B + 12).w(0)
             .w(i.str("obj_a")).w(3).w(1).w(1).w(-10).w(0).w(-100).w(-1)
             .w(0).w(0).w(0).f(0.5f).f(0.1f).w(0).f(0.1f).f(0.1f).w(1)  // physics, point count
             .f(0.2f).w(1).w(0)                                        // friction, awake, kinematic
             .f(1).f(2)                                                // the point
             .w(4).w(B + 120).w(B + 124).w(B + 128).w(B + 132)         // event types
             .w(0).w(0).w(0).w(1).w(B + 140)                           // lists 0-3
             .w(0).w(1).w(B + 152)                                     // event: number, actions
             .zeros(32).w(12);                                         // action record, code at word 8
       }},
      {"OBJT version 6", {6},
       [](Writer& w) {
         Object o;
         o.name = "obj_b";
         o.points = {{3, 4}};
         w.AddObjt({o});
       },
       [](const Img& i) {
         // Version 6 lacks the friction, awake and kinematic words of version 16. The object
         // starts at B + 8 because the table has just one offset.
         return E().w(1).w(B + 8)
             .w(i.str("obj_b")).w(-1).w(1).w(0).w(0).w(0).w(-100).w(-1)
             .w(0).w(0).w(0).f(0.5f).f(0.1f).w(0).f(0.1f).f(0.1f).w(1)
             .f(3).f(4)  // points right after word 16
             .w(0);
       }},
      {"OBJT version 5", {5},
       [](Writer& w) {
         Object o;
         o.name = "obj_c";
         o.events = {{{2, {4}}}};
         w.AddObjt({o});
       },
       [](const Img& i) {
         // There is no physics block in version 5. The 8 words from B + 8 end at B + 40, the event
         // table takes 8 bytes, and the list for type 0 is at B + 48.
         return E().w(1).w(B + 8)
             .w(i.str("obj_c")).w(-1).w(1).w(0).w(0).w(0).w(-100).w(-1)  // event table follows word 7
             .w(1).w(B + 48).w(1).w(B + 56).w(2).w(1).w(B + 68).zeros(32).w(4);
       }},
      {"ROOM", {},
       [](Writer& w) {
         Room r;
         r.name = "rm";
         r.caption = "Cap";
         r.width = 320;
         r.height = 200;
         r.speed = 60;
         r.persistent = true;
         r.colour = 0x102030;
         r.show_colour = false;
         r.creation_code = 5;
         r.flags = 5;
         r.backgrounds = {{1, 0, 2, 3, 0, 1, 1, 0, 0, 1}};
         r.views = {RoomView{}};
         r.instances = {{10, 20, 1, 100001, -1, 2.0f, 1.0f, 0x80FFFFFF, 90.0f, -1}};
         r.tiles = {{1, 2, 3, 4, 5, 16, 16, 1000, 10000001, 1.0f, 1.0f, 0xFFFFFFFF}};
         r.physics = true;
         r.gravity_y = 9.8f;
         r.pixels_to_metres = 0.05f;
         w.AddRoom({r, std::nullopt});
       },
       [](const Img& i) {
         // R is the offset of the room record, after the count and two slots. Its fixed part is 92
         // bytes long, then come the four lists, each a count, offsets and records. One background
         // of 10 words moves the next list from R + 92 to R + 140 (8 + 40), one view of 14 words
         // to R + 204, and one instance of 10 words to R + 252, where the tiles start.
         const uint32_t R = B + 12;
         return E().w(2).w(R).w(0)
             .w(i.str("rm")).w(i.str("Cap")).w(320).w(200).w(60).w(1).w(0x102030).w(0).w(5).h(5).h(0)
             .w(R + 92).w(R + 140).w(R + 204).w(R + 252).w(1).zeros(16).f(0).f(9.8f).f(0.05f).w(0)
             .w(1).w(R + 100).w(1).w(0).w(2).w(3).w(0).w(1).w(1).w(0).w(0).w(1)
             .w(1).w(R + 148).w(0).w(0).w(0).w(640).w(480).w(0).w(0).w(640).w(480).w(32).w(32).w(-1).w(-1).w(-1)
             .w(1).w(R + 212).w(10).w(20).w(1).w(100001).w(-1).f(2).f(1).w(0x80FFFFFF).f(90).w(-1)
             .w(1).w(R + 260).w(1).w(2).w(3).w(4).w(5).w(16).w(16).w(1000).w(10000001).f(1).f(1).w(0xFFFFFFFF);
       }},
      {"TMLN", {},
       [](Writer& w) { w.AddTmln({TimeLine{"tl_a", {{0, {7}}, {10, {8, 9}}}}, std::nullopt}); },
       [](const Img& i) {
         // A moment's event data has the form used in objects: an action count, offsets, and
         // action records of 36 bytes with the code index in word 8. Moment 10 has its list at B +
         // 80; the count and two offsets take 12 bytes, so its actions are at B + 92 and B + 128.
         return E().w(2).w(B + 12).w(0)
             .w(i.str("tl_a")).w(2).w(0).w(B + 36).w(10).w(B + 80)  // moments {time, event data}
             .w(1).w(B + 44).zeros(32).w(7)                           // moment 0: one action
             .w(2).w(B + 92).w(B + 128).zeros(32).w(8).zeros(32).w(9);
       }},
      {"PATH", {},
       [](Writer& w) {
         w.AddPath({std::nullopt, Path{"pa", 1, false, 3, {{1, 2, 100}, {3, 4, 50}}}});
       },
       [](const Img& i) {
         // The points follow their count directly as three floats each, without offsets.
         return E().w(2).w(0).w(B + 12)
             .w(i.str("pa")).w(1).w(0).w(3).w(2).f(1).f(2).f(100).f(3).f(4).f(50);
       }},
      {"BGND", {},
       [](Writer& w) {
         Background b;
         b.name = "bg";
         b.transparent = true;
         b.tile_version = 2;
         b.tile_width = 16;
         b.tile_height = 8;
         b.tile_fields[2] = 3;
         b.frames_per_tile = 1;
         b.tile_count = 4;
         // A 64-bit value with different halves: the low word 2 must come before the high word 1.
         b.frame_length = 0x100000002;
         b.frames = {7};
         Background plain;
         plain.name = "bp";
         w.AddBgnd({b, std::nullopt, plain});
       },
       [](const Img& i) {
         // The tiled record has 17 words, 68 bytes, which puts the plain one at B + 84 (16 + 68).
         // With tile version 0 the record ends at the version word; with version 2 the tile fields
         // and the frame list follow.
         return E().w(3).w(B + 16).w(0).w(B + 84).w(i.str("bg")).w(1).w(0).w(1).w(0).w(2).w(16).w(8).w(0).w(0)
             .w(3).w(1).w(4).w(0).w(2).w(1).w(7).w(i.str("bp")).w(0).w(0).w(1).w(0).w(0);
       }},
      {"FONT", {},
       [](Writer& w) {
         Font f;
         f.name = "fnt";
         f.face = "F";
         f.size = 10;
         f.bold = true;
         f.first = 65;
         f.charset = 1;
         f.antialias = 2;
         f.last = 66;
         f.scale_x = 1;
         f.scale_y = 2;
         f.glyphs = {{65, 1, 2, 3, 4, 5, -1}};
         w.AddFont({std::nullopt, f});
       },
       [](const Img& i) {
         // The first character, charset and antialias value share one word, here 0x03010041. The
         // antialias value is stored one higher than given: 2 becomes 3 in the top byte.
         E e;
         e.w(2).w(0).w(B + 12).w(i.str("fnt")).w(i.str("F")).w(10).w(1).w(0).w(65 | 1 << 16 | 3 << 24).w(66).w(0)
             .f(1).f(2).w(1).w(B + 60);
         // A glyph is seven half words, 14 bytes, so two bytes of padding follow before the table
         // of 256 half words, in which each entry holds its own index.
         for (int v : {65, 1, 2, 3, 4, 5, -1}) e.h(v);
         e.pad4();
         for (int c = 0; c < 256; ++c) e.h(c);
         return e;
       }},
      {"TPAG", {},
       [](Writer& w) { w.AddTpag({TexturePageEntry{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, -1, {}}, std::nullopt}); },
       [](const Img&) {
         E e;
         e.w(2).w(B + 12).w(0);
         // Eleven half words make 22 bytes, padded to 24.
         for (int f : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, -1}) e.h(f);
         return e.pad4();
       }},
      {"TXTR", {},
       [](Writer& w) {
         w.AddTxtr({{1, 0, {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0}}, {0, 0, {9, 8, 7, 6}}});
       },
       [](const Img&) {
         // Each texture record has 8 bytes, so the data starts at B + 28 (12 + 16). The first
         // picture has 9 bytes and is padded to 12, which puts the second at B + 40.
         return E().w(2).w(B + 12).w(B + 20).w(1).w(B + 28).w(0).w(B + 40)
             .u8(0x89).u8('P').u8('N').u8('G').u8(13).u8(10).u8(26).u8(10).u8(0).pad4()
             .u8(9).u8(8).u8(7).u8(6);
       }},
      {"TXTR layer format", {16, true},
       [](Writer& w) {
         w.AddTxtr({{1, 3, {1, 2, 3, 4, 5}}, {0, 0, {9, 8, 7, 6}}});
       },
       [](const Img&) {
         // The layer format adds a word to each record: 12 bytes in place of 8, so the data starts
         // at B + 36. Five bytes padded to 8 put the next picture at B + 44.
         return E().w(2).w(B + 12).w(B + 24).w(1).w(3).w(B + 36).w(0).w(0).w(B + 44)
             .u8(1).u8(2).u8(3).u8(4).u8(5).pad4().u8(9).u8(8).u8(7).u8(6);
       }},
      {"SPRT bitmap record with packed masks", {},
       [](Writer& w) {
         // The sprite is written before the page entry it refers to; the label stands for the
         // offset until AddTpag places that entry.
         Label frame = w.NewLabel("frame");
         Sprite sp;
         sp.name = "spr";
         sp.width = 10;
         sp.height = 2;
         sp.bbox_left = 1;
         sp.bbox_right = 8;
         sp.bbox_bottom = 1;
         sp.bbox_top = 0;
         sp.origin_x = 5;
         sp.origin_y = 1;
         // The empty label is a frame without a page entry and is written as offset 0.
         sp.frames = {frame, Label{}};
         // Masks are given as one byte per pixel and written as one bit per pixel. A row of 10
         // pixels takes 2 bytes and the leftmost pixel is the highest bit: columns 0 and 9 of row
         // 0 give 0x80 0x40, columns 1 to 8 of row 1 give 0x7F 0x80.
         std::vector<uint8_t> mask(20, 0);
         mask[0] = mask[9] = 1;                        // row 0: columns 0 and 9
         for (int x = 1; x <= 8; ++x) mask[10 + x] = 1;  // row 1: columns 1 to 8
         sp.masks = {mask};
         w.AddSprt({std::nullopt, sp});
         w.AddTpag({TexturePageEntry{.label = frame}});
       },
       [](const Img& i) {
         return E().w(2).w(0).w(B + 12)
             .w(i.str("spr")).w(10).w(2).w(1).w(8).w(1).w(0).w(1).w(0).w(1).w(0).w(1).w(5).w(1).w(2)
             .w(i.chunk("TPAG").body + 8).w(0).w(1)
             .u8(0x80).u8(0x40).u8(0x7F).u8(0x80);
       }},
      {"SPRT extended header, layer format", {16, true},
       [](Writer& w) {
         Sprite sp;
         sp.name = "spr";
         sp.extended = true;
         sp.version = 2;
         sp.playback_speed = 15.0f;
         sp.playback_speed_type = 1;
         sp.frames = {Label{}};
         w.AddSprt({sp});
       },
       [](const Img& i) {
         // The extended header puts -1 where the plain record has its frame count. Version and
         // type follow, then for this version the playback speed and its type, and only then the
         // frame count, the empty frame's offset 0 and the mask count.
         return E().w(1).w(B + 8)
             .w(i.str("spr")).w(1).w(1).w(0).w(0).w(0).w(0).w(1).w(0).w(1).w(0).w(1).w(0).w(0)
             .w(-1).w(2).w(0).f(15.0f).w(1).w(1).w(0).w(0);
       }},
      {"SPRT type data of other types", {},
       [](Writer& w) {
         Sprite sp;
         sp.name = "vec";
         sp.extended = true;
         sp.type = 1;
         // For this type the data is copied as given after the type word. Its 9 bytes are padded
         // to 12 at the end of the chunk.
         sp.type_data = {8, 0, 0, 0, 0, 0, 0, 0, 0xAB};
         w.AddSprt({sp});
       },
       [](const Img& i) {
         return E().w(1).w(B + 8)
             .w(i.str("vec")).w(1).w(1).w(0).w(0).w(0).w(0).w(1).w(0).w(1).w(0).w(1).w(0).w(0)
             .w(-1).w(1).w(1).w(8).w(0).u8(0xAB).pad4();
       }},
      {"CODE format 16 with shared bytecode", {},
       [](Writer& w) {
         // c1 has no bytecode of its own: it shares the block of the entry before it and starts at
         // byte 4.
         w.AddCode({{"c0", Words({0x11111111, 0x22222222}), 2, 0x2003, -1, 0},
                    {"c1", {}, 0, 0, 0, 4},
                    {"c2", Words({0x33333333}), 0, 0, -1, 0}});
       },
       [](const Img& i) {
         // The bytecode blocks come before the entries, at B + 16, and entries are 20 bytes long.
         // The distance counts from the field that holds it, at entry + 12: for c0 that is 16 -
         // (28 + 12) = -24, for c1 16 - (48 + 12) = -44, and for c2 24 - (68 + 12) = -56. c1
         // states the length of the whole shared block, 8.
         return E().w(3).w(B + 28).w(B + 48).w(B + 68)
             .w(0x11111111).w(0x22222222).w(0x33333333)                // bytecode blocks
             .w(i.str("c0")).w(8).h(2).h(0x2003).w(-24).w(0)          // distance from entry + 12
             .w(i.str("c1")).w(8).h(0).h(0).w(-44).w(4)               // shares c0's block from byte 4
             .w(i.str("c2")).w(4).h(0).h(0).w(-56).w(0);
       }},
      {"CODE format 14", {14},
       [](Writer& w) { w.AddCode({{"c0", Words({0x11111111, 0x22222222})}, {"c1", Words({0x33333333})}}); },
       [](const Img& i) {
         // Before format 15 the bytecode follows its entry's name and length directly, so c0 takes
         // 8 + 8 bytes and c1 starts at B + 28.
         return E().w(2).w(B + 12).w(B + 28).w(i.str("c0")).w(8).w(0x11111111).w(0x22222222)
             .w(i.str("c1")).w(4).w(0x33333333);
       }},
  };
  for (const ChunkCase& c : cases) {
    SCOPED_TRACE(c.name);
    Writer w(c.format);
    c.add(w);
    // The chunk under test is added first and STRG after it, so that the body starts at B and the
    // names have a place to resolve to.
    w.AddStrg();
    Img img{w.Build()};
    // Every expected offset is built on B, so comparing makes no sense if the chunk starts
    // elsewhere.
    ASSERT_EQ(img.chunks()[0].body, B);
    EXPECT_EQ(img.u32(4), img.b.size() - 8);
    std::vector<uint8_t> body(img.b.begin() + B, img.b.begin() + B + img.chunks()[0].size);
    EXPECT_EQ(body, c.expected(img).v);
  }
}

TEST(GameDataWriter, GeneralInformationVersion16) {
  GeneralInfo g;
  g.debug = 1;
  g.file_name = "game";
  g.config_name = "Default";
  g.last_instance_id = 100010;
  g.last_tile_id = 10000020;
  g.game_id = 77;
  for (int k = 0; k < 16; ++k) g.guid[k] = static_cast<uint8_t>(k + 1);
  g.game_name = "Game";
  g.minor = 2;
  g.release = 3;
  g.build = 4;
  g.window_width = 416;
  g.window_height = 240;
  g.info_flags = 0x890;
  g.report_data[0] = 0xAA;
  g.display_name = "The Game";
  g.reserved_104 = 0x0102030405060708;
  g.feature_mask = 0xFB;
  g.steam_app_id = 480;
  g.debugger_port = 6502;
  g.room_order = {0, 1, 2};
  Writer w;
  w.AddGen8(g);
  w.AddStrg();
  Img i{w.Build()};
  E e;
  // The version byte is the format's default, 16, and not a field of GeneralInfo.
  e.u8(1).u8(16).h(0).w(i.str("game")).w(i.str("Default")).w(100010).w(10000020).w(77);
  for (int k = 0; k < 16; ++k) e.u8(static_cast<uint8_t>(k + 1));
  // The report data fills 28 bytes, the 0xAA and 27 zeros, from +72 to +100, which puts the
  // display name at +100 and reserved_104 at +104.
  e.w(i.str("Game")).w(1).w(2).w(3).w(4).w(416).w(240).w(0x890).u8(0xAA).zeros(27);
  // The room count is at +128 and the room indexes follow it.
  e.w(i.str("The Game")).q(0x0102030405060708).q(0xFB).w(480).w(6502).w(3).w(0).w(1).w(2);
  EXPECT_EQ(i.body("GEN8"), e.v);
}

TEST(GameDataWriter, GeneralInformationVersionBands) {
  struct Band {
    int version;
    bool layer;
    uint32_t order_at;  // room order count
    uint32_t size;      // with two rooms {0, 1}
  };
  // For version 8 and later the size is the place of the room count plus 12 for the count and two
  // rooms: 120 + 12 = 132 for version 12. In version 7 the count is at 36, so rooms 0 and 1 lie on
  // the game name at 40 and the major version at 44, inside a record of 60 bytes. The layer format
  // adds 40 bytes, the game speed and the 3-byte report tail, but only from version 14.
  const Band bands[] = {{7, false, 36, 60},   {8, false, 100, 112},  {9, false, 100, 112},
                        {10, false, 104, 116}, {11, false, 112, 124}, {12, false, 120, 132},
                        {13, false, 124, 136}, {14, false, 128, 140}, {16, false, 128, 140},
                        {13, true, 124, 136},  {14, true, 128, 140 + 40 + 4 + 3}};
  for (const Band& band : bands) {
    SCOPED_TRACE(testing::Message() << "version " << band.version << (band.layer ? " layers" : ""));
    GeneralInfo g;
    g.room_order = {0, 1};
    // The game name stays unset and the major version is 1 without layers, so in version 7 they
    // agree with rooms 0 and 1, which share their words.
    g.display_name = "Shown";
    g.major = band.layer ? 2 : 1;
    g.game_speed = 30.0f;
    g.report_tail = {1, 2, 3};
    Writer w({band.version, band.layer});
    w.AddGen8(g);
    w.AddStrg();
    Img i{w.Build()};
    Img::Chunk c = i.chunk("GEN8");
    // Typed chunks are padded, so the last band's 187 bytes are stored as 188.
    EXPECT_EQ(c.size, (band.size + 3) & ~3u);
    EXPECT_EQ(i.b[c.body + 1], band.version);
    EXPECT_EQ(i.u32(c.body + band.order_at), 2u);
    EXPECT_EQ(i.u32(c.body + band.order_at + 4), 0u);
    EXPECT_EQ(i.u32(c.body + band.order_at + 8), 1u);
    if (band.version >= 10) {
      EXPECT_EQ(i.text(i.u32(c.body + 100)), "Shown");
    }
    if (band.layer && band.version >= 14) {
      // The 12 bytes skip the room count and two rooms and the 40 skip the block after them; the
      // report tail starts right after the speed.
      EXPECT_EQ(std::bit_cast<float>(i.u32(c.body + band.order_at + 12 + 40)), 30.0f);
      EXPECT_EQ(i.b[c.body + band.order_at + 12 + 44], 1);
    }
  }
}

// The loader's walk of a reference chain: start at the first occurrence,
// read the operand word after the instruction, patch it, advance by the old
// word's distance bits.
std::vector<uint32_t> WalkChain(Img& img, uint32_t first, uint32_t count, bool variable, int bits, uint32_t id) {
  std::vector<uint32_t> visited;
  uint32_t at = first;
  for (uint32_t k = 0; k < count; ++k) {
    visited.push_back(at);
    // The old word must be read before it is patched, since it holds the distance to the next
    // occurrence.
    const uint32_t old = img.u32(at + 4);
    const uint32_t word = variable ? (old & 0xF0000000) | (id & 0x0FFFFFFF) : id;
    for (int b = 0; b < 4; ++b) img.b[at + 4 + b] = static_cast<uint8_t>(word >> (8 * b));
    int32_t distance = static_cast<int32_t>(old);
    // Sign-extends the low bits by moving them to the top and shifting back arithmetically. With
    // 28 bits, 0x2FFFFFE8 becomes 0xFFFFFE80 and then -24; the leading 2 is dropped.
    if (variable) distance = static_cast<int32_t>(old << (32 - bits)) >> (32 - bits);
    at += distance;
  }
  return visited;
}

TEST(GameDataWriter, BytecodeReferenceChainsAsTheLoaderPatchesThem) {
  for (int version : {16, 14}) {
    SCOPED_TRACE(testing::Message() << "format " << version);
    const bool new_format = version > 14;
    // Each case uses its own bytecode layout and width of the distance field, 28 bits in format 16
    // and 29 in format 14.
    Writer w({version, false});
    // Instruction words, each followed by an operand; variable operands carry
    // their own top bits.
    w.AddCode({{"c0", Words({0xC0000000, 0xA0000000, 0xD9000000, 0xDEADBEEF, 0xC0000000, 0x40000000})},
               {"c1", Words({0xC0000000, 0x20000000, 0xD9000000, 0})}});
    // The chain starts in c1 and goes back to c0, so its first distance is negative: -24 in format
    // 16, where c1's block follows the 24 bytes of c0, and -32 in format 14, where c1's 8-byte
    // entry head lies between them. "unused" has no occurrence and gets count 0 and first offset
    // 0.
    Variables vars{1, 2, 3, {{"a", -1, 7, {{1, 0}, {0, 0}, {0, 16}}}, {"unused", -5, 8, {}}}};
    w.AddVari(vars);
    // Both occurrences are the 0xD9000000 words at byte 8. The operand 0xDEADBEEF shows that
    // nothing of a function operand's old content is kept.
    Functions funcs{{{"f", {{0, 8}, {1, 8}}}}, {}};
    if (new_format) funcs.code_locals = {{"c0", {{0, "x"}, {1, "y"}}}};
    w.AddFunc(funcs);
    w.AddStrg();
    Img img{w.Build()};

    // Where the loader finds each bytecode.
    const Img::Chunk code = img.chunk("CODE");
    auto bytecode = [&](uint32_t index) {
      const uint32_t entry = img.u32(code.body + 4 + 4 * index);
      // The new format stores a distance that counts from its own field at entry + 12, the old one
      // has the bytecode after the name and length. A negative distance works through unsigned
      // wrap-around.
      return new_format ? entry + 12 + img.u32(entry + 12) : entry + 8;
    };
    const uint32_t c0 = bytecode(0), c1 = bytecode(1);

    const Img::Chunk vari = img.chunk("VARI");
    E ve, fe;
    if (new_format) {
      // The new format starts with three header words and gives scope and id for each variable;
      // FUNC starts with a count and ends with the local names of the code entries. The old format
      // has neither: just name, count and first occurrence.
      ve.w(1).w(2).w(3).w(img.str("a")).w(-1).w(7).w(3).w(c1).w(img.str("unused")).w(-5).w(8).w(0).w(0);
      fe.w(1).w(img.str("f")).w(2).w(c0 + 8).w(1).w(2).w(img.str("c0")).w(0).w(img.str("x")).w(1).w(img.str("y"));
    } else {
      ve.w(img.str("a")).w(3).w(c1).w(img.str("unused")).w(0).w(0);
      fe.w(img.str("f")).w(2).w(c0 + 8);
    }
    EXPECT_EQ(img.body("VARI"), ve.v);
    EXPECT_EQ(img.body("FUNC"), fe.v);

    const int bits = new_format ? 28 : 29;
    // The first offset of "a" is at 28 in the new format, after 3 header words and 4 words of the
    // entry, and at 8 in the old one, after name and count.
    EXPECT_EQ(WalkChain(img, img.u32(vari.body + (new_format ? 28 : 8)), 3, true, bits, 7),
              (std::vector<uint32_t>{c1, c0, c0 + 16}));
    EXPECT_EQ(WalkChain(img, c0 + 8, 2, false, 32, 42), (std::vector<uint32_t>{c0 + 8, c1 + 8}));
    // The top bits of each variable operand survive; functions are replaced
    // whole. Up to format 14 bit 28 belongs to the distance, so the backward
    // step from c1 to c0 leaves it set.
    EXPECT_EQ(img.u32(c1 + 4), new_format ? 0x20000007u : 0x30000007u);
    EXPECT_EQ(img.u32(c0 + 4), 0xA0000007u);
    EXPECT_EQ(img.u32(c0 + 20), 0x40000007u);
    EXPECT_EQ(img.u32(c0 + 12), 42u);
    EXPECT_EQ(img.u32(c1 + 12), 42u);
    EXPECT_EQ(img.u32(c0), 0xC0000000u);  // instruction words untouched
  }
}

TEST(GameDataWriter, SharedBytecodeOccurrencesCountFromTheSharedBlock) {
  Writer w;
  // inner starts at byte 8 of owner's 16-byte block.
  w.AddCode({{"owner", Words({1, 0, 2, 0})}, {"inner", {}, 0, 0, 0, 8}});
  w.AddFunc({{{"f", {{1, 8}}}}, {}});
  w.AddStrg();
  Img img{w.Build()};
  const uint32_t entry = img.u32(img.chunk("CODE").body + 4);
  const uint32_t block = entry + 12 + img.u32(entry + 12);
  // The occurrence {1, 8} means byte 8 of the block. Counted from inner's own start it would be
  // byte 16, past the end.
  EXPECT_EQ(img.u32(img.chunk("FUNC").body + 12), block + 8);
}

TEST(GameDataWriter, MisuseIsReported) {
  // Cases that call Build() have errors that show only when references are resolved; the others
  // must already throw while the chunk is added.
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"strings without STRG", [] { Writer w; w.AddScpt({{"s", 0}}); (void)w.Build(); }},
      {"label never placed",
       [] {
         Writer w;
         Options o;
         o.image = w.NewLabel("image");
         w.AddOptn(o);
         (void)w.Build();
       }},
      {"occurrence past the bytecode",
       [] {
         Writer w;
         w.AddCode({{"c", Words({0, 0})}});
         // The instruction at byte 4 is inside the 8 bytes, but its operand would start at byte 8.
         w.AddFunc({{{"f", {{0, 4}}}}, {}});
         w.AddStrg();
         (void)w.Build();
       }},
      {"occurrence in a missing code entry",
       [] {
         Writer w;
         // Names code entry 3 although no code was added.
         w.AddVari({0, 0, 0, {{"v", -1, 0, {{3, 0}}}}});
         w.AddStrg();
         (void)w.Build();
       }},
      {"operand in two chains",
       [] {
         Writer w;
         w.AddCode({{"c", Words({0, 0})}});
         // f and g claim the same operand word, which can hold the distance of only one chain.
         w.AddFunc({{{"f", {{0, 0}}}, {"g", {{0, 0}}}}, {}});
         w.AddStrg();
         (void)w.Build();
       }},
      {"shared bytecode before format 15",
       [] { Writer w({14, false}); w.AddCode({{"a", Words({0, 0})}, {"b", {}, 0, 0, 0, 4}}); }},
      {"shared start outside the block",
       [] { Writer w; w.AddCode({{"a", Words({0, 0})}, {"b", {}, 0, 0, 0, 8}}); }},
      {"old OPTN with flag 26",
       [] {
         Writer w;
         Options o;
         o.layout = Options::Layout::Old;
         o.flags = 1 << 26;
         w.AddOptn(o);
       }},
      {"language without a text per entry", [] { Writer w; w.AddLang({1, {"a", "b"}, {{"en", "GB", {"x"}}}}); }},
      {"major version against the layer format", [] { Writer w; GeneralInfo g; g.major = 2; w.AddGen8(g); }},
      {"version 7 room order over the game name",
       [] {
         Writer w({7, false});
         GeneralInfo g;
         // Room 0 would be written over the word of the game name, which here needs a string
         // reference. The next case does the same with room 5 and the major version, 1 by default.
         g.room_order = {0};
         g.game_name = "x";
         w.AddGen8(g);
       }},
      {"version 7 room order over the major version",
       [] { Writer w({7, false}); GeneralInfo g; g.room_order = {0, 5}; w.AddGen8(g); }},
      {"tag of 3 letters", [] { Writer w; w.AddRawChunk("ABC", {}); }},
      {"sprite mask of the wrong size",
       [] { Writer w; Sprite sp; sp.width = 3; sp.height = 2; sp.masks = {std::vector<uint8_t>(5)}; w.AddSprt({sp}); }},
      {"frames in an extended bitmap record without the layer format",
       [] { Writer w; Sprite sp; sp.extended = true; sp.frames = {Label{}}; w.AddSprt({sp}); }},
      {"more than 15 event types",
       [] { Writer w; Object o; o.events.resize(16); w.AddObjt({o}); }},
  };
  // The last cases sit just beyond a limit: a 3 x 2 mask needs 6 bytes and gets 5, and 16 event
  // types are given where 15 are allowed.
  for (const auto& [name, run] : cases) {
    SCOPED_TRACE(name);
    EXPECT_THROW(run(), WriteError);
  }
}

TEST(GameDataWriter, TexturePageLabelsResolveFromEarlierChunks) {
  Writer w;
  Label entry = w.NewLabel("sprite frame");
  w.BeginChunk("SPRT").Offset(entry);  // written before the page entry exists
  // AddTpag returns a label for each slot: none for the empty one, and for the other the label
  // that the caller put into the entry, so earlier references and the result agree.
  std::vector<Label> labels = w.AddTpag({std::nullopt, TexturePageEntry{.page = 2, .label = entry}});
  EXPECT_EQ(labels[1], entry);
  EXPECT_FALSE(labels[0]);
  Img img{w.Build()};
  const Img::Chunk tpag = img.chunk("TPAG");
  // The page entry follows the count and two offsets, 12 bytes into the body. The reference
  // written earlier and the chunk's own table must both give this place.
  EXPECT_EQ(img.u32(B), tpag.body + 12);
  EXPECT_EQ(img.u32(tpag.body + 8), tpag.body + 12);
}

TEST(GameDataWriter, DebugInformationFile) {
  DebugInfo info;
  // The missing second table and source keep their slots as offset 0.
  info.line_tables = {std::vector<LinePosition>{{0, 0}, {8, 5}}, std::nullopt};
  info.sources = {std::string("a\nb"), std::nullopt};
  info.debugger_count = 1;
  info.debugger_list = {9, 0, 0, 0};
  E e;
  e.v = {'F', 'O', 'R', 'M'};
  // Three headers of 8 bytes and bodies of 32, 24 and 8 bytes make 88.
  e.w(88);
  e.v.insert(e.v.end(), {'D', 'B', 'G', 'I'});
  // The body starts at 16; the count and two offsets put the table at 28. It starts with its
  // number of words, 4 for two positions.
  e.w(32).w(2).w(28).w(0).w(4).w(0).w(0).w(8).w(5);
  e.v.insert(e.v.end(), {'S', 'C', 'P', 'T'});
  // The slot leads to a word at 68 that holds the offset of the text, 76. The length 3 stands at
  // 72, just before the text.
  e.w(24).w(2).w(68).w(0).w(76).w(3).u8('a').u8('\n').u8('b').u8(0);
  e.v.insert(e.v.end(), {'I', 'N', 'S', 'T'});
  e.w(8).w(1).w(9);
  EXPECT_EQ(BuildDebugInfo(info), e.v);
}

}  // namespace
