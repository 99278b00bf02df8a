// The game's reader of tagged values, apart from the rest of the bridge so
// that it can be exercised without the game's tables.
#include "core/ibuffer.h"
#include "core/value.h"
#include "modding/bridge.h"

namespace modding {

// Returns the number by value and frees nothing, so it suits a fresh variable; assigning it over a
// value that owns a string or array needs a Value_Free first, as SetReal does.
SValue MakeReal(double n) {
  SValue v;
  v.kind = VALUE_REAL;
  v.flags = 0;
  v.real = n;
  return v;
}

SValue MakeUndefined() {
  SValue v;
  v.kind = VALUE_UNDEFINED;
  v.flags = 0;
  v.v64 = 0;
  return v;
}

// The wrapper array of lua_ptr: the payload in [0, 0], the kind in [1, 0].
void MakeWrapper(SValue* result, const SValue* payload, const SValue* kind) {
  // Built in a local so that payload and kind are read before the old result is released. The
  // final plain assignment hands the array over, so local must not be freed.
  SValue local;
  local.kind = VALUE_UNDEFINED;
  local.flags = 0;
  local.v64 = 0;
  Value_AssignIndexed(&local, payload, 0);
  Value_AssignIndexed(&local, kind, ARRAY_ROW_STRIDE);
  Value_Free(result);
  *result = local;
}

// Treats out as uninitialised and never frees what it held; callers pass a fresh local. An unknown
// tag gives undefined and consumes nothing beyond the tag byte.
void ReadTagged(IBuffer* buffer, SValue* out) {
  out->flags = 0;
  double tagNumber = 0;
  IBuffer_ReadNumber(buffer, eBuffer_U8, &tagNumber);
  const int tag = static_cast<int>(tagNumber);
  switch (tag) {
    case kBoolean:
      if (!buffer->Read(eBuffer_Bool, out)) *out = MakeReal(0);
      return;
    case kInt32:
      if (!buffer->Read(eBuffer_S32, out)) *out = MakeReal(0);
      return;
    case kInt64:
    case kHandle2:
    case kHandle3: {
      double low = 0, high = 0;
      IBuffer_ReadNumber(buffer, eBuffer_U32, &low);
      IBuffer_ReadNumber(buffer, eBuffer_S32, &high);
      // The low half is unsigned and the high half signed: high 1 and low 5 join to 4294967301.
      const int64_t joined =
          static_cast<int64_t>(static_cast<uint64_t>(static_cast<int64_t>(high)) << 32 | static_cast<uint64_t>(low));
      if (tag == kInt64) {
        out->kind = VALUE_INT64;
        out->v64 = joined;
        return;
      }
      const SValue payload = MakeReal(static_cast<double>(joined));
      const SValue kind = MakeReal(tag == kHandle2 ? 2 : 3);
      // MakeWrapper frees its result first, so out must hold a harmless kind by then.
      out->kind = VALUE_UNDEFINED;
      out->v64 = 0;
      MakeWrapper(out, &payload, &kind);
      return;
    }
    case kReal:
      if (!buffer->Read(eBuffer_F64, out)) *out = MakeReal(0);
      return;
    case kString:
      if (!buffer->Read(eBuffer_String, out)) Value_InitString(out, "");
      return;
    default:
      out->kind = VALUE_UNDEFINED;
      out->v64 = 0;
      return;
  }
}

}  // namespace modding
