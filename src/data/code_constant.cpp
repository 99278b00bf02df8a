#include "data/code_constant.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/console.h"
#include "core/instance_link.h"
#include "core/memory_manager.h"
#include "core/value.h"
#include "data/background.h"
#include "data/font.h"
#include "data/general_info.h"
#include "data/object.h"
#include "data/options.h"
#include "data/path.h"
#include "data/room.h"
#include "data/script.h"
#include "data/shader.h"
#include "data/sprite.h"
#include "data/timeline.h"


namespace {

char** s_codeConstantNames = nullptr;
SValue* s_values = nullptr;
int32_t s_codeConstantCount = 0;
uint32_t s_capacity = 0;  // entries the two lists have room for

enum Condition : uint8_t { kAlways, kLayerFormat, kNoLayerFormat, kExternalCalls };

struct BuiltinConstant {
  const char* name;
  double value;
  Condition condition;
};

// In registration order.
constexpr BuiltinConstant kBuiltins[] = {
    // targets
    {"self", -1, kAlways}, {"other", -2, kAlways}, {"all", -3, kAlways}, {"noone", -4, kAlways},
    {"global", -5, kAlways}, {"local", -7, kAlways},
    // logic
    {"true", 1, kAlways}, {"false", 0, kAlways}, {"pi", 3.1415927410125732, kAlways},
    // primitives
    {"pr_pointlist", 1, kAlways}, {"pr_linelist", 2, kAlways}, {"pr_linestrip", 3, kAlways},
    {"pr_trianglelist", 4, kAlways}, {"pr_trianglestrip", 5, kAlways}, {"pr_trianglefan", 6, kAlways},
    // colours
    {"c_aqua", 16776960, kAlways}, {"c_black", 0, kAlways}, {"c_blue", 16711680, kAlways},
    {"c_dkgray", 4210752, kAlways}, {"c_fuchsia", 16711935, kAlways}, {"c_gray", 8421504, kAlways},
    {"c_green", 32768, kAlways}, {"c_lime", 65280, kAlways}, {"c_ltgray", 12632256, kAlways},
    {"c_maroon", 128, kAlways}, {"c_navy", 8388608, kAlways}, {"c_olive", 32896, kAlways},
    {"c_purple", 8388736, kAlways}, {"c_red", 255, kAlways}, {"c_silver", 12632256, kAlways},
    {"c_teal", 8421376, kAlways}, {"c_white", 16777215, kAlways}, {"c_yellow", 65535, kAlways},
    {"c_orange", 4235519, kAlways},
    // blend modes
    {"bm_normal", 0, kAlways}, {"bm_add", 1, kAlways}, {"bm_max", 2, kAlways}, {"bm_subtract", 3, kAlways},
    {"bm_zero", 1, kAlways}, {"bm_one", 2, kAlways}, {"bm_src_color", 3, kAlways}, {"bm_src_colour", 3, kAlways},
    {"bm_inv_src_color", 4, kAlways}, {"bm_inv_src_colour", 4, kAlways}, {"bm_src_alpha", 5, kAlways},
    {"bm_inv_src_alpha", 6, kAlways}, {"bm_dest_alpha", 7, kAlways}, {"bm_inv_dest_alpha", 8, kAlways},
    {"bm_dest_color", 9, kAlways}, {"bm_dest_colour", 9, kAlways}, {"bm_inv_dest_colour", 10, kAlways},
    {"bm_src_alpha_sat", 11, kAlways},
    // texture filtering
    {"tf_point", 0, kLayerFormat}, {"tf_linear", 1, kLayerFormat}, {"tf_anisotropic", 2, kLayerFormat},
    // mipmapping
    {"mip_off", 0, kLayerFormat}, {"mip_on", 1, kLayerFormat}, {"mip_markedonly", 2, kLayerFormat},
    // audio
    {"audio_falloff_none", 0, kAlways}, {"audio_falloff_inverse_distance", 1, kAlways},
    {"audio_falloff_inverse_distance_clamped", 2, kAlways}, {"audio_falloff_linear_distance", 3, kAlways},
    {"audio_falloff_linear_distance_clamped", 4, kAlways}, {"audio_falloff_exponent_distance", 5, kAlways},
    {"audio_falloff_exponent_distance_clamped", 6, kAlways}, {"audio_old_system", 0, kAlways},
    {"audio_new_system", 1, kAlways}, {"audio_mono", 0, kAlways}, {"audio_stereo", 1, kAlways},
    {"audio_3d", 2, kAlways},
    // text alignment
    {"fa_left", 0, kAlways}, {"fa_center", 1, kAlways}, {"fa_right", 2, kAlways}, {"fa_top", 0, kAlways},
    {"fa_middle", 1, kAlways}, {"fa_bottom", 2, kAlways},
    // mouse buttons
    {"mb_any", -1, kAlways}, {"mb_none", 0, kAlways}, {"mb_left", 1, kAlways}, {"mb_right", 2, kAlways},
    {"mb_middle", 3, kAlways},
    // keys
    {"vk_nokey", 0, kAlways}, {"vk_anykey", 1, kAlways}, {"vk_enter", 13, kAlways}, {"vk_return", 13, kAlways},
    {"vk_shift", 16, kAlways}, {"vk_control", 17, kAlways}, {"vk_alt", 18, kAlways}, {"vk_escape", 27, kAlways},
    {"vk_space", 32, kAlways}, {"vk_backspace", 8, kAlways}, {"vk_tab", 9, kAlways}, {"vk_pause", 19, kAlways},
    {"vk_printscreen", 44, kAlways}, {"vk_left", 37, kAlways}, {"vk_right", 39, kAlways}, {"vk_up", 38, kAlways},
    {"vk_down", 40, kAlways}, {"vk_home", 36, kAlways}, {"vk_end", 35, kAlways}, {"vk_delete", 46, kAlways},
    {"vk_insert", 45, kAlways}, {"vk_pageup", 33, kAlways}, {"vk_pagedown", 34, kAlways}, {"vk_f1", 112, kAlways},
    {"vk_f2", 113, kAlways}, {"vk_f3", 114, kAlways}, {"vk_f4", 115, kAlways}, {"vk_f5", 116, kAlways},
    {"vk_f6", 117, kAlways}, {"vk_f7", 118, kAlways}, {"vk_f8", 119, kAlways}, {"vk_f9", 120, kAlways},
    {"vk_f10", 121, kAlways}, {"vk_f11", 122, kAlways}, {"vk_f12", 123, kAlways}, {"vk_numpad0", 96, kAlways},
    {"vk_numpad1", 97, kAlways}, {"vk_numpad2", 98, kAlways}, {"vk_numpad3", 99, kAlways},
    {"vk_numpad4", 100, kAlways}, {"vk_numpad5", 101, kAlways}, {"vk_numpad6", 102, kAlways},
    {"vk_numpad7", 103, kAlways}, {"vk_numpad8", 104, kAlways}, {"vk_numpad9", 105, kAlways},
    {"vk_divide", 111, kAlways}, {"vk_multiply", 106, kAlways}, {"vk_subtract", 109, kAlways},
    {"vk_add", 107, kAlways}, {"vk_decimal", 110, kAlways}, {"vk_lshift", 160, kAlways},
    {"vk_lcontrol", 162, kAlways}, {"vk_lalt", 164, kAlways}, {"vk_rshift", 161, kAlways},
    {"vk_rcontrol", 163, kAlways}, {"vk_ralt", 165, kAlways},
    // gamepad
    {"gp_face1", 32769, kAlways}, {"gp_face2", 32770, kAlways}, {"gp_face3", 32771, kAlways},
    {"gp_face4", 32772, kAlways}, {"gp_shoulderl", 32773, kAlways}, {"gp_shoulderr", 32774, kAlways},
    {"gp_shoulderlb", 32775, kAlways}, {"gp_shoulderrb", 32776, kAlways}, {"gp_select", 32777, kAlways},
    {"gp_start", 32778, kAlways}, {"gp_stickl", 32779, kAlways}, {"gp_stickr", 32780, kAlways},
    {"gp_padu", 32781, kAlways}, {"gp_padd", 32782, kAlways}, {"gp_padl", 32783, kAlways},
    {"gp_padr", 32784, kAlways}, {"gp_axislh", 32785, kAlways}, {"gp_axislv", 32786, kAlways},
    {"gp_axisrh", 32787, kAlways}, {"gp_axisrv", 32788, kAlways},
    // event types
    {"ev_create", 0, kAlways}, {"ev_destroy", 1, kAlways}, {"ev_clean_up", 12, kAlways}, {"ev_step", 3, kAlways},
    {"ev_alarm", 2, kAlways}, {"ev_keyboard", 5, kAlways}, {"ev_mouse", 6, kAlways}, {"ev_collision", 4, kAlways},
    {"ev_other", 7, kAlways}, {"ev_draw", 8, kAlways}, {"ev_keypress", 9, kAlways}, {"ev_keyrelease", 10, kAlways},
    {"ev_trigger", 11, kAlways},
    // event types
    {"ev_cleanup", 12, kLayerFormat}, {"ev_gesture", 13, kLayerFormat}, {"ev_pre_create", 14, kLayerFormat},
    // mouse, joystick, other and step event numbers
    {"ev_left_button", 0, kAlways}, {"ev_right_button", 1, kAlways}, {"ev_middle_button", 2, kAlways},
    {"ev_no_button", 3, kAlways}, {"ev_left_press", 4, kAlways}, {"ev_right_press", 5, kAlways},
    {"ev_middle_press", 6, kAlways}, {"ev_left_release", 7, kAlways}, {"ev_right_release", 8, kAlways},
    {"ev_middle_release", 9, kAlways}, {"ev_mouse_enter", 10, kAlways}, {"ev_mouse_leave", 11, kAlways},
    {"ev_global_press", 12, kAlways}, {"ev_global_release", 13, kAlways}, {"ev_joystick1_left", 16, kAlways},
    {"ev_joystick1_right", 17, kAlways}, {"ev_joystick1_up", 18, kAlways}, {"ev_joystick1_down", 19, kAlways},
    {"ev_joystick1_button1", 21, kAlways}, {"ev_joystick1_button2", 22, kAlways},
    {"ev_joystick1_button3", 23, kAlways}, {"ev_joystick1_button4", 24, kAlways},
    {"ev_joystick1_button5", 25, kAlways}, {"ev_joystick1_button6", 26, kAlways},
    {"ev_joystick1_button7", 27, kAlways}, {"ev_joystick1_button8", 28, kAlways}, {"ev_joystick2_left", 31, kAlways},
    {"ev_joystick2_right", 32, kAlways}, {"ev_joystick2_up", 33, kAlways}, {"ev_joystick2_down", 34, kAlways},
    {"ev_joystick2_button1", 36, kAlways}, {"ev_joystick2_button2", 37, kAlways},
    {"ev_joystick2_button3", 38, kAlways}, {"ev_joystick2_button4", 39, kAlways},
    {"ev_joystick2_button5", 40, kAlways}, {"ev_joystick2_button6", 41, kAlways},
    {"ev_joystick2_button7", 42, kAlways}, {"ev_joystick2_button8", 43, kAlways},
    {"ev_global_left_button", 50, kAlways}, {"ev_global_right_button", 51, kAlways},
    {"ev_global_middle_button", 52, kAlways}, {"ev_global_left_press", 53, kAlways},
    {"ev_global_right_press", 54, kAlways}, {"ev_global_middle_press", 55, kAlways},
    {"ev_global_left_release", 56, kAlways}, {"ev_global_right_release", 57, kAlways},
    {"ev_global_middle_release", 58, kAlways}, {"ev_mouse_wheel_up", 60, kAlways},
    {"ev_mouse_wheel_down", 61, kAlways}, {"ev_outside", 0, kAlways}, {"ev_boundary", 1, kAlways},
    {"ev_game_start", 2, kAlways}, {"ev_game_end", 3, kAlways}, {"ev_room_start", 4, kAlways},
    {"ev_room_end", 5, kAlways}, {"ev_no_more_lives", 6, kAlways}, {"ev_animation_end", 7, kAlways},
    {"ev_end_of_path", 8, kAlways}, {"ev_no_more_health", 9, kAlways}, {"ev_user0", 10, kAlways},
    {"ev_user1", 11, kAlways}, {"ev_user2", 12, kAlways}, {"ev_user3", 13, kAlways}, {"ev_user4", 14, kAlways},
    {"ev_user5", 15, kAlways}, {"ev_user6", 16, kAlways}, {"ev_user7", 17, kAlways}, {"ev_user8", 18, kAlways},
    {"ev_user9", 19, kAlways}, {"ev_user10", 20, kAlways}, {"ev_user11", 21, kAlways}, {"ev_user12", 22, kAlways},
    {"ev_user13", 23, kAlways}, {"ev_user14", 24, kAlways}, {"ev_user15", 25, kAlways},
    {"ev_close_button", 30, kAlways}, {"ev_step_normal", 0, kAlways}, {"ev_step_begin", 1, kAlways},
    {"ev_step_end", 2, kAlways},
    // gesture event numbers
    {"ev_gesture_tap", 0, kLayerFormat}, {"ev_gesture_double_tap", 1, kLayerFormat},
    {"ev_gesture_drag_start", 2, kLayerFormat}, {"ev_gesture_dragging", 3, kLayerFormat},
    {"ev_gesture_drag_end", 4, kLayerFormat}, {"ev_gesture_flick", 5, kLayerFormat},
    {"ev_gesture_pinch_start", 6, kLayerFormat}, {"ev_gesture_pinch_in", 7, kLayerFormat},
    {"ev_gesture_pinch_out", 8, kLayerFormat}, {"ev_gesture_pinch_end", 9, kLayerFormat},
    {"ev_gesture_rotate_start", 10, kLayerFormat}, {"ev_gesture_rotating", 11, kLayerFormat},
    {"ev_gesture_rotate_end", 12, kLayerFormat}, {"ev_global_gesture_tap", 64, kLayerFormat},
    {"ev_global_gesture_double_tap", 65, kLayerFormat}, {"ev_global_gesture_drag_start", 66, kLayerFormat},
    {"ev_global_gesture_dragging", 67, kLayerFormat}, {"ev_global_gesture_drag_end", 68, kLayerFormat},
    {"ev_global_gesture_flick", 69, kLayerFormat}, {"ev_global_gesture_pinch_start", 70, kLayerFormat},
    {"ev_global_gesture_pinch_in", 71, kLayerFormat}, {"ev_global_gesture_pinch_out", 72, kLayerFormat},
    {"ev_global_gesture_pinch_end", 73, kLayerFormat}, {"ev_global_gesture_rotate_start", 74, kLayerFormat},
    {"ev_global_gesture_rotating", 75, kLayerFormat}, {"ev_global_gesture_rotate_end", 76, kLayerFormat},
    // asynchronous and special event numbers
    {"ev_async", 62, kAlways}, {"ev_dialog", 63, kAlways}, {"ev_gui", 64, kAlways}, {"ev_iap", 66, kAlways},
    {"ev_cloud", 67, kAlways}, {"ev_networking", 68, kAlways}, {"ev_steam", 69, kAlways}, {"ev_social", 70, kAlways},
    {"ev_push_notification", 71, kAlways}, {"ev_save_load", 72, kAlways}, {"ev_audio_recording", 73, kAlways},
    {"ev_audio_playback", 74, kAlways}, {"ev_system_event", 75, kAlways},
    // types
    {"ty_real", 0, kAlways}, {"ty_string", 1, kAlways},
    // external call conventions
    {"dll_cdecl", 0, kExternalCalls}, {"dll_stdcall", 1, kExternalCalls},
    // file attributes
    {"fa_readonly", 1, kAlways}, {"fa_hidden", 2, kAlways}, {"fa_sysfile", 4, kAlways}, {"fa_volumeid", 8, kAlways},
    {"fa_directory", 16, kAlways}, {"fa_archive", 32, kAlways},
    // cursors
    {"cr_default", 0, kAlways}, {"cr_none", -1, kAlways}, {"cr_arrow", -2, kAlways}, {"cr_cross", -3, kAlways},
    {"cr_beam", -4, kAlways}, {"cr_size_nesw", -6, kAlways}, {"cr_size_ns", -7, kAlways},
    {"cr_size_nwse", -8, kAlways}, {"cr_size_we", -9, kAlways}, {"cr_uparrow", -10, kAlways},
    {"cr_hourglass", -11, kAlways}, {"cr_drag", -12, kAlways}, {"cr_nodrop", -13, kAlways},
    {"cr_hsplit", -14, kAlways}, {"cr_vsplit", -15, kAlways}, {"cr_multidrag", -16, kAlways},
    {"cr_sqlwait", -17, kAlways}, {"cr_no", -18, kAlways}, {"cr_appstart", -19, kAlways}, {"cr_help", -20, kAlways},
    {"cr_handpoint", -21, kAlways}, {"cr_size_all", -22, kAlways},
    // particle shapes
    {"pt_shape_pixel", 0, kAlways}, {"pt_shape_disk", 1, kAlways}, {"pt_shape_square", 2, kAlways},
    {"pt_shape_line", 3, kAlways}, {"pt_shape_star", 4, kAlways}, {"pt_shape_circle", 5, kAlways},
    {"pt_shape_ring", 6, kAlways}, {"pt_shape_sphere", 7, kAlways}, {"pt_shape_flare", 8, kAlways},
    {"pt_shape_spark", 9, kAlways}, {"pt_shape_explosion", 10, kAlways}, {"pt_shape_cloud", 11, kAlways},
    {"pt_shape_smoke", 12, kAlways}, {"pt_shape_snow", 13, kAlways},
    // particle systems
    {"ps_distr_linear", 0, kAlways}, {"ps_distr_gaussian", 1, kAlways}, {"ps_distr_invgaussian", 2, kAlways},
    {"ps_shape_rectangle", 0, kAlways}, {"ps_shape_ellipse", 1, kAlways}, {"ps_shape_diamond", 2, kAlways},
    {"ps_shape_line", 3, kAlways}, {"ps_force_constant", 0, kAlways}, {"ps_force_linear", 1, kAlways},
    {"ps_force_quadratic", 2, kAlways}, {"ps_deflect_vertical", 0, kAlways}, {"ps_deflect_horizontal", 1, kAlways},
    {"ps_change_all", 0, kAlways}, {"ps_change_shape", 1, kAlways}, {"ps_change_motion", 2, kAlways},
    // effects
    {"ef_explosion", 0, kAlways}, {"ef_ring", 1, kAlways}, {"ef_ellipse", 2, kAlways}, {"ef_firework", 3, kAlways},
    {"ef_smoke", 4, kAlways}, {"ef_smokeup", 5, kAlways}, {"ef_star", 6, kAlways}, {"ef_spark", 7, kAlways},
    {"ef_flare", 8, kAlways}, {"ef_cloud", 9, kAlways}, {"ef_rain", 10, kAlways}, {"ef_snow", 11, kAlways},
    // display orientation
    {"display_landscape", 0, kAlways}, {"display_portrait", 1, kAlways}, {"display_landscape_flipped", 2, kAlways},
    {"display_portrait_flipped", 3, kAlways},
    // operating systems
    {"os_unknown", -1, kAlways}, {"os_win32", 0, kAlways}, {"os_windows", 0, kAlways}, {"os_macosx", 1, kAlways},
    // operating systems
    {"os_psp", 2, kNoLayerFormat},
    // operating systems
    {"os_ios", 3, kAlways}, {"os_android", 4, kAlways}, {"os_symbian", 5, kAlways}, {"os_linux", 6, kAlways},
    {"os_winphone", 7, kAlways}, {"os_tizen", 8, kAlways}, {"os_win8native", 9, kAlways}, {"os_wiiu", 10, kAlways},
    {"os_3ds", 11, kAlways}, {"os_psvita", 12, kAlways}, {"os_bb10", 13, kAlways}, {"os_ps4", 14, kAlways},
    {"os_xboxone", 15, kAlways}, {"os_ps3", 16, kAlways}, {"os_xbox360", 17, kAlways}, {"os_uwp", 18, kAlways},
    // the platform function library's constants
    {"os_amazon", 19, kAlways}, {"os_llvm_win32", 65536, kAlways}, {"os_llvm_macosx", 65537, kAlways},
    {"os_llvm_psp", 65538, kAlways}, {"os_llvm_ios", 65539, kAlways}, {"os_llvm_android", 65540, kAlways},
    {"os_llvm_symbian", 65541, kAlways}, {"os_llvm_linux", 65542, kAlways}, {"os_llvm_winphone", 65543, kAlways},
    {"device_ios_unknown", -1, kAlways}, {"device_ios_iphone", 0, kAlways}, {"device_ios_iphone_retina", 1, kAlways},
    {"device_ios_ipad", 2, kAlways}, {"device_ios_ipad_retina", 3, kAlways}, {"device_ios_iphone5", 4, kAlways},
    {"device_emulator", 256, kAlways}, {"device_tablet", 2, kAlways},
    {"browser_not_a_browser", -1, kAlways}, {"browser_unknown", 0, kAlways}, {"browser_ie", 1, kAlways},
    {"browser_firefox", 2, kAlways}, {"browser_chrome", 3, kAlways}, {"browser_safari", 4, kAlways},
    {"browser_safari_mobile", 5, kAlways}, {"browser_opera", 6, kAlways}, {"browser_android_default", 7, kAlways},
    {"browser_windows_store", 8, kAlways}, {"browser_tizen", 9, kAlways}, {"browser_ie_mobile", 10, kAlways},
    {"of_challenge_win", 0, kAlways}, {"of_challenge_lose", 1, kAlways}, {"of_challenge_tie", 2, kAlways},
    {"leaderboard_type_number", 0, kAlways}, {"leaderboard_type_time_mins_secs", 1, kAlways},
    {"achievement_our_info", 1002, kAlways}, {"achievement_friends_info", 1003, kAlways},
    {"achievement_leaderboard_info", 1004, kAlways}, {"achievement_achievement_info", 1005, kAlways},
    {"achievement_pic_loaded", 1006, kAlways}, {"achievement_challenge_completed", 1007, kAlways},
    {"achievement_challenge_completed_by_remote", 1008, kAlways}, {"achievement_challenge_received", 1009, kAlways},
    {"achievement_challenge_list_received", 1010, kAlways}, {"achievement_challenge_launched", 1011, kAlways},
    {"achievement_filter_all_players", 0, kAlways}, {"achievement_filter_friends_only", 1, kAlways},
    {"achievement_filter_favorites_only", 2, kAlways}, {"achievement_filter_friends_alt", 3, kAlways},
    {"achievement_type_achievement_challenge", 0, kAlways}, {"achievement_type_achievement_score", 1, kAlways},
    {"asset_unknown", -1, kAlways}, {"asset_object", 0, kAlways}, {"asset_sprite", 1, kAlways},
    {"asset_sound", 2, kAlways}, {"asset_room", 3, kAlways}, {"asset_background", 4, kAlways},
    {"asset_path", 5, kAlways}, {"asset_script", 6, kAlways}, {"asset_font", 7, kAlways},
    {"asset_timeline", 8, kAlways},
    {"ds_type_map", 1, kAlways}, {"ds_type_list", 2, kAlways}, {"ds_type_stack", 3, kAlways},
    {"ds_type_queue", 4, kAlways}, {"ds_type_grid", 5, kAlways}, {"ds_type_priority", 6, kAlways},
    {"fb_login_default", 0, kAlways}, {"fb_login_fallback_to_webview", 1, kAlways},
    {"fb_login_no_fallback_to_webview", 2, kAlways}, {"fb_login_forcing_webview", 3, kAlways},
    {"fb_login_use_system_account", 4, kAlways}, {"fb_login_forcing_safari", 5, kAlways},
    // physics
    {"phy_joint_anchor_1_x", 0, kAlways}, {"phy_joint_anchor_1_y", 1, kAlways}, {"phy_joint_anchor_2_x", 2, kAlways},
    {"phy_joint_anchor_2_y", 3, kAlways}, {"phy_joint_reaction_force_x", 4, kAlways},
    {"phy_joint_reaction_force_y", 5, kAlways}, {"phy_joint_reaction_torque", 6, kAlways},
    {"phy_joint_angle", 8, kAlways}, {"phy_joint_motor_speed", 7, kAlways}, {"phy_joint_motor_torque", 9, kAlways},
    {"phy_joint_max_motor_torque", 10, kAlways}, {"phy_joint_translation", 11, kAlways},
    {"phy_joint_speed", 12, kAlways}, {"phy_joint_motor_force", 13, kAlways},
    {"phy_joint_max_motor_force", 14, kAlways}, {"phy_joint_length_1", 15, kAlways},
    {"phy_joint_length_2", 16, kAlways}, {"phy_joint_damping_ratio", 17, kAlways},
    {"phy_joint_frequency", 18, kAlways}, {"phy_debug_render_shapes", 1, kAlways},
    {"phy_debug_render_joints", 2, kAlways}, {"phy_debug_render_coms", 4, kAlways},
    {"phy_debug_render_aabb", 8, kAlways}, {"phy_debug_render_obb", 16, kAlways},
    {"phy_debug_render_core_shapes", 32, kAlways}, {"phy_debug_render_collision_pairs", 64, kAlways},
    // audio, registered a second time
    {"audio_falloff_none", 0, kAlways}, {"audio_falloff_inverse_distance", 1, kAlways},
    {"audio_falloff_inverse_distance_clamped", 2, kAlways}, {"audio_falloff_linear_distance", 3, kAlways},
    {"audio_falloff_linear_distance_clamped", 4, kAlways}, {"audio_falloff_exponent_distance", 5, kAlways},
    {"audio_falloff_exponent_distance_clamped", 6, kAlways}, {"audio_old_system", 0, kAlways},
    {"audio_new_system", 1, kAlways}, {"audio_mono", 0, kAlways}, {"audio_stereo", 1, kAlways},
    {"audio_3d", 2, kAlways},
    // matrices
    {"matrix_view", 0, kAlways}, {"matrix_projection", 1, kAlways}, {"matrix_world", 2, kAlways},
    // Steam overlay
    {"ov_friends", 0, kAlways}, {"ov_community", 1, kAlways}, {"ov_players", 2, kAlways}, {"ov_settings", 3, kAlways},
    {"ov_gamegroup", 4, kAlways}, {"ov_achievements", 5, kAlways},
    // Steam leaderboards
    {"lb_sort_none", 0, kAlways}, {"lb_sort_ascending", 1, kAlways}, {"lb_sort_descending", 2, kAlways},
    {"lb_disp_none", 0, kAlways}, {"lb_disp_numeric", 1, kAlways}, {"lb_disp_time_sec", 2, kAlways},
    {"lb_disp_time_ms", 3, kAlways},
    // Steam workshop
    {"ugc_result_success", 1, kAlways}, {"ugc_filetype_community", 0, kAlways},
    {"ugc_filetype_microtrans", 1, kAlways}, {"ugc_visibility_public", 0, kAlways},
    {"ugc_visibility_friends_only", 1, kAlways}, {"ugc_visibility_private", 2, kAlways},
    {"ugc_query_RankedByVote", 0, kAlways}, {"ugc_query_RankedByPublicationDate", 1, kAlways},
    {"ugc_query_AcceptedForGameRankedByAcceptanceDate", 2, kAlways}, {"ugc_query_RankedByTrend", 3, kAlways},
    {"ugc_query_FavoritedByFriendsRankedByPublicationDate", 4, kAlways},
    {"ugc_query_CreatedByFriendsRankedByPublicationDate", 5, kAlways},
    {"ugc_query_RankedByNumTimesReported", 6, kAlways},
    {"ugc_query_CreatedByFollowedUsersRankedByPublicationDate", 7, kAlways}, {"ugc_query_NotYetRated", 8, kAlways},
    {"ugc_query_RankedByTotalVotesAsc", 9, kAlways}, {"ugc_query_RankedByVotesUp", 10, kAlways},
    {"ugc_query_RankedByTextSearch", 11, kAlways}, {"ugc_sortorder_CreationOrderDesc", 0, kAlways},
    {"ugc_sortorder_CreationOrderAsc", 1, kAlways}, {"ugc_sortorder_TitleAsc", 2, kAlways},
    {"ugc_sortorder_LastUpdatedDesc", 3, kAlways}, {"ugc_sortorder_SubscriptionDateDesc", 4, kAlways},
    {"ugc_sortorder_VoteScoreDesc", 5, kAlways}, {"ugc_sortorder_ForModeration", 6, kAlways},
    {"ugc_list_Published", 0, kAlways}, {"ugc_list_VotedOn", 1, kAlways}, {"ugc_list_VotedUp", 2, kAlways},
    {"ugc_list_VotedDown", 3, kAlways}, {"ugc_list_WillVoteLater", 4, kAlways}, {"ugc_list_Favorited", 5, kAlways},
    {"ugc_list_Subscribed", 6, kAlways}, {"ugc_list_UsedOrPlayed", 7, kAlways}, {"ugc_list_Followed", 8, kAlways},
    {"ugc_match_Items", 0, kAlways}, {"ugc_match_Items_Mtx", 1, kAlways}, {"ugc_match_Items_ReadyToUse", 2, kAlways},
    {"ugc_match_Collections", 3, kAlways}, {"ugc_match_Artwork", 4, kAlways}, {"ugc_match_Videos", 5, kAlways},
    {"ugc_match_Screenshots", 6, kAlways}, {"ugc_match_AllGuides", 7, kAlways}, {"ugc_match_WebGuides", 8, kAlways},
    {"ugc_match_IntegratedGuides", 9, kAlways}, {"ugc_match_UsableInGame", 10, kAlways},
    {"ugc_match_ControllerBindings", 11, kAlways},
    // time zones
    {"timezone_local", 0, kAlways}, {"timezone_utc", 1, kAlways},
    // buffers
    {"buffer_fixed", 0, kAlways}, {"buffer_grow", 1, kAlways}, {"buffer_wrap", 2, kAlways},
    {"buffer_fast", 3, kAlways}, {"buffer_vbuffer", 4, kAlways}, {"buffer_network", 5, kAlways},
    {"buffer_u8", 1, kAlways}, {"buffer_s8", 2, kAlways}, {"buffer_u16", 3, kAlways}, {"buffer_s16", 4, kAlways},
    {"buffer_u32", 5, kAlways}, {"buffer_s32", 6, kAlways}, {"buffer_f16", 7, kAlways}, {"buffer_f32", 8, kAlways},
    {"buffer_f64", 9, kAlways}, {"buffer_bool", 10, kAlways}, {"buffer_string", 11, kAlways},
    {"buffer_u64", 12, kAlways}, {"buffer_text", 13, kAlways}, {"buffer_seek_start", 0, kAlways},
    {"buffer_seek_relative", 1, kAlways}, {"buffer_seek_end", 2, kAlways},
};

char* CodeConstantCopyName(const char* name) {
  const size_t length = std::strlen(name);
  char* copy = static_cast<char*>(VD_MALLOC(length + 1));
  std::memcpy(copy, name, length + 1);
  return copy;
}

int AsciiLower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

bool EqualIgnoringCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (AsciiLower(static_cast<unsigned char>(*a)) != AsciiLower(static_cast<unsigned char>(*b))) return false;
  }
  return *a == *b;
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }


