/*
 * Serialises typed game data into one little-endian image: a FORM header followed by tagged, sized
 * chunks in the order they were added. The Add methods write bodies through a ChunkBuilder, which
 * leaves a zero word and a fixup wherever an offset to a Label belongs, because final positions
 * are not known yet. Text goes into one pool shared by the chunks. Build then lays out the chunks,
 * fills in the offsets and links variable and function occurrences inside the bytecode. Before
 * Build runs, each referenced label must be placed, and AddStrg called if text was used. The free
 * functions return self-contained byte blocks.
 */
#include "gamedata/writer.h"

#include <cstring>
#include <algorithm>
#include <bit>
#include <cstdio>
#include <set>
#include "data/skeleton_scramble.h"

namespace gamedata {

namespace {

// Text beyond 511 characters is cut off by snprintf. The arguments travel through C varargs, so a
// std::string has to be passed as c_str().
std::string Printf(const char* format, auto... args) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

// The chunk header has exactly four bytes for the tag, and Build copies the tag in whole. A longer
// one would run into the size word that follows it.
void CheckTag(std::string_view tag) {
  if (tag.size() != 4) throw WriteError("chunk tag \"" + std::string(tag) + "\" is not 4 bytes");
}

// Overwrites four existing bytes, low byte first, whatever the byte order of the host: 0x11223344
// becomes 44 33 22 11. The vector must already reach at least to at + 3.
void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
  out[at + 2] = static_cast<uint8_t>(v >> 16);
  out[at + 3] = static_cast<uint8_t>(v >> 24);
}

uint32_t GetU32(const std::vector<uint8_t>& in, size_t at) {
  // Each byte is widened to uint32_t before its shift. A plain uint8_t would be promoted to signed
  // int, where a shift by 24 can reach the sign bit.
  return uint32_t{in[at]} | uint32_t{in[at + 1]} << 8 | uint32_t{in[at + 2]} << 16 |
         uint32_t{in[at + 3]} << 24;
}

// Rounds up to a multiple of 4 by adding 3 and clearing the two low bits: 5 gives 8, and 8 stays
// 8.
uint32_t Align4(uint64_t n) { return static_cast<uint32_t>((n + 3) & ~uint64_t{3}); }

}  // namespace

// ---------------------------------------------------------------------------
// ChunkBuilder

ChunkBuilder::ChunkBuilder(Writer* writer, int32_t index, std::string tag, bool pad)
    : writer_(writer), index_(index), tag_(std::move(tag)), pad_(pad) {}

void ChunkBuilder::U8(uint8_t v) { bytes_.push_back(v); }

void ChunkBuilder::U16(uint16_t v) {
  bytes_.push_back(static_cast<uint8_t>(v));
  bytes_.push_back(static_cast<uint8_t>(v >> 8));
}

