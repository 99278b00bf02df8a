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
  return true;
}

}  // namespace gfx
