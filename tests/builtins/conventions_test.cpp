// What every built-in shares: the counted argument readers on both call
// paths, the result defaults of the two paths, and the family registration.
#include <gtest/gtest.h>

#include <cmath>

#include "builtin_fixture.h"
#include "core/builtin.h"
#include "builtins/builtins.h"
#include "core/builtin_families.h"
#include "net/network.h"
#include "storage/file_functions.h"
#include "support/console_capture.h"

namespace {

// Probes registered beside the families: each reads its arguments with one
// reader and gives what it read.
void ProbeBool(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetTruth(result, BuiltinArgs(argc, args).Bool(0));
}
void ProbeInt32(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, BuiltinArgs(argc, args).Int32(0));
}
void ProbeThird(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, BuiltinArgs(argc, args).Real(2));
}
void ProbeNothing(SValue*, CInstance*, CInstance*, int, SValue*) {}
// Every reader on an argument that was not passed.
void ProbeMissing(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const bool neutral = a.Real(1) == 0.0 && a.Float(1) == 0.0f && a.Int32(1) == 0 && a.UInt32(1) == 0 &&
                       a.Int64(1) == 0 && !a.Bool(1) && a.String(1) == nullptr && a.PtrOrReal(1) == -1 &&
                       a.At(1) == nullptr && a.KindWord(1) == VALUE_UNSET;
  Result_SetTruth(result, neutral);
}

class Conventions : public BuiltinTest {
 protected:
  Conventions() {
    static const SBuiltinRow kProbes[] = {
        {"probe_bool", &ProbeBool, 1, 0},       {"probe_int32", &ProbeInt32, 1, 0},
        {"probe_third", &ProbeThird, 3, 0},     {"probe_nothing", &ProbeNothing, 0, 0},
        {"probe_missing", &ProbeMissing, 2, 0},
    };
    Function_AddRows(kProbes);
  }
};

// A double pushed exactly, as an argument entry.
std::string PushNumber(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  char text[64];
  std::snprintf(text, sizeof text, "push.d bits=0x%016llx\nconv.d.v\n", static_cast<unsigned long long>(bits));
  return text;
}