void ChunkBuilder::U32(uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The low half goes first, so the two words together form one 8-byte little-endian value.
void ChunkBuilder::U64(uint64_t v) {
  U32(static_cast<uint32_t>(v));
  U32(static_cast<uint32_t>(v >> 32));
}

// Stores the bit pattern of the float and not a converted number, so 1.0 is written as 0x3F800000.
void ChunkBuilder::F32(float v) { U32(std::bit_cast<uint32_t>(v)); }

void ChunkBuilder::Bytes(std::span<const uint8_t> data) {
  bytes_.insert(bytes_.end(), data.begin(), data.end());
}

void ChunkBuilder::Zeros(uint32_t count) { bytes_.resize(bytes_.size() + count, 0); }

// Alignment is counted from the start of this chunk's body, not of the image. The two agree for 4
// while the earlier chunks have sizes that are multiples of 4; a raw chunk keeps whatever length
// it was given. The argument is a divisor and must not be zero.
void ChunkBuilder::Align(uint32_t alignment) {
  while (bytes_.size() % alignment != 0) bytes_.push_back(0);
}

// Writes an absolute image offset. A null label is allowed and means "nothing there": the word
// stays 0, no fixup is recorded and the addend is ignored.
void ChunkBuilder::Offset(Label target, uint32_t addend) {
  // The fixup must be recorded before the placeholder is written, since size() is then still the
  // position of the word to patch.
  if (target) fixups_.push_back({size(), target, addend, false});
  U32(0);
}

// The stored value is the signed distance from this word itself to the target: a word at image
// offset 100 that refers to offset 40 holds -60. There is no null form, so a missing label is an
// error here.
void ChunkBuilder::RelativeOffset(Label target) {
  if (!target) throw WriteError("relative offset to no label in " + tag_);
  fixups_.push_back({size(), target, 0, true});
  U32(0);
}

// Missing text becomes a zero word and adds nothing to the pool. Text that is present but empty
// still gets a pool entry and a real offset, so the two cases stay distinct in the image.
void ChunkBuilder::String(const OptString& text) {
  if (text) {
    String(std::string_view(*text));
  } else {
    U32(0);
  }
}

// The offset leads to the first character of the pooled text, past its length word, because that
// is where Build resolves string labels.
void ChunkBuilder::String(std::string_view text) { Offset(writer_->StringRef(text)); }

// Binds the label to the current end of the body, that is, to the next byte written. Any Align
// therefore has to come before it, or the label would point at the padding.
void ChunkBuilder::Define(Label target) { writer_->Place(target, index_, size()); }

// Creates a label and places it at the current position in one step, so that other chunks can
// refer to a spot inside this one.
Label ChunkBuilder::Mark() {
  Label label = writer_->NewLabel(tag_ + Printf(" +%u", size()));
  Define(label);
  return label;
}

std::vector<Label> ChunkBuilder::OffsetList(size_t count) {
  return OffsetList(std::vector<bool>(count, true));
}

// Writes a count followed by one offset per entry. An absent entry keeps its slot as a zero word
// and gets a null label, so the indices of later entries do not shift. The caller must Define each
// label of a present entry, otherwise Build fails on the unplaced target.
std::vector<Label> ChunkBuilder::OffsetList(const std::vector<bool>& present) {
  U32(static_cast<uint32_t>(present.size()));
  std::vector<Label> labels(present.size());
  for (size_t i = 0; i < present.size(); ++i) {
    if (present[i]) labels[i] = writer_->NewLabel(tag_ + Printf(" entry %zu", i));
    Offset(labels[i]);
  }
  return labels;
}

// ---------------------------------------------------------------------------
// Writer basics

Writer::Writer(Format format) : format_(format) {
  // The version is stored in a single byte of the general information chunk, so anything outside 0
  // to 255 would be silently truncated there.
  if (format.version < 0 || format.version > 255) {
    throw WriteError(Printf("format version %d does not fit in a byte", format.version));
  }
}

Writer::~Writer() = default;

Label Writer::NewLabel(std::string what) {
  // A new label starts with neither a chunk nor a string, both -1. Place or StringIndex later sets
  // one of the two, and ResolvedOffset reports a label that still has neither.
  labels_.push_back({-1, 0, -1, std::move(what)});
  // The id is taken after the push, so ids start at 1 and the record for a label sits at id - 1.
  return Label{static_cast<uint32_t>(labels_.size())};
}

void Writer::Place(Label label, int32_t chunk, uint32_t at) {
  if (!label || label.id > labels_.size()) throw WriteError("placing an invalid label");
  LabelDef& def = labels_[label.id - 1];
  // A label has one position for good. String labels are refused as well, since their position
  // comes from the pool and not from a chunk.
  if (def.chunk >= 0 || def.string >= 0) throw WriteError("label '" + def.what + "' placed twice");
  def.chunk = chunk;
  def.at = at;
}

// Equal texts share one pool entry. strings_ and string_labels_ grow together, so the index
// returned is valid for both, and StringRef depends on that.
uint32_t Writer::StringIndex(std::string_view text) {
  auto it = string_index_.find(text);
  if (it != string_index_.end()) return it->second;
  uint32_t index = static_cast<uint32_t>(strings_.size());
  strings_.emplace_back(text);
  string_index_.emplace(std::string(text), index);
  Label label = NewLabel("string \"" + std::string(text) + "\"");
  // Setting the string index makes the label resolve through the pool layout. It must not also go
  // through Place.
  labels_[label.id - 1].string = static_cast<int32_t>(index);
  string_labels_.push_back(label);
  return index;
}

Label Writer::StringRef(std::string_view text) { return string_labels_[StringIndex(text)]; }

// The builder's index equals its position in chunks_, which is how labels and the layout arrays in
// Build find it. Builders are held by pointer, so a returned reference stays valid when more
// chunks are added.
ChunkBuilder& Writer::NewChunk(std::string_view tag, bool pad) {
  CheckTag(tag);
  chunks_.push_back(std::unique_ptr<ChunkBuilder>(
      new ChunkBuilder(this, static_cast<int32_t>(chunks_.size()), std::string(tag), pad)));
  return *chunks_.back();
}

ChunkBuilder& Writer::BeginChunk(std::string_view tag) { return NewChunk(tag, true); }

// The body is copied as given and not padded, and the size word holds its exact length. Offsets
// inside it get no fixups, so any absolute ones must already suit the place where the chunk lands.
void Writer::AddRawChunk(std::string_view tag, std::span<const uint8_t> body) {
  NewChunk(tag, false).Bytes(body);
}

// Reserves only the place of the chunk. Its body is generated from the pool in Build, so chunks
// added afterwards may still use strings.
void Writer::AddStrg() {
  if (have_strg_) throw WriteError("the image already has a STRG chunk");
  have_strg_ = true;
  // This strings_ is the flag on the builder, not the writer's string pool of the same name.
  NewChunk("STRG", true).strings_ = true;
}

// Labels for bytecode are made on first request, keyed by code entry index. VARI and FUNC can thus
// refer to code before or after AddCode places it.
Label Writer::CodeLabel(uint32_t code) {
  auto it = code_labels_.find(code);
  if (it != code_labels_.end()) return it->second;
  Label label = NewLabel(Printf("bytecode of code entry %u", code));
  code_labels_.emplace(code, label);
  return label;
}

// ---------------------------------------------------------------------------
// GEN8

void Writer::AddGen8(const GeneralInfo& g, std::string_view tag) {
  if (tag != "GEN8" && tag != "GEN7" && tag != "GENL") {
    throw WriteError("general information tag must be GEN8, GEN7 or GENL");
  }
  // The layer format changes the shape of several other chunks, so it has to agree with the major
  // version stored here: above 1 means on.
  if ((g.major > 1) != format_.layer_format) {
    throw WriteError(Printf("major version %d disagrees with the writer's layer format (%s)", g.major,
                            format_.layer_format ? "on" : "off"));
  }
  const int v = format_.version;
  ChunkBuilder& c = NewChunk(tag, true);
  c.U8(g.debug);
  c.U8(static_cast<uint8_t>(v));
  c.U16(0);
  c.String(g.file_name);
  c.String(g.config_name);
  c.I32(g.last_instance_id);
  c.I32(g.last_tile_id);
  c.I32(g.game_id);

  if (v < 8) {
    // Below version 8 the room order starts at offset 36, inside the GUID,
    // and its indices run over the game name and version words that the
    // loader also reads from there. The room order wins; an overlapped field
    // may only be left unset (zero, no game name) or hold the same value,
    // except the major version, which decides the layer format and must
    // always match.
    c.Bytes(std::span(g.guid).first(12));
    // The count is word 0 of the order, so word k of this vector belongs at offset 36 + 4 * k, the
    // same position as fields[k] below.
    std::vector<uint32_t> order{static_cast<uint32_t>(g.room_order.size())};
    for (int32_t room : g.room_order) order.push_back(static_cast<uint32_t>(room));
    const uint32_t guid_tail = uint32_t{g.guid[12]} | uint32_t{g.guid[13]} << 8 |
                               uint32_t{g.guid[14]} << 16 | uint32_t{g.guid[15]} << 24;
    // The zero in slot 1 stands in for the game name, which is a string reference and is handled
    // separately in both steps of the loop.
    const uint32_t fields[] = {guid_tail, 0, static_cast<uint32_t>(g.major), static_cast<uint32_t>(g.minor),
                               static_cast<uint32_t>(g.release), static_cast<uint32_t>(g.build)};
    const char* names[] = {"GUID bytes 12-15", "game name", "major version", "minor version",
                           "release number", "build number"};
    // At least six words are written, so the record reaches through the build number even with few
    // rooms. With two rooms the order fills words 0 to 2 (count 2 and both indices), and minor
    // version, release and build follow from fields. The second room index must then equal the
    // major version.
    const size_t words = std::max<size_t>(order.size(), 6);
    for (size_t k = 0; k < words; ++k) {
      if (k < 6 && k < order.size()) {
        // Word 1 clashes with any game name at all, since an offset cannot double as a room index.
        // Word 2 is compared even when the major version is 0. The other words clash only if they
        // are set and differ.
        const bool clash = k == 1 ? g.game_name.has_value() : (k == 2 || fields[k] != 0) && fields[k] != order[k];
        if (clash) {
          throw WriteError(Printf("version %d: the room order at offset 36 overlaps the %s at offset %zu", v,
                                  names[k], 36 + 4 * k));
        }
      }
      if (k < order.size()) {
        c.U32(order[k]);
      } else if (k == 1) {
        // Reached only with an empty room order, because a single room already occupies word 1.
        c.String(g.game_name);
      } else {
        c.U32(fields[k]);
      }
    }
    // The window size, flags and later fields are not written below version 8.
    return;
  }

  c.Bytes(g.guid);
  c.String(g.game_name);
  c.I32(g.major);
  c.I32(g.minor);
  c.I32(g.release);
  c.I32(g.build);
  c.I32(g.window_width);
  c.I32(g.window_height);
  c.U32(g.info_flags);
  c.Bytes(g.report_data);
  // Each version adds its fields after those of the versions before it, so the steps are
  // cumulative and their order fixes the offsets. Version 12, for example, has the display name,
  // reserved_104 and feature_mask ahead of the room order.
  if (v >= 10) c.String(g.display_name);
  if (v >= 11) c.U64(g.reserved_104);
  if (v >= 12) c.U64(g.feature_mask);
  if (v >= 13) c.I32(g.steam_app_id);
  if (v >= 14) c.I32(g.debugger_port);
  c.U32(static_cast<uint32_t>(g.room_order.size()));
  for (int32_t room : g.room_order) c.I32(room);
  // This tail follows the variable-length room order, so its offset depends on the number of
  // rooms. It needs both version 14 and the layer format.
  if (v >= 14 && format_.layer_format) {
    c.Bytes(g.layer_block);
    c.F32(g.game_speed);
    c.Bytes(g.report_tail);
  }
}

// ---------------------------------------------------------------------------
// OPTN

void Writer::AddOptn(const Options& o) {
  ChunkBuilder& c = NewChunk("OPTN", true);
  // Extracts flag n as a whole word of value 0 or 1, the form in which the old layout stores each
  // flag.
  auto bit = [&](int n) { return static_cast<uint32_t>((o.flags >> n) & 1); };
  if (o.layout == Options::Layout::New) {
    // The old layout begins with a word that is 0 or 1, so a negative first word sets the new
    // layout apart from it.
    if (o.marker >= 0) throw WriteError("new OPTN layout needs a negative marker");
    c.I32(o.marker);
    c.I32(o.version);
    c.U64(o.flags);
    c.I32(o.value_a);
    c.U32(o.window_colour);
    c.I32(o.colour_depth);
    c.I32(o.resolution);
    c.I32(o.frequency);
    c.I32(o.value_b);
    c.I32(o.value_c);
    c.Zeros(8);
    c.Offset(o.image);
    c.I32(o.value_d);
  } else {
    // The old layout spells out flags 0 to 23 as separate words mixed in with the other values.
    // Higher flags would be lost without notice, so they are refused.
    if (o.flags >> 24) throw WriteError("old OPTN layout has no words for option flags 24 and up");
    c.U32(bit(0));
    c.U32(bit(1));
    c.U32(bit(2));
    c.U32(bit(3));
    c.U32(bit(4));
    c.I32(o.value_a);
    c.U32(bit(5));
    c.U32(bit(6));
    c.U32(o.window_colour);
    c.U32(bit(7));
    c.I32(o.colour_depth);
    c.I32(o.resolution);
    c.I32(o.frequency);
    c.U32(bit(8));
    c.I32(o.value_b);
    for (int n = 9; n <= 14; ++n) c.U32(bit(n));  // +60 .. +80
    c.I32(o.value_c);
    c.U32(bit(15));
    c.U32(bit(16));
    c.Zeros(8);  // +96, +100
    c.Offset(o.image);
    c.U32(bit(17));
    c.I32(o.value_d);
    c.U32(bit(18));
    c.U32(bit(19));  // +120, not read
    for (int n = 20; n <= 23; ++n) c.U32(bit(n));  // +124 .. +136
  }
  // Both layouts end the same way: a count, then name and value references in line, with no offset
  // table.
  c.U32(static_cast<uint32_t>(o.constants.size()));
  for (const Option& constant : o.constants) {
    c.String(constant.name);
    c.String(constant.value);
  }
}

// ---------------------------------------------------------------------------
// LANG, SCPT, GLOB

void Writer::AddLang(const Languages& l) {
  // The chunk stores one entry count for all languages and no count per language. A language with
  // a different number of texts would shift everything behind it, so this is checked before the
  // chunk is created.
  for (const Language& language : l.languages) {
    if (language.texts.size() != l.entries.size()) {
      throw WriteError("language \"" + language.name + "\" does not have one text per entry");
    }
  }
  ChunkBuilder& c = NewChunk("LANG", true);
  c.U32(l.header);
  c.U32(static_cast<uint32_t>(l.languages.size()));
  c.U32(static_cast<uint32_t>(l.entries.size()));
  for (const std::string& entry : l.entries) c.String(entry);
  for (const Language& language : l.languages) {
    c.String(language.name);
    c.String(language.region);
    for (const std::string& text : language.texts) c.String(text);
  }
}

// Typical table pattern: OffsetList writes the offsets first and hands back their labels, then
// each record defines its label just before its first field.
void Writer::AddScpt(const std::vector<Script>& scripts) {
  ChunkBuilder& c = NewChunk("SCPT", true);
  std::vector<Label> slots = c.OffsetList(scripts.size());
  for (size_t i = 0; i < scripts.size(); ++i) {
    c.Define(slots[i]);
    c.String(scripts[i].name);
    c.U32(scripts[i].code_index);
  }
}

void Writer::AddGlob(const std::vector<int32_t>& code_indices) {
  ChunkBuilder& c = NewChunk("GLOB", true);
  c.U32(static_cast<uint32_t>(code_indices.size()));
  for (int32_t code : code_indices) c.I32(code);
}

// ---------------------------------------------------------------------------
// OBJT

void Writer::AddObjt(const std::vector<std::optional<Object>>& objects) {
  const int v = format_.version;
  ChunkBuilder& c = NewChunk("OBJT", true);
  std::vector<bool> present;
  // A missing object keeps its slot as a zero offset, so the indices by which objects are referred
  // to stay the same.
  for (const auto& o : objects) present.push_back(o.has_value());
  std::vector<Label> slots = c.OffsetList(present);
  for (size_t i = 0; i < objects.size(); ++i) {
    if (!objects[i]) continue;
    const Object& o = *objects[i];
    if (o.events.size() > 15) throw WriteError("object \"" + o.name + "\" has more than 15 event types");
    c.Define(slots[i]);
    c.String(o.name);
    c.I32(o.sprite);
    c.Bool32(o.visible);
    c.Bool32(o.solid);
    c.I32(o.depth);
    c.Bool32(o.persistent);
    c.I32(o.parent);
    c.I32(o.mask);
    if (v >= 6) {
      c.Bool32(o.uses_physics);
      c.Bool32(o.sensor);
      c.I32(o.shape);
      c.F32(o.density);
      c.F32(o.restitution);
      c.I32(o.group);
      c.F32(o.linear_damping);
      c.F32(o.angular_damping);
      // The point count comes before the fields added in version 9, so from that version on three
      // words separate it from the points it counts.
      c.U32(static_cast<uint32_t>(o.points.size()));
      if (v >= 9) {
        c.F32(o.friction);
        c.Bool32(o.awake);
        c.Bool32(o.kinematic);
      }
      for (const Point& p : o.points) {
        c.F32(p.x);
        c.F32(p.y);
      }
    }
    // Events form three nested tables: event types, events of that type, and the actions of each
    // event. Each level writes its complete offset table before its first record, which keeps the
    // tables contiguous.
    std::vector<Label> types = c.OffsetList(o.events.size());
    for (size_t t = 0; t < o.events.size(); ++t) {
      c.Define(types[t]);
      std::vector<Label> events = c.OffsetList(o.events[t].size());
      for (size_t e = 0; e < o.events[t].size(); ++e) {
        const Event& event = o.events[t][e];
        c.Define(events[e]);
        c.U32(event.number);
        std::vector<Label> actions = c.OffsetList(event.actions.size());
        for (size_t a = 0; a < event.actions.size(); ++a) {
          c.Define(actions[a]);
          // These 32 bytes put the action's value at offset 32 of its record.
          c.Zeros(32);  // words 0-7 of an action record: not read
          c.I32(event.actions[a]);
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// TMLN, PATH

void Writer::AddTmln(const std::vector<std::optional<TimeLine>>& timelines) {
  ChunkBuilder& c = NewChunk("TMLN", true);
  std::vector<bool> present;
  for (const auto& t : timelines) present.push_back(t.has_value());
  std::vector<Label> slots = c.OffsetList(present);
  for (size_t i = 0; i < timelines.size(); ++i) {
    if (!timelines[i]) continue;
    const TimeLine& t = *timelines[i];
    c.Define(slots[i]);
    c.String(t.name);
    // OffsetList does not fit here, because each offset is paired with a time: the count is
    // followed by (time, offset) pairs. The labels are collected by hand and defined in a second
    // loop, once the pairs are complete.
    c.U32(static_cast<uint32_t>(t.moments.size()));
    std::vector<Label> data;
    for (const Moment& m : t.moments) {
      c.I32(m.time);
      data.push_back(NewLabel("moment of " + t.name));
      c.Offset(data.back());
    }
    for (size_t k = 0; k < t.moments.size(); ++k) {
      c.Define(data[k]);
      std::vector<Label> actions = c.OffsetList(t.moments[k].actions.size());
      for (size_t a = 0; a < actions.size(); ++a) {
        c.Define(actions[a]);
        c.Zeros(32);  // words 0-7 of an action record: not read
        c.I32(t.moments[k].actions[a]);
      }
    }
  }
}

void Writer::AddPath(const std::vector<std::optional<Path>>& paths) {
  ChunkBuilder& c = NewChunk("PATH", true);
  std::vector<bool> present;
  for (const auto& p : paths) present.push_back(p.has_value());
  std::vector<Label> slots = c.OffsetList(present);
  for (size_t i = 0; i < paths.size(); ++i) {
    if (!paths[i]) continue;
    const Path& p = *paths[i];
    c.Define(slots[i]);
    c.String(p.name);
    c.I32(p.kind);
    c.Bool32(p.closed);
    c.I32(p.precision);
    // Points lie directly in the record at 12 bytes each, without offsets of their own.
    c.U32(static_cast<uint32_t>(p.points.size()));
    for (const PathPoint& point : p.points) {
      c.F32(point.x);
      c.F32(point.y);
      c.F32(point.speed);
    }
  }
}

// ---------------------------------------------------------------------------
// SHDR

void Writer::AddShdr(const std::vector<std::optional<Shader>>& shaders) {
  ChunkBuilder& c = NewChunk("SHDR", true);
  std::vector<bool> present;
  for (const auto& s : shaders) present.push_back(s.has_value());
  std::vector<Label> slots = c.OffsetList(present);
  for (size_t i = 0; i < shaders.size(); ++i) {
    if (!shaders[i]) continue;
    const Shader& s = *shaders[i];
    // Bit 31 of the stored word carries the extended flag, so the kind itself must leave it clear.
    // An extended shader of kind 1 is stored as 0x80000001.
    if (s.kind & 0x80000000u) throw WriteError("shader " + s.name + ": the kind uses bit 31");
    c.Define(slots[i]);
    c.String(s.name);
    c.U32(s.kind | (s.extended ? 0x80000000u : 0));
    for (const OptString& source : s.sources) c.String(source);
    c.U32(static_cast<uint32_t>(s.attributes.size()));
    for (const std::string& a : s.attributes) c.String(a);
    // A plain record ends after the attributes; the version word and everything after it exist
    // only in the extended form.
    if (!s.extended) continue;
    c.I32(s.version);
    if (s.version >= 1) {
      // Each pair is an offset to a label supplied by the caller, and a size. A null label gives
      // offset 0, while the size is written as given; a real one must be placed elsewhere before
      // Build.
      for (const auto& [code, size] : s.code) {
        c.Offset(code);
        c.U32(size);
      }
    }
    if (s.version >= 2) {
      for (uint32_t word : s.tail) c.U32(word);
    }
  }
}

// ---------------------------------------------------------------------------
// EXTN

void Writer::AddExtn(const std::vector<std::optional<ExtensionPackage>>& packages) {
  ChunkBuilder& c = NewChunk("EXTN", true);
  std::vector<bool> present;
  for (const auto& p : packages) present.push_back(p.has_value());
  std::vector<Label> slots = c.OffsetList(present);
  for (size_t i = 0; i < packages.size(); ++i) {
    if (!packages[i]) continue;
    const ExtensionPackage& p = *packages[i];
    c.Define(slots[i]);
    c.String(p.marker);
    c.String(p.name);
    c.String(p.third);
    // Packages, files and functions may each be absent at their own level, and each absence leaves
    // a zero slot in the table of that level.
    std::vector<bool> files;
    for (const auto& f : p.files) files.push_back(f.has_value());
    std::vector<Label> file_slots = c.OffsetList(files);
    for (size_t k = 0; k < p.files.size(); ++k) {
      if (!p.files[k]) continue;
      const ExtensionFile& f = *p.files[k];
      c.Define(file_slots[k]);
      c.String(f.file_name);
      c.String(f.final_function);
      c.String(f.init_function);
      c.U32(f.kind);
      std::vector<bool> functions;
      for (const auto& fn : f.functions) functions.push_back(fn.has_value());
      std::vector<Label> function_slots = c.OffsetList(functions);
      for (size_t j = 0; j < f.functions.size(); ++j) {
        if (!f.functions[j]) continue;
        const ExtensionFunction& fn = *f.functions[j];
        c.Define(function_slots[j]);
        c.String(fn.name);
        c.U32(fn.id);
        c.U32(fn.kind);
        c.U32(fn.return_type);
        c.String(fn.external_name);
        c.U32(static_cast<uint32_t>(fn.argument_types.size()));
        for (uint32_t t : fn.argument_types) c.U32(t);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// SOND, AGRP, AUDO

void Writer::AddSond(const std::vector<std::optional<Sound>>& sounds) {
  ChunkBuilder& c = NewChunk("SOND", true);
  std::vector<bool> present;
  for (const auto& s : sounds) present.push_back(s.has_value());
  std::vector<Label> slots = c.OffsetList(present);
  for (size_t i = 0; i < sounds.size(); ++i) {
    if (!sounds[i]) continue;
    const Sound& s = *sounds[i];
    c.Define(slots[i]);
    c.String(s.name);
    c.U32(s.kind);
    c.String(s.extension);
    c.String(s.file_name);
    c.U32(s.effects);
    c.F32(s.volume);
    c.F32(s.pan);
    c.I32(s.group);
    c.I32(s.audio_index);
  }
}

// Each group has a record consisting of one string reference. A group without a name still has a
// record; the reference in it is 0, not the slot.
void Writer::AddAgrp(const std::vector<OptString>& groups) {
  ChunkBuilder& c = NewChunk("AGRP", true);
  std::vector<Label> slots = c.OffsetList(groups.size());
  for (size_t i = 0; i < groups.size(); ++i) {
    c.Define(slots[i]);
    c.String(groups[i]);
  }
}

void Writer::AddAudo(const std::vector<AudioEntry>& entries) {
  ChunkBuilder& c = NewChunk("AUDO", true);
  std::vector<bool> present;
  for (const auto& e : entries) present.push_back(e.has_value());
  std::vector<Label> slots = c.OffsetList(present);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i]) continue;
    // Clips can have any length, so the position is realigned before the label is placed. The
    // offset then leads to the length word and not to the padding.
    c.Align(4);
    c.Define(slots[i]);
    // This is the true length of the clip. Padding before the next entry is not counted in it.
    c.U32(static_cast<uint32_t>(entries[i]->size()));
    c.Bytes(*entries[i]);
  }
}

// Builds a complete image that holds a single AUDO chunk. Audio entries use no strings, so Build
// does not ask for a STRG chunk.
std::vector<uint8_t> AudioGroupFile(const std::vector<AudioEntry>& entries) {
  Writer w;
  w.AddAudo(entries);
  return w.Build();
}

// ---------------------------------------------------------------------------
// BGND

void Writer::AddBgnd(const std::vector<std::optional<Background>>& backgrounds) {
  ChunkBuilder& c = NewChunk("BGND", true);
  std::vector<bool> present;
  for (const auto& b : backgrounds) present.push_back(b.has_value());
  std::vector<Label> slots = c.OffsetList(present);
  for (size_t i = 0; i < backgrounds.size(); ++i) {
    if (!backgrounds[i]) continue;
    const Background& b = *backgrounds[i];
    c.Define(slots[i]);
    c.String(b.name);
    c.Bool32(b.transparent);
    c.Bool32(b.smooth);
    c.Bool32(b.preload);
    c.Offset(b.sheet);
    c.I32(b.tile_version);
    // Below tile version 2 the record stops right after the version word, and the tile and frame
    // fields are left out.
    if (b.tile_version < 2) continue;
    c.I32(b.tile_width);
    c.I32(b.tile_height);
    for (int32_t f : b.tile_fields) c.I32(f);
    c.I32(b.frames_per_tile);
    c.I32(b.tile_count);
    c.Zeros(4);
    c.U64(static_cast<uint64_t>(b.frame_length));
    for (uint32_t f : b.frames) c.U32(f);
  }
}

// ---------------------------------------------------------------------------
// FONT

void Writer::AddFont(const std::vector<std::optional<Font>>& fonts) {
  // Without a table from the caller, the identity mapping is used: entry i holds i.
  std::array<uint16_t, 256> table{};
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint16_t>(i);
  AddFont(fonts, table);
}

void Writer::AddFont(const std::vector<std::optional<Font>>& fonts, const std::array<uint16_t, 256>& table) {
  ChunkBuilder& c = NewChunk("FONT", true);
  std::vector<bool> present;
  for (const auto& f : fonts) present.push_back(f.has_value());
  std::vector<Label> slots = c.OffsetList(present);
  for (size_t i = 0; i < fonts.size(); ++i) {
    if (!fonts[i]) continue;
    const Font& f = *fonts[i];
    // Glyph records are 14 bytes long, so a font with an odd number of glyphs ends two bytes off a
    // multiple of 4. The next font has to be realigned before it is defined.
    c.Align(4);
    c.Define(slots[i]);
    c.String(f.name);
    c.String(f.face);
    c.I32(f.size);
    c.Bool32(f.bold);
    c.Bool32(f.italic);
    // Packs three values into one word: the first character in the low 16 bits, the charset from
    // bit 16 and antialias + 1 in the top byte. First 32, charset 0 and antialias 1 give
    // 0x02000020; an antialias of -1 gives a top byte of 0.
    c.U32(uint32_t{f.first} | (uint32_t{f.charset} << 16) | (static_cast<uint32_t>(f.antialias + 1) & 0xFFu) << 24);
    c.I32(f.last);
    c.Offset(f.sheet);
    c.F32(f.scale_x);
    c.F32(f.scale_y);
    c.U32(static_cast<uint32_t>(f.glyphs.size()));
    // Glyph offsets come as a block directly after the count, with the records after that block.
    // Labels are therefore created in the first loop and defined in the second.
    std::vector<Label> glyphs;
    for (size_t g = 0; g < f.glyphs.size(); ++g) {
      glyphs.push_back(NewLabel(Printf("font %zu glyph %zu", i, g)));
      c.Offset(glyphs.back());
    }
    for (size_t g = 0; g < f.glyphs.size(); ++g) {
      const FontGlyph& gl = f.glyphs[g];
      c.Define(glyphs[g]);
      c.U16(gl.character);
      for (int16_t v : {gl.x, gl.y, gl.width, gl.height, gl.shift, gl.offset}) c.I16(v);
    }
  }
  // The character table closes the chunk. Nothing points to it: it starts at the first multiple of
  // 4 after the last font and takes 512 bytes.
  c.Align(4);
  for (uint16_t code : table) c.U16(code);
}

// ---------------------------------------------------------------------------
// ROOM

namespace {

// A 48-byte room tile record.
void WriteTile(ChunkBuilder& c, const RoomTile& t) {
  // The order in this list is the order in the record. Room tiles and the tiles of layers both use
  // this function, so a change here alters both.
  for (int32_t w : {t.x, t.y, t.background, t.source_left, t.source_top, t.width, t.height, t.depth, t.id}) c.I32(w);
  c.F32(t.scale_x);
  c.F32(t.scale_y);
  c.U32(t.colour);
}

}  // namespace

void Writer::AddRoom(const std::vector<std::optional<Room>>& rooms) {
  ChunkBuilder& c = NewChunk("ROOM", true);
  std::vector<bool> present;
  for (const auto& r : rooms) present.push_back(r.has_value());
  std::vector<Label> slots = c.OffsetList(present);
  for (size_t i = 0; i < rooms.size(); ++i) {
    if (!rooms[i]) continue;
    const Room& r = *rooms[i];
    // The record refers to lists that come after it, so their labels have to exist before the
    // record is written.
    Label lists[4] = {NewLabel(r.name + " backgrounds"), NewLabel(r.name + " views"),
                      NewLabel(r.name + " instances"), NewLabel(r.name + " tiles")};
    // The layer list is either written here from r.layers or belongs to someone else, who passes
    // its label in r.layer_list. In the second case that label must be placed elsewhere; a null
    // one gives offset 0.
    const Label layer_list = r.layers ? NewLabel(r.name + " layers") : r.layer_list;
    c.Define(slots[i]);
    c.String(r.name);
    c.String(r.caption);
    c.I32(r.width);
    c.I32(r.height);
    c.I32(r.speed);
    c.Bool32(r.persistent);
    c.U32(r.colour);
    c.Bool32(r.show_colour);
    c.I32(r.creation_code);
    c.U16(r.flags);
    c.I16(r.layer_version);
    // The four offsets follow the order of the array: backgrounds, views, instances, tiles.
    for (Label list : lists) c.Offset(list);
    c.Bool32(r.physics);
    c.Zeros(16);
    c.F32(r.gravity_x);
    c.F32(r.gravity_y);
    c.F32(r.pixels_to_metres);
    c.Offset(layer_list);  // record ends at 92

    // An empty list still writes its zero count, so these four offsets are set even in a room
    // without any such entries.
    c.Define(lists[0]);
    std::vector<Label> entries = c.OffsetList(r.backgrounds.size());
    for (size_t k = 0; k < r.backgrounds.size(); ++k) {
      const RoomBackground& b = r.backgrounds[k];
      c.Define(entries[k]);
      for (int32_t w : {b.visible, b.foreground, b.index, b.x, b.y, b.tile_h, b.tile_v, b.speed_h, b.speed_v,
                        b.stretch}) {
        c.I32(w);
      }
    }
    c.Define(lists[1]);
    entries = c.OffsetList(r.views.size());
    for (size_t k = 0; k < r.views.size(); ++k) {
      const RoomView& w = r.views[k];
      c.Define(entries[k]);
      for (int32_t x : {w.visible, w.view_x, w.view_y, w.view_w, w.view_h, w.port_x, w.port_y, w.port_w,
                        w.port_h, w.border_h, w.border_v, w.speed_h, w.speed_v, w.object}) {
        c.I32(x);
      }
    }
    c.Define(lists[2]);
    entries = c.OffsetList(r.instances.size());
    for (size_t k = 0; k < r.instances.size(); ++k) {
      const RoomInstance& n = r.instances[k];
      c.Define(entries[k]);
      c.I32(n.x);
      c.I32(n.y);
      c.I32(n.object);
      c.I32(n.id);
      c.I32(n.creation_code);
      c.F32(n.scale_x);
      c.F32(n.scale_y);
      c.U32(n.colour);
      c.F32(n.angle);
      c.I32(n.pre_creation_code);
    }
    c.Define(lists[3]);
    entries = c.OffsetList(r.tiles.size());
    for (size_t k = 0; k < r.tiles.size(); ++k) {
      c.Define(entries[k]);
      WriteTile(c, r.tiles[k]);
    }
    // The label is defined only when the list is written here. Defining one that the caller
    // supplied could place it twice, which Place rejects.
    if (r.layers) {
      c.Define(layer_list);
      WriteRoomLayers(c, *r.layers);
    }
  }
}

// Each layer record starts with the same nine words, 36 bytes, and continues with data that
// depends on the type. A type without a case below ends after those nine words.
void Writer::WriteRoomLayers(ChunkBuilder& c, const std::vector<RoomLayer>& layers) {
  std::vector<Label> records = c.OffsetList(layers.size());
  for (size_t k = 0; k < layers.size(); ++k) {
    const RoomLayer& l = layers[k];
    c.Define(records[k]);
    c.String(l.name);
    c.I32(l.id);
    c.I32(l.type);
    c.I32(l.depth);
    c.F32(l.x);
    c.F32(l.y);
    c.F32(l.speed_h);
    c.F32(l.speed_v);
    c.Bool32(l.visible);
    switch (l.type) {
      case 1: {
        const RoomLayerBackground& b = l.background;
        for (int32_t w : {b.visible, b.foreground, b.sprite, b.tile_h, b.tile_v, b.stretch}) c.I32(w);
        c.U32(b.colour);
        c.F32(b.image_index);
        c.F32(b.image_speed);
        c.I32(b.speed_type);
        break;
      }
      case 2:
        c.U32(static_cast<uint32_t>(l.instances.size()));
        for (int32_t id : l.instances) c.I32(id);
        break;
      case 3: {
        // The tile list varies in length, so the sprite list cannot have a fixed distance from the
        // record. The record therefore stores an offset to each of the two.
        const Label tiles = NewLabel("layer tiles"), sprites = NewLabel("layer sprites");
        c.Offset(tiles);
        c.Offset(sprites);
        c.Define(tiles);
        std::vector<Label> entries = c.OffsetList(l.tiles.size());
        for (size_t i = 0; i < l.tiles.size(); ++i) {
          c.Define(entries[i]);
          WriteTile(c, l.tiles[i]);
        }
        c.Define(sprites);
        entries = c.OffsetList(l.sprites.size());
        for (size_t i = 0; i < l.sprites.size(); ++i) {
          const RoomLayerSprite& s = l.sprites[i];
          c.Define(entries[i]);
          c.String(s.name);
          c.I32(s.sprite);
          c.I32(s.x);
          c.I32(s.y);
          c.F32(s.scale_x);
          c.F32(s.scale_y);
          c.U32(s.colour);
          c.F32(s.image_speed);
          c.I32(s.speed_type);
          c.F32(s.image_index);
          c.F32(s.angle);
        }
        break;
      }
      case 4:
        c.I32(l.tileset);
        c.I32(l.width);
        c.I32(l.height);
        // No cell count is written, so the extent of the grid can be told only from width and
        // height. The caller has to supply exactly width * height cells.
        for (uint32_t cell : l.cells) c.U32(cell);
        break;
      default:
        break;
    }
  }
}

// ---------------------------------------------------------------------------
// TPAG, TXTR

// ---------------------------------------------------------------------------
// SPRT

void Writer::AddSprt(const std::vector<std::optional<Sprite>>& sprites) {
  ChunkBuilder& c = NewChunk("SPRT", true);
  std::vector<bool> present;
  for (const auto& sp : sprites) present.push_back(sp.has_value());
  std::vector<Label> slots = c.OffsetList(present);
  for (size_t i = 0; i < sprites.size(); ++i) {
    if (!sprites[i]) continue;
    const Sprite& sp = *sprites[i];
    // The type counts only in the extended form; a plain record is a bitmap sprite whatever
    // sp.type says.
    const bool bitmap = sp.type == 0 || !sp.extended;
    // Tells whether a separate frame count precedes the frame offsets. An extended record needs
    // one, as its usual count word holds -1. With the layer format, a plain record without frames
    // gets one too, so two zero words stand there in a row.
    const bool count_word = bitmap && format_.layer_format && (sp.extended || sp.frames.empty());
    // In this combination the record has no count word, so there would be nothing to say how many
    // frame offsets follow.
    if (bitmap && sp.extended && !format_.layer_format && !sp.frames.empty()) {
      throw WriteError("sprite \"" + sp.name + "\": an extended bitmap record holds frames only with the layer format");
    }
    // Negative sizes count as 0, and the product is taken in 64 bits so that large dimensions
    // cannot overflow it. Masks arrive with one byte per pixel and must match it exactly.
    const uint64_t pixels = uint64_t(std::max(sp.width, 0)) * uint64_t(std::max(sp.height, 0));
    for (const auto& mask : sp.masks) {
      if (mask.size() != pixels) throw WriteError("sprite \"" + sp.name + "\": a mask is not width x height bytes");
    }
    c.Align(4);
    c.Define(slots[i]);
    c.String(sp.name);
    c.I32(sp.width);
    c.I32(sp.height);
    c.I32(sp.bbox_left);
    c.I32(sp.bbox_right);
    c.I32(sp.bbox_bottom);
    c.I32(sp.bbox_top);
    c.Bool32(sp.transparent);
    c.Bool32(sp.smooth);
    c.Bool32(sp.preload);
    c.I32(sp.bbox_mode);
    c.Bool32(sp.precise);
    c.I32(sp.origin_x);
    c.I32(sp.origin_y);
    if (sp.extended) {
      // The -1 takes the place where a plain record has its frame count, and so marks the extended
      // form.
      c.I32(-1);
      c.U32(sp.version);
      c.I32(sp.type);
      if (format_.layer_format) {
        c.F32(sp.playback_speed);
        c.U32(sp.playback_speed_type);
      }
    } else {
      c.I32(static_cast<int32_t>(sp.frames.size()));
    }
    // Other sprite types carry a ready-made block of bytes, and the record ends with it. Frames
    // and masks are not written for them.
    if (!bitmap) {
      c.Bytes(sp.type_data);
      continue;
    }
    if (count_word) c.U32(static_cast<uint32_t>(sp.frames.size()));
    for (Label frame : sp.frames) c.Offset(frame);
    c.U32(static_cast<uint32_t>(sp.masks.size()));
    // Rows are packed to one bit per pixel and each row starts on a new byte: a width of 10 gives
    // (10 + 7) / 8 = 2 bytes.
    const uint32_t row_bytes = (static_cast<uint32_t>(std::max(sp.width, 0)) + 7) / 8;
    for (const auto& mask : sp.masks) {
      for (int32_t y = 0; y < sp.height; ++y) {
        for (uint32_t b = 0; b < row_bytes; ++b) {
          uint8_t byte = 0;
          for (uint32_t bit = 0; bit < 8; ++bit) {
            const uint32_t x = b * 8 + bit;
            // The leftmost pixel takes the highest bit, so at width 10 pixel 9 is bit 0x40 of the
            // second byte. The bound on x keeps the spare bits at zero and stops the last byte of
            // a row from reading pixels of the next row. Any nonzero mask byte counts as set.
            if (x < uint32_t(sp.width) && mask[size_t(y) * sp.width + x] != 0) byte |= uint8_t(0x80u >> bit);
          }
          c.U8(byte);
        }
      }
    }
  }
}

// Returns one label per entry, null for absent ones, so that sprites, fonts and other chunks can
// refer to them by index.
std::vector<Label> Writer::AddTpag(const std::vector<std::optional<TexturePageEntry>>& entries) {
  ChunkBuilder& c = NewChunk("TPAG", true);
  std::vector<Label> labels(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    // A caller that needs to refer to an entry before this chunk is written can create the label
    // itself and pass it in. This is also why the offset table is written by hand, as OffsetList
    // makes its own labels.
    if (entries[i]) labels[i] = entries[i]->label ? entries[i]->label : NewLabel(Printf("TPAG entry %zu", i));
  }
  c.U32(static_cast<uint32_t>(entries.size()));
  for (Label label : labels) c.Offset(label);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i]) continue;
    const TexturePageEntry& e = *entries[i];
    c.Define(labels[i]);
    for (int16_t f : {e.x, e.y, e.width, e.height, e.x_offset, e.y_offset, e.crop_width, e.crop_height,
                      e.full_width, e.full_height, e.page}) {
      c.I16(f);
    }
  }
  return labels;
}

void Writer::AddTxtr(const std::vector<TexturePage>& pages) {
  ChunkBuilder& c = NewChunk("TXTR", true);
  std::vector<Label> slots = c.OffsetList(pages.size());
  std::vector<Label> images;
  for (size_t i = 0; i < pages.size(); ++i) {
    images.push_back(NewLabel(Printf("TXTR image %zu", i)));
    c.Define(slots[i]);
    c.U32(pages[i].flags);
    // The layer format adds a word to the page record, which grows from 8 to 12 bytes.
    if (format_.layer_format) c.U32(pages[i].mipmap);
    c.Offset(images[i]);
  }
  // Image data goes after the complete set of page records, with each image aligned to 4 bytes
  // before its label is defined.
  for (size_t i = 0; i < pages.size(); ++i) {
    c.Align(4);
    c.Define(images[i]);
    c.Bytes(pages[i].image);
  }
}

// Returns a 16-byte header of four little-endian words followed by the pixels as given.
std::vector<uint8_t> RawImage(uint32_t width, uint32_t height, uint32_t kind, std::span<const uint8_t> pixels) {
  std::vector<uint8_t> out;
  for (uint32_t word : {0x20574152u, width, height, kind}) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(word >> (8 * i)));
  }
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

void Writer::AddEmbi(const std::vector<EmbeddedImage>& images, uint32_t version) {
  ChunkBuilder& c = NewChunk("EMBI", true);
  c.U32(version);
  c.U32(static_cast<uint32_t>(images.size()));
  for (const EmbeddedImage& image : images) {
    c.String(image.name);
    c.Offset(image.entry);
  }
}

// ---------------------------------------------------------------------------
// CODE, VARI, FUNC

void Writer::AddCode(const std::vector<CodeEntry>& entries) {
  // Code labels and lengths are keyed by entry index alone, so the entries of a second CODE chunk
  // would collide with those of the first.
  if (have_code_) throw WriteError("the image already has a CODE chunk");
  have_code_ = true;
  const bool new_format = format_.version > 14;
  // Sharing is checked in full before the chunk is created, so a rejected list leaves the writer
  // without a half-written CODE chunk.
  for (size_t i = 0; i < entries.size(); ++i) {
    const CodeEntry& e = entries[i];
    if (e.shares < 0) continue;
    if (!new_format) throw WriteError(Printf("code entry %zu: shared bytecode needs format 15 or later", i));
    // An entry may share only with one that owns its bytecode. Chains of sharing are refused,
    // which lets own() find the owner in one step.
    if (static_cast<size_t>(e.shares) >= entries.size() || entries[e.shares].shares >= 0) {
      throw WriteError(Printf("code entry %zu shares entry %d, which has no bytecode of its own", i, e.shares));
    }
    if (!e.bytecode.empty()) throw WriteError(Printf("code entry %zu shares bytecode but has its own", i));
    // The start must lie strictly inside the owner's block: 1 to 39 for a block of 40 bytes.
    // Offset 0 is the owner's own start.
    if (e.start_offset == 0 || e.start_offset >= entries[e.shares].bytecode.size()) {
      throw WriteError(Printf("code entry %zu: start offset %u is not inside the shared bytecode", i, e.start_offset));
    }
  }

  ChunkBuilder& c = NewChunk("CODE", true);
  std::vector<Label> slots = c.OffsetList(entries.size());
  auto own = [&](size_t i) { return static_cast<uint32_t>(entries[i].shares < 0 ? i : entries[i].shares); };
  for (size_t i = 0; i < entries.size(); ++i) {
    // A sharing entry is recorded with the full length of the owner's block. Build checks the
    // occurrences of variables and functions against this length.
    code_lengths_[static_cast<uint32_t>(i)] = static_cast<uint32_t>(entries[own(i)].bytecode.size());
  }

  if (!new_format) {
    for (size_t i = 0; i < entries.size(); ++i) {
      c.Align(4);
      c.Define(slots[i]);
      c.String(entries[i].name);
      c.U32(static_cast<uint32_t>(entries[i].bytecode.size()));
      // In the old format the bytecode directly follows the name and the length, so the label is
      // defined only after both are written.
      c.Define(CodeLabel(static_cast<uint32_t>(i)));
      c.Bytes(entries[i].bytecode);
    }
    return;
  }

  // Bytecode blocks first, then the 20-byte entries that point back at them.
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].shares >= 0) continue;
    c.Align(4);
    c.Define(CodeLabel(static_cast<uint32_t>(i)));
    c.Bytes(entries[i].bytecode);
  }
  c.Align(4);
  for (size_t i = 0; i < entries.size(); ++i) {
    const CodeEntry& e = entries[i];
    c.Define(slots[i]);
    c.String(e.name);
    // For a sharing entry this is again the length of the whole block, not of the part after
    // start_offset.
    c.U32(code_lengths_[static_cast<uint32_t>(i)]);
    c.U16(e.locals);
    c.U16(e.arguments);
    // Points at the start of the owner's block even for a sharing entry. Where that entry begins
    // is given separately by the last word.
    c.RelativeOffset(CodeLabel(own(i)));
    c.U32(e.shares >= 0 ? e.start_offset : 0);
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].shares >= 0) {
      // The sharing entry's bytecode is the shared block.
      Label shared = CodeLabel(static_cast<uint32_t>(i));
      const LabelDef owner = labels_[CodeLabel(own(i)).id - 1];
      // Places the sharing entry's label at the start of the owner's block, not at start_offset.
      // Occurrence offsets in such an entry are therefore counted from the start of the block.
      Place(shared, owner.chunk, owner.at);
    }
  }
}

