// The built-ins of services this desktop runner does not offer:
// achievements and leaderboards, cloud saves, advertising, clickable
// banners and ratings, two social services, analytics, phone tiles, the
// extension stubs and the services of game consoles. Games written for
// platforms that have them run unchanged: each built-in checks its
// arguments as those platforms do, hands them to the platform layer (whose
// hooks do nothing here) and answers with the platform's fixed value.
#include <cstring>
#include <string>

#include "builtins/achievement_cache.h"
#include "core/builtin.h"
#include "builtins/platform_library.h"
#include "core/async_request.h"
#include "core/console.h"
#include "core/ds_link.h"
#include "core/error_report.h"
#include "core/memory_manager.h"
#include "run/platform_layer.h"
#include "storage/load_save.h"

namespace {

// The asynchronous event of a cloud answer.
constexpr int32_t kCloudEvent = 67;

// ---- shared pieces

// Reads every passed argument as a string (raising the reader's kind error
// for another kind); the platform's hooks that take them do nothing here.
void ReadStrings(const BuiltinArgs& a, int from, int count) {
  for (int i = from; i < from + count; ++i) (void)a.String(i);
}
void ReadInts(const BuiltinArgs& a, int from, int count) {
  for (int i = from; i < from + count; ++i) (void)a.Int32(i);
}

bool IsString(const BuiltinArgs& a, int i) { return a.Has(i) && Value_Kind(a.At(i)) == VALUE_STRING; }
bool IsReal(const BuiltinArgs& a, int i) { return a.Has(i) && Value_Kind(a.At(i)) == VALUE_REAL; }

// ---- achievements

// The platform's achievement hooks of these do nothing; no result.
void F_AchievementNothing(SValue*, CInstance*, CInstance*, int, SValue*) {}

void F_AchievementAvailable(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetTruth(result, AchievementCache_Enabled());
}

void F_AchievementShow(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  (void)a.Int32(0);
  (void)a.String(1);
}

void F_AchievementGetPic(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  ReadStrings(BuiltinArgs(argc, args), 0, 1);
}

void F_AchievementGetInfo(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, 0);
  ReadStrings(BuiltinArgs(argc, args), 0, 1);
}

void F_AchievementLoadLeaderboard(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, 0);
  const BuiltinArgs a(argc, args);
  ReadStrings(a, 0, 1);
  ReadInts(a, 1, 3);
}

void F_AchievementZero(SValue* result, CInstance*, CInstance*, int, SValue*) { Result_SetReal(result, 0); }

void F_AchievementSendChallenge(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, 0);
  const BuiltinArgs a(argc, args);
  ReadStrings(a, 0, 2);
  ReadInts(a, 2, 2);
  ReadStrings(a, 4, 1);
}

void F_AchievementChallengeNotifications(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  ReadInts(BuiltinArgs(argc, args), 0, 3);
}

void F_AchievementEvent(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  (void)a.String(0);
  g_DebugConsole->Output("Calling F_Tavrin_AchievementEvent\n");
  Result_SetReal(result, 0);
}

// The three posts: a name and a number, exactly those kinds. While the
// achievement service is enabled the post joins the cache, which sends it.
template <int32_t kType>
void F_AchievementPost(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, 0);
  const BuiltinArgs a(argc, args);
  if (a.Count() != 2) return Tavrin_ReportError("Illegal argument count");
  if (!IsString(a, 0) || !IsReal(a, 1)) return Tavrin_ReportError("Illegal argument type");
  if (!AchievementCache_Enabled()) return;
  uint32_t bits = 0;
  if (kType == 1) {
    bits = static_cast<uint32_t>(a.Int32(1));
  } else {
    const float value = a.Float(1);
    std::memcpy(&bits, &value, sizeof bits);
  }
  AchievementCache_Add(kType, a.String(0), bits);
}

// ---- cloud saves

// The checks both saves share; false after the report.
bool CloudArgumentsOk(const BuiltinArgs& a) {
  if (a.Count() != 2) {
    Tavrin_ReportError("Illegal argument count");
    return false;
  }
  if (!IsString(a, 0) && !IsString(a, 1)) {
    Tavrin_ReportError("Illegal argument type");
    return false;
  }
  return true;
}

// The platform's cloud service does nothing and never answers; each request
// still takes its own id, so that answers of a service that has one could
// be told apart.
void F_CloudFileSave(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, 0);
  const BuiltinArgs a(argc, args);
  if (!CloudArgumentsOk(a)) return;
  const char* name = a.String(0);
  char path[2048];
  if (name == nullptr || !LoadSave_FindFile(path, sizeof path, name)) {
    g_RunnerLog->Output("ERROR!!! :: Failed to open file: %s\n", name != nullptr ? name : "");
    return;
  }
  int32_t size = 0;
  uint8_t* content = LoadSave_ReadWholeFile(path, &size);
  if (content == nullptr) {
    g_RunnerLog->Output("ERROR!!! :: Failed to open file: %s\n", path);
    return;
  }
  (void)a.String(1);
  VD_FREE(content);
  Result_SetReal(result, Async_TakeRequestId());
}

