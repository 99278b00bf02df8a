// The friends and screenshot modules: the overlay-active flag that the
// overlay broadcasts keep, and the screenshot-requested flag that the
// user's screenshot key sets once the screenshots are hooked.
#include "core/console.h"
#include "net/steam_modules.h"

CSteamFriendsCallbacks* g_SteamFriendsCallbacks = nullptr;
ScreenshotCallbacks* g_SteamScreenshotCallbacks = nullptr;

CSteamFriendsCallbacks::CSteamFriendsCallbacks() : m_overlay(this, &CSteamFriendsCallbacks::OnOverlayActivated) {}

void CSteamFriendsCallbacks::OnOverlayActivated(GameOverlayActivated_t* record) {
  if (record->active != 0) {
    m_overlayActive = 1;
    g_RunnerLog->Output("Steam overlay now active\n");
  } else {
    m_overlayActive = 0;
    g_RunnerLog->Output("Steam overlay now inactive\n");
  }
}

ScreenshotCallbacks::ScreenshotCallbacks() : m_requested(this, &ScreenshotCallbacks::OnScreenshotRequested) {}

void ScreenshotCallbacks::OnScreenshotRequested(ScreenshotRequested_t*) { m_screenshotRequested = 1; }

void Steam_Friends_Init() { g_SteamFriendsCallbacks = new CSteamFriendsCallbacks(); }

void Steam_Friends_Shutdown() {
  delete g_SteamFriendsCallbacks;
  g_SteamFriendsCallbacks = nullptr;
}

void Steam_Screenshots_Init() {
  g_SteamScreenshotCallbacks = new ScreenshotCallbacks();
  g_SteamState.interfaces->screenshots->HookScreenshots(true);
}

void Steam_Screenshots_Shutdown() {
  delete g_SteamScreenshotCallbacks;
  g_SteamScreenshotCallbacks = nullptr;
}