// Writes the number of occurrences and the image offset of the first one's instruction. The others
// are reached through the distances that Build stores in the bytecode, which is why just the first
// needs a fixup.
void Writer::WriteOccurrenceHead(ChunkBuilder& c, const std::vector<Occurrence>& occurrences) {
  c.U32(static_cast<uint32_t>(occurrences.size()));
  if (occurrences.empty()) {
    c.U32(0);
  } else {
    c.Offset(CodeLabel(occurrences[0].code), occurrences[0].offset);
  }
}

void Writer::AddVari(const Variables& vars) {
  ChunkBuilder& c = NewChunk("VARI", true);
  const bool new_format = format_.version > 14;
  if (new_format) {
    c.U32(vars.globals);
    c.U32(vars.instances);
    c.U32(vars.max_locals);
  }
  // No entry count is written, so the number of variables follows from the chunk size: 20 bytes
  // each from format 15 on, 12 bytes before.
  for (const Variable& var : vars.entries) {
    c.String(var.name);
    if (new_format) {
      c.I32(var.scope);
      c.I32(var.id);
    }
    WriteOccurrenceHead(c, var.occurrences);
    // The chain can be linked only when the position of the bytecode is known, so the occurrences
    // are kept for Build.
    chains_.push_back({ChainKind::Variable, var.name, var.occurrences});
  }
}

