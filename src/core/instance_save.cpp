// The saved-game record of an instance: 64 typed 4-byte fields, then the
// instance variables.
#include <vector>

#include "core/console.h"
#include "core/ibuffer.h"
#include "core/instance.h"
#include "core/instance_index.h"
#include "core/value_text.h"
#include "core/variables.h"

namespace {

// The kind fixes both the type a field has in the buffer and how it is converted when read.
// Integers and flags are stored alike and differ only on reading, where a flag is reduced to 0 or
// 1.
enum FieldKind { kInt, kFlag, kFloat, kColour };


int TypeOf(FieldKind kind) { return kind == kFloat ? eBuffer_F32 : kind == kColour ? eBuffer_U32 : eBuffer_S32; }

// The fields in record order, for writing (numbers) and reading (kinds).
struct SFields {
  // A double holds every int32_t, uint32_t and float exactly, so one array can carry all the kinds
  // without loss.
  double values[64];
  FieldKind kinds[64];
  int count = 0;
  // Does not check for room: a field added to Collect beyond the 64th needs larger arrays here and
  // a larger read array in Deserialise.
  void Add(FieldKind kind, double value) {
    kinds[count] = kind;
    values[count++] = value;
  }
};

// The order of these calls is the record's layout. Deserialise stores the fields by hand in the
// same order, so a field added, moved or given another kind here must change there too.
void Collect(const CInstance& i, SFields* f) {
  f->Add(kInt, i.id);
  f->Add(kFlag, i.m_deactivated);
  f->Add(kInt, i.object_index);
  f->Add(kInt, i.sprite_index);
  for (float v : {i.image_index, i.image_speed, i.image_xscale, i.image_yscale, i.image_angle, i.image_alpha})
    f->Add(kFloat, v);
  f->Add(kColour, i.image_blend);
  f->Add(kInt, i.mask_index);
  f->Add(kFloat, i.depth);
  f->Add(kFlag, i.m_precise);
  for (float v : {i.x, i.y, i.xstart, i.ystart, i.xprevious, i.yprevious, i.direction, i.speed, i.friction,
                  i.gravity_direction, i.gravity, i.hspeed, i.vspeed})
    f->Add(kFloat, v);
  // Left, right, top, bottom: not the member order of SBoundingBox.
  for (int32_t v : {i.m_bbox.left, i.m_bbox.right, i.m_bbox.top, i.m_bbox.bottom}) f->Add(kInt, v);
  f->Add(kFlag, i.visible);
  f->Add(kFlag, i.solid);
  f->Add(kFlag, i.persistent);
  // The other fields number 52, which leaves room for 12 alarms.
  for (int32_t a : i.alarm) f->Add(kInt, a);
  f->Add(kFlag, i.m_marked);
  f->Add(kInt, i.path_index);
  for (float v : {i.path_position, i.path_positionprevious, i.path_speed, i.path_scale, i.path_orientation})
    f->Add(kFloat, v);
  f->Add(kInt, i.path_endaction);
  f->Add(kFloat, i.m_pathStartX);
  f->Add(kFloat, i.m_pathStartY);
  f->Add(kInt, i.timeline_index);
  f->Add(kFloat, i.m_timelineValue);
  f->Add(kFloat, i.timeline_position);
  f->Add(kFloat, i.timeline_speed);
  f->Add(kFlag, i.timeline_running);
  f->Add(kFlag, i.timeline_loop);
  f->Add(kFlag, i.m_timelineFlag);
  f->Add(kInt, i.m_layer);
}

// Looks a variable up without creating it. When the instance has a slot array the map is not
// consulted; null means that the slot lies past the array or has no cell.
const SValue* Peek(VXObjectBase* object, int32_t slot) {
  if (object->m_slots != nullptr) return slot < object->m_slotCount ? &object->m_slots[slot] : nullptr;
  if (object->m_variables == nullptr) return nullptr;
  SValue** cell = object->m_variables->FindValue(slot);
  return cell != nullptr ? *cell : nullptr;
}

void FreeAll(std::vector<SValue>& values) {
  for (SValue& v : values) Value_Free(&v);
}

}  // namespace

void CInstance::Serialise(IBuffer* buffer) {
  // The box is saved as it stands, so a stale one is computed first.
  if (m_bboxDirty != 0) ComputeBoundingBox(true);
  SFields f;
  Collect(*this, &f);
  for (int n = 0; n < f.count; ++n) IBuffer_WriteNumber(buffer, TypeOf(f.kinds[n]), f.values[n]);
  // The record then ends without a variable count. Deserialise makes the same test on its own
  // instance, so both sides must agree on whether there are slots.
  if (m_slotCount <= 0) return;
  // The program-wide count, not the instance's own: with a count of 5 and an array of 3 slots,
  // slots 3 and 4 are written as unset.
  const int32_t count = Variable_InstanceSlotCount();
  IBuffer_WriteNumber(buffer, eBuffer_S32, count);
  SValue unset;
  unset.v64 = 0;
  unset.flags = 0;
  unset.kind = VALUE_UNSET;
  for (int32_t slot = 0; slot < count; ++slot) {
    const SValue* cell = Peek(this, slot);
    Value_WriteToBuffer(cell != nullptr ? cell : &unset, buffer);
  }
}

