// The drawing rows of the "Graphic.." family: sprite frames, backgrounds and
// the vector-sprite shape calls, with their direct-call forms.
//
// Which frame: a sub-image below 0 stands for the calling instance's
// image_index (floored by the built-ins, truncated by the direct-call
// forms); the sprite operations wrap the frame into the sprite's frames.
// The short forms draw in white with the current draw alpha; the tiled forms
// cover the current room. With the layer format a background index names a
// sprite, whose frame 0 is drawn by the matching sprite operation.
#include <cmath>
#include <cstdio>

#include "core/builtin.h"
#include "builtins/graphic_functions.h"
#include "core/error_report.h"
#include "core/instance.h"
#include "core/render_link.h"
#include "data/background.h"
#include "data/game_data.h"
#include "data/room.h"
#include "data/sprite.h"
#include "render/draw_pass.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr char kNoSprite[] = "Trying to draw non-existing sprite.";
constexpr char kNoBackground[] = "Trying to draw non-existing background.";

// The non-fatal runtime error report: the message is shown, the game goes on.
void Report(const char* text) {
  if (g_ErrorReportHooks.reportRuntime != nullptr) g_ErrorReportHooks.reportRuntime(text, false);
}

float DrawAlpha() { return Draw_GetAlpha(); }

// The current room's size, the area of the tiled forms (none without a
// room).
void RoomArea(float* width, float* height) {
  *width = Run_CurrentRoom != nullptr ? static_cast<float>(Run_CurrentRoom->m_width) : 0.0f;
  *height = Run_CurrentRoom != nullptr ? static_cast<float>(Run_CurrentRoom->m_height) : 0.0f;
}

// A negative sub-image is the instance's image_index, floored (built-ins)
// or truncated toward zero (direct-call forms).
int32_t SubImage(int32_t subimg, const CInstance* self, bool floored) {
  if (subimg >= 0) return subimg;
  if (self == nullptr) return 0;
  const double index = self->image_index;
  return Real_TruncToInt32(floored ? std::floor(index) : index);
}

// The sprite to draw, or null after the missing-sprite report.
CSprite* SpriteToDraw(int32_t index) {
  CSprite* sprite = Sprite_Data(index);
  if (sprite == nullptr) Report(kNoSprite);
  return sprite;
}

// The refusal of the forms that draw bitmap frames only.
bool RefusedKind(const CSprite* sprite, const char* name) {
  const char* what = sprite->m_type == SPRITE_TYPE_VECTOR     ? "vector sprites"
                     : sprite->m_type == SPRITE_TYPE_SKELETON ? "skeleton based sprites"
                                                              : nullptr;
  if (what == nullptr) return false;
  char text[128];
  std::snprintf(text, sizeof text, "%s: not supported for %s", name, what);
  Report(text);
  return true;
}

// The sprite and frame of a sprite row (arguments 0 and 1), or null.
CSprite* SpriteArgs(const BuiltinArgs& a, const CInstance* self, int32_t* frame) {
  CSprite* sprite = SpriteToDraw(a.Int32(0));
  *frame = SubImage(a.Int32(1), self, true);
  return sprite;
}

// ---- sprites

void F_DrawSprite(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  int32_t frame = 0;
  if (CSprite* s = SpriteArgs(a, self, &frame)) s->Draw(frame, a.Float(2), a.Float(3));
}

void F_DrawSpriteExt(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  int32_t frame = 0;
  if (CSprite* s = SpriteArgs(a, self, &frame))
    s->DrawExt(frame, a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6), a.Bits32(7), a.Float(8));
}

void F_DrawSpritePart(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  int32_t frame = 0;
  CSprite* s = SpriteArgs(a, self, &frame);
  if (s == nullptr || RefusedKind(s, "draw_sprite_part")) return;
  s->DrawPart(frame, a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6), a.Float(7), 1.0f, 1.0f, kWhite,
              DrawAlpha());
}

void F_DrawSpritePartExt(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  int32_t frame = 0;
  CSprite* s = SpriteArgs(a, self, &frame);
  if (s == nullptr || RefusedKind(s, "draw_sprite_part_ext")) return;
  s->DrawPart(frame, a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6), a.Float(7), a.Float(8), a.Float(9),
              a.Bits32(10), a.Float(11));
}