void Writer::AddFunc(const Functions& funcs) {
  const bool new_format = format_.version > 14;
  if (!new_format && !funcs.code_locals.empty()) {
    throw WriteError("the code-locals block of FUNC needs format 15 or later");
  }
  ChunkBuilder& c = NewChunk("FUNC", true);
  // The old format has no count, and its entries of 12 bytes fill the whole chunk. From format 15
  // on the count is needed, as the code-locals block follows the entries.
  if (new_format) c.U32(static_cast<uint32_t>(funcs.entries.size()));
  for (const Function& f : funcs.entries) {
    c.String(f.name);
    WriteOccurrenceHead(c, f.occurrences);
    chains_.push_back({ChainKind::Function, f.name, f.occurrences});
  }
  if (!new_format) return;
  c.U32(static_cast<uint32_t>(funcs.code_locals.size()));
  for (const CodeLocals& code : funcs.code_locals) {
    c.U32(static_cast<uint32_t>(code.locals.size()));
    c.String(code.code_name);
    for (const Local& local : code.locals) {
      c.U32(local.index);
      c.String(local.name);
    }
  }
}

// ---------------------------------------------------------------------------
// Layout

uint32_t Writer::ResolvedOffset(Label label, const std::vector<uint32_t>& body_starts,
                                const std::vector<uint32_t>& string_at) const {
  const LabelDef& def = labels_.at(label.id - 1);
  // String labels have no chunk, so they must be recognised before the test for unplaced labels.
  if (def.string >= 0) return string_at[def.string];
  if (def.chunk < 0) throw WriteError(def.what + " is referenced but was never placed");
  return body_starts[def.chunk] + def.at;
}