bool CInstance::Deserialise(IBuffer* buffer, bool join) {
  // Everything is read before anything is stored.
  SFields f;
  // Only the kinds and the count are used here; the values collected are the instance's present
  // ones and are ignored.
  Collect(*this, &f);
  double read[64];
  for (int n = 0; n < f.count; ++n) {
    SValue value;
    value.v64 = 0;
    value.flags = 0;
    value.kind = VALUE_UNDEFINED;
    if (!buffer->Read(TypeOf(f.kinds[n]), &value)) {
      g_RunnerLog->Output("game_load: the saved instance record ends early - nothing loaded\n");
      return false;
    }
    switch (f.kinds[n]) {
      case kInt: read[n] = Arg_GetInt32(&value, 0); break;
      case kFlag: read[n] = Arg_GetBool(&value, 0) ? 1 : 0; break;
      case kFloat: read[n] = Arg_GetFloat(&value, 0); break;
      case kColour: read[n] = Arg_GetUInt32(&value, 0); break;
    }
    Value_Free(&value);
  }
  std::vector<SValue> values;
  if (m_slotCount > 0) {
    SValue value;
    value.v64 = 0;
    value.flags = 0;
    value.kind = VALUE_UNDEFINED;
    const bool ok = buffer->Read(eBuffer_S32, &value);
    const int32_t saved = ok ? Arg_GetInt32(&value, 0) : -1;
    Value_Free(&value);
    if (!ok) {
      g_RunnerLog->Output("game_load: the saved instance record ends early - nothing loaded\n");
      return false;
    }
    const int32_t count = Variable_InstanceSlotCount();
    // Variables are saved by slot number without names, so a differing count would put values in
    // the wrong slots.
    if (saved != count) {
      g_RunnerLog->Output(
          "game_load variable mismatch - the saved instance has %d variables, the game has %d: nothing loaded\n",
          saved, count);
      return false;
    }
    values.resize(static_cast<size_t>(count));
    for (int32_t n = 0; n < count; ++n) {
      SValue& v = values[static_cast<size_t>(n)];
      v.v64 = 0;
      v.flags = 0;
      v.kind = VALUE_UNDEFINED;
      if (!Value_ReadFromBuffer(&v, buffer)) {
        // Keeps just the values read so far for freeing: a failure at n = 2 leaves entries 0 and
        // 1.
        values.resize(static_cast<size_t>(n));
        FreeAll(values);
        g_RunnerLog->Output("game_load: a saved instance variable is broken - nothing loaded\n");
        return false;
      }
    }
  }

  // From here on nothing fails. Each call of next takes one field, so the stores must stay in
  // Collect's order.
  int at = 0;
  auto next = [&]() { return read[at++]; };
  auto nextInt = [&]() { return static_cast<int32_t>(next()); };
  auto nextFloat = [&]() { return static_cast<float>(next()); };
  auto nextFlag = [&]() { return static_cast<uint8_t>(next() != 0 ? 1 : 0); };
  id = nextInt();
  m_deactivated = nextFlag();
  const int32_t object = nextInt();
  // Needs m_deactivated, read just before: a deactivated instance does not join even when the
  // caller asks for it. The saved sprite, mask, depth and flags are stored afterwards and so
  // prevail over anything attaching sets.
  AttachToObject(object, join && m_deactivated == 0);
  sprite_index = nextInt();
  image_index = nextFloat();
  image_speed = nextFloat();
  image_xscale = nextFloat();
  image_yscale = nextFloat();
  image_angle = nextFloat();
  image_alpha = nextFloat();
  // Not through nextInt: a colour such as 4294967295 (0xFFFFFFFF) does not fit an int32_t.
  image_blend = static_cast<uint32_t>(next());
  mask_index = nextInt();
  depth = nextFloat();
  m_precise = nextFlag();
  for (float* v : {&x, &y, &xstart, &ystart, &xprevious, &yprevious, &direction, &speed, &friction,
                   &gravity_direction, &gravity, &hspeed, &vspeed})
    *v = nextFloat();
  m_bbox.left = nextInt();
  m_bbox.right = nextInt();
  m_bbox.top = nextInt();
  m_bbox.bottom = nextInt();
  visible = nextFlag();
  solid = nextFlag();
  persistent = nextFlag();
  for (int32_t& a : alarm) a = nextInt();
  SetMarked(nextFlag() != 0);
  path_index = nextInt();
  for (float* v : {&path_position, &path_positionprevious, &path_speed, &path_scale, &path_orientation})
    *v = nextFloat();
  path_endaction = nextInt();
  m_pathStartX = nextFloat();
  m_pathStartY = nextFloat();
  timeline_index = nextInt();
  m_timelineValue = nextFloat();
  timeline_position = nextFloat();
  timeline_speed = nextFloat();
  timeline_running = nextFlag();
  timeline_loop = nextFlag();
  m_timelineFlag = nextFlag();
  m_layer = nextInt();

  // The values move into the slots, so the vector's entries are not freed afterwards.
  for (size_t n = 0; n < values.size(); ++n) {
    SValue* slot = GetSlot(static_cast<int32_t>(n));
    const uint32_t flags = slot->flags;
    Value_Free(slot);
    *slot = values[n];
    // The flags belong to the slot and outlast the change of value.
    slot->flags = flags;
    // An array read into the vector may name its vector entry as owner. That address dies with the
    // vector, so ownership passes to the slot; an array with another owner keeps it.
    if (Value_Kind(slot) == VALUE_ARRAY && slot->arr != nullptr && slot->arr->owner == &values[n])
      slot->arr->owner = slot;
  }
  // The box and its place were read with the rest.
  InstanceIndex_Touch(this);
  return true;
}