void F_CloudStringSave(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, 0);
  const BuiltinArgs a(argc, args);
  if (!CloudArgumentsOk(a)) return;
  ReadStrings(a, 0, 2);
  Result_SetReal(result, Async_TakeRequestId());
}

void F_CloudSynchronise(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetReal(result, Async_TakeRequestId());
}

// ---- advertising, clickables and ratings

constexpr int32_t kAdSlots = 5;

bool AdSlotOk(int32_t slot) {
  if (slot >= 0 && slot < kAdSlots) return true;
  Tavrin_ReportError("Illegal advertising slot number");
  return false;
}

void F_EnableAds(SValue*, CInstance*, CInstance*, int argc, SValue* args) { ReadInts(BuiltinArgs(argc, args), 0, 2); }
void F_AdsEnable(SValue*, CInstance*, CInstance*, int argc, SValue* args) { ReadInts(BuiltinArgs(argc, args), 0, 3); }

void F_AdsDisable(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  AdSlotOk(BuiltinArgs(argc, args).Int32(0));
}

void F_AdsMove(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  ReadInts(a, 0, 2);
  AdSlotOk(a.Int32(2));
}

template <const char* kName>
void F_AdsDisplaySize(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  if (!AdSlotOk(BuiltinArgs(argc, args).Int32(0))) return;
  Result_SetReal(result, 0);
  Tavrin_PlatformAnswer(result, kName);
}

void F_OneString(SValue*, CInstance*, CInstance*, int argc, SValue* args) { ReadStrings(BuiltinArgs(argc, args), 0, 1); }
void F_TwoStrings(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  ReadStrings(BuiltinArgs(argc, args), 0, 2);
}
void F_ThreeStrings(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  ReadStrings(BuiltinArgs(argc, args), 0, 3);
}
void F_FourStrings(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  ReadStrings(BuiltinArgs(argc, args), 0, 4);
}

void F_AdsSetup(SValue*, CInstance*, CInstance*, int argc, SValue* args) { ReadStrings(BuiltinArgs(argc, args), 0, 1); }

// Nothing at all, no result.
void F_Nothing(SValue*, CInstance*, CInstance*, int, SValue*) {}

// ---- OpenFeint

void F_OFAddLeaderboard(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  ReadStrings(a, 0, 2);
  if (a.Count() == 3) (void)a.Int32(2);
}

void F_OFSendResult(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  (void)a.Int32(0);
  (void)a.String(1);
}

constexpr char kAcceptChallenge[] = "openfeint_accept_challenge";
constexpr char kLoginStatus[] = "achievement_login_status";

void F_OFAcceptChallenge(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetString(result, "");
  Tavrin_PlatformAnswer(result, kAcceptChallenge);
}

void F_OFIsOnline(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetReal(result, 0);
  Tavrin_PlatformAnswer(result, kLoginStatus);
}

// ---- Facebook

constexpr char kFacebookInit[] = "facebook_init";
constexpr char kFacebookLogin[] = "facebook_login";
constexpr char kFacebookStatus[] = "facebook_status";
constexpr char kFacebookGraphRequest[] = "facebook_graph_request";
constexpr char kFacebookDialog[] = "facebook_dialog";
constexpr char kFacebookLogout[] = "facebook_logout";
constexpr char kFacebookUserId[] = "facebook_user_id";
constexpr char kFacebookAccessToken[] = "facebook_accesstoken";
constexpr char kFacebookPostMessage[] = "facebook_post_message";
constexpr char kFacebookSendInvite[] = "facebook_send_invite";
constexpr char kAdsDisplayWidth[] = "ads_get_display_width";
constexpr char kAdsDisplayHeight[] = "ads_get_display_height";

// The platform's answer after reading `strings` strings and then `ints`
// integers.
template <const char* kName, int kStrings, int kInts>
void F_Facebook(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  ReadStrings(a, 0, kStrings);
  ReadInts(a, kStrings, kInts);
  Tavrin_PlatformAnswer(result, kName);
}

void F_FacebookDialog(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  ReadStrings(a, 0, 1);
  ReadInts(a, 1, 2);
  Tavrin_PlatformAnswer(result, kFacebookDialog);
}

void F_FacebookSendInvite(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  ReadStrings(a, 0, 4);
  ReadInts(a, 4, 1);
  Tavrin_PlatformAnswer(result, kFacebookSendInvite);
}

// The permission queries answer a number the call mechanism chose: what the
// result holds when it is one already, else 0.
void F_FacebookPermission(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  (void)BuiltinArgs(argc, args).String(0);
  if (Value_Kind(result) != VALUE_REAL) Result_SetReal(result, 0);
}

