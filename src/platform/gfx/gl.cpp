// The GL entry-point table.
#include "platform/gfx/gl.h"

#include <SDL2/SDL.h>

namespace gfx {

GLFunctions gl;

bool LoadGLFunctions(const char** missing) {
#define VD_GL_LOAD(type, name)                                                  \
  gl.name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));          \
  if (gl.name == nullptr) {                                                     \
    if (missing != nullptr) *missing = "gl" #name;                              \
    return false;                                                               \
  }
  VD_GL_FUNCTIONS(VD_GL_LOAD)
#undef VD_GL_LOAD
#define VD_GL_LOAD_OPTIONAL(type, name) gl.name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));
  VD_GL_OPTIONAL_FUNCTIONS(VD_GL_LOAD_OPTIONAL)
#undef VD_GL_LOAD_OPTIONAL
  // A driver answers the lookup of any name; the context says what it has.
  if (SDL_GL_ExtensionSupported("GL_ARB_clip_control") != SDL_TRUE) gl.ClipControl = nullptr;
  return true;
}

}  // namespace gfx
