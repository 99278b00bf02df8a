// The built-ins of platform features this runner does not have: the tiles,
// app bar, sharing, settings charm and search of a store platform's
// runtime, and local push notifications. Games written for those platforms
// still run: each answers with a fixed number, and most say so on the
// runner log.
#include "core/builtin.h"
#include "builtins/builtins.h"

namespace {

// Lets scripts call store-platform and push-notification names without anything happening behind
// them. No argument is read and no state is kept, so the calls can come in any order and number.
// Two registration functions hand tables to Function_AddRows that tie each script name to one of
// three shared handlers. A later script call lands in its handler, which writes a fixed number
// and, except for the -1 handler, adds a line to g_RunnerLog.
void F_StoreRuntimeStub(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetReal(result, 0);
  // Written on every call, not just the first, so a script that calls such a name each step adds a
  // line each step.
  g_RunnerLog->Output("Windows8 functionality not supported\n");
}

// Nothing is scheduled and none of the four arguments is looked at. The answer here is 0, while
// the look-ups and the cancel call give -1.
void F_PushLocalNotification(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetReal(result, 0);
  g_RunnerLog->Output("Push notification functionality not supported on this platform\n");
}

// The notification look-ups find nothing; the map argument is not touched.
void F_PushNoNotification(SValue* result, CInstance*, CInstance*, int, SValue*) { Result_SetReal(result, -1); }

}  // namespace

// One handler can serve all 33 names because it ignores its arguments: win8_secondarytile_pin with
// 8 and win8_search_disable with 0 both give 0. A query such as win8_device_touchscreen_available
// therefore reads as false.
void Platform_AddStoreRuntimeStubs() {
  static constexpr SBuiltinRow kRows[] = {
      {"win8_livetile_tile_notification", &F_StoreRuntimeStub, 4, 0},
      {"win8_livetile_tile_clear", &F_StoreRuntimeStub, 0, 0},
      {"win8_livetile_badge_notification", &F_StoreRuntimeStub, 1, 0},
      {"win8_livetile_badge_clear", &F_StoreRuntimeStub, 0, 0},
      {"win8_livetile_queue_enable", &F_StoreRuntimeStub, 1, 0},
      {"win8_appbar_enable", &F_StoreRuntimeStub, 1, 0},
      {"win8_appbar_add_element", &F_StoreRuntimeStub, 6, 0},
      {"win8_appbar_remove_element", &F_StoreRuntimeStub, 1, 0},
      {"win8_share_image", &F_StoreRuntimeStub, 3, 0},
      {"win8_share_screenshot", &F_StoreRuntimeStub, 2, 0},
      {"win8_share_file", &F_StoreRuntimeStub, 3, 0},
      {"win8_share_url", &F_StoreRuntimeStub, 3, 0},
      {"win8_share_text", &F_StoreRuntimeStub, 3, 0},
      {"win8_settingscharm_add_entry", &F_StoreRuntimeStub, 2, 0},
      {"win8_settingscharm_add_html_entry", &F_StoreRuntimeStub, 3, 0},
      {"win8_settingscharm_add_xaml_entry", &F_StoreRuntimeStub, 4, 0},
      {"win8_settingscharm_set_xaml_property", &F_StoreRuntimeStub, 4, 0},
      {"win8_settingscharm_get_xaml_property", &F_StoreRuntimeStub, 3, 0},
      {"win8_settingscharm_remove_entry", &F_StoreRuntimeStub, 1, 0},
      {"win8_search_enable", &F_StoreRuntimeStub, 1, 0},
      {"win8_search_disable", &F_StoreRuntimeStub, 0, 0},
      {"win8_search_add_suggestions", &F_StoreRuntimeStub, 1, 0},
      {"win8_device_touchscreen_available", &F_StoreRuntimeStub, 0, 0},
      {"win8_secondarytile_pin", &F_StoreRuntimeStub, 8, 0},
      {"win8_secondarytile_delete", &F_StoreRuntimeStub, 1, 0},
      {"win8_secondarytile_badge_notification", &F_StoreRuntimeStub, 2, 0},
      {"win8_livetile_notification_begin", &F_StoreRuntimeStub, 1, 0},
      {"win8_livetile_notification_secondary_begin", &F_StoreRuntimeStub, 2, 0},
      {"win8_livetile_notification_expiry", &F_StoreRuntimeStub, 1, 0},
      {"win8_livetile_notification_tag", &F_StoreRuntimeStub, 1, 0},
      {"win8_livetile_notification_text_add", &F_StoreRuntimeStub, 1, 0},
      {"win8_livetile_notification_image_add", &F_StoreRuntimeStub, 1, 0},
      {"win8_livetile_notification_end", &F_StoreRuntimeStub, 0, 0},
  };
  Function_AddRows(kRows);
}

// Cancelling shares the look-ups' handler, so it answers -1 and logs nothing; only
// push_local_notification leaves a line on the runner log.
void Push_InitFunctions() {
  g_StartupConsole->Output("InitPushFunctions...");
  static constexpr SBuiltinRow kRows[] = {
      {"push_local_notification", &F_PushLocalNotification, 4, 0},
      {"push_get_first_local_notification", &F_PushNoNotification, 1, 0},
      {"push_get_next_local_notification", &F_PushNoNotification, 1, 0},
      {"push_cancel_local_notification", &F_PushNoNotification, 1, 0},
  };
  Function_AddRows(kRows);
}
