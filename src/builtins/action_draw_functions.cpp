// The second half of the action library: drawing with positions counted
// from the calling instance under the relative flag, score, lives and
// health with their captions and the no-more-lives and no-more-health
// events, the high-score table, the action particle system of 16 type and
// 16 emitter slots, effects and a few window actions.
#include "builtins/action_draw_functions.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "builtins/graphic_functions.h"
#include "builtins/interaction_functions.h"
#include "builtins/string_functions.h"
#include "core/action_sound_link.h"
#include "core/instance.h"
#include "core/instance_link.h"
#include "core/render_link.h"
#include "core/sound_link.h"
#include "core/memory_manager.h"
#include "data/background.h"
#include "data/font.h"
#include "data/general_info.h"
#include "data/object.h"
#include "data/options.h"
#include "data/room.h"
#include "data/sprite.h"
#include "platform/os_shell.h"
#include "render/effects.h"
#include "render/particles.h"
#include "render/primitives.h"
#include "render/readback.h"
#include "render/window_views.h"
#include "run/event_dispatch.h"
#include "run/main_window.h"
#include "run/runner.h"
#include "storage/highscore.h"
#include "storage/load_save.h"

namespace {

// Implements a table of named actions that Action_DrawImplementation looks up and returns as
// function pointers. Each function wraps its arguments in BuiltinArgs, converts them and passes
// them to the drawing, sound, particle or window code. Under g_ActionRelative, positions are
// offset by the calling instance through AtX and AtY, and the setters of score, lives and health
// add instead of replacing. Those three values and their captions live in g_GameDefaults, while
// g_ActionParticles maps the small slot numbers used by the particle actions to engine ids.
// Questions answer through Result_SetTruth and failures go to Builtin_ReportError.
constexpr uint32_t kWhite = 0xFFFFFF;

// A position argument counted from the instance's own under the flag.
float AtX(const BuiltinArgs& a, int i, const CInstance* self) {
  // With the instance at x 100, an argument of 20 gives 120 under the flag and 20 without it. With
  // no instance the argument is used as it is.
  return g_ActionRelative && self != nullptr ? a.Float(i) + self->x : a.Float(i);
}
float AtY(const BuiltinArgs& a, int i, const CInstance* self) {
  return g_ActionRelative && self != nullptr ? a.Float(i) + self->y : a.Float(i);
}

// ------------------------------------------------------------ drawing

void F_DrawSprite(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  CSprite* sprite = Sprite_Data(a.Int32(0));
  if (sprite == nullptr) return Builtin_ReportError("Trying to draw a non-existing sprite.");
  int32_t frame = a.Int32(3);
  // A negative frame means the one the instance is showing: an image_index of 2.7 draws frame 2.
  // Without an instance it is frame 0.
  if (frame < 0) frame = self != nullptr ? Real_TruncToInt32(self->image_index) : 0;
  sprite->DrawExt(frame, AtX(a, 1, self), AtY(a, 2, self), 1.0f, 1.0f, 0.0f, kWhite, 1.0f);
}

void F_DrawBackground(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const CBackground* background = Background_Data(a.Int32(0));
  if (background == nullptr) return Builtin_ReportError("Trying to draw a non-existing background.");
  const float x = AtX(a, 1, self), y = AtY(a, 2, self);
  // A positive fourth argument tiles the background over the area of the current room; otherwise
  // it is drawn once. With no current room the area is 0 by 0.
  if (a.Int32(3) > 0) {
    const float w = Run_CurrentRoom != nullptr ? static_cast<float>(Run_CurrentRoom->m_width) : 0.0f;
    const float h = Run_CurrentRoom != nullptr ? static_cast<float>(Run_CurrentRoom->m_height) : 0.0f;
    background->DrawTiled(x, y, 1.0f, 1.0f, true, true, 0.0f, 0.0f, w, h, kWhite, 1.0f);
  } else {
    background->DrawExt(x, y, 1.0f, 1.0f, 0.0f, kWhite, 1.0f);
  }
}

// Also serves action_draw_variable, since the first argument may be any value and is drawn in its
// text form.
void F_DrawText(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const ValueText text(a.At(0));
  Text_Draw(AtX(a, 1, self), AtY(a, 2, self), text.str(), -1, -1);
}

void F_DrawTextTransformed(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const ValueText text(a.At(0));
  Text_DrawTransformed(AtX(a, 1, self), AtY(a, 2, self), text.str(), -1, -1, a.Float(3), a.Float(4), a.Float(5));
}

void F_DrawRectangle(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // Both corners are offset under the relative flag, so the rectangle moves with the instance and
  // keeps its size.
  Draw_Rectangle(AtX(a, 0, self), AtY(a, 1, self), AtX(a, 2, self), AtY(a, 3, self), a.Int32(4) > 0);
}

// Corner colours run top-left, top-right, bottom-right, bottom-left.
template <bool kHorizontal>
void F_DrawGradient(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const uint32_t c1 = a.Bits32(4), c2 = a.Bits32(5);
  // Horizontal passes c1, c2, c2, c1, which puts c1 on the left edge and c2 on the right. Vertical
  // passes c1, c1, c2, c2, which puts c1 on top and c2 at the bottom.
  Draw_RectangleColour(AtX(a, 0, self), AtY(a, 1, self), AtX(a, 2, self), AtY(a, 3, self), c1,
                       kHorizontal ? c2 : c1, c2, kHorizontal ? c1 : c2, false);
}

void F_DrawEllipse(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Draw_Ellipse(AtX(a, 0, self), AtY(a, 1, self), AtX(a, 2, self), AtY(a, 3, self), a.Bool(4));
}

void F_DrawEllipseGradient(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Draw_EllipseColour(AtX(a, 0, self), AtY(a, 1, self), AtX(a, 2, self), AtY(a, 3, self), a.Bits32(4), a.Bits32(5),
                     false);
}

void F_DrawLine(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Draw_Line(AtX(a, 0, self), AtY(a, 1, self), AtX(a, 2, self), AtY(a, 3, self));
}

void F_DrawArrow(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // The fifth argument is no position, so it is passed on without the instance's offset.
  Draw_Arrow(AtX(a, 0, self), AtY(a, 1, self), AtX(a, 2, self), AtY(a, 3, self), a.Float(4));
}

void F_Colour(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const uint32_t colour = BuiltinArgs(argc, args).Bits32(0);
  Draw_SetColour(colour);
}

// A font index that names no font selects the default, and alignments
// other than left, centre and right are left (the text state's own rules).
void F_Font(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // Only the font and the horizontal alignment change; the vertical alignment stays as the last
  // caller left it.
  Font_SetCurrent(a.Int32(0));
  Text_SetHAlign(a.Int32(1));
}

// ------------------------------------------------------------ score, lives and health

// The caption's text form followed by the number, drawn in one call.
void DrawCaptioned(const BuiltinArgs& a, const CInstance* self, double number) {
  const ValueText caption(a.At(2));
  // The longest number, -2147483648, needs 11 characters and a terminator, so 16 bytes always hold
  // it.
  char digits[16];
  // The cast drops the fraction, so a value of 99.9 is shown as 99.
  std::snprintf(digits, sizeof digits, "%d", static_cast<int32_t>(number));
  const std::string text = std::string(caption.str()) + digits;
  Text_Draw(AtX(a, 0, self), AtY(a, 1, self), text.c_str(), -1, -1);
}

// Comparison 1 less, 2 greater, any other equal.
bool Compare(double current, double value, int32_t comparison) {
  if (comparison == 1) return current < value;
  if (comparison == 2) return current > value;
  return current == value;
}

void F_SetScore(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const int32_t value = BuiltinArgs(argc, args).Int32(0);
  // The stored score is a double, and its fraction is dropped before adding: 10.5 with a relative
  // 5 becomes 15.
  const auto score = static_cast<int32_t>(g_GameDefaults.score);
  // The sum is made in unsigned arithmetic because signed overflow is undefined in C++; 2147483647
  // plus 1 wraps to -2147483648.
  g_GameDefaults.score =
      g_ActionRelative ? static_cast<int32_t>(static_cast<uint32_t>(score) + static_cast<uint32_t>(value)) : value;
}

void F_IfScore(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // Argument 0 is the value to compare with and argument 1 the comparison: a score of 50 against
  // 40 with comparison 2 is true.
  Result_SetTruth(result, Compare(static_cast<int32_t>(g_GameDefaults.score), a.Int32(0), a.Int32(1)));
}

void F_DrawScore(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  DrawCaptioned(BuiltinArgs(argc, args), self, g_GameDefaults.score);
}

void F_SetLife(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const int32_t value = BuiltinArgs(argc, args).Int32(0);
  const auto before = static_cast<int32_t>(g_GameDefaults.lives);
  const int32_t after =
      g_ActionRelative ? static_cast<int32_t>(static_cast<uint32_t>(before) + static_cast<uint32_t>(value)) : value;
  // Stored before the event below, so the event's code reads the new count, and a count it sets
  // itself is not overwritten afterwards.
  g_GameDefaults.lives = after;
  // Fires only on the step from at least 1 to below 1: going from 1 to 0 fires it, going from 0 to
  // -1 does not.
  if (before >= 1 && after < 1) PerformEventAll(EVENT_OTHER, EV_OTHER_NO_MORE_LIVES);
}

void F_IfLife(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Result_SetTruth(result, Compare(static_cast<int32_t>(g_GameDefaults.lives), a.Int32(0), a.Int32(1)));
}

void F_DrawLife(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  DrawCaptioned(BuiltinArgs(argc, args), self, g_GameDefaults.lives);
}

void F_DrawLifeImages(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  CSprite* sprite = Sprite_Data(a.Int32(2));
  // A missing sprite is passed over without a report, unlike in F_DrawSprite.
  if (sprite == nullptr) return;
  const float x = AtX(a, 0, self), y = AtY(a, 1, self);
  const auto lives = static_cast<int32_t>(g_GameDefaults.lives);
  // One copy of frame 0 per life, side by side: a sprite 32 wide at x 10 is drawn at 10, 42 and 74
  // for three lives. Zero or negative lives draw nothing.
  for (int32_t i = 0; i < lives; ++i)
    sprite->DrawExt(0, x + static_cast<float>(i) * static_cast<float>(sprite->m_width), y, 1.0f, 1.0f, 0.0f, kWhite,
                    1.0f);
}

// Health keeps its fraction, so unlike score and lives nothing is cut to an integer here.
void F_SetHealth(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const double value = BuiltinArgs(argc, args).Real(0);
  const double before = g_GameDefaults.health;
  const double after = g_ActionRelative ? before + value : value;
  g_GameDefaults.health = after;
  // The same crossing rule as for lives, with 0 as the border: 5 with a relative -5 fires the
  // event, a further loss does not. The new health is already stored when the event runs.
  if (before > 0.0 && after <= 0.0) PerformEventAll(EVENT_OTHER, EV_OTHER_NO_MORE_HEALTH);
}

void F_IfHealth(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Result_SetTruth(result, Compare(g_GameDefaults.health, a.Real(0), a.Int32(1)));
}

// The colour numbers of the health bar (blue-green-red). The single bar
// colour of number n is the back colour of number n - 1; numbers 0 and 1
// give three bar colours.
constexpr uint32_t kHealthColours[18] = {0x000000, 0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x000080,
                                         0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x0000FF,
                                         0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0x000000};

void F_DrawHealth(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const int32_t backNumber = a.Int32(4), barNumber = a.Int32(5);
  // A number outside the table gives black instead of reading past its end.
  const uint32_t back = backNumber >= 0 && backNumber < 18 ? kHealthColours[backNumber] : 0x000000;
  uint32_t low = 0x000000, middle = 0x000000, high = 0x000000;
  if (barNumber == 0) {
    // Colours have blue in the high byte, so these are red, yellow and green, from low health to
    // high.
    low = 0x0000FF, middle = 0x00FFFF, high = 0x00FF00;
  } else if (barNumber == 1) {
    low = 0x000000, middle = 0x808080, high = 0xFFFFFF;
  } else if (barNumber >= 2 && barNumber <= 17) {
    // One colour for the whole range. Bar number 12 reads entry 11, which is red, the same colour
    // that back number 11 gives. The range check keeps the shifted index between 1 and 16.
    low = middle = high = kHealthColours[barNumber - 1];
  }
  // Argument 4 is used twice, as the back colour's number and as a truth value, which is false for
  // number 0.
  Draw_Healthbar(AtX(a, 0, self), AtY(a, 1, self), AtX(a, 2, self), AtY(a, 3, self),
                 static_cast<float>(g_GameDefaults.health), back, low, middle, high, 0, a.Bool(4), true);
}

// The six arguments are three pairs of a show flag and a caption text, in the order score, lives,
// health.
void F_SetCaption(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  g_GameDefaults.captionSet = true;
  g_GameDefaults.showScore = a.Bool(0);
  g_GameDefaults.showLives = a.Bool(2);
  g_GameDefaults.showHealth = a.Bool(4);
  SCaption* captions[3] = {&g_GameDefaults.scoreCaption, &g_GameDefaults.livesCaption,
                           &g_GameDefaults.healthCaption};
  for (int i = 0; i < 3; ++i) {
    // Texts sit at the odd positions: i of 0, 1 and 2 reads arguments 1, 3 and 5.
    const ValueText text(a.At(2 * i + 1));
    Caption_Set(captions[i], text.str());
  }
}

// ------------------------------------------------------------ sounds

void F_Sound(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Action_PlaySound(a.Int32(0), a.Bool(1));
}

void F_EndSound(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Action_StopSound(BuiltinArgs(argc, args).Int32(0));
}

void F_IfSound(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const int32_t sound = BuiltinArgs(argc, args).Int32(0);
  Result_SetTruth(result, Action_SoundIsPlaying(sound));
}

void F_CdPlay(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  CD_Play(a.Int32(0), a.Int32(1));
}

// Turns a plain function without arguments into one with the action signature. The command is a
// template argument, so each CD action in the table gets an instance of its own.
template <void (*kCommand)()>
void F_CdCommand(SValue*, CInstance*, CInstance*, int, SValue*) {
  kCommand();
}

// The same wrapping for a yes-or-no question, whose answer becomes the action's result.
template <bool (*kQuery)()>
void F_CdQuery(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetTruth(result, kQuery());
}

// ------------------------------------------------------------ replacing resources

// The resource must exist and the file must be found (in the bundle or the
// save area) before anything is replaced; each refusal is reported.
bool ReplaceAllowed(bool exists, const char* file) {
  // Checked before the file, so a call that is wrong in both ways gives only this report.
  if (!exists) {
    Builtin_ReportError("Trying to replace non-existing resource.");
    return false;
  }
  // The null test comes first so that neither lookup is handed a null name.
  if (file == nullptr || !(LoadSave_BundleFileExists(file) || LoadSave_SaveFileExists(file))) {
    Builtin_ReportError("File does not exist.");
    return false;
  }
  return true;
}

// The sprite keeps its own precise, transparent, smooth and preload flags
// and its origin.
void F_ReplaceSprite(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const int32_t index = a.Int32(0);
  const char* file = a.String(1);
  const CSprite* sprite = Sprite_Data(index);
  // The sprite may be null up to here; the lines below may use it only because a missing one
  // returns.
  if (!ReplaceAllowed(sprite != nullptr, file)) return;
  // The old sprite's settings are all read while the arguments are evaluated, before
  // Sprite_Replace starts to change anything.
  Sprite_Replace(index, file, a.Int32(2), sprite->m_precise != 0, sprite->m_transparent != 0, sprite->m_smooth != 0,
                 sprite->m_preload != 0, sprite->m_originX, sprite->m_originY);
}

void F_ReplaceSound(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const int32_t index = a.Int32(0);
  const char* file = a.String(1);
  const bool exists = Sound_Exists(index);
  if (!ReplaceAllowed(exists, file)) return;
  // Kind and preload are taken from the sound being replaced, so the action changes only the file.
  Sound_Replace(index, file, Sound_GetKind(index), Sound_GetPreload(index));
}

void F_ReplaceBackground(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const int32_t index = a.Int32(0);
  const char* file = a.String(1);
  const CBackground* background = Background_Data(index);
  if (!ReplaceAllowed(background != nullptr, file)) return;
  // Transparency, smoothing and preload carry over from the background being replaced.
  Background_Replace(index, file, background->GetTransparent(), background->GetSmooth(), background->GetPreload());
}

// ------------------------------------------------------------ high scores

void F_HighscoreShow(SValue*, CInstance*, CInstance*, int, SValue*) {
  const int32_t w = Run_CurrentRoom != nullptr ? Run_CurrentRoom->m_width : 0;
  const int32_t h = Run_CurrentRoom != nullptr ? Run_CurrentRoom->m_height : 0;
  // The top left corner of a 200 by 200 box centred in the room. A room of 640 by 480 gives 220,
  // 140 to 420, 340; with no room the box runs from -100 to 100 both ways.
  const int32_t x = w / 2 - 100, y = h / 2 - 100;
  Interaction_DrawHighscore(x, y, x + 200, y + 200);
}

void F_HighscoreClear(SValue*, CInstance*, CInstance*, int, SValue*) {
  Highscore_Clear();
  Highscore_MarkChanged();
}

// ------------------------------------------------------------ particles

constexpr int32_t kSlots = 16;

// The ids behind the particle actions, -1 meaning none. The slot arrays have no initial values of
// their own: as static storage they start at 0, which would pass for an id, so EmptySlots has to
// run before any slot is read.
struct SActionParticles {
  int32_t system = -1;
  int32_t types[kSlots];
  int32_t emitters[kSlots];
};
SActionParticles g_ActionParticles;

// Only forgets the ids; it does not destroy the types and emitters they name.
void EmptySlots() {
  for (int32_t i = 0; i < kSlots; ++i) g_ActionParticles.types[i] = g_ActionParticles.emitters[i] = -1;
}

bool InSlots(int32_t slot) { return slot >= 0 && slot < kSlots; }

// The action system, made on first need and made again when the stored id no longer exists.
// Callers can use the result without a check of their own.
int32_t System() {
  if (g_ActionParticles.system < 0 || !ParticleSystem_Exists(g_ActionParticles.system))
    g_ActionParticles.system = ParticleSystem_Create(-1, true);
  return g_ActionParticles.system;
}

// The slot's particle type, made when the slot is empty; -1 for a slot
// number outside the table (the action is then ignored).
int32_t TypeOf(int32_t slot) {
  if (!InSlots(slot)) return -1;
  // Called for its effect alone: setting up a type also brings the action system into being.
  System();
  // A reference into the table, so that a type created on the next line is remembered in its slot.
  int32_t& type = g_ActionParticles.types[slot];
  if (type < 0 || !ParticleType_Exists(type)) type = ParticleType_Create();
  return type;
}

// Reuses a living system instead of making a second one: it is cleared, given the new depth, and
// the slots start empty.
void F_PartsystCreate(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const int32_t system = System();
  ParticleSystem_Clear(system);
  ParticleSystem_SetDepth(system, BuiltinArgs(argc, args).Float(0));
  EmptySlots();
}

void F_PartsystDestroy(SValue*, CInstance*, CInstance*, int, SValue*) {
  if (g_ActionParticles.system < 0) return;
  ParticleSystem_Destroy(g_ActionParticles.system);
  // With the id gone, a second destroy does nothing and the next action that needs a system makes
  // a new one.
  g_ActionParticles.system = -1;
}

void F_PartsystClear(SValue*, CInstance*, CInstance*, int, SValue*) {
  // Removes the particles only; the system and the slots stay. It uses the stored id directly, so
  // that clearing never creates a system.
  if (g_ActionParticles.system >= 0) ParticleSystem_ClearParticles(g_ActionParticles.system);
}

void F_ParttypeCreateOld(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const int32_t type = TypeOf(a.Int32(0));
  if (type < 0) return;
  ParticleType_SetShape(type, a.Int32(1));
  // The older form has no argument for growth, so the size change is fixed at 0.
  ParticleType_SetSize(type, a.Float(2), a.Float(3), 0.0f, 0.0f);
  ParticleType_SetColour2(type, a.Int32(4), a.Int32(5));
}

void F_ParttypeCreate(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const int32_t type = TypeOf(a.Int32(0));
  if (type < 0) return;
  ParticleType_SetShape(type, a.Int32(1));
  ParticleType_SetSprite(type, a.Int32(2), true, false, false);
  // Arguments 3 and 4 bound the starting size, and argument 5 is the change in size that the older
  // form lacks.
  ParticleType_SetSize(type, a.Float(3), a.Float(4), a.Float(5), 0.0f);
}

void F_ParttypeColour(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const int32_t type = TypeOf(a.Int32(0));
  if (type < 0) return;
  // Argument 1 selects how the two colours are used: 0 mixes them, any other value sets them as a
  // two-colour sequence. The alpha pair is set in both cases.
  if (a.Int32(1) == 0) ParticleType_SetColourMix(type, a.Int32(2), a.Int32(3));
  else ParticleType_SetColour2(type, a.Int32(2), a.Int32(3));
  ParticleType_SetAlpha2(type, a.Float(4), a.Float(5));
}

void F_ParttypeLife(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const int32_t type = TypeOf(a.Int32(0));
  if (type >= 0) ParticleType_SetLife(type, a.Int32(1), a.Int32(2));
}

void F_ParttypeSpeed(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const int32_t type = TypeOf(a.Int32(0));
  if (type < 0) return;
  // The last argument is negated, so 0.1 is passed on as a speed change of -0.1.
  ParticleType_SetSpeed(type, a.Float(1), a.Float(2), -a.Float(5), 0.0f);
  ParticleType_SetDirection(type, a.Float(3), a.Float(4), 0.0f, 0.0f);
}

void F_ParttypeGravity(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const int32_t type = TypeOf(a.Int32(0));
  // A slot number outside the table gives -1 and the action is ignored, as in the other type
  // actions.
  if (type >= 0) ParticleType_SetGravity(type, a.Float(1), a.Float(2));
}

// The referenced slots are read as they stand: an empty one passes -1.
void F_ParttypeSecondary(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const int32_t stepSlot = a.Int32(1), deathSlot = a.Int32(3);
  // Both referenced slots are checked before TypeOf, so a call with a bad number does not leave a
  // new type behind.
  if (!InSlots(stepSlot) || !InSlots(deathSlot)) return;
  const int32_t type = TypeOf(a.Int32(0));
  if (type < 0) return;
  // Read after TypeOf has filled the first slot, so a type may name itself: with slot 3 in both
  // places, a freshly made id is used rather than -1.
  ParticleType_SetStep(type, a.Int32(2), g_ActionParticles.types[stepSlot]);
  ParticleType_SetDeath(type, a.Int32(4), g_ActionParticles.types[deathSlot]);
}

void F_PartemitCreate(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const int32_t slot = a.Int32(0);
  if (!InSlots(slot)) return;
  const int32_t system = System();
  int32_t& emitter = g_ActionParticles.emitters[slot];
  // An emitter that still exists in the current system is kept and only gets a new region. An id
  // left from an earlier system is replaced when it does not exist in this one.
  if (emitter < 0 || !ParticleEmitter_Exists(system, emitter)) emitter = ParticleEmitter_Create(system);
  ParticleEmitter_SetRegion(system, emitter, a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Int32(1), 0);
}

// A destroyed emitter's slot is emptied, so that a later use reports the
// missing emitter instead of addressing one that no longer exists.
void F_PartemitDestroy(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const int32_t slot = BuiltinArgs(argc, args).Int32(0);
  if (!InSlots(slot) || g_ActionParticles.emitters[slot] < 0) return;
  // When the system is already gone there is nothing to destroy, and only the slot is emptied.
  if (g_ActionParticles.system >= 0)
    ParticleEmitter_Destroy(g_ActionParticles.system, g_ActionParticles.emitters[slot]);
  g_ActionParticles.emitters[slot] = -1;
}

// Burst and stream share every check and differ only in the final call, chosen at compile time.
template <bool kBurst>
void F_PartemitEmit(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const int32_t slot = a.Int32(0), typeSlot = a.Int32(1);
  if (!InSlots(slot) || !InSlots(typeSlot)) return;
  // Tested before System(), so a refused call does not create a particle system as a side effect.
  if (g_ActionParticles.emitters[slot] < 0)
    return Builtin_ReportError("The particle emitter must first be created.");
  const int32_t system = System();
  // The type slot is read as it stands and no type is created here; an empty slot passes -1.
  const int32_t emitter = g_ActionParticles.emitters[slot], type = g_ActionParticles.types[typeSlot];
  if (kBurst) ParticleEmitter_Burst(system, emitter, type, a.Int32(2));
  else ParticleEmitter_SetStream(system, emitter, type, a.Int32(2));
}

// ------------------------------------------------------------ window and effects

void F_SetCursor(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // The cursor sprite is stored whether or not the system cursor is shown, so both may be visible
  // together.
  g_GameDefaults.cursorSprite = a.Int32(0);
  const bool show = a.Int32(1) > 0;
  g_Options.flags[kOptionShowCursor] = show;
  // The window shows the system cursor only while both the game's flag and
  // this option allow it.
  g_MainWindow.cursorShown = (g_GeneralInfo.infoFlags & kInfoShowCursor) != 0 && show;
  // Follows this option alone, without the game's own flag, which only enters cursorShown above.
  Window_SetCursor(show ? 0 : -1);
}

// Only web addresses are opened: a file name or another scheme could start
// a program.
void F_Webpage(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const char* address = BuiltinArgs(argc, args).String(0);
  const bool web =
      address != nullptr && (strncasecmp(address, "http://", 7) == 0 || strncasecmp(address, "https://", 8) == 0);
  // A refused address never reaches the shell, because the test stops at the first true part.
  // Refusal and a failed start give the same report.
  if (!web || !Win32_ExecuteShell(address, nullptr, nullptr)) Builtin_ReportError("Failed to open the webpage.");
}

void F_Fullscreen(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const int32_t kind = BuiltinArgs(argc, args).Int32(0);
  // 1 selects the window, 2 the full screen, and any other number switches to the opposite of the
  // current state.
  Window_SetFullscreen(kind == 1 ? false : kind == 2 ? true : !Window_GetFullscreen());
}

// The window's pixels as a PNG file, written through the save area (a name
// it refuses writes nothing).
void F_Snapshot(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const char* name = BuiltinArgs(argc, args).String(0);
  if (name == nullptr || name[0] == '\0')
    return Builtin_ReportError("Trying to save screen to empty image file name.");
  int32_t width = Window_GetWidth(), height = Window_GetHeight();
  // A window without any area has no pixels to read, so nothing is written and nothing is
  // reported.
  if (width < 1 || height < 1) return;
  // The read writes the size it delivered back into width and height, and the save must use that
  // size, not the one asked for.
  uint32_t* pixels = Graphics_ReadScreenPixels(width, height, 0, 0, &width, &height);
  if (pixels != nullptr) Graphic_SavePixels(name, pixels, width, height, false);
}

void F_Effect(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // Argument 5 comes last in the action but goes first in the call. Only the two position
  // arguments are offset by the instance.
  EffectCreate(a.Bool(5), a.Int32(0), AtX(a, 1, self), AtY(a, 2, self), a.Int32(3), a.Bits32(4));
}

// Ties an action's name to its function; the names are string literals and need no freeing.
struct SNamedAction {
  const char* name;
  BuiltinFunction implementation;
};

// Stands in for actions that have no effect. They stay in the table so that a lookup finds a
// function instead of returning null.
void F_Nothing(SValue*, CInstance*, CInstance*, int, SValue*) {}

// Searched from the top with an exact, case-sensitive match, so an action with two spellings needs
// a row for each.
const SNamedAction kActions[] = {
    {"action_draw_font", &F_Nothing},
    {"action_draw_font_old", &F_Nothing},
    {"action_fill_color", &F_Nothing},
    {"action_fill_colour", &F_Nothing},
    {"action_line_color", &F_Nothing},
    {"action_line_colour", &F_Nothing},
    {"action_highscore", &F_Nothing},
    {"action_sound", &F_Sound},
    {"action_end_sound", &F_EndSound},
    {"action_if_sound", &F_IfSound},
    {"action_replace_sprite", &F_ReplaceSprite},
    {"action_replace_sound", &F_ReplaceSound},
    {"action_replace_background", &F_ReplaceBackground},
    {"action_draw_variable", &F_DrawText},
    {"action_set_score", &F_SetScore},
    {"action_if_score", &F_IfScore},
    {"action_draw_score", &F_DrawScore},
    {"action_highscore_show", &F_HighscoreShow},
    {"action_highscore_clear", &F_HighscoreClear},
    {"action_set_life", &F_SetLife},
    {"action_if_life", &F_IfLife},
    {"action_draw_life", &F_DrawLife},
    {"action_draw_life_images", &F_DrawLifeImages},
    {"action_set_health", &F_SetHealth},
    {"action_if_health", &F_IfHealth},
    {"action_draw_health", &F_DrawHealth},
    {"action_set_caption", &F_SetCaption},
    {"action_partsyst_create", &F_PartsystCreate},
    {"action_partsyst_destroy", &F_PartsystDestroy},
    {"action_partsyst_clear", &F_PartsystClear},
    {"action_parttype_create_old", &F_ParttypeCreateOld},
    {"action_parttype_create", &F_ParttypeCreate},
    {"action_parttype_color", &F_ParttypeColour},
    {"action_parttype_colour", &F_ParttypeColour},
    {"action_parttype_life", &F_ParttypeLife},
    {"action_parttype_speed", &F_ParttypeSpeed},
    {"action_parttype_gravity", &F_ParttypeGravity},
    {"action_parttype_secondary", &F_ParttypeSecondary},
    {"action_partemit_create", &F_PartemitCreate},
    {"action_partemit_destroy", &F_PartemitDestroy},
    {"action_partemit_burst", &F_PartemitEmit<true>},
    {"action_partemit_stream", &F_PartemitEmit<false>},
    {"action_cd_play", &F_CdPlay},
    {"action_cd_stop", &F_CdCommand<&CD_Stop>},
    {"action_cd_pause", &F_CdCommand<&CD_Pause>},
    {"action_cd_resume", &F_CdCommand<&CD_Resume>},
    {"action_cd_present", &F_CdQuery<&CD_Present>},
    {"action_cd_playing", &F_CdQuery<&CD_Playing>},
    {"action_set_cursor", &F_SetCursor},
    {"action_webpage", &F_Webpage},
    {"action_draw_sprite", &F_DrawSprite},
    {"action_draw_background", &F_DrawBackground},
    {"action_draw_text", &F_DrawText},
    {"action_draw_text_transformed", &F_DrawTextTransformed},
    {"action_draw_rectangle", &F_DrawRectangle},
    {"action_draw_gradient_hor", &F_DrawGradient<true>},
    {"action_draw_gradient_vert", &F_DrawGradient<false>},
    {"action_draw_ellipse", &F_DrawEllipse},
    {"action_draw_ellipse_gradient", &F_DrawEllipseGradient},
    {"action_draw_line", &F_DrawLine},
    {"action_draw_arrow", &F_DrawArrow},
    {"action_color", &F_Colour},
    {"action_colour", &F_Colour},
    {"action_font", &F_Font},
    {"action_fullscreen", &F_Fullscreen},
    {"action_snapshot", &F_Snapshot},
    {"action_effect", &F_Effect},
};

}  // namespace

// Returns null for a name that is not in the table; the name itself must not be null. The table is
// searched in order, which suits looking names up once and keeping the pointer.
BuiltinFunction Action_DrawImplementation(const char* name) {
  // Each lookup also resets the particle state, which gives the slots their -1 before first use.
  // Look names up before any action runs: a lookup in the middle of a game would forget the living
  // system's id without destroying the system.
  g_ActionParticles.system = -1;
  EmptySlots();
  for (const SNamedAction& action : kActions)
    if (std::strcmp(action.name, name) == 0) return action.implementation;
  return nullptr;
}
