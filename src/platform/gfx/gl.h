// The OpenGL 3.3 core entry points the graphics device uses, reached through
// one table loaded from the current context (SDL_GL_GetProcAddress), so the
// program links no GL library of its own. Call them as gl.Clear(...).
//
// Code that needs another entry point adds it to VD_GL_FUNCTIONS; one that
// a context may lack goes into VD_GL_OPTIONAL_FUNCTIONS (null when absent).
#pragma once

#include <GL/glcorearb.h>

// Keeps the list of GL functions in one place and expands it several times, so declaring an entry
// point and loading it cannot drift apart. Each row pairs a pointer type with the GL name less its
// gl prefix: X(PFNGLCLEARPROC, Clear) becomes the member gl.Clear here, and in gl.cpp the lookup
// of "glClear". Rows in this list are required, so the first one that resolves to null ends the
// load with false. LoadGLFunctions must therefore succeed on a current context before the device
// calls through the table. Every row but the last needs its trailing backslash.
#define VD_GL_FUNCTIONS(X)                                            \
  X(PFNGLGETSTRINGPROC, GetString)                                    \
  X(PFNGLGETINTEGERVPROC, GetIntegerv)                                \
  X(PFNGLGETERRORPROC, GetError)                                      \
  X(PFNGLENABLEPROC, Enable)                                          \
  X(PFNGLDISABLEPROC, Disable)                                        \
  X(PFNGLBLENDFUNCPROC, BlendFunc)                                    \
  X(PFNGLBLENDCOLORPROC, BlendColor)                                  \
  X(PFNGLDEPTHFUNCPROC, DepthFunc)                                    \
  X(PFNGLDEPTHMASKPROC, DepthMask)                                    \
  X(PFNGLDEPTHRANGEPROC, DepthRange)                                  \
  X(PFNGLCOLORMASKPROC, ColorMask)                                    \
  X(PFNGLSTENCILFUNCPROC, StencilFunc)                                \
  X(PFNGLSTENCILOPPROC, StencilOp)                                    \
  X(PFNGLSTENCILMASKPROC, StencilMask)                                \
  X(PFNGLCULLFACEPROC, CullFace)                                      \
  X(PFNGLFRONTFACEPROC, FrontFace)                                    \
  X(PFNGLPOLYGONMODEPROC, PolygonMode)                                \
  X(PFNGLPROVOKINGVERTEXPROC, ProvokingVertex)                        \
  X(PFNGLVIEWPORTPROC, Viewport)                                      \
  X(PFNGLSCISSORPROC, Scissor)                                        \
  X(PFNGLCLEARCOLORPROC, ClearColor)                                  \
  X(PFNGLCLEARDEPTHPROC, ClearDepth)                                  \
  X(PFNGLCLEARSTENCILPROC, ClearStencil)                              \
  X(PFNGLCLEARPROC, Clear)                                            \
  X(PFNGLREADPIXELSPROC, ReadPixels)                                  \
  X(PFNGLPIXELSTOREIPROC, PixelStorei)                                \
  X(PFNGLREADBUFFERPROC, ReadBuffer)                                  \
  X(PFNGLDRAWBUFFERSPROC, DrawBuffers)                                \
  X(PFNGLFINISHPROC, Finish)                                          \
  X(PFNGLGENTEXTURESPROC, GenTextures)                                \
  X(PFNGLDELETETEXTURESPROC, DeleteTextures)                          \
  X(PFNGLBINDTEXTUREPROC, BindTexture)                                \
  X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                            \
  X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                  \
  X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D)                            \
  X(PFNGLTEXPARAMETERIPROC, TexParameteri)                            \
  X(PFNGLGENSAMPLERSPROC, GenSamplers)                                \
  X(PFNGLDELETESAMPLERSPROC, DeleteSamplers)                          \
  X(PFNGLBINDSAMPLERPROC, BindSampler)                                \
  X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri)                    \
  X(PFNGLGENBUFFERSPROC, GenBuffers)                                  \
  X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                            \
  X(PFNGLBINDBUFFERPROC, BindBuffer)                                  \
  X(PFNGLBUFFERDATAPROC, BufferData)                                  \
  X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                            \
  X(PFNGLMAPBUFFERRANGEPROC, MapBufferRange)                          \
  X(PFNGLUNMAPBUFFERPROC, UnmapBuffer)                                \
  X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                        \
  X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                  \
  X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                        \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)        \
  X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray)      \
  X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                \
  X(PFNGLVERTEXATTRIB4FPROC, VertexAttrib4f)                          \
  X(PFNGLDRAWARRAYSPROC, DrawArrays)                                  \
  X(PFNGLCREATESHADERPROC, CreateShader)                              \
  X(PFNGLSHADERSOURCEPROC, ShaderSource)                              \
  X(PFNGLCOMPILESHADERPROC, CompileShader)                            \
  X(PFNGLGETSHADERIVPROC, GetShaderiv)                                \
  X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                      \
  X(PFNGLDELETESHADERPROC, DeleteShader)                              \
  X(PFNGLCREATEPROGRAMPROC, CreateProgram)                            \
  X(PFNGLATTACHSHADERPROC, AttachShader)                              \
  X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation)                  \
  X(PFNGLBINDFRAGDATALOCATIONINDEXEDPROC, BindFragDataLocationIndexed) \
  X(PFNGLLINKPROGRAMPROC, LinkProgram)                                \
  X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                              \
  X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                    \
  X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                            \
  X(PFNGLUSEPROGRAMPROC, UseProgram)                                  \
  X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                  \
  X(PFNGLUNIFORM1IPROC, Uniform1i)                                    \
  X(PFNGLUNIFORM1FPROC, Uniform1f)                                    \
  X(PFNGLUNIFORM4FPROC, Uniform4f)                                    \
  X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv)                      \
  X(PFNGLGETACTIVEUNIFORMPROC, GetActiveUniform)                      \
  X(PFNGLUNIFORM1FVPROC, Uniform1fv)                                  \
  X(PFNGLUNIFORM2FVPROC, Uniform2fv)                                  \
  X(PFNGLUNIFORM3FVPROC, Uniform3fv)                                  \
  X(PFNGLUNIFORM4FVPROC, Uniform4fv)                                  \
  X(PFNGLUNIFORM1IVPROC, Uniform1iv)                                  \
  X(PFNGLUNIFORM2IVPROC, Uniform2iv)                                  \
  X(PFNGLUNIFORM3IVPROC, Uniform3iv)                                  \
  X(PFNGLUNIFORM4IVPROC, Uniform4iv)                                  \
  X(PFNGLUNIFORM1UIVPROC, Uniform1uiv)                                \
  X(PFNGLUNIFORM2UIVPROC, Uniform2uiv)                                \
  X(PFNGLUNIFORM3UIVPROC, Uniform3uiv)                                \
  X(PFNGLUNIFORM4UIVPROC, Uniform4uiv)                                \
  X(PFNGLUNIFORMMATRIX2FVPROC, UniformMatrix2fv)                      \
  X(PFNGLUNIFORMMATRIX3FVPROC, UniformMatrix3fv)                      \
  X(PFNGLUNIFORMMATRIX2X3FVPROC, UniformMatrix2x3fv)                  \
  X(PFNGLUNIFORMMATRIX3X2FVPROC, UniformMatrix3x2fv)                  \
  X(PFNGLUNIFORMMATRIX2X4FVPROC, UniformMatrix2x4fv)                  \
  X(PFNGLUNIFORMMATRIX4X2FVPROC, UniformMatrix4x2fv)                  \
  X(PFNGLUNIFORMMATRIX3X4FVPROC, UniformMatrix3x4fv)                  \
  X(PFNGLUNIFORMMATRIX4X3FVPROC, UniformMatrix4x3fv)                  \
  X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                        \
  X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                  \
  X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                        \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)              \
  X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer)        \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)          \
  X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers)                      \
  X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers)                \
  X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer)                      \
  X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage)                \
  X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, RenderbufferStorageMultisample) \
  X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)                        \
  X(PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC, GetFramebufferAttachmentParameteriv)