TEST_F(Conventions, ReadersGiveTheSameOnBothPaths) {
  struct Case {
    const char* probe;
    double argument;
    const char* expected;
  } cases[] = {
      {"probe_bool", 0.5, "n:0"},   {"probe_bool", 0.51, "n:1"},  {"probe_int32", 2.9, "n:2"},
      {"probe_int32", -2.9, "n:-2"}, {"probe_int32", NAN, "n:0"}, {"probe_int32", INFINITY, "n:0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Call(c.probe, {Num(c.argument)}), c.expected) << c.probe << " " << c.argument;
    EXPECT_EQ(Interpret(c.probe, PushNumber(c.argument), 1), c.expected) << c.probe << " " << c.argument;
  }
  EXPECT_TRUE(Errors().empty()) << LastError();
}

TEST_F(Conventions, AWrongKindIsReportedWithTheArgumentCountedFromOne) {
  const char* expected = "probe_third argument 3 incorrect type (array) expecting a Number (VXGR)";
  EXPECT_EQ(Call("probe_third", {Num(1), Num(2), NumArray({1})}), "n:0");
  EXPECT_EQ(LastError(), expected);
  ClearErrors();
  // The interpreter's array comes from array_create.
  const std::string array = "push.d 1\nconv.d.v\ncall.i array_create(argc=1)\n";
  EXPECT_EQ(Interpret("probe_third", array + PushNumber(2) + PushNumber(1), 3), "n:0");
  EXPECT_EQ(LastError(), expected);
}

TEST_F(Conventions, AResultLeftAloneIsUndefinedCompiledAndZeroInterpreted) {
  EXPECT_EQ(Call("probe_nothing"), "undefined");
  EXPECT_EQ(Interpret("probe_nothing", "", 0), "n:0");
}

// Registered counts are not enforced: arguments that were not passed read
// as the readers' after-error values, without a message.
TEST_F(Conventions, ArgumentsThatWereNotPassedReadAsNeutralValues) {
  EXPECT_EQ(Call("probe_missing", {Num(7)}), "n:1");
  EXPECT_EQ(Interpret("probe_missing", PushNumber(7), 1), "n:1");
  // Families that read more than registered: angle_difference (registered
  // with 1) and array_get_2D (with 2) called with what they are registered
  // for.
  EXPECT_EQ(Call("angle_difference", {Num(10)}), "n:10");
  EXPECT_EQ(Call("array_get_2D", {NumArray({4, 5}), Num(0)}), "undefined");
  EXPECT_EQ(Interpret("array_get_2D", "push.d 0\nconv.d.v\npush.d 2\nconv.d.v\ncall.i array_create(argc=1)\n", 2),
            "n:0");
  EXPECT_TRUE(Errors().empty()) << LastError();
}

TEST_F(Conventions, FamiliesRegisterUnderTheirLabels) {
  // Only the families added here: earlier tests' subsystems added theirs.
  Function_ClearFamilies();
  Function_FreeAll();
  Builtins_Init();
  Files_Init();
  Network_InitFunctions();
  test_support::ConsoleCapture startup(g_StartupConsole);
  InitVDLFunctions();
  EXPECT_TRUE(startup.Has("Math..")) << startup.text;
  EXPECT_TRUE(startup.Has("Graphic..")) << startup.text;
  EXPECT_TRUE(startup.Has("Misc..")) << startup.text;
  EXPECT_TRUE(startup.Has("Resource..")) << startup.text;
  // The motion, collision, instance and room rows first, then maths
  // (random is its first row), then the tiles, the actions, the resources
  // and the miscellaneous rows.
  EXPECT_EQ(IdOf("motion_set"), 0);
  EXPECT_EQ(IdOf("collision_point"), 37);
  EXPECT_EQ(IdOf("instance_create"), 58);
  EXPECT_LT(IdOf("tile_get_ids_at_depth"), IdOf("action_path_old"));
  // The seven empty drawing actions stand between these two.
  EXPECT_EQ(IdOf("action_set_relative"), IdOf("action_set_sprite") + 8);
  EXPECT_LT(IdOf("action_if_variable"), IdOf("sprite_exists"));
  EXPECT_LT(IdOf("sleep"), IdOf("random"));
  EXPECT_LT(IdOf("random"), IdOf("string"));
  EXPECT_LT(IdOf("string"), IdOf("tile_add"));
  EXPECT_LT(IdOf("tile_get_ids_at_depth"), IdOf("event_inherited"));
  EXPECT_LT(IdOf("ptr"), IdOf("event_inherited"));
  EXPECT_LT(IdOf("event_perform_object"), IdOf("window_handle"));
  EXPECT_LT(IdOf("tile_get_ids_at_depth"), IdOf("sprite_exists"));
  EXPECT_LT(IdOf("string"), IdOf("draw_sprite"));
  EXPECT_LT(IdOf("draw_texture_flush"), IdOf("sprite_exists"));
  EXPECT_LT(IdOf("asset_get_type"), IdOf("event_inherited"));
  // "Resource..": 198 names without the layer format, eleven of them twice.
  EXPECT_LT(IdOf("clipboard_get_text"), IdOf("date_current_datetime"));
  // The layer rows come last of all.
  // "File.." (69 rows and its four HTTP rows) and the 21 extension-call
  // rows of "Misc.." are counted apart, and so are the shape, surface and
  // display rows of "Graphic.." (45 + 29 + 72) and its 30 skeleton rows,
  // the in-app purchase rows of "Tavrin.." (15), the platform library's 370
  // rows there, the 15 of "Networking..", "3D.." (92 legacy 3-D, 18 matrix
  // and 79 GPU state rows), the 82 steam_* rows, the 58 motion and
  // collision rows of "Game.." and the 69 rows of "Action.." with its 67
  // drawing, score, sound, CD, replacing, particle and window actions.
  EXPECT_EQ(g_BuiltinFunctionCount, 58 + 69 + 22 + 15 + 117 + 99 + 35 + 209 + 24 + 49 + 2 + 4 + 33 + 151 + 69 + 4 +
                                        21 + 45 + 29 + 72 + 30 + 15 + 370 + 15 + 92 + 18 + 79 + 82 + 67);
  EXPECT_TRUE(startup.Has("3D..")) << startup.text;
  EXPECT_EQ(IdOf("matrix_get"), IdOf("d3d_model_ellipsoid") + 1);
  EXPECT_EQ(IdOf("gpu_set_blendenable"), IdOf("frustum_test_sphere") + 1);
  EXPECT_EQ(IdOf("draw_get_lighting"), IdOf("gpu_set_blendenable") + 78);
  // The steam_* rows stand right before the notifications.
  EXPECT_EQ(IdOf("push_local_notification"), IdOf("steam_ugc_send_query") + 1);
  EXPECT_EQ(IdOf("steam_ugc_send_query"), IdOf("steam_activate_overlay") + 81);
  EXPECT_LT(IdOf("iap_files_purchased"), IdOf("win8_livetile_tile_notification"));
  EXPECT_LT(IdOf("iap_files_purchased"), IdOf("Tavrin_AddVirtualKey"));
  EXPECT_EQ(IdOf("http_post_string"), IdOf("ini_section_delete") + 1);
  EXPECT_EQ(IdOf("json_encode"), IdOf("http_request") + 1);
  EXPECT_LT(IdOf("tile_get_ids_at_depth"), IdOf("http_post_string"));
  EXPECT_EQ(IdOf("http_request"), IdOf("http_post_string") + 3);
  EXPECT_LT(IdOf("http_request"), IdOf("sprite_exists"));
  EXPECT_EQ(IdOf("external_define"), IdOf("event_perform_object") + 1);
  EXPECT_EQ(IdOf("external_call8"), IdOf("external_define") + 20);
  EXPECT_LT(IdOf("external_call8"), IdOf("window_handle"));
  EXPECT_LT(IdOf("window_handle"), IdOf("layer_get_id"));
  EXPECT_EQ(IdOf("win8_livetile_tile_notification"), IdOf("video_set_volume") + 1);
  EXPECT_EQ(IdOf("tile_get_rotate"), g_BuiltinFunctionCount - 1);
  EXPECT_EQ(Function_Row(IdOf("layer_tile_create"))->argumentCount, 8);
  EXPECT_EQ(Function_Row(IdOf("layer_tile_create"))->flag, 1);
  const SBuiltinFunction* clamp = Function_Row(IdOf("clamp"));
  ASSERT_NE(clamp, nullptr);
  EXPECT_EQ(clamp->flag, 1);
  EXPECT_EQ(clamp->argumentCount, 3);
  EXPECT_EQ(Function_Row(IdOf("min"))->argumentCount, -1);
  EXPECT_EQ(Function_Row(IdOf("instance_destroy"))->argumentCount, -1);
  EXPECT_EQ(Function_Row(IdOf("instance_deactivate_region_special"))->argumentCount, 5);
  EXPECT_EQ(Function_Row(IdOf("game_get_speed"))->flag, 1);
  EXPECT_EQ(Function_Row(IdOf("mp_grid_to_ds_grid"))->argumentCount, 1);
  EXPECT_EQ(Function_Row(IdOf("mp_grid_to_ds_grid"))->flag, 1);
  EXPECT_EQ(Function_Row(IdOf("mp_potential_settings"))->flag, 0);
  EXPECT_EQ(Function_Row(IdOf("action_execute_script"))->argumentCount, 6);
  EXPECT_EQ(Function_Row(IdOf("action_sprite_transform"))->flag, 1);
  EXPECT_EQ(Function_Row(IdOf("action_move"))->flag, 0);
}

}  // namespace
