// Tracks and what rides them. The track pieces are plain objects whose
// one-pixel-thick masks the riders feel their way along; the animated
// marker beside them is only a picture. Two riders share one step: the
// moving rope, which waits until the hero climbs the rope hanging from it
// and then runs along the track taking rope and hero with it, and the
// moving saw, which sets off towards the hero by itself and keeps a saw
// blade over or under it. The climbable rope carries a climbing hero by its
// carrier's move of the step and tells the carrier that the hero has taken
// hold.
#include <cmath>

#include "objects/gadgets_script.h"

using namespace game;
using namespace game::ob;

namespace {

// --------------------------------------------------------- track following

struct TracksProbe {
  double dx, dy;
};
struct Heading {
  double h;
  TracksProbe straight, diagonal1, diagonal2, side1, side2;
  double turn1, turn2, back;
};

// For each heading (0 right, 90 up, 180 left, 270 down; y grows down): the
// pixels tried in order around the rider's centre, the headings the two
// side rules turn to and the one taken at a dead end. Straight on wins over
// a bend, a bend onward over a turn; moving sideways the upper side is
// tried first, moving up or down the left one.
constexpr Heading kHeadings[] = {
    {0, {1, 0}, {1, -1}, {1, 1}, {0, -1}, {0, 1}, 90, 270, 180},
    {90, {0, -1}, {-1, -1}, {1, -1}, {-1, 0}, {1, 0}, 180, 0, 270},
    {180, {-1, 0}, {-1, -1}, {-1, 1}, {0, -1}, {0, 1}, 90, 270, 0},
    {270, {0, 1}, {-1, 1}, {1, 1}, {-1, 0}, {1, 0}, 180, 0, 90},
};

// A single pixel of any active track piece's mask under the point at
// (dx, dy) from the middle of the rider's sprite.
bool OnTrack(CInstance* self, CInstance* other, const TracksProbe& p) {
  const double cx = self->x + p.dx;
  const double cy = self->y + BuiltinReal(self, bv::sprite_height) / 2.0 + p.dy;
  return fx::CallReal(self, other, fn::collision_point,
                      {Num(cx), Num(cy), Num(obj::obj_pathparent), Num(1), Num(0)}) > 0.5;
}

void MoveBy(CInstance* self, const TracksProbe& p) {
  self->SetPosition(static_cast<float>(self->x + p.dx), self->y);
  self->SetPosition(self->x, static_cast<float>(self->y + p.dy));
}

// One pixel along the track per step while the rider runs (ready exactly
// 1, not merely true), then the carried instance kept active.
void TrackStep(CInstance* self, CInstance* other, int32_t carried, Frame& vd_frame_) {
  VD_LINE(1);
  SValue* ready = Slot(self, iv::ready);
  if (fx::IsNumber(*ready) && Eq(Value_ToReal(ready), 1)) {
    VD_LINE(2);
    const double h = std::trunc(Var(self, iv::direct));
    for (const Heading& row : kHeadings) {
      if (h != row.h) continue;
      if (OnTrack(self, other, row.straight)) {
        MoveBy(self, row.straight);
      } else if (OnTrack(self, other, row.diagonal1)) {
        MoveBy(self, row.diagonal1);
      } else if (OnTrack(self, other, row.diagonal2)) {
        MoveBy(self, row.diagonal2);
      } else if (OnTrack(self, other, row.side1)) {
        MoveBy(self, row.side1);
        SetVar(self, iv::direct, row.turn1);
      } else if (OnTrack(self, other, row.side2)) {
        MoveBy(self, row.side2);
        SetVar(self, iv::direct, row.turn2);
      } else {
        SetVar(self, iv::direct, row.back);
      }
      break;
    }
  }
  VD_LINE(3);
  SValue* held = Slot(self, carried);
  if (fx::IsNumber(*held) && Eq(Value_ToReal(held), -1)) return;
  fx::CallReal(self, other, fn::instance_activate_object, {*held});
}

// The carried instance, or null while it is not made yet or when it no
// longer exists: then the rider leaves it alone rather than stop the game
// on a missing instance.
CInstance* Carried(CInstance* self, int32_t carried) {
  if (Eq(Var(self, carried), -1)) return nullptr;
  return gd::Live(Var(self, carried));
}

// Made a moment after the rider, 14 pixels under its top, and told whose it
// is.
void MakeCarried(CInstance* self, CInstance* other, int32_t carried, int32_t object, bool rope) {
  const double made = CreateExt(self, other, self->x, self->y + 14.0, object);
  SetVar(self, carried, made);
  CInstance* s = self;
  CInstance* o = other;
  With(s, o, static_cast<int32_t>(made), [&] {
    SetVar(s, iv::parent, o->id);
    if (rope) s->SetImageYScale(static_cast<float>(Var(o, iv::ropelength)));
  });
}

bool InView(CInstance* self, CInstance* other) { return !(fx::ScriptReal(code::outside_view, self, other, {}) > 0.5); }

void DrawBody(CInstance* self, CInstance* other) {
  fx::CallReal(self, other, fn::draw_sprite, {Num(self->sprite_index), Num(-1), Num(self->x), Num(self->y)});
}

}  // namespace