// GL 4.5, or ARB_clip_control.
#define VD_GL_OPTIONAL_FUNCTIONS(X) X(PFNGLCLIPCONTROLPROC, ClipControl)

namespace gfx {

// Holds one function pointer for each row of the two lists, all null until LoadGLFunctions fills
// them. The null defaults matter: ContextString tests gl.GetString for null to give an empty
// string when nothing has been loaded. Pointers belong to the context they were looked up in, so
// OpenContext loads them again when the context's serial changes. A load that fails part way
// leaves the rows after the missing one as they were, and OpenContext then does not record the
// context as loaded, so the next call tries again.
struct GLFunctions {
// Turns one row into a member with a null default, so X(PFNGLFINISHPROC, Finish) declares
// PFNGLFINISHPROC Finish = nullptr. The first argument has to be a pointer type for that
// initialiser to compile. The macro is undefined again after the struct, which keeps the helper
// name out of the files that include this header.
#define VD_GL_DECLARE(type, name) type name = nullptr;
  // Required and optional rows become members of the same kind; only the loader treats them
  // differently. A name listed twice, in one list or across both, is a duplicate member and does
  // not compile. The order of rows does not affect callers, who use members by name, but it
  // decides which missing entry point is reported first. ClipControl, the optional one, may stay
  // null after a successful load: WindowFramebufferFits refuses the window's framebuffer in that
  // case, and this is what lets BindTargets call gl.ClipControl without a test of its own.
  VD_GL_FUNCTIONS(VD_GL_DECLARE)
  VD_GL_OPTIONAL_FUNCTIONS(VD_GL_DECLARE)
#undef VD_GL_DECLARE
};
// Only declared here; the single definition is in gl.cpp, so all files that include this header
// share one set of pointers. Without extern each of them would define its own gl and the link
// would fail. The null defaults are constants, so the table is already null before any start-up
// code runs. CreateGLDevice calls OpenContext first for this reason: the constructor of GLDevice
// makes no GL call, but Start does so at once. Devices share this table too, and loading for
// another context replaces the pointers for all of them.
extern GLFunctions gl;

// Loads every entry point from the current context; false (with the name
// of the first one missing in *missing) when any required one is absent.
bool LoadGLFunctions(const char** missing);

}  // namespace gfx