// Works in three passes: compute sizes and positions, copy the bodies and patch their offsets,
// then link the occurrence chains. The writer itself is not changed.
std::vector<uint8_t> Writer::Build() const {
  if (!strings_.empty() && !have_strg_) throw WriteError("strings are used but the image has no STRG chunk");

  // Sizes: the STRG body comes from the pool, every other body is as written
  // (typed chunks padded to a multiple of 4).
  std::vector<uint32_t> strg_entry_at;  // entry position inside the STRG body
  // The STRG body is a count, a table of offsets, then the entries: a length word, the text and a
  // zero byte, rounded up to 4. For "ab" and "hello" the table ends at 12, "ab" starts there,
  // "hello" starts at 20 and the body is 32 bytes long.
  uint64_t strg_size = 4 + 4 * uint64_t{strings_.size()};
  for (const std::string& s : strings_) {
    strg_entry_at.push_back(static_cast<uint32_t>(strg_size));
    strg_size = Align4(strg_size + 4 + s.size() + 1);
  }
  std::vector<uint32_t> body_sizes, body_starts;
  // Eight bytes are taken by the FORM tag and its size. Each chunk has a header of the same
  // length, so the first body starts at image offset 16.
  uint64_t position = 8;
  int32_t strg_chunk = -1;
  for (const auto& chunk : chunks_) {
    uint64_t size = chunk->strings_ ? strg_size : chunk->bytes_.size();
    if (chunk->pad_) size = Align4(size);
    if (chunk->strings_) strg_chunk = chunk->index_;
    if (size > UINT32_MAX) throw WriteError("chunk " + chunk->tag_ + " is 4 GB or more");
    body_sizes.push_back(static_cast<uint32_t>(size));
    body_starts.push_back(static_cast<uint32_t>(position + 8));
    position += 8 + size;
    if (position > UINT32_MAX) throw WriteError("the image is 4 GB or more");
  }
  std::vector<uint32_t> string_at;
  // The extra 4 skips the length word, so references from other chunks lead to the text itself. If
  // there is no STRG chunk the pool is empty, and strg_chunk is not used as an index.
  for (uint32_t at : strg_entry_at) string_at.push_back(body_starts[strg_chunk] + at + 4);

  // The zero fill also supplies the bytes that are not copied below: chunk padding and the
  // terminator of each string.
  std::vector<uint8_t> image(position, 0);
  image[0] = 'F';
  image[1] = 'O';
  image[2] = 'R';
  image[3] = 'M';
  PutU32(image, 4, static_cast<uint32_t>(position - 8));
  for (size_t i = 0; i < chunks_.size(); ++i) {
    const ChunkBuilder& chunk = *chunks_[i];
    const uint32_t body = body_starts[i];
    std::copy(chunk.tag_.begin(), chunk.tag_.end(), image.begin() + body - 8);
    PutU32(image, body - 4, body_sizes[i]);
    if (chunk.strings_) {
      PutU32(image, body, static_cast<uint32_t>(strings_.size()));
      for (size_t s = 0; s < strings_.size(); ++s) {
        // Unlike references from other chunks, the table inside STRG points at the length word of
        // each entry.
        PutU32(image, body + 4 + 4 * s, body + strg_entry_at[s]);
        PutU32(image, body + strg_entry_at[s], static_cast<uint32_t>(strings_[s].size()));
        std::copy(strings_[s].begin(), strings_[s].end(), image.begin() + body + strg_entry_at[s] + 4);
      }
      continue;
    }
    std::copy(chunk.bytes_.begin(), chunk.bytes_.end(), image.begin() + body);
    for (const ChunkBuilder::Fixup& f : chunk.fixups_) {
      const uint32_t target = ResolvedOffset(f.target, body_starts, string_at);
      if (f.relative) {
        // The distance is taken in signed 64-bit arithmetic because the target may lie before the
        // word, and an unsigned difference would wrap.
        const int64_t distance = int64_t{target} - int64_t{body + f.at};
        if (distance < INT32_MIN || distance > INT32_MAX) throw WriteError("relative offset out of range");
        PutU32(image, body + f.at, static_cast<uint32_t>(static_cast<int32_t>(distance)));
      } else {
        PutU32(image, body + f.at, target + f.addend);
      }
    }
  }

  // Reference chains: each occurrence's operand word gets the distance from
  // its instruction to the next occurrence's instruction (0 for the last).
  const bool new_format = format_.version > 14;
  // Holds the operand positions over all chains. A word has room for one link, so a second use
  // would overwrite the first and break that chain. This also catches an operand listed both under
  // a sharing entry and under its owner.
  std::set<uint32_t> operands;
  for (const Chain& chain : chains_) {
    std::vector<uint32_t> at;
    for (const Occurrence& o : chain.occurrences) {
      auto label = code_labels_.find(o.code);
      auto length = code_lengths_.find(o.code);
      if (label == code_labels_.end() || length == code_lengths_.end()) {
        throw WriteError(Printf("\"%s\" occurs in code entry %u, which no CODE chunk holds", chain.name.c_str(),
                                o.code));
      }
      // The operand is the word 4 bytes after the start of the instruction, so 8 bytes must fit in
      // the code entry. The sum is done in 64 bits so that a huge offset cannot wrap past the
      // test.
      if (uint64_t{o.offset} + 8 > length->second) {
        throw WriteError(Printf("\"%s\": occurrence at %u has no operand word inside code entry %u",
                                chain.name.c_str(), o.offset, o.code));
      }
      at.push_back(ResolvedOffset(label->second, body_starts, string_at) + o.offset);
      if (!operands.insert(at.back() + 4).second) {
        throw WriteError(Printf("\"%s\": operand at image offset %u is already in a chain", chain.name.c_str(),
                                at.back() + 4));
      }
    }
    // Links follow the order of the list, which need not be ascending. Instructions at 100, 140
    // and 120 get the distances 40, -20 and 0.
    for (size_t k = 0; k < at.size(); ++k) {
      const int64_t distance = k + 1 < at.size() ? int64_t{at[k + 1]} - int64_t{at[k]} : 0;
      // Reads the operand from the finished image, so the bodies must have been copied in before
      // this pass.
      const uint32_t old = GetU32(image, at[k] + 4);
      uint32_t word;
      if (chain.kind == ChainKind::Function) {
        if (distance < INT32_MIN || distance > INT32_MAX) throw WriteError("function chain distance out of range");
        word = static_cast<uint32_t>(static_cast<int32_t>(distance));
      } else {
        // A variable operand gives only its low bits to the distance: 28 from format 15 on, 29
        // before. One of them is the sign, so with 28 bits the range is -134217728 to 134217727.
        const int bits = new_format ? 28 : 29;
        const int64_t limit = int64_t{1} << (bits - 1);
        if (distance < -limit || distance >= limit) {
          throw WriteError(Printf("\"%s\": chain distance %lld does not fit in %d bits", chain.name.c_str(),
                                  static_cast<long long>(distance), bits));
        }
        const uint32_t mask = (uint32_t{1} << bits) - 1;
        // The bits above the mask come from the bytecode and are kept. With 28 bits, an old word
        // of 0xA0000000 and a distance of -20 give 0xAFFFFFEC.
        word = (old & ~mask) | (static_cast<uint32_t>(distance) & mask);
      }
      PutU32(image, at[k] + 4, word);
    }
  }
  return image;
}

