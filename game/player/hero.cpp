/*
 * Lets the hero's scripts call engine built-ins and game scripts with plain numbers and names,
 * packing the arguments into Values and reading the answer back. Collision probes and the frame
 * count go through HeroCallReal, the input checks through Query, and the sound and creation
 * helpers through CallScript. Nothing is cached, so an answer holds only until the instance or the
 * room changes. Instances travel as numeric ids, which InstanceOf turns into pointers.
 */
#include "player/hero.h"

#include "core/instance_lists.h"
#include "game_entries.h"

namespace game::hero {

namespace {

// A built-in with number arguments, as a number; a call that sets no result
// (an argument error) reads as noone, which the probes take as nothing found.
double HeroCallReal(CInstance* self, CInstance* other, int32_t position, std::initializer_list<double> numbers) {
  return CallNumbers(self, other, position, numbers, -4.0);
}

bool Query(int32_t code, CInstance* self, CInstance* other, const char* action) {
  Value name(action), result;
  CallScript(code, self, other, result.get(), {name.get()});
  // Anything above 0.5 counts as true, the script language's own rule for numbers.
  return result.Real() > 0.5;
}

}  // namespace

// A copy of the box as it is now; after a change of position, sprite or mask it has to be fetched
// again.
Box BoxOf(CInstance* self) {
  return {Get(self, bv::bbox_left), Get(self, bv::bbox_top), Get(self, bv::bbox_right), Get(self, bv::bbox_bottom)};
}

// The answer is an id or a negative number, never a yes or no, so it must be tested as an id. With
// notme set, self is left out of the search.
double Rect(CInstance* self, CInstance* other, double x1, double y1, double x2, double y2, int32_t object,
            bool precise, bool notme) {
  return HeroCallReal(self, other, fn::collision_rectangle,
               {x1, y1, x2, y2, static_cast<double>(object), precise ? 1.0 : 0.0, notme ? 1.0 : 0.0});
}

double Point(CInstance* self, CInstance* other, double x, double y, int32_t object, bool precise, bool notme) {
  return HeroCallReal(self, other, fn::collision_point,
               {x, y, static_cast<double>(object), precise ? 1.0 : 0.0, notme ? 1.0 : 0.0});
}

double Line(CInstance* self, CInstance* other, double x1, double y1, double x2, double y2, int32_t object,
            bool precise, bool notme) {
  return HeroCallReal(self, other, fn::collision_line,
               {x1, y1, x2, y2, static_cast<double>(object), precise ? 1.0 : 0.0, notme ? 1.0 : 0.0});
}

CInstance* InstanceOf(double id) {
  // The sign is tested before truncation, which would turn -0.5 into 0. This also stops noone (-4)
  // from being looked up; callers still have to check for null.
  if (id < 0) return nullptr;
  return Instance_FindById(Real_TruncToInt32(id));
}

bool Held(CInstance* self, CInstance* other, const char* action) {
  return Query(code::ex_input_check, self, other, action);
}
bool Pressed(CInstance* self, CInstance* other, const char* action) {
  return Query(code::ex_input_check_pressed, self, other, action);
}
bool Released(CInstance* self, CInstance* other, const char* action) {
  return Query(code::ex_input_check_released, self, other, action);
}

double Run(int32_t code, CInstance* self, CInstance* other) {
  Value result;
  CallScript(code, self, other, result.get(), {});
  return result.Real();
}

// Whole-number arguments, such as the sprite Regular hands to player_skid, arrive here converted
// to double.
double Run(int32_t code, CInstance* self, CInstance* other, double argument) {
  Value arg(argument), result;
  CallScript(code, self, other, result.get(), {arg.get()});
  return result.Real();
}

void PlaySound(CInstance* self, CInstance* other, const char* name, double loop) {
  Value sound(name), looping(loop), result;
  CallScript(code::play_sound, self, other, result.get(), {sound.get(), looping.get()});
}

// A name whose file was not found beside the game has no stream, as for
// play_sound: there is nothing to stop.
void StopSound(CInstance* self, CInstance* other, const char* name) {
  Value sound(name), handle, result;
  // The name is first resolved to a handle, since the engine's stop call takes that and not the
  // name.
  CallScript(code::sound, self, other, handle.get(), {sound.get()});
  if (Value_Kind(handle.get()) != VALUE_REAL) return;
  Call(self, other, result.get(), fn::audio_stop_sound, {handle.get()});
}

double Make(CInstance* self, CInstance* other, double x, double y, int32_t object) {
  Value px(x), py(y), which(static_cast<double>(object)), made;
  CallScript(code::instance_create_ext, self, other, made.get(), {px.get(), py.get(), which.get()});
  return made.Real();
}

// The pair comes by reference because With repoints it: inside the body self is the new puff, not
// the caller, so anything needed from the caller must be read beforehand.
double Smoke(CInstance*& self, CInstance*& other, double x, double y, int32_t sprite, double speed, double xscale) {
  const double id = Make(self, other, x, y, obj::obj_smoke);
  With(self, other, Real_TruncToInt32(id), [&] {
    Set(self, bv::sprite_index, sprite);
    Set(self, bv::image_speed, speed);
    Set(self, bv::image_xscale, xscale);
  });
  return id;
}

void TakeoffPuffs(CInstance*& self, CInstance*& other) {
  // Both puffs share one reading of the position, 2 pixels below the feet. At x 100 they appear at
  // 94 and 106, the right one mirrored by its scale of -1.
  const double x = Get(self, bv::x), y = Get(self, bv::bbox_bottom) + 2;
  Smoke(self, other, x - 6, y, spr::spr_smoke_jump, 0.25, 1);
  Smoke(self, other, x + 6, y, spr::spr_smoke_jump, 0.25, -1);
}

// A failed call gives -4 and not a count; LastFrame would then compare with -5 and take the
// animation as finished.
double FrameCount(CInstance* self, CInstance* other, double sprite) {
  return HeroCallReal(self, other, fn::sprite_get_number, {sprite});
}

}  // namespace game::hero
