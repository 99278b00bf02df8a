// The gamepad_* built-ins.
#include <cstdio>
#include <string>

#include "core/builtin_registry.h"
#include "core/console.h"
#include "run/gamepad.h"
#include "run/gamepad_mapping.h"
#include "run/input_args.h"
#include "run/runner_error.h"

using namespace input_args;

namespace {

constexpr uint8_t kFlag = 1;

// The pad of the first argument; null (the result left 0) for a slot
// outside the table or without a pad.
CGamepad* PadArg(SValue* result, int argc, const SValue* args) {
  SetReal(result, 0);
  return Gamepad_Get(Int(argc, args, 0));
}

void IsSupported(SValue* result, CInstance*, CInstance*, int, SValue*) { SetBool(result, Gamepad_IsSupported()); }

void DeviceCount(SValue* result, CInstance*, CInstance*, int, SValue*) { SetReal(result, g_GamepadCount); }

void IsConnected(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  if (CGamepad* pad = PadArg(result, argc, args)) SetBool(result, pad->IsConnected());
}

void Description(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  CGamepad* pad = Gamepad_Get(Int(argc, args, 0));
  SetText(result, pad != nullptr ? pad->GetDescription() : "");
}

void GetThreshold(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  if (CGamepad* pad = PadArg(result, argc, args)) SetReal(result, pad->m_buttonThreshold);
}

void GetDeadzone(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  if (CGamepad* pad = PadArg(result, argc, args)) SetReal(result, pad->m_axisDeadzone);
}

// A setting of 0..1; any other value is reported and the old one kept.
template <float CGamepad::*Setting>
void SetSetting(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  CGamepad* pad = PadArg(result, argc, args);
  if (pad == nullptr) return;
  const double value = Real(argc, args, 1);
  if (value >= 0.0 && value <= 1.0) {
    pad->*Setting = static_cast<float>(value);
  } else {
    Error_Show(Setting == &CGamepad::m_buttonThreshold ? "Button threshold is outside the accepted range"
                                                        : "Axis dead zone is outside the accepted range",
               false);
  }
}

void ButtonCount(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  if (CGamepad* pad = PadArg(result, argc, args)) SetReal(result, pad->IsConnected() ? pad->ButtonCount() : 0);
}

void AxisCount(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  if (CGamepad* pad = PadArg(result, argc, args)) SetReal(result, pad->IsConnected() ? pad->AxisCount() : 0);
}

template <bool (CGamepad::*Test)(int32_t) const>
void ButtonTest(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  CGamepad* pad = PadArg(result, argc, args);
  if (pad == nullptr) return;
  Gamepad_WarnIfUnsupported();
  SetBool(result, (pad->*Test)(Gamepad_MapButton(Int(argc, args, 0), Int(argc, args, 1))));
}

void ButtonValue(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  CGamepad* pad = PadArg(result, argc, args);
  if (pad == nullptr) return;
  Gamepad_WarnIfUnsupported();
  SetReal(result, pad->ButtonValue(Gamepad_MapButton(Int(argc, args, 0), Int(argc, args, 1))));
}

void AxisValue(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  CGamepad* pad = PadArg(result, argc, args);
  if (pad == nullptr) return;
  Gamepad_WarnIfUnsupported();
  SetReal(result, pad->AxisValue(Gamepad_MapAxis(Int(argc, args, 0), Int(argc, args, 1))));
}

void SetVibration(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  CGamepad* pad = PadArg(result, argc, args);
  if (pad == nullptr) return;
  Gamepad_WarnIfUnsupported();
  pad->SetVibration(static_cast<float>(Real(argc, args, 1)), static_cast<float>(Real(argc, args, 2)));
}

void SetColour(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  CGamepad* pad = PadArg(result, argc, args);
  if (pad == nullptr) return;
  Gamepad_WarnIfUnsupported();
  const auto colour = static_cast<uint32_t>(Int(argc, args, 1));
  const uint32_t rgb = 0x01000000u | (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
  g_RunnerLog->Output("setting pad color to 0x%x\n", rgb);
  pad->SetColour(static_cast<int32_t>(rgb));
}

void MappingFromString(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const char* text = Text(argc, args, 0);
  if (!GamepadMapping_Parse(text)) g_RunnerLog->Output("Unable to parse mapping string - %s\n", text);
}

void MappingFromFile(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  SetReal(result, GamepadMapping_LoadFile(Text(argc, args, 0)));
}

void Mappings(SValue* result, CInstance*, CInstance*, int, SValue*) { SetText(result, GamepadMapping_List().c_str()); }

}  // namespace

void Gamepad_InitBuiltins() {
  Function_Add("gamepad_is_supported", &IsSupported, 0, kFlag);
  Function_Add("gamepad_get_device_count", &DeviceCount, 0, kFlag);
  Function_Add("gamepad_is_connected", &IsConnected, 1, kFlag);
  Function_Add("gamepad_get_description", &Description, 1, kFlag);
  Function_Add("gamepad_get_button_threshold", &GetThreshold, 1, kFlag);
  Function_Add("gamepad_set_button_threshold", &SetSetting<&CGamepad::m_buttonThreshold>, 2, kFlag);
  Function_Add("gamepad_get_axis_deadzone", &GetDeadzone, 1, kFlag);
  Function_Add("gamepad_set_axis_deadzone", &SetSetting<&CGamepad::m_axisDeadzone>, 2, kFlag);
  Function_Add("gamepad_button_count", &ButtonCount, 1, kFlag);
  Function_Add("gamepad_button_check", &ButtonTest<&CGamepad::ButtonDown>, 2, kFlag);
  Function_Add("gamepad_button_check_pressed", &ButtonTest<&CGamepad::ButtonPressed>, 2, kFlag);
  Function_Add("gamepad_button_check_released", &ButtonTest<&CGamepad::ButtonReleased>, 2, kFlag);
  Function_Add("gamepad_button_value", &ButtonValue, 2, kFlag);
  Function_Add("gamepad_axis_count", &AxisCount, 1, kFlag);
  Function_Add("gamepad_axis_value", &AxisValue, 2, kFlag);
  Function_Add("gamepad_set_vibration", &SetVibration, 3, kFlag);
  Function_Add("gamepad_set_color", &SetColour, 2, kFlag);
  Function_Add("gamepad_set_colour", &SetColour, 2, kFlag);
  Function_Add("gamepad_add_hardware_mapping_from_string", &MappingFromString, 1, kFlag);
  Function_Add("gamepad_add_hardware_mapping_from_file", &MappingFromFile, 1, kFlag);
  Function_Add("gamepad_get_hardware_mappings", &Mappings, 0, kFlag);
  GamepadMapping_LoadSources();
  XInputLoad();
}
