// The instance group of the built-in variables: the fields of the instance
// the access is made on, through its setters where a change has
// consequences (the bounding box, the motion pair, the path clamps), and
// six values of the game state registered among them.
#include <cmath>

#include "core/builtin.h"
#include "builtins/builtin_variables.h"
#include "builtins/builtins.h"
#include "core/instance.h"
#include "core/net_link.h"
#include "core/render_link.h"
#include "core/value.h"
#include "data/room.h"
#include "render/display.h"
#include "run/game_step.h"
#include "run/layers.h"
#include "run/step_events.h"

namespace {

// ---- field templates

template <float CInstance::*F>
bool GetReal(CInstance* self, int32_t, SValue* out) {
  // Variable_Instance gives null for a null self and for an object of another kind. The accessor
  // then returns false before it touches out, so the caller must check the result before using the
  // value. The field setters below start with the same check.
  CInstance* instance = Variable_Instance(self);
  if (instance == nullptr) return false;
  Result_SetReal(out, instance->*F);
  return true;
}

// Stored only: nothing else happens.
template <float CInstance::*F>
bool SetReal(CInstance* self, int32_t, SValue* value) {
  // Meant for fields that nothing else is derived from. A field that has to stay in step with
  // others, such as hspeed with direction and speed, is registered with SetRealThrough instead.
  CInstance* instance = Variable_Instance(self);
  if (instance == nullptr) return false;
  // Single precision holds whole numbers exactly only up to 16777216, so an assigned 16777217
  // reads back as 16777216.
  instance->*F = static_cast<float>(Variable_Number(value));
  return true;
}

// Through the instance's setter.
template <void (CInstance::*M)(float)>
bool SetRealThrough(CInstance* self, int32_t, SValue* value) {
  // The setter M is a template argument, so one body serves all the variables of this sort and a
  // table row picks the method. The number is narrowed to float before M sees it.
  CInstance* instance = Variable_Instance(self);
  if (instance == nullptr) return false;
  (instance->*M)(static_cast<float>(Variable_Number(value)));
  return true;
}

template <int32_t CInstance::*F>
bool GetInt(CInstance* self, int32_t, SValue* out) {
  CInstance* instance = Variable_Instance(self);
  if (instance == nullptr) return false;
  Result_SetReal(out, instance->*F);
  return true;
}

// Narrowed to single precision and rounded, stored.
template <int32_t CInstance::*F>
bool SetFloatRounded(CInstance* self, int32_t, SValue* value) {
  CInstance* instance = Variable_Instance(self);
  if (instance == nullptr) return false;
  // Ties go to the even number in the default rounding mode: 2.5 stores 2 and 3.5 stores 4.
  instance->*F = Variable_RoundFloatInt(Variable_Number(value));
  return true;
}

template <uint8_t CInstance::*F>
bool GetFlag(CInstance* self, int32_t, SValue* out) {
  CInstance* instance = Variable_Instance(self);
  if (instance == nullptr) return false;
  // A byte other than 0 reads as exactly 1, whatever number it holds.
  Result_SetReal(out, instance->*F != 0 ? 1.0 : 0.0);
  return true;
}

// Rule decides which numbers count as true and is chosen per row in kFieldRows: Variable_RuleI for
// solid, visible and persistent, Variable_RuleR for the two timeline flags. Changing a row's rule
// changes what scripts can assign to get true.
template <uint8_t CInstance::*F, bool (*Rule)(double)>
bool SetFlag(CInstance* self, int32_t, SValue* value) {
  CInstance* instance = Variable_Instance(self);
  if (instance == nullptr) return false;
  instance->*F = Rule(Variable_Number(value)) ? 1 : 0;
  return true;
}

template <int32_t SBoundingBox::*Side>
bool GetBoxSide(CInstance* self, int32_t, SValue* out) {
  CInstance* instance = Variable_Instance(self);
  if (instance == nullptr) return false;
  // The box is worked out on demand. Without this test, a side read after a change that marked the
  // box dirty would still be the one from before the change.
  if (instance->m_bboxDirty) instance->ComputeBoundingBox(true);
  Result_SetReal(out, instance->m_bbox.*Side);
  return true;
}

// ---- position, alarms, depth, sprite and image

bool SetX(CInstance* self, int32_t, SValue* value) {
  CInstance* instance = Variable_Instance(self);
  if (instance == nullptr) return false;
  // The current y is passed along so that only x changes. Writing the field directly would bypass
  // whatever SetPosition keeps up to date for the instance.
  instance->SetPosition(static_cast<float>(Variable_Number(value)), instance->y);
  return true;
}

bool SetY(CInstance* self, int32_t, SValue* value) {
  CInstance* instance = Variable_Instance(self);
  if (instance == nullptr) return false;
  instance->SetPosition(instance->x, static_cast<float>(Variable_Number(value)));
  return true;
}

bool GetAlarm(CInstance* self, int32_t index, SValue* out) {
  CInstance* instance = Variable_Instance(self);
  if (instance == nullptr) return false;
  // The alarm accessors are the only ones in this table that use the index argument; the others
  // leave it unnamed and ignore it. Reading and writing pass it through the same
  // Variable_IndexOrZero call, so both reach the same alarm for a given index.
  Result_SetReal(out, instance->GetAlarm(Variable_IndexOrZero(index, INSTANCE_ALARM_COUNT)));
  return true;
}

bool SetAlarm(CInstance* self, int32_t index, SValue* value) {
  CInstance* instance = Variable_Instance(self);
  if (instance == nullptr) return false;
  // The count is rounded, not truncated: 9.7 sets the alarm to 10.
  instance->SetAlarm(Variable_IndexOrZero(index, INSTANCE_ALARM_COUNT), Variable_RoundFloatInt(Variable_Number(value)));
  return true;
}

// A new depth moves the instance's layer placement and queues it for the
// room's depth order; the same depth changes nothing.
bool SetDepth(CInstance* self, int32_t, SValue* value) {
  CInstance* instance = Variable_Instance(self);
  if (instance == nullptr) return false;
  // Narrowed before the comparison, because the field is a float. A double 0.1 never equals the
  // stored 0.1f, so comparing unnarrowed would make a repeated assignment of 0.1 look like a
  // change and queue the instance every time.
  const float depth = static_cast<float>(Variable_Number(value));
  if (depth == instance->depth) return true;
  // Stored before the two calls, which receive only the instance and so can learn the new depth
  // only from this field.
  instance->depth = depth;
  Layer_InstanceDepthChanged(Run_CurrentRoom, instance);
  Run_QueueDepthChange(instance);
  return true;
}

// Truncated, not rounded.
bool SetSpriteIndex(CInstance* self, int32_t, SValue* value) {
  CInstance* instance = Variable_Instance(self);
  if (instance == nullptr) return false;
  instance->SetSpriteIndex(Value_ToInt32(value));
  return true;
}

bool SetMaskIndex(CInstance* self, int32_t, SValue* value) {
  CInstance* instance = Variable_Instance(self);
  if (instance == nullptr) return false;
  // Rounded, unlike sprite_index: assigning 2.7 gives mask 3 here but sprite 2 there.
  instance->SetMaskIndex(Variable_RoundFloatInt(Variable_Number(value)));
  return true;
}

// The frame while animation is stopped, else -1.
bool GetImageSingle(CInstance* self, int32_t, SValue* out) {
  CInstance* instance = Variable_Instance(self);
  if (instance == nullptr) return false;
  // Only a speed of exactly 0 counts as stopped; an animation running backwards at a negative
  // speed also reads -1.
  Result_SetReal(out, instance->image_speed == 0.0f ? instance->image_index : -1.0f);
  return true;
}

// A frame of 0 or more stops animation on it; a negative number restarts
// animation at speed 1 and keeps the frame.
bool SetImageSingle(CInstance* self, int32_t, SValue* value) {
  CInstance* instance = Variable_Instance(self);
  if (instance == nullptr) return false;
  const double frame = Variable_Number(value);
  // The sign is tested on the number before narrowing. Assigning 2 sets image_index 2 and
  // image_speed 0, so the variable reads back 2; assigning -1 sets image_speed 1, so it reads back
  // -1 while the frame stays where it was.
  if (frame < 0.0) {
    instance->image_speed = 1.0f;
  } else {
    instance->image_index = static_cast<float>(frame);
    instance->image_speed = 0.0f;
  }
  return true;
}

bool GetImageNumber(CInstance* self, int32_t, SValue* out) {
  CInstance* instance = Variable_Instance(self);
  if (instance == nullptr) return false;
  Result_SetReal(out, instance->GetImageNumber());
  return true;
}

// The sprite's size or origin times the instance's scale; 0 without a
// sprite.
enum class SpriteMeasure { Width, Height, XOffset, YOffset };

// M is a constant of each instantiation, so the switch always takes the same branch in a given
// function and the four variables share the sprite lookup.
template <SpriteMeasure M>
bool GetSpriteMeasure(CInstance* self, int32_t, SValue* out) {
  CInstance* instance = Variable_Instance(self);
  if (instance == nullptr) return false;
  double measure = 0.0;
  CSprite* sprite = Sprite_Data(instance->sprite_index);
  if (sprite != nullptr) {
    SSpriteInfo info{};
    CSprite_GetInfo(sprite, &info);
    switch (M) {
      // The scale's sign is kept: a sprite 32 wide at image_xscale -2 measures -64. The product is
      // taken in double, so it is not rounded to float.
      case SpriteMeasure::Width: measure = static_cast<double>(info.width) * instance->image_xscale; break;
      case SpriteMeasure::Height: measure = static_cast<double>(info.height) * instance->image_yscale; break;
      case SpriteMeasure::XOffset: measure = static_cast<double>(info.originX) * instance->image_xscale; break;
      case SpriteMeasure::YOffset: measure = static_cast<double>(info.originY) * instance->image_yscale; break;
    }
  }
  Result_SetReal(out, measure);
  return true;
}

// Read back as an unsigned 32-bit number.
bool GetImageBlend(CInstance* self, int32_t, SValue* out) {
  CInstance* instance = Variable_Instance(self);
  if (instance == nullptr) return false;
  // The cast keeps a blend with its top bit set from reading as negative: all 32 bits set gives
  // 4294967295, not -1.
  Result_SetReal(out, static_cast<uint32_t>(instance->image_blend));
  return true;
}

bool SetImageBlend(CInstance* self, int32_t, SValue* value) {
  CInstance* instance = Variable_Instance(self);
  if (instance == nullptr) return false;
  // The number passes through float and a signed integer first. Colours up to 16777215 survive
  // this exactly, while larger numbers can lose low bits. Assigning -1 wraps to 4294967295.
  instance->image_blend = static_cast<uint32_t>(Variable_RoundFloatInt(Variable_Number(value)));
  return true;
}

// ---- the layer

// The layer's id; -1 on none, on a layer no longer found and on a layer the
// room made for a depth.
bool GetLayer(CInstance* self, int32_t, SValue* out) {
  CInstance* instance = Variable_Instance(self);
  if (instance == nullptr) return false;
  // The layer is looked up by id rather than held by pointer, so a layer that has since gone gives
  // null here. The m_onLayer test comes first because m_layer is meaningful only while the
  // instance is on a layer.
  const CLayer* layer = instance->m_onLayer != 0 ? Layer_GetFromID(Run_CurrentRoom, instance->m_layer) : nullptr;
  Result_SetReal(out, layer != nullptr && !layer->m_dynamic ? instance->m_layer : -1);
  return true;
}

// Off its layer, then onto the layer of that id when the room has one.
bool SetLayer(CInstance* self, int32_t, SValue* value) {
  CInstance* instance = Variable_Instance(self);
  if (instance == nullptr) return false;
  const int32_t id = Real_TruncToInt32(Variable_Number(value));
  CRoom* room = Run_CurrentRoom;
  // Without a current room the assignment is accepted but changes nothing.
  if (room == nullptr) return true;
  // Removal comes first so that the instance is never on two layers at once. It happens even when
  // the id names the present layer, which takes the instance off and adds it again, and an unknown
  // id leaves it on none.
  Layer_RemoveInstance(room, instance);
  if (CLayer* layer = Layer_GetFromID(room, id)) Layer_AddInstance(room, layer, instance);
  return true;
}

// ---- game state registered in this group

bool GetAsyncLoad(CInstance*, int32_t, SValue* out) {
  // The getters of this section ignore the instance, so they succeed even when self is null or of
  // another kind.
  Result_SetReal(out, g_AsyncLoad);
  return true;
}

bool GetEventData(CInstance*, int32_t, SValue* out) {
  Result_SetReal(out, g_EventDataMap);
  return true;
}

bool GetIapData(CInstance*, int32_t, SValue* out) {
  Result_SetReal(out, g_IapDataMap);
  return true;
}

bool GetDisplayAA(CInstance*, int32_t, SValue* out) {
  Result_SetReal(out, g_Display.antialiasMask);
  return true;
}

bool GetDeltaTime(CInstance*, int32_t, SValue* out) {
  Result_SetReal(out, static_cast<double>(Run_DeltaTime));
  return true;
}

bool GetWebGLEnabled(CInstance*, int32_t, SValue* out) {
  // A constant; no state is consulted.
  Result_SetReal(out, 1.0);
  return true;
}

using I = CInstance;

// Each row gives a name, a getter and a setter, with null where the variable has no setter. A new
// variable needs only a row when one of the templates above fits it; choose a plain store only if
// no other state depends on the field.
const SBuiltinVariableRow kFieldRows[] = {
    {"x", &GetReal<&I::x>, &SetX},
    {"y", &GetReal<&I::y>, &SetY},
    {"xprevious", &GetReal<&I::xprevious>, &SetReal<&I::xprevious>},
    {"yprevious", &GetReal<&I::yprevious>, &SetReal<&I::yprevious>},
    {"xstart", &GetReal<&I::xstart>, &SetReal<&I::xstart>},
    {"ystart", &GetReal<&I::ystart>, &SetReal<&I::ystart>},
    {"hspeed", &GetReal<&I::hspeed>, &SetRealThrough<&I::SetHSpeed>},
    {"vspeed", &GetReal<&I::vspeed>, &SetRealThrough<&I::SetVSpeed>},
    {"direction", &GetReal<&I::direction>, &SetRealThrough<&I::SetDirection>},
    {"speed", &GetReal<&I::speed>, &SetRealThrough<&I::SetSpeed>},
    {"friction", &GetReal<&I::friction>, &SetReal<&I::friction>},
    {"gravity", &GetReal<&I::gravity>, &SetReal<&I::gravity>},
    {"gravity_direction", &GetReal<&I::gravity_direction>, &SetReal<&I::gravity_direction>},
    {"object_index", &GetInt<&I::object_index>, nullptr},
    {"id", &GetInt<&I::id>, nullptr},
    {"alarm", &GetAlarm, &SetAlarm},
    {"solid", &GetFlag<&I::solid>, &SetFlag<&I::solid, &Variable_RuleI>},
    {"visible", &GetFlag<&I::visible>, &SetFlag<&I::visible, &Variable_RuleI>},
    {"persistent", &GetFlag<&I::persistent>, &SetFlag<&I::persistent, &Variable_RuleI>},
    {"depth", &GetReal<&I::depth>, &SetDepth},
    {"bbox_left", &GetBoxSide<&SBoundingBox::left>, nullptr},
    {"bbox_right", &GetBoxSide<&SBoundingBox::right>, nullptr},
    {"bbox_top", &GetBoxSide<&SBoundingBox::top>, nullptr},
    {"bbox_bottom", &GetBoxSide<&SBoundingBox::bottom>, nullptr},
    {"sprite_index", &GetInt<&I::sprite_index>, &SetSpriteIndex},
    {"image_index", &GetReal<&I::image_index>, &SetReal<&I::image_index>},
    {"image_single", &GetImageSingle, &SetImageSingle},
    {"image_number", &GetImageNumber, nullptr},
    {"sprite_width", &GetSpriteMeasure<SpriteMeasure::Width>, nullptr},
    {"sprite_height", &GetSpriteMeasure<SpriteMeasure::Height>, nullptr},
    {"sprite_xoffset", &GetSpriteMeasure<SpriteMeasure::XOffset>, nullptr},
    {"sprite_yoffset", &GetSpriteMeasure<SpriteMeasure::YOffset>, nullptr},
    {"image_xscale", &GetReal<&I::image_xscale>, &SetRealThrough<&I::SetImageXScale>},
    {"image_yscale", &GetReal<&I::image_yscale>, &SetRealThrough<&I::SetImageYScale>},
    {"image_angle", &GetReal<&I::image_angle>, &SetRealThrough<&I::SetImageAngle>},
    {"image_alpha", &GetReal<&I::image_alpha>, &SetReal<&I::image_alpha>},
    {"image_blend", &GetImageBlend, &SetImageBlend},
    {"image_speed", &GetReal<&I::image_speed>, &SetReal<&I::image_speed>},
    {"mask_index", &GetInt<&I::mask_index>, &SetMaskIndex},
    {"path_index", &GetInt<&I::path_index>, nullptr},
    {"path_position", &GetReal<&I::path_position>, &SetRealThrough<&I::SetPathPosition>},
    {"path_positionprevious", &GetReal<&I::path_positionprevious>, &SetRealThrough<&I::SetPathPositionPrevious>},
    {"path_speed", &GetReal<&I::path_speed>, &SetRealThrough<&I::SetPathSpeed>},
    {"path_scale", &GetReal<&I::path_scale>, &SetReal<&I::path_scale>},
    {"path_orientation", &GetReal<&I::path_orientation>, &SetReal<&I::path_orientation>},
    {"path_endaction", &GetInt<&I::path_endaction>, &SetFloatRounded<&I::path_endaction>},
    // The index is not compared with the timelines that exist.
    {"timeline_index", &GetInt<&I::timeline_index>, &SetFloatRounded<&I::timeline_index>},
    {"timeline_position", &GetReal<&I::timeline_position>, &SetReal<&I::timeline_position>},
    {"timeline_speed", &GetReal<&I::timeline_speed>, &SetReal<&I::timeline_speed>},
    {"timeline_running", &GetFlag<&I::timeline_running>, &SetFlag<&I::timeline_running, &Variable_RuleR>},
    {"timeline_loop", &GetFlag<&I::timeline_loop>, &SetFlag<&I::timeline_loop, &Variable_RuleR>},
    {"async_load", &GetAsyncLoad, nullptr},
    {"event_data", &GetEventData, nullptr},
    {"iap_data", &GetIapData, nullptr},
};

// Kept apart from kFieldRows because these rows are registered after the physics rows.
const SBuiltinVariableRow kTailRows[] = {
    {"display_aa", &GetDisplayAA, nullptr},
    {"delta_time", &GetDeltaTime, nullptr},
    {"webgl_enabled", &GetWebGLEnabled, nullptr},
    {"layer", &GetLayer, &SetLayer},
};

}  // namespace

