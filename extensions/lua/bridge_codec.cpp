/*
 * Moves values between a Lua stack and a bounded byte block, each value led by a one-byte tag that
 * names its layout. ReadValue and WriteValue pick the layout and go through a Cursor, whose
 * multi-byte calls all come down to Put and Get. Those check the space left and latch a failure
 * that later calls see, so a chain of writes can be judged by its last result. Tables, functions,
 * userdata and threads cross as 64-bit handles made and resolved by the HandleCodec.
 */
#include "bridge_codec.h"

#include <cmath>
#include <cstring>

#include <lua.hpp>

namespace zavavo {

namespace {

constexpr double kExactLimit = 9007199254740992.0;  // 2^53: every integer up to it is exact as a real
// An integer twin of the limit, so that WriteValue compares integers with integers: converted to a
// double, 2^53 + 1 would round to 2^53 and pass.
constexpr lua_Integer kExactInteger = 9007199254740992LL;

}  // namespace

bool Cursor::Put(const void* bytes, size_t n) {
  // Seek takes any position, so position_ > size_ is tested before the subtraction, which would
  // otherwise wrap to a huge count. A refused call leaves position_ where it was, and Seek does
  // not clear the failure.
  if (!ok_ || position_ > size_ || n > size_ - position_) {
    ok_ = false;
    return false;
  }
  std::memcpy(base_ + position_, bytes, n);
  position_ += n;
  return true;
}

bool Cursor::Get(void* bytes, size_t n) {
  if (!ok_ || position_ > size_ || n > size_ - position_) {
    ok_ = false;
    return false;
  }
  std::memcpy(bytes, base_ + position_, n);
  position_ += n;
  return true;
}

bool Cursor::PutU32(uint32_t v) {
  // Shifts fix the order as low byte first whatever the host's own: 0x01020304 is stored as 04 03
  // 02 01.
  const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 24)};
  return Put(b, 4);
}

bool Cursor::PutF64(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  // When only the first word fits, its four bytes stay written and the cursor has failed, so the
  // block's content counts only if the result is true.
  return PutU32(static_cast<uint32_t>(bits)) && PutU32(static_cast<uint32_t>(bits >> 32));
}

bool Cursor::PutText(const char* text, size_t length) {
  const void* zero = std::memchr(text, 0, length);
  if (zero != nullptr) length = static_cast<size_t>(static_cast<const char*>(zero) - text);
  // Equality is refused too, because the closing zero needs a byte: with 5 bytes left, 4
  // characters fit and 5 do not. Testing before Put keeps a text without its terminator out of the
  // block.
  if (!ok_ || position_ > size_ || length >= size_ - position_) {
    ok_ = false;
    return false;
  }
  return Put(text, length) && PutU8(0);
}

bool Cursor::GetU32(uint32_t* v) {
  uint8_t b[4];
  if (!Get(b, 4)) return false;
  *v = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
       static_cast<uint32_t>(b[3]) << 24;
  return true;
}

bool Cursor::GetS32(int32_t* v) {
  uint32_t u;
  if (!GetU32(&u)) return false;
  *v = static_cast<int32_t>(u);
  return true;
}

bool Cursor::GetF64(double* v) {
  uint32_t low, high;
  if (!GetU32(&low) || !GetU32(&high)) return false;
  const uint64_t bits = static_cast<uint64_t>(high) << 32 | low;
  std::memcpy(v, &bits, 8);
  return true;
}

bool Cursor::GetText(std::string* text) {
  if (!ok_ || position_ >= size_) {
    ok_ = false;
    return false;
  }
  const void* zero = std::memchr(base_ + position_, 0, size_ - position_);
  if (zero == nullptr) {
    ok_ = false;
    return false;
  }
  const size_t length = static_cast<size_t>(static_cast<const uint8_t*>(zero) - (base_ + position_));
  text->assign(reinterpret_cast<const char*>(base_ + position_), length);
  position_ += length + 1;
  return true;
}