void ShowMessage(const char* text) { Win32_ShowMessage(text); }

}  // namespace

void Code_Constant_Init() {
  const bool externalCalls = !g_GeneralInfo.noExternalCalls;
  for (const BuiltinConstant& constant : kBuiltins) {
    switch (constant.condition) {
      case kLayerFormat:
        if (!g_LayerFormat) continue;
        break;
      case kNoLayerFormat:
        if (g_LayerFormat) continue;
        break;
      case kExternalCalls:
        if (!externalCalls) continue;
        break;
      default:
        break;
    }
    Code_Constant_AddReal(constant.name, constant.value);
  }
}

void Code_Constant_Add(const char* name, const SValue* value) {
  // The lists grow by half again, so the thousands of built-in constants
  // are added without copying the lists at every one.
  const auto count = static_cast<uint32_t>(s_codeConstantCount) + 1;
  if (count > s_capacity) {
    s_capacity = count < 64 ? 64 : count + count / 2;
    s_codeConstantNames = static_cast<char**>(VD_REALLOC(s_codeConstantNames, sizeof(char*) * s_capacity));
    s_values = static_cast<SValue*>(VD_REALLOC(s_values, sizeof(SValue) * s_capacity));
  }
  s_codeConstantNames[s_codeConstantCount] = CodeConstantCopyName(name != nullptr ? name : "");
  SValue* slot = &s_values[s_codeConstantCount];
  slot->v64 = 0;
  slot->flags = 0;
  slot->kind = VALUE_UNDEFINED;
  if (value != nullptr) Value_Copy(slot, value);
  ++s_codeConstantCount;
}