// ---------------------------------------------------------------------------
// Vector sprite shape data

namespace {

// A plain growing little-endian buffer without labels or fixups. It is enough for the vector data,
// which this code writes front to back without patching any word afterwards.
class WordOut {
 public:
  std::vector<uint8_t> bytes;
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void F32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    U32(v);
  }
  void Raw(const std::vector<uint8_t>& data) { bytes.insert(bytes.end(), data.begin(), data.end()); }
  // Counts from the start of this buffer, so a block built here keeps its alignment only if it is
  // later placed at a multiple of 4.
  void Pad() {
    while (bytes.size() % 4 != 0) bytes.push_back(0);
  }
  // No count is written; the number of floats is fixed by the array type.
  template <size_t N>
  void Floats(const std::array<float, N>& values) {
    for (float f : values) F32(f);
  }
};

// The kind decides what follows, and a kind other than 1, 2 or 3 consists of the kind word alone.
// The matrix is followed by three zero words in both kinds that have one.
void WriteFill(WordOut& o, const VectorFill& f, uint32_t version) {
  o.U32(f.kind);
  if (f.kind == 1) {
    o.U32(f.colour);
  } else if (f.kind == 2) {
    o.U32(f.gradient_kind);
    if (version >= 8) o.I32(f.page_index);
    o.Floats(f.matrix);
    for (int i = 0; i < 3; ++i) o.U32(0);
    o.U32(static_cast<uint32_t>(f.stops.size()));
    for (const auto& [ratio, colour] : f.stops) {
      o.U32(ratio);
      o.U32(colour);
    }
  } else if (f.kind == 3) {
    o.U32(f.fill_mode);
    o.U32(f.bitmap_id);
    o.Floats(f.matrix);
    for (int i = 0; i < 3; ++i) o.U32(0);
  }
}

