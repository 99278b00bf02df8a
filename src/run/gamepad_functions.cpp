// The gamepad_* built-ins.
#include <cstdio>
#include <string>

#include "core/builtin.h"
#include "core/builtin_registry.h"
#include "core/console.h"
#include "run/gamepad.h"
#include "run/gamepad_mapping.h"
#include "run/runner_error.h"

namespace {

// Answers the script's gamepad calls. A handler reads its arguments through BuiltinArgs, looks up
// the slot's CGamepad and writes the answer into the result; PadArg sets that result to 0 before
// the lookup, so a handler that stops on a null pad has already answered. Button and axis numbers
// pass through Gamepad_MapButton or Gamepad_MapAxis before they reach the pad. The hardware
// mapping calls work on the shared mapping list instead of on a slot. Gamepad_InitBuiltins
// registers the table of handlers and then loads the mappings.
constexpr uint8_t kGamepadFlag = 1;

// The pad of the first argument; null (the result left 0) for a slot
// outside the table or without a pad.
CGamepad* PadArg(SValue* result, int argc, SValue* args) {
  Result_SetReal(result, 0);
  return Gamepad_Get(BuiltinArgs(argc, args).Int32(0));
}

void IsSupported(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetTruth(result, Gamepad_IsSupported());
}

void GamepadDeviceCount(SValue* result, CInstance*, CInstance*, int, SValue*) { Result_SetReal(result, g_GamepadCount); }

void IsConnected(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  if (CGamepad* pad = PadArg(result, argc, args)) Result_SetTruth(result, pad->IsConnected());
}

// Looks the pad up directly instead of through PadArg, because the answer is a string: a slot
// without a pad gives an empty string, not the number 0.
void Description(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  CGamepad* pad = Gamepad_Get(BuiltinArgs(argc, args).Int32(0));
  Result_SetString(result, pad != nullptr ? pad->GetDescription() : "");
}

void GetThreshold(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  if (CGamepad* pad = PadArg(result, argc, args)) Result_SetReal(result, pad->m_buttonThreshold);
}

void GetDeadzone(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  if (CGamepad* pad = PadArg(result, argc, args)) Result_SetReal(result, pad->m_axisDeadzone);
}

// A setting of 0..1; any other value is reported and the old one kept.
template <float CGamepad::*Setting>
void SetSetting(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  CGamepad* pad = PadArg(result, argc, args);
  if (pad == nullptr) return;
  const double value = BuiltinArgs(argc, args).Real(1);
  // Both ends are accepted. A NaN fails both comparisons, so it takes the error branch, as 1.5 or
  // -0.1 does, and never reaches the stored setting.
  if (value >= 0.0 && value <= 1.0) {
    pad->*Setting = static_cast<float>(value);
  } else {
    // The template is instantiated once per setting, so comparing the member pointer picks the
    // text that fits.
    Error_Show(Setting == &CGamepad::m_buttonThreshold ? "Button threshold is outside the accepted range"
                                                        : "Axis dead zone is outside the accepted range",
               false);
  }
}

// A slot can hold a pad object with no device attached; the count is then 0, not the size of the
// object's table.
void ButtonCount(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  if (CGamepad* pad = PadArg(result, argc, args)) Result_SetReal(result, pad->IsConnected() ? pad->ButtonCount() : 0);
}

void AxisCount(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  if (CGamepad* pad = PadArg(result, argc, args)) Result_SetReal(result, pad->IsConnected() ? pad->AxisCount() : 0);
}

// Test selects the question (down, pressed or released); the table below instantiates one handler
// for each.
template <bool (CGamepad::*Test)(int32_t) const>
void ButtonTest(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  CGamepad* pad = PadArg(result, argc, args);
  if (pad == nullptr) return;
  Gamepad_WarnIfUnsupported();
  // The slot goes into the mapping along with the button number, and the pad is asked about the
  // number that comes back, not the script's own.
  Result_SetTruth(result, (pad->*Test)(Gamepad_MapButton(a.Int32(0), a.Int32(1))));
}

void ButtonValue(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  CGamepad* pad = PadArg(result, argc, args);
  if (pad == nullptr) return;
  Gamepad_WarnIfUnsupported();
  Result_SetReal(result, pad->ButtonValue(Gamepad_MapButton(a.Int32(0), a.Int32(1))));
}

void AxisValue(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  CGamepad* pad = PadArg(result, argc, args);
  if (pad == nullptr) return;
  Gamepad_WarnIfUnsupported();
  Result_SetReal(result, pad->AxisValue(Gamepad_MapAxis(a.Int32(0), a.Int32(1))));
}

void SetVibration(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  CGamepad* pad = PadArg(result, argc, args);
  if (pad == nullptr) return;
  Gamepad_WarnIfUnsupported();
  pad->SetVibration(static_cast<float>(a.Real(1)), static_cast<float>(a.Real(2)));
}

void SetColour(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  CGamepad* pad = PadArg(result, argc, args);
  if (pad == nullptr) return;
  Gamepad_WarnIfUnsupported();
  const auto colour = static_cast<uint32_t>(BuiltinArgs(argc, args).Int32(1));
  // Swaps the lowest and third bytes, keeps the middle one and sets the top byte to 1: 0x112233
  // becomes 0x01332211. Bits 24-31 of the argument are dropped.
  const uint32_t rgb = 0x01000000u | (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
  g_RunnerLog->Output("setting pad color to 0x%x\n", rgb);
  pad->SetColour(static_cast<int32_t>(rgb));
}

// Leaves the result untouched, so the log line is the only sign here that a text was rejected.
void MappingFromString(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const char* text = BuiltinArgs(argc, args).Text(0);
  if (!GamepadMapping_Parse(text)) g_RunnerLog->Output("Unable to parse mapping string - %s\n", text);
}

void MappingFromFile(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  // The answer is the number of mappings added, 0 when the file cannot be read.
  Result_SetReal(result, GamepadMapping_LoadFile(BuiltinArgs(argc, args).Text(0)));
}

void Mappings(SValue* result, CInstance*, CInstance*, int, SValue*) {
  // The temporary string lives until the call returns, so the pointer is valid throughout it.
  Result_SetString(result, GamepadMapping_List().c_str());
}

}  // namespace

// The number in each row is one more than the highest argument index its handler reads. Both
// spellings of colour share one handler.
constexpr SBuiltinRow kGamepadRows[] = {
    {"gamepad_is_supported", &IsSupported, 0, kGamepadFlag},
    {"gamepad_get_device_count", &GamepadDeviceCount, 0, kGamepadFlag},
    {"gamepad_is_connected", &IsConnected, 1, kGamepadFlag},
    {"gamepad_get_description", &Description, 1, kGamepadFlag},
    {"gamepad_get_button_threshold", &GetThreshold, 1, kGamepadFlag},
    {"gamepad_set_button_threshold", &SetSetting<&CGamepad::m_buttonThreshold>, 2, kGamepadFlag},
    {"gamepad_get_axis_deadzone", &GetDeadzone, 1, kGamepadFlag},
    {"gamepad_set_axis_deadzone", &SetSetting<&CGamepad::m_axisDeadzone>, 2, kGamepadFlag},
    {"gamepad_button_count", &ButtonCount, 1, kGamepadFlag},
    {"gamepad_button_check", &ButtonTest<&CGamepad::ButtonDown>, 2, kGamepadFlag},
    {"gamepad_button_check_pressed", &ButtonTest<&CGamepad::ButtonPressed>, 2, kGamepadFlag},
    {"gamepad_button_check_released", &ButtonTest<&CGamepad::ButtonReleased>, 2, kGamepadFlag},
    {"gamepad_button_value", &ButtonValue, 2, kGamepadFlag},
    {"gamepad_axis_count", &AxisCount, 1, kGamepadFlag},
    {"gamepad_axis_value", &AxisValue, 2, kGamepadFlag},
    {"gamepad_set_vibration", &SetVibration, 3, kGamepadFlag},
    {"gamepad_set_color", &SetColour, 2, kGamepadFlag},
    {"gamepad_set_colour", &SetColour, 2, kGamepadFlag},
    {"gamepad_add_hardware_mapping_from_string", &MappingFromString, 1, kGamepadFlag},
    {"gamepad_add_hardware_mapping_from_file", &MappingFromFile, 1, kGamepadFlag},
    {"gamepad_get_hardware_mappings", &Mappings, 0, kGamepadFlag},
};

// The mapping list is filled before XInputLoad runs, so whatever that starts can already search
// it.
void Gamepad_InitBuiltins() {
  Function_AddRows(kGamepadRows);
  GamepadMapping_LoadSources();
  XInputLoad();
}