// ---- analytics

void F_AnalyticsEvent(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  (void)BuiltinArgs(argc, args).String(0);
}

// The name, then pairs of a string key and a number; an odd argument after
// the last pair is ignored.
void F_AnalyticsEventExt(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  (void)a.String(0);
  for (int i = 1; i + 1 < a.Count(); i += 2) {
    if (!IsString(a, i) || !IsReal(a, i + 1)) {
      Builtin_ReportError("malformed analytics parameter must be string, number pair");
      return;
    }
  }
}

// ---- phone tiles

constexpr char kTilesNotSupported[] = "Windows Phone functionality not supported on this platform\n";

// The one-string tiles, each with its line for wrong arguments.
constexpr const char* kTileLines[] = {
    "incorrect arguments to winphone_tile_title( title )\n",
    "incorrect arguments to winphone_tile_back_title( title )\n",
    "incorrect arguments to winphone_tile_back_content( content )\n",
    "incorrect arguments to winphone_tile_back_content_wide( content )\n",
    "incorrect arguments to winphone_tile_front_image( filename )\n",
    "incorrect arguments to winphone_tile_front_image_small( filename )\n",
    "incorrect arguments to winphone_tile_front_image_wide( filename )\n",
    "incorrect arguments to winphone_tile_back_image( filename )\n",
    "incorrect arguments to winphone_tile_back_image_wide( filename )\n",
    "incorrect arguments to winphone_tile_icon_image( filename )\n",
    "incorrect arguments to winphone_tile_small_icon_image( filename )\n",
    "incorrect arguments to winphone_tile_small_background_image( filename )\n",
};

template <int kLine>
void F_TileString(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, 0);
  const BuiltinArgs a(argc, args);
  g_RunnerLog->Output("%s", a.Count() == 1 && IsString(a, 0) ? kTilesNotSupported : kTileLines[kLine]);
}

void F_TileNotSupported(SValue*, CInstance*, CInstance*, int, SValue*) {
  g_RunnerLog->Output("%s", kTilesNotSupported);
}

void F_TileCycleImages(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, 0);
  const BuiltinArgs a(argc, args);
  if (a.Count() >= 1 && a.Count() <= 9 && IsString(a, 0)) {
    for (int i = 0; i < a.Count(); ++i) {
      if (IsString(a, i)) (void)a.String(i);
    }
    g_RunnerLog->Output("%s", kTilesNotSupported);
    return;
  }
  g_RunnerLog->Output(
      "incorrect arguments to winphone_tile_cycle_images( filename1, filename2, ... up to filename9 )\n");
  Tavrin_ReportError("Illegal argument count");
}

// ---- extension stubs and other platforms

void F_ExtensionStubReal(SValue* result, CInstance*, CInstance*, int, SValue*) { Result_SetReal(result, 0); }
void F_ExtensionStubString(SValue* result, CInstance*, CInstance*, int, SValue*) { Result_SetString(result, ""); }

void F_OtherPlatform(SValue* result, CInstance*, CInstance*, int, SValue*) { Result_SetReal(result, -1); }