void WriteSubShape(WordOut& o, const VectorSubShape& s, uint32_t version) {
  int32_t words[12] = {0,
                       s.fill_style,
                       s.line_style,
                       int32_t(s.fill_vertices.size()),
                       int32_t(s.edges.size()),
                       int32_t(s.fill_triangles.size()),
                       int32_t(s.line_vertices.size()),
                       int32_t(s.line_triangles.size()),
                       int32_t(s.fill_aa_edges.size()),
                       int32_t(s.fill_aa_vectors.size()),
                       int32_t(s.line_aa_edges.size()),
                       int32_t(s.line_aa_vectors.size())};
  // Replaces header words after the counts are filled in. The arrays below are still written at
  // their real length, so overriding a count does not change the data. The index goes straight
  // into the array and must be 0 to 11.
  for (const auto& [index, value] : s.words) words[index] = value;
  // The header grows along with the arrays that follow: 8 words cover everything up to the line
  // triangles, 10 add the two fill_aa counts and 12 the two line_aa counts. The version tests
  // below must match these steps.
  const int count = version >= 6 ? 12 : version >= 5 ? 10 : 8;
  for (int i = 0; i < count; ++i) o.I32(words[i]);
  const auto points = [&](const std::vector<std::array<float, 2>>& v) {
    for (const auto& p : v) o.Floats(p);
  };
  const auto pairs = [&](const std::vector<std::array<uint32_t, 2>>& v) {
    for (const auto& p : v) o.U32(p[0]), o.U32(p[1]);
  };
  points(s.fill_vertices);
  pairs(s.edges);
  for (const auto& t : s.fill_triangles) o.U32(t[0]), o.U32(t[1]), o.U32(t[2]);
  points(s.line_vertices);
  for (const auto& t : s.line_triangles) o.U32(t[0]), o.U32(t[1]), o.U32(t[2]);
  if (version >= 5) {
    pairs(s.fill_aa_edges);
    points(s.fill_aa_vectors);
  }
  if (version >= 6) {
    pairs(s.line_aa_edges);
    points(s.line_aa_vectors);
  }
}

}  // namespace

