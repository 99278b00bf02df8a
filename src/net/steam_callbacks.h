// The callback and call-result objects through which the Steam service
// reports results. A CCallback receives every broadcast of its record's
// callback id from construction to destruction; a CCallResult receives the
// one answer to the call whose handle it was armed with (Set), and is idle
// again before its member runs, so the member may arm it again or delete
// the object that holds it.
//
// Main thread only; the service runs them inside Steam_Tick.
#pragma once

#include <cstdint>

#include "net/steam.h"

inline void Steam_RegisterCallback(CCallbackBase* callback, int32_t id) {
  if (g_SteamState.api.RegisterCallback != nullptr) g_SteamState.api.RegisterCallback(callback, id);
}
inline void Steam_UnregisterCallback(CCallbackBase* callback) {
  if (g_SteamState.api.UnregisterCallback != nullptr) g_SteamState.api.UnregisterCallback(callback);
}
inline void Steam_RegisterCallResult(CCallbackBase* callback, SteamAPICall_t call) {
  if (g_SteamState.api.RegisterCallResult != nullptr) g_SteamState.api.RegisterCallResult(callback, call);
}
inline void Steam_UnregisterCallResult(CCallbackBase* callback, SteamAPICall_t call) {
  if (g_SteamState.api.UnregisterCallResult != nullptr) g_SteamState.api.UnregisterCallResult(callback, call);
}

// A callback object of a record size: the call-result entry forwards to the
// broadcast entry. Unregisters itself when the service had accepted it.
template <int Size>
class CCallbackImpl : public CCallbackBase {
 public:
  ~CCallbackImpl() override {
    if ((m_flags & kRegistered) != 0) Steam_UnregisterCallback(this);
  }
  void Run(void* parameter, bool, SteamAPICall_t) override { Run(parameter); }
  void Run(void* parameter) override = 0;
  int32_t GetCallbackSizeBytes() override { return Size; }
};

// Binds broadcasts of the record's id to a member of the handler; registers
// when both handler and member are given.
template <class Handler, class Record, bool GameServer>
class CCallback : public CCallbackImpl<sizeof(Record)> {
 public:
  using Member = void (Handler::*)(Record*);
  CCallback(Handler* handler, Member member) {
    if (handler != nullptr && member != nullptr) {
      m_handler = handler;
      m_member = member;
      Steam_RegisterCallback(this, Record::kCallbackId);
    }
  }
  void Run(void* parameter) override { (m_handler->*m_member)(static_cast<Record*>(parameter)); }

 private:
  Handler* m_handler = nullptr;
  Member m_member = nullptr;
};

// The answer to one asynchronous call.
template <class Handler, class Record>
class CCallResult final : public CCallbackBase {
 public:
  using Member = void (Handler::*)(Record*, bool ioFailure);
  CCallResult() { m_callbackId = Record::kCallbackId; }
  ~CCallResult() override {
    if (m_call != 0) {
      Steam_UnregisterCallResult(this, m_call);
      m_call = 0;
    }
  }
  // Arms the object for the call (0: the call was not made; stays idle),
  // dropping the call it waited for.
  void Set(SteamAPICall_t call, Handler* handler, Member member) {
    if (m_call != 0) Steam_UnregisterCallResult(this, m_call);
    m_call = call;
    m_handler = handler;
    m_member = member;
    if (call != 0) Steam_RegisterCallResult(this, call);
  }
  bool IsActive() const { return m_call != 0; }
  void Run(void* parameter, bool ioFailure, SteamAPICall_t call) override {
    if (call != m_call || m_call == 0) return;
    m_call = 0;
    (m_handler->*m_member)(static_cast<Record*>(parameter), ioFailure);
  }
  void Run(void* parameter) override {
    m_call = 0;
    (m_handler->*m_member)(static_cast<Record*>(parameter), false);
  }
  int32_t GetCallbackSizeBytes() override { return static_cast<int32_t>(sizeof(Record)); }

 private:
  SteamAPICall_t m_call = 0;
  Handler* m_handler = nullptr;
  Member m_member = nullptr;
};

static_assert(sizeof(UserStatsReceived_t) == 24);
static_assert(sizeof(UserStatsStored_t) == 16);
static_assert(sizeof(UserAchievementStored_t) == 152);
static_assert(sizeof(GameOverlayActivated_t) == 1);
static_assert(sizeof(ScreenshotRequested_t) == 1);