struct SOtherPlatformName {
  const char* name;
  int32_t argumentCount;
};
constexpr SOtherPlatformName kOtherPlatforms[] = {
    {"ps4_share_screenshot_enable", 1}, {"ps4_share_video_enable", 1}, {"xboxone_get_user_count", 0},
    {"xboxone_get_user", 1}, {"xboxone_get_activating_user", 1}, {"xboxone_user_is_active", 1},
    {"xboxone_user_is_guest", 1}, {"xboxone_user_is_signed_in", 1}, {"xboxone_user_is_remote", 1},
    {"xboxone_gamedisplayname_for_user", 1}, {"xboxone_appdisplayname_for_user", 1}, {"xboxone_user_id_for_user", 1},
    {"xboxone_agegroup_for_user", 1}, {"xboxone_gamerscore_for_user", 1}, {"xboxone_reputation_for_user", 1},
    {"xboxone_user_for_pad", 1}, {"xboxone_pad_count_for_user", 1}, {"xboxone_pad_for_user", 2},
    {"xboxone_sponsor_for_user", 2}, {"xboxone_show_account_picker", 2}, {"xboxone_sprite_add_from_gamerpicture", 4},
    {"xboxone_show_profile_card_for_user", 2}, {"xboxone_generate_player_session_id", 0},
    {"xboxone_set_savedata_user", 1}, {"xboxone_get_savedata_user", 0}, {"xboxone_get_file_error", 0},
    {"xboxone_was_terminated", 0}, {"xboxone_is_suspending", 0}, {"xboxone_is_constrained", 0},
    {"xboxone_suspend", 0}, {"xboxone_show_help", 1}, {"xboxone_fire_event", -1}, {"xboxone_get_stats_for_user", -1},
    {"xboxone_stats_setup", 2}, {"xboxone_stats_set_stat_real", 3}, {"xboxone_stats_set_stat_int", 3},
    {"xboxone_stats_set_stat_string", 3}, {"xboxone_stats_delete_stat", 2}, {"xboxone_stats_get_stat", 2},
    {"xboxone_stats_get_stat_names", 1}, {"xboxone_stats_add_user", 1}, {"xboxone_stats_remove_user", 1},
    {"xboxone_stats_flush_user", 2}, {"xboxone_stats_get_leaderboard", 6},
    {"xboxone_stats_get_social_leaderboard", 7}, {"xboxone_achievements_set_progress", 3},
    {"xboxone_set_rich_presence", 3}, {"xboxone_matchmaking_create", 4}, {"xboxone_matchmaking_find", 3},
    {"xboxone_matchmaking_start", 1}, {"xboxone_matchmaking_stop", 1}, {"xboxone_matchmaking_session_get_users", 1},
    {"xboxone_matchmaking_session_leave", 1}, {"xboxone_matchmaking_send_invites", 3},
    {"xboxone_matchmaking_set_joinable_session", 2}, {"xboxone_matchmaking_join_invite", 4},
    {"xboxone_matchmaking_join_session", 3}, {"xboxone_chat_add_user_to_channel", 2},
    {"xboxone_chat_remove_user_from_channel", 2}, {"xboxone_chat_set_muted", 1},
    {"xboxone_set_service_configuration_id", 1}, {"xboxone_read_player_leaderboard", 4},
    {"xboxlive_get_user_count", 0}, {"xboxlive_get_user", 1}, {"xboxlive_get_activating_user", 1},
    {"xboxlive_user_is_active", 1}, {"xboxlive_user_is_guest", 1}, {"xboxlive_user_is_signed_in", 1},
    {"xboxlive_user_is_signing_in", 1}, {"xboxlive_user_is_remote", 1}, {"xboxlive_gamedisplayname_for_user", 1},
    {"xboxlive_appdisplayname_for_user", 1}, {"xboxlive_gamertag_for_user", -1}, {"xboxlive_user_id_for_user", 1},
    {"xboxlive_agegroup_for_user", 1}, {"xboxlive_gamerscore_for_user", 1}, {"xboxlive_reputation_for_user", 1},
    {"xboxlive_user_for_pad", 1}, {"xboxlive_pad_count_for_user", 1}, {"xboxlive_pad_for_user", 2},
    {"xboxlive_sponsor_for_user", 2}, {"xboxlive_show_account_picker", 2},
    {"xboxlive_sprite_add_from_gamerpicture", 4}, {"xboxlive_show_profile_card_for_user", 2},
    {"xboxlive_generate_player_session_id", 0}, {"xboxlive_read_player_leaderboard", 4},
    {"xboxlive_set_savedata_user", 1}, {"xboxlive_get_savedata_user", 0}, {"xboxlive_get_file_error", 0},
    {"uwp_was_terminated", 0}, {"uwp_is_suspending", 0}, {"uwp_is_constrained", 0}, {"uwp_suspend", 0},
    {"uwp_show_help", 1}, {"xboxlive_fire_event", -1}, {"xboxlive_get_stats_for_user", -1},
    {"xboxlive_stats_setup", 2}, {"xboxlive_stats_set_stat_real", 3}, {"xboxlive_stats_set_stat_int", 3},
    {"xboxlive_stats_set_stat_string", 3}, {"xboxlive_stats_delete_stat", 2}, {"xboxlive_stats_get_stat", 2},
    {"xboxlive_stats_get_stat_names", 1}, {"xboxlive_stats_add_user", 1}, {"xboxlive_stats_remove_user", 1},
    {"xboxlive_stats_flush_user", 2}, {"xboxlive_stats_get_leaderboard", 6},
    {"xboxlive_stats_get_social_leaderboard", 7}, {"xboxlive_achievements_set_progress", 3},
    {"xboxlive_set_rich_presence", 3}, {"xboxlive_matchmaking_create", 4}, {"xboxlive_matchmaking_find", 3},
    {"xboxlive_matchmaking_start", 1}, {"xboxlive_matchmaking_stop", 1},
    {"xboxlive_matchmaking_session_get_users", 1}, {"xboxlive_matchmaking_session_leave", 1},
    {"xboxlive_matchmaking_send_invites", 3}, {"xboxlive_matchmaking_set_joinable_session", 2},
    {"xboxlive_matchmaking_join_invite", 4}, {"xboxlive_matchmaking_join_session", 3},
    {"xboxlive_chat_add_user_to_channel", 2}, {"xboxlive_chat_remove_user_from_channel", 2},
    {"xboxlive_chat_set_muted", 2}, {"xboxlive_set_service_configuration_id", 1},
    {"psn_get_leaderboard_score_range", 4}, {"psn_default_user_name", 0}, {"psn_name_for_pad", 1},
    {"psn_unlock_trophy", 2}, {"psn_get_trophy_unlock_state", 1}, {"psn_init_np_libs", 3}, {"psn_exit_np_libs", 0},
    {"psn_get_leaderboard_score", 2}, {"psn_post_leaderboard_score", 3}, {"psn_post_leaderboard_score_comment", 4},
    {"psn_check_np_availability", 2}, {"psn_tick_error_dialog", 0}, {"psn_get_friends_scores", 4},
    {"psn_name_for_user", 1}, {"psn_default_user", 0}, {"psn_user_for_pad", 1},
    {"matchmaking_reset_create_params", 0}, {"matchmaking_add_create_param", 2}, {"matchmaking_session_create", 2},
    {"matchmaking_session_get_users", 1}, {"matchmaking_session_get_owner", 1},
    {"matchmaking_session_set_closed", 1}, {"matchmaking_session_set_open", 1},
    {"matchmaking_session_set_hidden", 1}, {"matchmaking_reset_find_params", 0}, {"matchmaking_add_find_param", 3},
    {"matchmaking_session_find", 0}, {"matchmaking_session_join", 1}, {"matchmaking_session_leave", 1},
    {"matchmaking_session_update", 1}, {"matchmaking_start", 2}, {"matchmaking_stop", 0},
    {"matchmaking_session_invite_start", 1}, {"matchmaking_send_invites_no_ui", 4}, {"matchmaking_send_invites", 3},
    {"matchmaking_tick_invites", 0}, {"matchmaking_join_invite", 1}, {"psn_np_commerce_dialog_open", 3},
    {"psn_np_commerce_dialog_tick", 0}, {"psn_set_content_restriction", 1}, {"psn_load_modules", 0},
    {"psn_get_avatar_url", 1}, {"psn_get_tus_data", 2}, {"psn_set_tus_data", 4}, {"psn_get_tus_variable", 2},
    {"psn_set_tus_variable", 3}, {"psn_delete_tus_data", 2}, {"psn_content_restriction_add", 2},
    {"psn_net_check", 1}, {"psn_setup_trophies", 0}, {"psn_tick", 0}, {"psn_init_trophy", 1}, {"psn_np_status", 1},
    {"psn_show_error_dialog", 1}, {"psn_check_free_space", 2}, {"video_open", 1}, {"video_close", 0},
    {"video_draw", 0}, {"video_set_volume", 1},
};

