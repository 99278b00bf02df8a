// The texts GL compiles for a program of the game's shaders: the game's
// source with the device's conventions added around it (device.h,
// "programs of the game's shaders").
//
// The game's main becomes vdx_main (a #define put after the #version line,
// with a #line directive so GL's messages keep the source's line numbers),
// and a main of the device's calls it and then:
//   - vertex stage: turns gl_Position from the engine's clip space (y up,
//     depth 0..w) into the device's (rows top row first, depth -w..w);
//   - fragment stage: discards the pixel when the alpha of the colour
//     output fails the alpha test (uniforms vdx_alphaFunc, 0 for no test or
//     the compare function 1-8, and vdx_alphaRef, 0-255). The colour output
//     is the vec4 output declared at location 0, else the first vec4 output
//     (element 0 of an array); a source with neither gets no alpha test.
#pragma once

#include <string>

namespace gfx {

// The alpha test of every fragment stage (the built-in program's too):
// bool vdx_passes(int function, float alpha, float reference), alpha and
// reference in 0..255, true for function 8 and any unknown one.
extern const char* const kAlphaTestSource;

std::string ProgramVertexSource(const char* source);
std::string ProgramFragmentSource(const char* source);
// The name of the fragment source's colour output ("colour", "out[0]"), or
// "" when it declares none.
std::string FragmentColourOutput(const char* source);

}  // namespace gfx
