// Readable names of events, key codes and mouse, other and asynchronous
// event numbers, for the runtime error report ("... of Alarm Event for
// alarm 3 for object ..."). Formatted names are written into one buffer
// per function and stay valid until the next call of the same function;
// fixed names are constants.
//
// Main thread only.
#pragma once

#include <cstdint>

const char* Event_GetName(int32_t type, int32_t number);
const char* KeyCode_GetName(int32_t key);
const char* MouseEvent_GetName(int32_t number);
const char* OtherEvent_GetName(int32_t number);
const char* AsyncEvent_GetName(int32_t number);