// ------------------------------------------------------------ track pieces

void vdl_Object_obj_path_Create_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_path_Create_0");
  VD_LINE(1);
  self->image_speed = 0.15f;
}

void vdl_Object_obj_path_h_Create_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_path_h_Create_0");
  VD_LINE(1);
  SetVar(self, iv::endpath, 0);
}

// ------------------------------------------------------------ moving rope

void vdl_Object_obj_movingrope_Create_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_movingrope_Create_0");
  VD_LINE(1);
  SetVar(self, iv::ready, 0);
  SetVar(self, iv::direct, 0);
  SetVar(self, iv::ropelength, 4);
  self->image_speed = 0.1f;
  SetVar(self, iv::rope, -1);
  VD_LINE(6);
  self->SetAlarm(0, 2);
  self->SetAlarm(1, 7);
}

void vdl_Object_obj_movingrope_Alarm_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_movingrope_Alarm_0");
  VD_LINE(1);
  MakeCarried(self, other, iv::rope, obj::obj_rope, true);
}

// The engine is heard only once the rope runs, and only in view.
void vdl_Object_obj_movingrope_Alarm_1(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_movingrope_Alarm_1");
  VD_LINE(1);
  if (Truthy(self, iv::ready) && InView(self, other)) gd::PlaySound(self, other, "engine");
  VD_LINE(2);
  self->SetAlarm(1, 15);
}

void vdl_Object_obj_movingrope_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_movingrope_Step_0");
  TrackStep(self, other, iv::rope, vd_frame_);
}

// Waiting, the rider starts once a climbing hero has marked its rope and
// moves from the next step; running, it keeps the rope under itself.
void vdl_Object_obj_movingrope_Step_2(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_movingrope_Step_2");
  VD_LINE(1);
  CInstance* rope = Carried(self, iv::rope);
  if (rope == nullptr) return;
  VD_LINE(2);
  if (!Truthy(self, iv::ready)) {
    if (Truthy(rope, iv::ison)) SetVar(self, iv::ready, 1);
    return;
  }
  VD_LINE(3);
  rope->SetPosition(self->x, rope->y);
  rope->SetPosition(rope->x, static_cast<float>(self->y + 14.0));
}

// The body, then a segment per 16 pixels of rope, the lowest with its end
// picture.
void vdl_Object_obj_movingrope_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_movingrope_Draw_0");
  VD_LINE(1);
  DrawBody(self, other);
  VD_LINE(2);
  SetVar(self, iv::a, Var(self, iv::ropelength));
  SetVar(self, iv::b, 16);
  VD_LINE(3);
  while (Gt(Var(self, iv::a), 0)) {
    const double frame = Eq(Var(self, iv::a), 1) ? 1 : 0;
    fx::CallReal(self, other, fn::draw_sprite,
                 {Num(spr::spr_movingrope_rope), Num(frame), Num(self->x), Num(self->y + Var(self, iv::b) - 2)});
    SetVar(self, iv::a, Var(self, iv::a) - 1);
    SetVar(self, iv::b, Var(self, iv::b) + 16);
  }
}

// ------------------------------------------------------------- moving saw

void vdl_Object_obj_movingsaw_Create_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_movingsaw_Create_0");
  VD_LINE(1);
  SetVar(self, iv::ready, 0);
  SetVar(self, iv::direct, 0);
  SetVar(self, iv::sawdir, 0);
  self->image_speed = 0.3f;
  SetVar(self, iv::saw, -1);
  VD_LINE(6);
  self->SetAlarm(0, 1);
  self->SetAlarm(1, 15);
  self->SetAlarm(10, 2);
}