// The gate the instance accessors go through, here and in the physics rows. The null test must
// stay first, since m_kind is read through the pointer.
CInstance* Variable_Instance(CInstance* instance) {
  return instance != nullptr && instance->m_kind == OBJECT_KIND_INSTANCE ? instance : nullptr;
}

// A missing value counts as 0. A value that is already real is read directly, and other kinds are
// converted by Value_ToReal.
double Variable_Number(SValue* value) {
  if (value == nullptr) return 0.0;
  return Value_Kind(value) == VALUE_REAL ? value->real : Value_ToReal(value);
}

// Rounding leaves a whole number, so the truncation after it only changes the type: 1.5 gives 2,
// 0.5 gives 0 and -2.5 gives -2 in the default rounding mode.
int32_t Variable_RoundInt(double number) { return Real_TruncToInt32(std::nearbyint(number)); }

// Narrowing first can change the result: 3.4999999999 becomes 3.5 in single precision and rounds
// to 4, where Variable_RoundInt alone gives 3.
int32_t Variable_RoundFloatInt(double number) { return Variable_RoundInt(static_cast<float>(number)); }

// Registers the group in a fixed order: fields, physics, then the tail rows.
void Variable_BuiltIn_AddInstanceVars() {
  Variable_BuiltIn_AddRows(kFieldRows);
  Variable_BuiltIn_AddPhysicsVars();
  Variable_BuiltIn_AddRows(kTailRows);
}

// The table is cleared before it is filled, so calling this again rebuilds it instead of adding
// the rows a second time. The instance group goes in before the globals.
void Variable_BuiltIn_Init() {
  Variable_BuiltIn_Clear();
  Variable_BuiltIn_AddInstanceVars();
  Variable_BuiltIn_AddGlobals();
}