struct SStubRow {
  TavrinStubGroup group;
  SBuiltinRow row;
};

// Every stubbed row, group by group in registration order (the other
// platforms' names follow from kOtherPlatforms).
constexpr SStubRow kStubRows[] = {
    {TAVRIN_STUBS_ACHIEVEMENTS, {"Tavrin_LoginAchievements", &F_AchievementNothing, 0, 0}},
    {TAVRIN_STUBS_ACHIEVEMENTS, {"Tavrin_LogoutAchievements", &F_AchievementNothing, 0, 0}},
    {TAVRIN_STUBS_ACHIEVEMENTS, {"Tavrin_PostAchievement", &F_AchievementPost<2>, 2, 0}},
    {TAVRIN_STUBS_ACHIEVEMENTS, {"Tavrin_PostScore", &F_AchievementPost<1>, 2, 0}},
    {TAVRIN_STUBS_ACHIEVEMENTS, {"Tavrin_AchievementsAvailable", &F_AchievementAvailable, 0, 0}},
    {TAVRIN_STUBS_ACHIEVEMENTS, {"achievement_available", &F_AchievementAvailable, 0, 0}},
    {TAVRIN_STUBS_ACHIEVEMENTS, {"achievement_post_score", &F_AchievementPost<1>, 2, 0}},
    {TAVRIN_STUBS_ACHIEVEMENTS, {"achievement_post", &F_AchievementPost<2>, 2, 0}},
    {TAVRIN_STUBS_ACHIEVEMENTS, {"achievement_increment", &F_AchievementPost<3>, 2, 0}},
    {TAVRIN_STUBS_ACHIEVEMENTS, {"achievement_event", &F_AchievementEvent, 1, 0}},
    {TAVRIN_STUBS_ACHIEVEMENTS, {"achievement_login", &F_AchievementNothing, 0, 0}},
    {TAVRIN_STUBS_ACHIEVEMENTS, {"achievement_logout", &F_AchievementNothing, 0, 0}},
    {TAVRIN_STUBS_ACHIEVEMENTS, {"achievement_reset", &F_AchievementNothing, 0, 0}},
    {TAVRIN_STUBS_ACHIEVEMENTS, {"achievement_show_achievements", &F_AchievementNothing, 0, 0}},
    {TAVRIN_STUBS_ACHIEVEMENTS, {"achievement_show", &F_AchievementShow, 2, 0}},
    {TAVRIN_STUBS_ACHIEVEMENTS, {"achievement_show_leaderboards", &F_AchievementNothing, 0, 0}},
    {TAVRIN_STUBS_ACHIEVEMENTS, {"achievement_load_friends", &F_AchievementNothing, 0, 0}},
    {TAVRIN_STUBS_ACHIEVEMENTS, {"achievement_load_leaderboard", &F_AchievementLoadLeaderboard, 4, 0}},
    {TAVRIN_STUBS_ACHIEVEMENTS, {"achievement_get_pic", &F_AchievementGetPic, 1, 0}},
    {TAVRIN_STUBS_ACHIEVEMENTS, {"achievement_get_info", &F_AchievementGetInfo, 1, 0}},
    {TAVRIN_STUBS_ACHIEVEMENTS, {"achievement_load_progress", &F_AchievementZero, 0, 0}},
    {TAVRIN_STUBS_ACHIEVEMENTS, {"achievement_send_challenge", &F_AchievementSendChallenge, 5, 0}},
    {TAVRIN_STUBS_ACHIEVEMENTS, {"achievement_get_challenges", &F_AchievementNothing, 0, 0}},
    {TAVRIN_STUBS_ACHIEVEMENTS, {"achievement_show_challenge_notifications", &F_AchievementChallengeNotifications, 3, 0}},
    {TAVRIN_STUBS_ACHIEVEMENTS, {"cloud_file_save", &F_CloudFileSave, 2, 1}},
    {TAVRIN_STUBS_ACHIEVEMENTS, {"cloud_string_save", &F_CloudStringSave, 2, 1}},
    {TAVRIN_STUBS_ACHIEVEMENTS, {"cloud_synchronise", &F_CloudSynchronise, 0, 1}},

    {TAVRIN_STUBS_ADS, {"Tavrin_EnableAds", &F_EnableAds, 5, 0}},
    {TAVRIN_STUBS_ADS, {"Tavrin_DisableAds", &F_AdsDisable, 0, 0}},
    {TAVRIN_STUBS_ADS, {"Tavrin_LeaveRating", &F_FourStrings, 4, 0}},
    {TAVRIN_STUBS_ADS, {"ads_enable", &F_AdsEnable, 3, 0}},
    {TAVRIN_STUBS_ADS, {"ads_disable", &F_AdsDisable, 1, 0}},
    {TAVRIN_STUBS_ADS, {"ads_event", &F_OneString, 1, 0}},
    {TAVRIN_STUBS_ADS, {"ads_event_preload", &F_OneString, 1, 0}},
    {TAVRIN_STUBS_ADS, {"ads_get_display_width", &F_AdsDisplaySize<kAdsDisplayWidth>, 1, 0}},
    {TAVRIN_STUBS_ADS, {"ads_get_display_height", &F_AdsDisplaySize<kAdsDisplayHeight>, 1, 0}},
    {TAVRIN_STUBS_ADS, {"ads_move", &F_AdsMove, 3, 0}},
    {TAVRIN_STUBS_ADS, {"ads_interstitial_available", &F_AchievementZero, 0, 0}},
    {TAVRIN_STUBS_ADS, {"ads_interstitial_display", &F_AchievementZero, 0, 0}},
    {TAVRIN_STUBS_ADS, {"ads_engagement_available", &F_AchievementZero, 1, 0}},
    {TAVRIN_STUBS_ADS, {"ads_engagement_launch", &F_Nothing, 1, 0}},
    {TAVRIN_STUBS_ADS, {"ads_engagement_active", &F_AchievementZero, 1, 0}},
    {TAVRIN_STUBS_ADS, {"ads_setup", &F_AdsSetup, 2, 0}},
    {TAVRIN_STUBS_ADS, {"ads_set_reward_callback", &F_Nothing, 1, 0}},
    {TAVRIN_STUBS_ADS, {"clickable_add", &F_Nothing, 6, 0}},
    {TAVRIN_STUBS_ADS, {"clickable_add_ext", &F_Nothing, 8, 0}},
    {TAVRIN_STUBS_ADS, {"clickable_change", &F_Nothing, 4, 0}},
    {TAVRIN_STUBS_ADS, {"clickable_change_ext", &F_Nothing, 5, 0}},
    {TAVRIN_STUBS_ADS, {"clickable_delete", &F_Nothing, 1, 0}},
    {TAVRIN_STUBS_ADS, {"clickable_exists", &F_Nothing, 1, 0}},
    {TAVRIN_STUBS_ADS, {"clickable_set_style", &F_Nothing, 2, 0}},
    {TAVRIN_STUBS_ADS, {"shop_leave_rating", &F_FourStrings, 4, 0}},

    {TAVRIN_STUBS_OPENFEINT, {"Tavrin_OF_StartDashboard", &F_Nothing, 0, 0}},
    {TAVRIN_STUBS_OPENFEINT, {"Tavrin_OF_AddAchievement", &F_TwoStrings, 2, 0}},
    {TAVRIN_STUBS_OPENFEINT, {"Tavrin_OF_AddLeaderboard", &F_OFAddLeaderboard, 3, 0}},
    {TAVRIN_STUBS_OPENFEINT, {"Tavrin_OF_SendChallenge", &F_ThreeStrings, 3, 0}},
    {TAVRIN_STUBS_OPENFEINT, {"Tavrin_OF_SendInvite", &F_OneString, 1, 0}},
    {TAVRIN_STUBS_OPENFEINT, {"Tavrin_OF_SendSocial", &F_ThreeStrings, 3, 0}},
    {TAVRIN_STUBS_OPENFEINT, {"Tavrin_OF_SetURL", &F_OneString, 1, 0}},
    {TAVRIN_STUBS_OPENFEINT, {"Tavrin_OF_AcceptChallenge", &F_OFAcceptChallenge, 0, 0}},
    {TAVRIN_STUBS_OPENFEINT, {"Tavrin_OF_IsOnline", &F_OFIsOnline, 0, 0}},
    {TAVRIN_STUBS_OPENFEINT, {"Tavrin_OF_SendChallengeResult", &F_OFSendResult, 2, 0}},
    {TAVRIN_STUBS_OPENFEINT, {"openfeint_start", &F_Nothing, 0, 0}},
    {TAVRIN_STUBS_OPENFEINT, {"achievement_map_achievement", &F_TwoStrings, 2, 0}},
    {TAVRIN_STUBS_OPENFEINT, {"achievement_map_leaderboard", &F_OFAddLeaderboard, 3, 0}},
    {TAVRIN_STUBS_OPENFEINT, {"openfeint_send_challenge", &F_ThreeStrings, 3, 0}},
    {TAVRIN_STUBS_OPENFEINT, {"openfeint_send_invite", &F_OneString, 1, 0}},
    {TAVRIN_STUBS_OPENFEINT, {"openfeint_send_social", &F_ThreeStrings, 3, 0}},
    {TAVRIN_STUBS_OPENFEINT, {"openfeint_set_url", &F_OneString, 1, 0}},
    {TAVRIN_STUBS_OPENFEINT, {"openfeint_accept_challenge", &F_OFAcceptChallenge, 0, 0}},
    {TAVRIN_STUBS_OPENFEINT, {"achievement_login_status", &F_OFIsOnline, 0, 0}},
    {TAVRIN_STUBS_OPENFEINT, {"openfeint_send_result", &F_OFSendResult, 2, 0}},

    {TAVRIN_STUBS_FACEBOOK, {"facebook_init", &F_Facebook<kFacebookInit, 0, 0>, 0, 0}},
    {TAVRIN_STUBS_FACEBOOK, {"facebook_login", &F_Facebook<kFacebookLogin, 0, 2>, 2, 0}},
    {TAVRIN_STUBS_FACEBOOK, {"facebook_status", &F_Facebook<kFacebookStatus, 0, 0>, 0, 0}},
    {TAVRIN_STUBS_FACEBOOK, {"facebook_graph_request", &F_Facebook<kFacebookGraphRequest, 2, 2>, 4, 0}},
    {TAVRIN_STUBS_FACEBOOK, {"facebook_dialog", &F_FacebookDialog, 3, 0}},
    {TAVRIN_STUBS_FACEBOOK, {"facebook_logout", &F_Facebook<kFacebookLogout, 0, 0>, 0, 0}},
    {TAVRIN_STUBS_FACEBOOK, {"facebook_user_id", &F_Facebook<kFacebookUserId, 0, 0>, 0, 0}},
    {TAVRIN_STUBS_FACEBOOK, {"facebook_accesstoken", &F_Facebook<kFacebookAccessToken, 0, 0>, 0, 0}},
    {TAVRIN_STUBS_FACEBOOK, {"facebook_launch_offerwall", &F_AchievementZero, 1, 0}},
    {TAVRIN_STUBS_FACEBOOK, {"facebook_post_message", &F_Facebook<kFacebookPostMessage, 7, 0>, 7, 0}},
    {TAVRIN_STUBS_FACEBOOK, {"facebook_send_invite", &F_FacebookSendInvite, 5, 0}},
    {TAVRIN_STUBS_FACEBOOK, {"facebook_check_permission", &F_FacebookPermission, 1, 0}},
    {TAVRIN_STUBS_FACEBOOK, {"facebook_request_read_permissions", &F_FacebookPermission, 1, 0}},
    {TAVRIN_STUBS_FACEBOOK, {"facebook_request_publish_permissions", &F_FacebookPermission, 1, 0}},

    {TAVRIN_STUBS_ANALYTICS_TILES, {"analytics_event", &F_AnalyticsEvent, 1, 0}},
    {TAVRIN_STUBS_ANALYTICS_TILES, {"analytics_event_ext", &F_AnalyticsEventExt, -1, 0}},
    {TAVRIN_STUBS_ANALYTICS_TILES, {"winphone_tile_title", &F_TileString<0>, 1, 0}},
    {TAVRIN_STUBS_ANALYTICS_TILES, {"winphone_tile_count", &F_TileNotSupported, 1, 0}},
    {TAVRIN_STUBS_ANALYTICS_TILES, {"winphone_tile_back_title", &F_TileString<1>, 1, 0}},
    {TAVRIN_STUBS_ANALYTICS_TILES, {"winphone_tile_back_content", &F_TileString<2>, 1, 0}},
    {TAVRIN_STUBS_ANALYTICS_TILES, {"winphone_tile_back_content_wide", &F_TileString<3>, 1, 0}},
    {TAVRIN_STUBS_ANALYTICS_TILES, {"winphone_tile_front_image", &F_TileString<4>, 1, 0}},
    {TAVRIN_STUBS_ANALYTICS_TILES, {"winphone_tile_front_image_small", &F_TileString<5>, 1, 0}},
    {TAVRIN_STUBS_ANALYTICS_TILES, {"winphone_tile_front_image_wide", &F_TileString<6>, 1, 0}},
    {TAVRIN_STUBS_ANALYTICS_TILES, {"winphone_tile_back_image", &F_TileString<7>, 1, 0}},
    {TAVRIN_STUBS_ANALYTICS_TILES, {"winphone_tile_back_image_wide", &F_TileString<8>, 1, 0}},
    {TAVRIN_STUBS_ANALYTICS_TILES, {"winphone_tile_background_color", &F_TileNotSupported, 1, 0}},
    {TAVRIN_STUBS_ANALYTICS_TILES, {"winphone_tile_background_colour", &F_TileNotSupported, 1, 0}},
    {TAVRIN_STUBS_ANALYTICS_TILES, {"winphone_tile_icon_image", &F_TileString<9>, 1, 0}},
    {TAVRIN_STUBS_ANALYTICS_TILES, {"winphone_tile_small_icon_image", &F_TileString<10>, 1, 0}},
    {TAVRIN_STUBS_ANALYTICS_TILES, {"winphone_tile_wide_content", &F_TileNotSupported, 2, 0}},
    {TAVRIN_STUBS_ANALYTICS_TILES, {"winphone_tile_cycle_images", &F_TileCycleImages, -1, 0}},
    {TAVRIN_STUBS_ANALYTICS_TILES, {"winphone_tile_small_background_image", &F_TileString<11>, 1, 0}},

    {TAVRIN_STUBS_OTHER_PLATFORMS, {"extension_stubfunc_real", &F_ExtensionStubReal, 0, 0}},
    {TAVRIN_STUBS_OTHER_PLATFORMS, {"extension_stubfunc_string", &F_ExtensionStubString, 0, 0}},
};

}  // namespace