void Code_Constant_AddReal(const char* name, double value) {
  SValue number;
  number.real = value;
  number.flags = 0;
  number.kind = VALUE_REAL;
  Code_Constant_Add(name, &number);
}

SValue* Code_Constant_Find(const char* name) {
  if (name == nullptr) return nullptr;
  for (int32_t i = s_codeConstantCount - 1; i >= 0; --i) {
    if (EqualIgnoringCase(s_codeConstantNames[i], name)) return &s_values[i];
  }
  return nullptr;
}

bool Code_Constant_Lookup(const char* name, SValue* out) {
  out->real = -1.0;
  out->flags = 0;
  out->kind = VALUE_REAL;
  if (name == nullptr) return false;
  const int32_t indices[] = {
      Sprite_FindIndex(name), Sound_Find(name),       Object_FindByName(name),
      Audio_FindSound(name),  Background_Find(name),  Path_FindIndex(name),
      Font_Find(name),        TimeLine_FindIndex(name), Script_FindIndex(name),
      Room_Find(name),        Shader_FindByName(name),
  };
  for (int32_t index : indices) {
    if (index >= 0) {
      out->real = index;
      return true;
    }
  }
  for (int32_t i = s_codeConstantCount - 1; i >= 0; --i) {
    if (std::strcmp(s_codeConstantNames[i], name) != 0) continue;
    Value_Free(out);
    out->v64 = 0;
    out->flags = 0;
    out->kind = VALUE_UNDEFINED;
    Value_Copy(out, &s_values[i]);
    return true;
  }
  return false;
}

