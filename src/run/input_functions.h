// The keyboard, mouse and joystick built-ins of the input module, added to
// the "Interaction.." family (the joystick rows only for data of the older
// format, without layers).
#pragma once

// Registers them, in the family's order.
void Input_InitFunctions();