void F_DrawSpriteGeneral(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  int32_t frame = 0;
  CSprite* s = SpriteArgs(a, self, &frame);
  if (s == nullptr || RefusedKind(s, "draw_sprite_general")) return;
  s->DrawGeneral(frame, a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6), a.Float(7), a.Float(8), a.Float(9),
                 a.Float(10), a.Bits32(11), a.Bits32(12), a.Bits32(13), a.Bits32(14), a.Float(15));
}

void DrawSpriteStretched(const BuiltinArgs& a, CInstance* self, uint32_t colour, float alpha) {
  int32_t frame = 0;
  if (CSprite* s = SpriteArgs(a, self, &frame))
    s->DrawStretched(frame, a.Float(2), a.Float(3), a.Float(4), a.Float(5), colour, alpha);
}

void F_DrawSpriteStretched(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  DrawSpriteStretched(BuiltinArgs(argc, args), self, kWhite, DrawAlpha());
}

void F_DrawSpriteStretchedExt(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  DrawSpriteStretched(a, self, a.Bits32(6), a.Float(7));
}

void DrawSpriteTiled(const BuiltinArgs& a, CInstance* self, float xscale, float yscale, uint32_t colour, float alpha) {
  int32_t frame = 0;
  CSprite* s = SpriteArgs(a, self, &frame);
  if (s == nullptr) return;
  float w, h;
  RoomArea(&w, &h);
  s->DrawTiled(frame, a.Float(2), a.Float(3), xscale, yscale, true, true, 0.0f, 0.0f, w, h, colour, alpha);
}

void F_DrawSpriteTiled(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  DrawSpriteTiled(BuiltinArgs(argc, args), self, 1.0f, 1.0f, kWhite, DrawAlpha());
}

void F_DrawSpriteTiledExt(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  DrawSpriteTiled(a, self, a.Float(4), a.Float(5), a.Bits32(6), a.Float(7));
}

// The sub-image is taken as given: -1 is the last frame.
void F_DrawSpritePos(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  CSprite* s = SpriteToDraw(a.Int32(0));
  if (s == nullptr || RefusedKind(s, "draw_sprite_pos")) return;
  s->DrawPos(a.Int32(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6), a.Float(7), a.Float(8), a.Float(9),
             kWhite, a.Float(10));
}

void F_DrawSelf(SValue*, CInstance* self, CInstance*, int, SValue*) { Direct_DrawSelf(self); }

// ---- backgrounds

// The drawing of one background row: with the layer format frame 0 of the
// sprite the index names, else the background.
template <class DrawSprite, class DrawBackground>
void DrawBackgroundOrSprite(int32_t index, DrawSprite drawSprite, DrawBackground drawBackground) {
  if (g_LayerFormat) {
    if (CSprite* s = Sprite_Data(index)) return drawSprite(s);
  } else if (const CBackground* b = Background_Data(index)) {
    return drawBackground(b);
  }
  Report(kNoBackground);
}

void F_DrawBackground(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const float x = a.Float(1), y = a.Float(2);
  DrawBackgroundOrSprite(
      a.Int32(0), [&](CSprite* s) { s->Draw(0, x, y); }, [&](const CBackground* b) { b->Draw(x, y); });
}

void F_DrawBackgroundExt(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const float x = a.Float(1), y = a.Float(2), xs = a.Float(3), ys = a.Float(4), angle = a.Float(5);
  const uint32_t colour = a.Bits32(6);
  const float alpha = a.Float(7);
  DrawBackgroundOrSprite(
      a.Int32(0), [&](CSprite* s) { s->DrawExt(0, x, y, xs, ys, angle, colour, alpha); },
      [&](const CBackground* b) { b->DrawExt(x, y, xs, ys, angle, colour, alpha); });
}

// The part rows: (left, top, width, height, x, y) from argument 1, then the
// scales, colour and alpha.
void DrawBackgroundPart(const BuiltinArgs& a, float xscale, float yscale, uint32_t colour, float alpha) {
  const float left = a.Float(1), top = a.Float(2), w = a.Float(3), h = a.Float(4), x = a.Float(5), y = a.Float(6);
  DrawBackgroundOrSprite(
      a.Int32(0), [&](CSprite* s) { s->DrawPart(0, left, top, w, h, x, y, xscale, yscale, colour, alpha); },
      [&](const CBackground* b) { b->DrawPart(left, top, w, h, x, y, xscale, yscale, colour, alpha); });
}

