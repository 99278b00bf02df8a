// The steam_* rows: Steam is started first, then every row registers in
// its fixed order. Each row tests whether Steam is on before anything else
// and, when it is off, answers its fall-back value and calls nothing.
#include "core/builtin.h"
#include "net/steam_modules.h"

namespace {

// Does no null test of its own, so it may be called only after Steam_IsInitialised has answered
// true, as the rows below do.
SSteamInterfaces* Interfaces() { return g_SteamState.interfaces; }

// A 32-bit value read as unsigned.
double Unsigned(uint32_t value) { return static_cast<double>(value); }

// The one row here without a fall-back: Steam being off is itself the answer, so it gives false
// where other rows give -1.
void F_SteamInitialised(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetTruth(result, Steam_IsInitialised());
}

// Three outcomes reach the script: -1 when Steam is off, false when there is no user interface or
// the user is offline, and true when logged on. A script that tests for mere non-zero would take
// the -1 for a yes.
void F_SteamIsUserLoggedOn(SValue* result, CInstance*, CInstance*, int, SValue*) {
  if (!Steam_IsInitialised()) return Result_SetReal(result, -1);
  ISteamUser* user = Interfaces()->user;
  Result_SetTruth(result, user != nullptr && user->BLoggedOn());
}

// Answers as a 64-bit integer on every path, the -1 included, so the script gets one type. A real
// number would round the id, since user ids lie above 2^53, where doubles no longer hold every
// whole number.
void F_SteamGetUserSteamId(SValue* result, CInstance*, CInstance*, int, SValue*) {
  if (!Steam_IsInitialised()) return Result_SetInt64(result, -1);
  ISteamUser* user = Interfaces()->user;
  Result_SetInt64(result, user != nullptr ? static_cast<int64_t>(user->GetSteamID().ConvertToUint64()) : -1);
}

// The account id is the low 32 bits of the Steam id: 76561197960265729 gives 1. It fits a real
// number exactly, so this row needs no 64-bit result.
void F_SteamGetUserAccountId(SValue* result, CInstance*, CInstance*, int, SValue*) {
  if (!Steam_IsInitialised()) return Result_SetReal(result, -1);
  ISteamUser* user = Interfaces()->user;
  // The unsigned reading keeps large ids apart from the fall-back: 4294967295 stays that number,
  // where a signed reading would turn it into the -1 that means no answer.
  Result_SetReal(result, user != nullptr ? Unsigned(user->GetSteamID().GetAccountID()) : -1);
}

// Gives -1 both when Steam is off and when the utils interface is missing; a script that needs to
// know which can ask steam_initialised.
void F_SteamGetAppId(SValue* result, CInstance*, CInstance*, int, SValue*) {
  if (!Steam_IsInitialised()) return Result_SetReal(result, -1);
  ISteamUtils* utils = Interfaces()->utils;
  Result_SetReal(result, utils != nullptr ? Unsigned(utils->GetAppID()) : -1);
}

// Steam being off and a missing apps interface are folded into one null pointer, so both end in
// empty text. The row is registered with one argument, which is not read here.
void F_SteamCurrentGameLanguage(SValue* result, CInstance*, CInstance*, int, SValue*) {
  ISteamApps* apps = Steam_IsInitialised() ? Interfaces()->apps : nullptr;
  Result_SetString(result, apps != nullptr ? apps->GetCurrentGameLanguage() : "");
}

// Steam's own comma-separated list is passed on unsplit, for example "english,french". Empty text
// stands for no Steam or no apps interface, and the row's one argument goes unread as above.
void F_SteamAvailableLanguages(SValue* result, CInstance*, CInstance*, int, SValue*) {
  ISteamApps* apps = Steam_IsInitialised() ? Interfaces()->apps : nullptr;
  Result_SetString(result, apps != nullptr ? apps->GetAvailableGameLanguages() : "");
}

// The rows before the statistics rows, and those after them.
constexpr SBuiltinRow kSteamRowsBefore[] = {
    {"steam_activate_overlay", &F_SteamActivateOverlay, 1, 0},
    {"steam_is_overlay_enabled", &F_SteamIsOverlayEnabled, 0, 0},
    {"steam_is_overlay_activated", &F_SteamIsOverlayActivated, 0, 0},
    {"steam_get_persona_name", &F_SteamGetPersonaName, 0, 0},
    {"steam_initialised", &F_SteamInitialised, 0, 0},
    {"steam_is_cloud_enabled_for_app", &F_SteamIsCloudEnabledForApp, 0, 0},
    {"steam_is_cloud_enabled_for_account", &F_SteamIsCloudEnabledForAccount, 0, 0},
    {"steam_file_persisted", &F_SteamFilePersisted, 1, 0},
    {"steam_get_quota_total", &F_SteamGetQuotaTotal, 0, 0},
    {"steam_get_quota_free", &F_SteamGetQuotaFree, 0, 0},
    {"steam_file_write", &F_SteamFileWrite, 3, 0},
    {"steam_file_write_file", &F_SteamFileWriteFile, 2, 0},
    {"steam_file_read", &F_SteamFileRead, 1, 0},
    {"steam_file_delete", &F_SteamFileDelete, 1, 0},
    {"steam_file_exists", &F_SteamFileExists, 1, 0},
    {"steam_file_size", &F_SteamFileSize, 1, 0},
    {"steam_file_share", &F_SteamFileShare, 1, 0},
    {"steam_publish_workshop_file", &F_SteamPublishWorkshopFile, 4, 0},
    {"steam_is_screenshot_requested", &F_SteamIsScreenshotRequested, 0, 0},
    {"steam_send_screenshot", &F_SteamSendScreenshot, 3, 0},
    {"steam_is_user_logged_on", &F_SteamIsUserLoggedOn, 0, 0},
    {"steam_get_user_steam_id", &F_SteamGetUserSteamId, 0, 0},
    {"steam_current_game_language", &F_SteamCurrentGameLanguage, 1, 0},
    {"steam_available_languages", &F_SteamAvailableLanguages, 1, 0},
    {"steam_activate_overlay_browser", &F_SteamActivateOverlayBrowser, 1, 0},
    {"steam_activate_overlay_user", &F_SteamActivateOverlayUser, 2, 0},
    {"steam_activate_overlay_store", &F_SteamActivateOverlayStore, 1, 0},
    {"steam_get_user_persona_name", &F_SteamGetUserPersonaName, 1, 0},
};
// A row ties the script name to its function and gives the argument count. The count has to cover
// the highest index the function reads: steam_upload_score_buffer_ext reads arguments 0 to 3 and
// so is given 4, while steam_download_friends_scores reads just the name and is given 1.
constexpr SBuiltinRow kSteamRowsAfter[] = {
    {"steam_create_leaderboard", &F_SteamCreateLeaderboard, 3, 0},
    {"steam_upload_score", &F_SteamUploadScore, 2, 0},
    {"steam_download_scores_around_user", &F_SteamDownloadScoresAroundUser, 3, 0},
    {"steam_download_scores", &F_SteamDownloadScores, 3, 0},
    {"steam_download_friends_scores", &F_SteamDownloadFriendsScores, 1, 0},
    {"steam_upload_score_buffer", &F_SteamUploadScoreBuffer, 3, 0},
    {"steam_upload_score_ext", &F_SteamUploadScoreExt, 3, 0},
    {"steam_upload_score_buffer_ext", &F_SteamUploadScoreBufferExt, 4, 0},
    {"steam_get_app_id", &F_SteamGetAppId, 0, 0},
    {"steam_get_user_account_id", &F_SteamGetUserAccountId, 0, 0},
    {"steam_ugc_download", &F_SteamUGCDownload, 2, 0},
    {"steam_ugc_create_item", &F_SteamUGCCreateItem, 2, 0},
    {"steam_ugc_start_item_update", &F_SteamUGCStartItemUpdate, 2, 0},
    {"steam_ugc_set_item_title", &F_SteamUGCSetItemTitle, 2, 0},
    {"steam_ugc_set_item_description", &F_SteamUGCSetItemDescription, 2, 0},
    {"steam_ugc_set_item_visibility", &F_SteamUGCSetItemVisibility, 2, 0},
    {"steam_ugc_set_item_tags", &F_SteamUGCSetItemTags, 2, 0},
    {"steam_ugc_set_item_content", &F_SteamUGCSetItemContent, 2, 0},
    {"steam_ugc_set_item_preview", &F_SteamUGCSetItemPreview, 2, 0},
    {"steam_ugc_submit_item_update", &F_SteamUGCSubmitItemUpdate, 2, 0},
    {"steam_ugc_get_item_update_progress", &F_SteamUGCGetItemUpdateProgress, 2, 0},
    {"steam_ugc_subscribe_item", &F_SteamUGCSubscribeItem, 1, 0},
    {"steam_ugc_unsubscribe_item", &F_SteamUGCUnsubscribeItem, 1, 0},
    {"steam_ugc_num_subscribed_items", &F_SteamUGCNumSubscribedItems, 0, 0},
    {"steam_ugc_get_subscribed_items", &F_SteamUGCGetSubscribedItems, 1, 0},
    {"steam_ugc_get_item_install_info", &F_SteamUGCGetItemInstallInfo, 2, 0},
    {"steam_ugc_get_item_update_info", &F_SteamUGCGetItemUpdateInfo, 2, 0},
    {"steam_ugc_request_item_details", &F_SteamUGCRequestItemDetails, 2, 0},
    {"steam_ugc_create_query_user", &F_SteamUGCCreateQueryUser, 4, 0},
    {"steam_ugc_create_query_user_ex", &F_SteamUGCCreateQueryUserEx, 7, 0},
    {"steam_ugc_create_query_all", &F_SteamUGCCreateQueryAll, 3, 0},
    {"steam_ugc_create_query_all_ex", &F_SteamUGCCreateQueryAllEx, 5, 0},
    {"steam_ugc_query_set_cloud_filename_filter", &F_SteamUGCQuerySetCloudFilenameFilter, 2, 0},
    {"steam_ugc_query_set_match_any_tag", &F_SteamUGCQuerySetMatchAnyTag, 2, 0},
    {"steam_ugc_query_set_search_text", &F_SteamUGCQuerySetSearchText, 2, 0},
    {"steam_ugc_query_set_ranked_by_trend_days", &F_SteamUGCQuerySetRankedByTrendDays, 2, 0},
    {"steam_ugc_query_add_required_tag", &F_SteamUGCQueryAddRequiredTag, 2, 0},
    {"steam_ugc_query_add_excluded_tag", &F_SteamUGCQueryAddExcludedTag, 2, 0},
    {"steam_ugc_query_set_return_long_description", &F_SteamUGCQuerySetReturnLongDescription, 2, 0},
    {"steam_ugc_query_set_return_total_only", &F_SteamUGCQuerySetReturnTotalOnly, 2, 0},
    {"steam_ugc_query_set_allow_cached_response", &F_SteamUGCQuerySetAllowCachedResponse, 2, 0},
    {"steam_ugc_send_query", &F_SteamUGCSendQuery, 1, 0},
};

}  // namespace

// The rows are added whatever Steam_Init achieved, since its outcome is not looked at here. A game
// that runs without Steam can therefore still call the functions by name and gets their fall-back
// values.
void Steam_InitFunctions() {
  Steam_Init();
  Function_AddRows(kSteamRowsBefore);
  // The statistics module adds its own rows at this point, between the two tables. Moving this
  // call, or a row from one table to the other, changes the order of registration.
  Steam_UserStats_AddFunctions();
  Function_AddRows(kSteamRowsAfter);
}