void vdl_Object_obj_movingsaw_Alarm_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_movingsaw_Alarm_0");
  VD_LINE(1);
  MakeCarried(self, other, iv::saw, obj::obj_sawblade, false);
}

// The engine runs from the start, waiting or not, whenever in view.
void vdl_Object_obj_movingsaw_Alarm_1(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_movingsaw_Alarm_1");
  VD_LINE(1);
  if (InView(self, other)) gd::PlaySound(self, other, "engine");
  VD_LINE(2);
  self->SetAlarm(1, 7);
}

// Off towards the hero along the horizontal; leftwards with no hero or
// with the hero straight above or below.
void vdl_Object_obj_movingsaw_Alarm_10(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_movingsaw_Alarm_10");
  VD_LINE(1);
  if (Truthy(self, iv::ready)) return;
  VD_LINE(2);
  SetVar(self, iv::ready, 1);
  VD_LINE(3);
  if (!Exists(self, other, obj::obj_player)) {
    SetVar(self, iv::direct, 180);
    return;
  }
  VD_LINE(4);
  SetVar(self, iv::direct, Gt(HeroGet(bv::x), self->x) ? 0 : 180);
}

void vdl_Object_obj_movingsaw_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_movingsaw_Step_0");
  TrackStep(self, other, iv::saw, vd_frame_);
}

// The blade over the saw (sawdir 0), hanging under it (1), or following it
// only sideways (anything else).
void vdl_Object_obj_movingsaw_Step_2(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_movingsaw_Step_2");
  VD_LINE(1);
  CInstance* blade = Carried(self, iv::saw);
  if (blade == nullptr) return;
  VD_LINE(2);
  blade->SetPosition(self->x, blade->y);
  VD_LINE(3);
  const double side = Var(self, iv::sawdir);
  if (Eq(side, 0)) {
    blade->SetPosition(blade->x, static_cast<float>(self->y - 28.0));
  } else if (Eq(side, 1)) {
    VD_LINE(4);
    blade->SetPosition(blade->x, static_cast<float>(self->y + 14.0));
    blade->SetSpriteIndex(spr::spr_movingsaw_down);
  }
}

void vdl_Object_obj_movingsaw_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_movingsaw_Draw_0");
  VD_LINE(1);
  DrawBody(self, other);
}

// ----------------------------------------------------------- climbable rope

void vdl_Object_obj_rope_Create_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_rope_Create_0");
  VD_LINE(1);
  SetVar(self, iv::parent, -1);
  SetVar(self, iv::ison, 0);
}

// A climbing hero moves with the carrier's move of this step unless the
// middle of his box (4 rows off at top and bottom) is in a wall; the rope
// is marked as taken either way. A rope that no carrier owns (parent -1)
// measures its own move, which is none in the collision stage.
void vdl_Object_obj_rope_Collision_25(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_rope_Collision_25");
  VD_LINE(1);
  constexpr int32_t hero = obj::obj_player;
  if (!Exists(self, other, hero)) return;
  VD_LINE(2);
  if (!Eq(HeroVar(iv::action), 5)) return;
  VD_LINE(3);
  const double left = HeroGet(bv::bbox_left), right = HeroGet(bv::bbox_right);
  const double top = HeroGet(bv::bbox_top) + 4, bottom = HeroGet(bv::bbox_bottom) - 4;
  if (!Hits(self, other, left, top, right, bottom, obj::obj_solid, Mode::Precise) &&
      !Hits(self, other, left, top, right, bottom, obj::obj_platformparent_solid, Mode::Precise)) {
    VD_LINE(4);
    const double owner = Var(self, iv::parent);
    CInstance* carrier = Eq(owner, -1) ? self : gd::Live(owner);
    if (carrier != nullptr) {
      SetTargetBuiltin(hero, bv::x, HeroGet(bv::x) + (carrier->x - carrier->xprevious));
      SetTargetBuiltin(hero, bv::y, HeroGet(bv::y) + (carrier->y - carrier->yprevious));
    }
  }
  VD_LINE(5);
  SetVar(self, iv::ison, 1);
}