bool Code_Constant_IsValidName(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  if (!IsLetter(name[0]) && name[0] != '_') return false;
  for (const char* c = name + 1; *c != '\0'; ++c) {
    if (!IsLetter(*c) && !IsDigit(*c) && *c != '_') return false;
  }
  return true;
}

bool Code_Constant_DefineOption(const char* name) {
  char* field = nullptr;
  String_TrimIntoField(&field, name != nullptr ? name : "");
  const std::string trimmed(field);
  VD_FREE(field);
  if (Code_Constant_IsValidName(trimmed.c_str())) {
    Code_Constant_AddReal(trimmed.c_str(), 0.0);
    return true;
  }
  char text[1024];
  std::snprintf(text, sizeof text, "Constant name %s  is not valid.", trimmed.c_str());
  ShowMessage(text);
  return false;
}

bool Code_Constant_Prepare() {
  for (int32_t i = 0; i < g_Options.constantCount; ++i) {
    if (!Code_Constant_DefineOption(g_Options.constantNames != nullptr ? g_Options.constantNames[i] : nullptr))
      return false;
  }
  return true;
}

void Code_Constant_FreeAll() {
  for (int32_t i = 0; i < s_codeConstantCount; ++i) {
    Value_Free(&s_values[i]);
    VD_FREE(s_codeConstantNames[i]);
  }
  if (s_codeConstantNames != nullptr) VD_FREE(s_codeConstantNames);
  if (s_values != nullptr) VD_FREE(s_values);
  s_codeConstantNames = nullptr;
  s_values = nullptr;
  s_codeConstantCount = 0;
  s_capacity = 0;
}

int32_t Code_Constant_Count() { return s_codeConstantCount; }

const SValue* Code_Constant_At(int32_t index, const char** name) {
  if (index < 0 || index >= s_codeConstantCount) return nullptr;
  *name = s_codeConstantNames[index];
  return &s_values[index];
}