bool ReadValue(lua_State* L, Cursor* cursor, HandleCodec* handles) {
  uint8_t tag;
  if (!cursor->GetU8(&tag)) return false;
  switch (tag) {
    case kTagBoolean: {
      uint8_t b;
      if (!cursor->GetU8(&b)) return false;
      lua_pushboolean(L, b != 0);
      return true;
    }
    case kTagInt32: {
      int32_t v;
      if (!cursor->GetS32(&v)) return false;
      lua_pushinteger(L, v);
      return true;
    }
    case kTagInt64: {
      // The game writes the high word first.
      int32_t high;
      uint32_t low;
      if (!cursor->GetS32(&high) || !cursor->GetU32(&low)) return false;
      // The high word is sign-extended, then shifted as unsigned to keep a negative value's shift
      // well defined: high -1 with low 0xFFFFFFFE gives -2.
      lua_pushinteger(L, static_cast<lua_Integer>(static_cast<uint64_t>(static_cast<int64_t>(high)) << 32 | low));
      return true;
    }
    case kTagReal: {
      double v;
      if (!cursor->GetF64(&v)) return false;
      // Whole numbers become Lua integers, so that ids and counts print and
      // index as integers do.
      if (std::isfinite(v) && std::fabs(v) <= kExactLimit && std::trunc(v) == v && !(v == 0.0 && std::signbit(v))) {
        lua_pushinteger(L, static_cast<lua_Integer>(v));
      } else {
        // Fractions, infinities, NaN and magnitudes above 2^53 stay floats, as does -0.0, whose
        // sign an integer would lose.
        lua_pushnumber(L, v);
      }
      return true;
    }
    case kTagString: {
      std::string text;
      if (!cursor->GetText(&text)) return false;
      lua_pushlstring(L, text.data(), text.size());
      return true;
    }
    case kTagHandle2:
    case kTagHandle3: {
      uint32_t low, high;
      if (!cursor->GetU32(&low) || !cursor->GetU32(&high)) return false;
      const uint64_t handle = static_cast<uint64_t>(high) << 32 | low;
      // Dereference must push nothing when it returns false, or the nil added here would make two
      // values.
      if (handles == nullptr || !handles->Dereference(L, handle)) lua_pushnil(L);
      return true;
    }
    default:
      // An unknown tag tells no payload length, so the cursor stays just after the tag byte.
      lua_pushnil(L);
      return true;
  }
}

bool WriteValue(lua_State* L, int index, Cursor* cursor, HandleCodec* handles) {
  // Made absolute so that the index still names the same value if Reference pushes onto the stack.
  index = lua_absindex(L, index);
  switch (lua_type(L, index)) {
    case LUA_TBOOLEAN:
      return cursor->PutU8(kTagBoolean) && cursor->PutU8(lua_toboolean(L, index) ? 1 : 0);
    case LUA_TNUMBER: {
      if (lua_isinteger(L, index)) {
        const lua_Integer v = lua_tointeger(L, index);
        if (v >= -kExactInteger && v <= kExactInteger) {
          // Small integers travel as reals, and ReadValue turns them back: 5 goes out as 5.0 under
          // kTagReal and reads as integer 5. A Lua float 5.0 takes the same form, so it also reads
          // back as an integer.
          return cursor->PutU8(kTagReal) && cursor->PutF64(static_cast<double>(v));
        }
        // The game reads the low word first.
        const uint64_t bits = static_cast<uint64_t>(v);
        return cursor->PutU8(kTagInt64) && cursor->PutU32(static_cast<uint32_t>(bits)) &&
               cursor->PutU32(static_cast<uint32_t>(bits >> 32));
      }
      return cursor->PutU8(kTagReal) && cursor->PutF64(lua_tonumber(L, index));
    }
    case LUA_TSTRING: {
      size_t length;
      const char* text = lua_tolstring(L, index, &length);
      return cursor->PutU8(kTagString) && cursor->PutText(text, length);
    }
    case LUA_TTABLE:
    case LUA_TFUNCTION:
    case LUA_TUSERDATA:
    case LUA_TTHREAD: {
      const uint64_t handle = handles != nullptr ? handles->Reference(L, index) : 0;
      // Handle 0 is reserved for "no reference", so such a value arrives as nil.
      if (handle == 0) return cursor->PutU8(kTagUndefined);
      const uint8_t tag = lua_type(L, index) == LUA_TTABLE ? kTagHandle2 : kTagHandle3;
      return cursor->PutU8(tag) && cursor->PutU32(static_cast<uint32_t>(handle)) &&
             cursor->PutU32(static_cast<uint32_t>(handle >> 32));
    }
    default:
      return cursor->PutU8(kTagUndefined);
  }
}

}  // namespace zavavo