void F_DrawBackgroundPart(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  DrawBackgroundPart(BuiltinArgs(argc, args), 1.0f, 1.0f, kWhite, DrawAlpha());
}

void F_DrawBackgroundPartExt(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  DrawBackgroundPart(a, a.Float(7), a.Float(8), a.Bits32(9), a.Float(10));
}

void F_DrawBackgroundGeneral(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const float left = a.Float(1), top = a.Float(2), w = a.Float(3), h = a.Float(4), x = a.Float(5), y = a.Float(6);
  const float xs = a.Float(7), ys = a.Float(8), angle = a.Float(9);
  const uint32_t c1 = a.Bits32(10), c2 = a.Bits32(11), c3 = a.Bits32(12), c4 = a.Bits32(13);
  const float alpha = a.Float(14);
  DrawBackgroundOrSprite(
      a.Int32(0), [&](CSprite* s) { s->DrawGeneral(0, left, top, w, h, x, y, xs, ys, angle, c1, c2, c3, c4, alpha); },
      [&](const CBackground* b) { b->DrawGeneral(left, top, w, h, x, y, xs, ys, angle, c1, c2, c3, c4, alpha); });
}

void DrawBackgroundStretched(const BuiltinArgs& a, uint32_t colour, float alpha) {
  const float x = a.Float(1), y = a.Float(2), w = a.Float(3), h = a.Float(4);
  DrawBackgroundOrSprite(
      a.Int32(0), [&](CSprite* s) { s->DrawStretched(0, x, y, w, h, colour, alpha); },
      [&](const CBackground* b) { b->DrawStretched(x, y, w, h, colour, alpha); });
}

void F_DrawBackgroundStretched(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  DrawBackgroundStretched(BuiltinArgs(argc, args), kWhite, DrawAlpha());
}

void F_DrawBackgroundStretchedExt(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  DrawBackgroundStretched(a, a.Bits32(5), a.Float(6));
}

void DrawBackgroundTiled(const BuiltinArgs& a, float xscale, float yscale, uint32_t colour, float alpha) {
  const float x = a.Float(1), y = a.Float(2);
  float w, h;
  RoomArea(&w, &h);
  DrawBackgroundOrSprite(
      a.Int32(0),
      [&](CSprite* s) { s->DrawTiled(0, x, y, xscale, yscale, true, true, 0.0f, 0.0f, w, h, colour, alpha); },
      [&](const CBackground* b) { b->DrawTiled(x, y, xscale, yscale, true, true, 0.0f, 0.0f, w, h, colour, alpha); });
}

void F_DrawBackgroundTiled(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  DrawBackgroundTiled(BuiltinArgs(argc, args), 1.0f, 1.0f, kWhite, DrawAlpha());
}

void F_DrawBackgroundTiledExt(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  DrawBackgroundTiled(a, a.Float(3), a.Float(4), a.Bits32(5), a.Float(6));
}

// ---- vector-sprite shapes

// collision_shape (sprite, shape, x, y, rot, xscale, yscale, px, py): a bool.
void F_CollisionShape(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  CSprite* s = SpriteToDraw(a.Int32(0));
  if (s == nullptr) return;
  Result_SetBool(result, s->CollisionShape(a.Int32(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6),
                                           a.Float(7), a.Float(8)));
}

// draw_shape (sprite, id, depth, clip depth, x, y, xscale, yscale, angle,
// colour 1, colour 2, alpha).
void F_DrawShape(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  CSprite* s = SpriteToDraw(a.Int32(0));
  if (s == nullptr) return;
  s->DrawShape(a.Int32(1), a.Int32(2), a.Int32(3), a.Float(4), a.Float(5), a.Float(6), a.Float(7), a.Float(8),
               a.Bits32(9), a.Bits32(10), a.Float(11));
}

