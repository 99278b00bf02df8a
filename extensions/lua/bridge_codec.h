// The library's side of the bridge block: a bounds-checked cursor over the
// 65536 bytes the game handed over, and the tagged values in the library's
// direction (the words of tag 3 low first both ways as the library reads and
// writes them, see bridge_codec.cpp).
//
// Every read and write checks its bytes against the block's size; a cursor
// that fails once stays failed, so a record is either whole or refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct lua_State;

namespace zavavo {

constexpr size_t kBlockSize = 65536;

// Tags of a tagged value.
enum Tag : uint8_t {
  kTagUndefined = 0,
  kTagBoolean = 1,
  kTagInt32 = 2,
  kTagInt64 = 3,
  kTagReal = 4,
  kTagString = 5,
  kTagHandle2 = 6,
  kTagHandle3 = 7,
};

class Cursor {
 public:
  Cursor(uint8_t* base, size_t size) : base_(base), size_(base != nullptr ? size : 0) {}

  bool ok() const { return ok_; }
  size_t position() const { return position_; }
  void Seek(size_t position) { position_ = position; }
  void Fail() { ok_ = false; }

  bool Put(const void* bytes, size_t n);
  bool Get(void* bytes, size_t n);
  bool PutU8(uint8_t v) { return Put(&v, 1); }
  bool PutU32(uint32_t v);
  bool PutS32(int32_t v) { return PutU32(static_cast<uint32_t>(v)); }
  bool PutF64(double v);
  // The text's bytes up to its first zero byte, then one zero byte.
  bool PutText(const char* text, size_t length);
  bool GetU8(uint8_t* v) { return Get(v, 1); }
  bool GetU32(uint32_t* v);
  bool GetS32(int32_t* v);
  bool GetF64(double* v);
  // The bytes up to the next zero byte inside the block (the cursor moves
  // past it); false when the block ends first.
  bool GetText(std::string* text);

 private:
  uint8_t* base_;
  size_t size_;
  size_t position_ = 0;
  bool ok_ = true;
};

// How a value that is neither plain data nor nil travels: the state's own
// reference (a handle the game keeps as a number and sends back).
struct HandleCodec {
  // The handle of the value at the index (a table as tag 6, anything else
  // as tag 7), or 0 when it cannot be referenced.
  virtual uint64_t Reference(lua_State* L, int index) = 0;
  // Pushes the value a handle designates; false when it designates nothing
  // of this state.
  virtual bool Dereference(lua_State* L, uint64_t handle) = 0;
  virtual ~HandleCodec() = default;
};

// Reads one tagged value and pushes it (always exactly one value; nil for
// undefined, unknown tags and handles of nothing). False when the block
// ends inside the value; nothing is pushed then.
bool ReadValue(lua_State* L, Cursor* cursor, HandleCodec* handles);
// Writes the value at the index as one tagged value. False when it does not
// fit (the cursor is failed).
bool WriteValue(lua_State* L, int index, Cursor* cursor, HandleCodec* handles);

}  // namespace zavavo
