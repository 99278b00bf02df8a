// The start-up registration of the built-in functions. Every family of
// built-ins (graphics, maths, files, data structures, sound, ...) adds its
// registrar to one list from its own start-up initialisation; the start-up
// pass over the game data then calls InitVDLFunctions once the general
// information is known (the data generation and the layer format decide
// how some families register), which runs every registrar in a fixed order.
//
// Main thread only.
#pragma once

// A family's registrar: adds its rows with Function_Add.
using BuiltinFamilyRegistrar = void (*)();

// Adds a registrar under its family's label. The labels of the known
// families run in this order: "HighScore..", "Game..", "Math..",
// "Graphic..", "Action..", "File..", "Resource..", "Interaction..", "3D..",
// "Particle..", "Misc..", "DS..", "Sound..", "Physics..", "Gamepad..",
// "Buffers..", "Networking..", "Shaders..", "Tavrin.."; other labels follow
// in the order they were first added. Registrars of one label run in the
// order they were added. Adding the same (label, registrar) again changes
// nothing. False when the list is full (a label longer than 31 bytes is
// cut).
bool Function_AddFamily(const char* label, BuiltinFamilyRegistrar registrar);

// Forgets every added registrar: the next InitVDLFunctions runs only those
// added after (the subsystems add theirs again at their initialisation).
void Function_ClearFamilies();

// Writes each label of the fixed list and of the added ones on the start-up
// console (as given, without a line end), runs that label's registrars, and
// ends with "Fini\n".
void InitVDLFunctions();
