// The keyboard, mouse and joystick built-ins of the input module, added to
// the "Interaction.." family (the joystick rows only for data of the older
// format, without layers).
#pragma once

// The family's other rows, which the built-in functions library defines
// and adds where they stand among these:
void Interaction_AddDialogRows();    // splash_set_caption .. get_directory_alt, first
void Interaction_AddKeyMapRows();    // keyboard_set_map .. keyboard_check_released, after keyboard_key_release
void Interaction_AddWheelRows();     // mouse_wheel_up, mouse_wheel_down, after mouse_check_button_released
void Interaction_AddClearRows();     // keyboard_clear .. device_mouse_dbclick_enable, before keyboard_wait
void Interaction_AddPlatformRows();  // browser_input_capture .. F_GPIO_Set_Function, last

// Registers the family, in its order.
void Input_InitFunctions();