// draw_shape_string (sprite, number, text, x, y, xscale, yscale, angle,
// colour 1, colour 2, alpha): the sprite operation takes the text, the
// placement, the first colour and the alpha.
void F_DrawShapeString(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  CSprite* s = SpriteToDraw(a.Int32(0));
  if (s == nullptr) return;
  // Every argument is read, so a wrong kind is reported wherever it is.
  (void)a.Int32(1);
  const char* text = a.String(2);
  (void)a.Bits32(10);
  s->DrawShapeString(text, a.Float(3), a.Float(4), a.Float(5), a.Float(6), a.Float(7), a.Bits32(8), a.Float(9));
}

constexpr SBuiltinRow kDrawRows[] = {
    {"draw_sprite", &F_DrawSprite, 4, 0},
    {"draw_sprite_ext", &F_DrawSpriteExt, 9, 0},
    {"draw_sprite_part", &F_DrawSpritePart, 8, 0},
    {"draw_sprite_part_ext", &F_DrawSpritePartExt, 12, 0},
    {"draw_sprite_general", &F_DrawSpriteGeneral, 16, 0},
    {"draw_sprite_stretched", &F_DrawSpriteStretched, 6, 0},
    {"draw_sprite_stretched_ext", &F_DrawSpriteStretchedExt, 8, 0},
    {"draw_sprite_tiled", &F_DrawSpriteTiled, 4, 0},
    {"draw_sprite_tiled_ext", &F_DrawSpriteTiledExt, 8, 0},
    {"draw_sprite_pos", &F_DrawSpritePos, 11, 0},
    {"draw_self", &F_DrawSelf, 0, 0},
    {"draw_background", &F_DrawBackground, 3, 0},
    {"draw_background_ext", &F_DrawBackgroundExt, 8, 0},
    {"draw_background_part", &F_DrawBackgroundPart, 7, 0},
    {"draw_background_part_ext", &F_DrawBackgroundPartExt, 11, 0},
    {"draw_background_general", &F_DrawBackgroundGeneral, 15, 0},
    {"draw_background_stretched", &F_DrawBackgroundStretched, 5, 0},
    {"draw_background_stretched_ext", &F_DrawBackgroundStretchedExt, 7, 0},
    {"draw_background_tiled", &F_DrawBackgroundTiled, 3, 0},
    {"draw_background_tiled_ext", &F_DrawBackgroundTiledExt, 7, 0},
    {"collision_shape", &F_CollisionShape, 9, 0},
    {"draw_shape", &F_DrawShape, 11, 0},
    {"draw_shape_string", &F_DrawShapeString, 10, 0},
};

}  // namespace

void Graphic_AddDrawFunctions() { Function_AddRows(kDrawRows); }

void Direct_DrawSprite(CInstance* self, int32_t sprite, int32_t subimg, float x, float y) {
  if (CSprite* s = SpriteToDraw(sprite)) s->Draw(SubImage(subimg, self, false), x, y);
}

void Direct_DrawSpriteExt(CInstance* self, int32_t sprite, int32_t subimg, float x, float y, float xscale, float yscale,
                          float angle, uint32_t colour, float alpha) {
  if (CSprite* s = SpriteToDraw(sprite))
    s->DrawExt(SubImage(subimg, self, false), x, y, xscale, yscale, angle, colour, alpha);
}

void Direct_DrawSpritePart(CInstance* self, int32_t sprite, int32_t subimg, float left, float top, float width,
                           float height, float x, float y) {
  if (CSprite* s = SpriteToDraw(sprite))
    s->DrawPart(SubImage(subimg, self, false), left, top, width, height, x, y, 1.0f, 1.0f, kWhite, DrawAlpha());
}

void Direct_DrawSelf(CInstance* self) {
  CSprite* s = self != nullptr ? Sprite_Data(self->sprite_index) : nullptr;
  if (s == nullptr) {
    Report(kNoSprite);
    return;
  }
  // A skeleton sprite draws the instance's own pose while it is published.
  CInstance* const published = g_CurrentDrawInstance;
  g_CurrentDrawInstance = self;
  s->DrawExt(Real_TruncToInt32(std::floor(static_cast<double>(self->image_index))), self->x, self->y,
             self->image_xscale, self->image_yscale, self->image_angle, self->image_blend, self->image_alpha);
  g_CurrentDrawInstance = published;
}