std::vector<uint8_t> VectorShapeData(const VectorShapes& shapes) {
  WordOut o;
  const uint32_t tables = static_cast<uint32_t>(shapes.jpeg_tables.size());
  // Version 4 has no version word. In other versions bit 31 of the first word announces one:
  // version 6 with 10 bytes of tables starts with 0x8000000A, then 6.
  if (shapes.version == 4) {
    o.U32(tables);
  } else {
    o.U32(0x80000000u | tables);
    o.U32(shapes.version);
  }
  o.Raw(shapes.jpeg_tables);
  // The tables can have any length, while everything after them is made of words. In the example
  // of 10 bytes, two zeros bring the position from 18 to 20.
  o.Pad();
  o.U32(static_cast<uint32_t>(shapes.items.size()));
  for (const VectorItem& item : shapes.items) {
    o.U32(item.kind);
    o.U32(item.id);
    if (item.kind == 1) {
      o.Floats(item.bounds);
      o.U32(static_cast<uint32_t>(item.groups.size()));
      for (const VectorGroup& g : item.groups) {
        o.U32(static_cast<uint32_t>(g.fills.size()));
        o.U32(static_cast<uint32_t>(g.line_colours.size()));
        o.U32(static_cast<uint32_t>(g.subshapes.size()));
        for (const VectorFill& f : g.fills) WriteFill(o, f, shapes.version);
        for (uint32_t c : g.line_colours) o.U32(c);
        for (const VectorSubShape& s : g.subshapes) WriteSubShape(o, s, shapes.version);
      }
    } else if (item.kind == 2) {
      o.U32(item.bitmap_kind);
      o.U32(item.width);
      o.U32(item.height);
      // From version 8 on a bitmap item names a page and carries no data. Before that the three
      // sizes come first and the three blocks follow back to back, with a single padding after the
      // last one.
      if (shapes.version >= 8) {
        o.I32(item.page_index);
      } else {
        o.U32(static_cast<uint32_t>(item.data_a.size()));
        o.U32(static_cast<uint32_t>(item.data_b.size()));
        o.U32(static_cast<uint32_t>(item.data_c.size()));
        o.Raw(item.data_a);
        o.Raw(item.data_b);
        o.Raw(item.data_c);
        o.Pad();
      }
    }
  }
  // After the items come a zero word and a header with the frame and mask counts. The frames and
  // masks themselves follow in that order.
  o.U32(0);
  o.U32(static_cast<uint32_t>(shapes.frames.size()));
  o.Floats(shapes.bounds);
  o.U32(static_cast<uint32_t>(shapes.masks.size()));
  o.U32(shapes.mask_width);
  o.U32(shapes.mask_height);
  for (const VectorFrame& f : shapes.frames) {
    o.U32(static_cast<uint32_t>(f.placements.size()));
    o.Floats(f.bounds);
    for (const VectorPlacement& p : f.placements) {
      o.I32(p.draw);
      o.I32(p.item);
      o.I32(p.depth);
      o.I32(p.clip_depth);
      for (int32_t v : p.multiply) o.I32(v);
      for (int32_t v : p.add) o.I32(v);
      o.Floats(p.bounds);
      o.Floats(p.matrix);
      for (int i = 0; i < 3; ++i) o.U32(0);
    }
  }
  for (const auto& mask : shapes.masks) {
    // The length excludes the padding, so a reader has to round it up to 4 to find the next mask.
    o.U32(static_cast<uint32_t>(mask.size()));
    o.Raw(mask);
    o.Pad();
  }
  return o.bytes;
}

std::vector<uint8_t> SkeletonSpriteTypeData(std::string_view json, std::string_view atlas,
                                            std::span<const uint8_t> png, uint32_t width, uint32_t height) {
  std::vector<uint8_t> out;
  auto word = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  // The header is 24 bytes: a zero word, three lengths and the two dimensions. The lengths come
  // first because the parts follow one another without separators or padding.
  word(0);
  word(static_cast<uint32_t>(json.size()));
  word(static_cast<uint32_t>(atlas.size()));
  word(static_cast<uint32_t>(png.size()));
  word(width);
  word(height);
  for (std::string_view text : {json, atlas}) {
    const size_t at = out.size();
    out.insert(out.end(), text.begin(), text.end());
    // Each text is processed separately, in place and after it has been appended. Its position is
    // kept as an index, because the insert may move the buffer and a pointer taken earlier would
    // dangle. The image data is left as it is.
    Skeleton_Scramble(out.data() + at, text.size());
  }
  out.insert(out.end(), png.begin(), png.end());
  return out;
}

// The record version is independent of shapes.version, and from 8 on it adds a zero word. The
// prefix is thus 4 or 8 bytes long, which preserves the 4-byte alignment of the shape data behind
// it.
std::vector<uint8_t> VectorSpriteTypeData(const VectorShapes& shapes, uint32_t record_version) {
  WordOut o;
  o.U32(record_version);
  if (record_version >= 8) o.U32(0);
  o.Raw(VectorShapeData(shapes));
  return o.bytes;
}

}  // namespace gamedata