void Tavrin_ReportError(const char* text) {
  if (g_ErrorReportHooks.reportRuntime != nullptr) g_ErrorReportHooks.reportRuntime(text, false);
}

void Tavrin_AddServiceStubRows(TavrinStubGroup group) {
  for (const SStubRow& stub : kStubRows) {
    if (stub.group == group)
      Function_Add(stub.row.name, stub.row.implementation, stub.row.argumentCount, stub.row.flag);
  }
  if (group != TAVRIN_STUBS_OTHER_PLATFORMS) return;
  for (const SOtherPlatformName& other : kOtherPlatforms) Function_Add(other.name, &F_OtherPlatform, other.argumentCount, 1);
}

int32_t Tavrin_CloudResult(int32_t id, int32_t status, const uint8_t* data, int32_t size) {
  if (data == nullptr || size < 0) size = 0;
  // The data's texts: each runs to its 0 byte or to the end of the data.
  const char* bytes = reinterpret_cast<const char*>(data);
  const std::string first = size > 0 ? std::string(bytes, strnlen(bytes, static_cast<size_t>(size))) : std::string();
  std::string second;
  if (status == 0 && static_cast<int32_t>(first.size()) + 1 < size) {
    const char* rest = bytes + first.size() + 1;
    second.assign(rest, strnlen(rest, static_cast<size_t>(size) - first.size() - 1));
  }
  const SDsMapPair pairs[] = {
      {"id", static_cast<double>(id), nullptr},
      {"status", static_cast<double>(status), nullptr},
      {"errorString", 0, status < 0 ? first.c_str() : nullptr},
      {"description", 0, status == 0 ? first.c_str() : nullptr},
      {"resultString", 0, status == 0 ? second.c_str() : status > 0 ? first.c_str() : nullptr},
  };
  const int32_t map = DsMap_CreateFromPairs(5, pairs);
  if (map >= 0) Async_PostEvent(map, kCloudEvent);
  return map;
}
