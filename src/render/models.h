// 3-D models and the graphics recorder.
//
// A model is a list of drawing commands (the legacy 3-D primitive calls and
// shapes) built once and drawn many times. Drawing replays the commands
// with a recorder active: the generated vertices are collected into
// triangle, line and point lists, kept per texture value, and drawn from
// static device vertex buffers of their own at a translation. Models are
// saved to and loaded from a text form, in a file or in a script buffer.
//
// The text: "100", the command count, then one line per command: the kind
// and ten parameters. Files write "%d" then " %10.4f" per parameter, with
// CR LF line ends; buffers hold "%d %.4f ... %.4f\n" lines as strings.
// Readers take CR, LF and zero bytes as line breaks.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct SDeviceTexture;
struct SVertexNormal;
namespace gfx {
struct VertexBuffer;
}

// Command kinds.
enum : int32_t {
  MODEL_PRIMITIVE_BEGIN = 0,
  MODEL_PRIMITIVE_END = 1,
  MODEL_VERTEX = 2,
  MODEL_VERTEX_COLOUR = 3,
  MODEL_VERTEX_TEXTURE = 4,
  MODEL_VERTEX_TEXTURE_COLOUR = 5,
  MODEL_VERTEX_NORMAL = 6,
  MODEL_VERTEX_NORMAL_COLOUR = 7,
  MODEL_VERTEX_NORMAL_TEXTURE = 8,
  MODEL_VERTEX_NORMAL_TEXTURE_COLOUR = 9,
  MODEL_BLOCK = 10,
  MODEL_CYLINDER = 11,
  MODEL_CONE = 12,
  MODEL_ELLIPSOID = 13,
  MODEL_WALL = 14,
  MODEL_FLOOR = 15,
};

// One parameter slot: a float, or an int32 in the integer slots of a kind
// (colours, closed, steps).
union SModelSlot {
  float f;
  int32_t i;
};

struct SModelCommand {
  int32_t kind = 0;
  SModelSlot p[10] = {};
};

struct SRecorderList {
  SVertexNormal* vertices = nullptr;
  gfx::VertexBuffer* buffer = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
};

struct SGraphicsRecorder {
  SGraphicsRecorder* next = nullptr;
  SGraphicsRecorder* previous = nullptr;
  // The draw colour (bit 0 cleared) the vertices that follow it carry, or 1
  // when no vertex follows the draw colour.
  uint32_t colour = 1;
  int64_t textureKey = -1;
  SDeviceTexture* texture = nullptr;
  SRecorderList triangles, lines, points;
};

struct SModel3D {
  int32_t count = 0;
  int32_t capacity = 0;
  SModelCommand** commands = nullptr;
  SGraphicsRecorder* head = nullptr;
  SGraphicsRecorder* tail = nullptr;
  int32_t recorderCount = 0;
  int32_t ownsRecorders = 1;
};

// ---- the model table (ids are indices; an id that names no model does
// nothing and gives false)
int32_t Model_Create();
void Model_Destroy(int32_t id);
void Model_Clear(int32_t id);
SModel3D* Model_Get(int32_t id);
// Every model destroyed (end of a run).
void Model_DestroyAll();
// Every recorder's device buffers released (before the device goes); the
// next draw makes them again.
void Models_ReleaseDeviceBuffers();

void Model_PrimitiveBegin(int32_t id, int32_t kind);
void Model_PrimitiveEnd(int32_t id);
void Model_Vertex(int32_t id, float x, float y, float z);
void Model_VertexColour(int32_t id, float x, float y, float z, int32_t colour, float alpha);
void Model_VertexTexture(int32_t id, float x, float y, float z, float u, float v);
void Model_VertexTextureColour(int32_t id, float x, float y, float z, float u, float v, int32_t colour, float alpha);
void Model_VertexNormal(int32_t id, float x, float y, float z, float nx, float ny, float nz);
void Model_VertexNormalColour(int32_t id, float x, float y, float z, float nx, float ny, float nz, int32_t colour,
                              float alpha);
void Model_VertexNormalTexture(int32_t id, float x, float y, float z, float nx, float ny, float nz, float u, float v);
void Model_VertexNormalTextureColour(int32_t id, float x, float y, float z, float nx, float ny, float nz, float u,
                                     float v, int32_t colour, float alpha);
void Model_Block(int32_t id, float x1, float y1, float z1, float x2, float y2, float z2, float hRepeat, float vRepeat);
void Model_Cylinder(int32_t id, float x1, float y1, float z1, float x2, float y2, float z2, float hRepeat,
                    float vRepeat, bool closed, int32_t steps);
void Model_Cone(int32_t id, float x1, float y1, float z1, float x2, float y2, float z2, float hRepeat, float vRepeat,
                bool closed, int32_t steps);
void Model_Ellipsoid(int32_t id, float x1, float y1, float z1, float x2, float y2, float z2, float hRepeat,
                     float vRepeat, int32_t steps);
void Model_Wall(int32_t id, float x1, float y1, float z1, float x2, float y2, float z2, float hRepeat, float vRepeat);
void Model_Floor(int32_t id, float x1, float y1, float z1, float x2, float y2, float z2, float hRepeat, float vRepeat);

// Files by script name: saved to the write-mapped name (folders made),
// loaded from the save area, else the game's folder. Buffers by index.
bool Model_Save(int32_t id, const char* name);
bool Model_SaveBuffer(int32_t id, int32_t buffer);
bool Model_Load(int32_t id, const char* name);
bool Model_LoadBuffer(int32_t id, int32_t buffer);
void Model_Draw(int32_t id, float x, float y, float z, int64_t texture);

// ---- the model operations
void Model3DClear(SModel3D* model);
void Model3DAddCommand(SModel3D* model, const SModelCommand& command);
// The text forms (file: " %10.4f" parameters and CR LF; buffer: "%d %.4f"
// lines, LF).
std::string Model3DText(const SModel3D* model, bool fileForm);
// Clears the model, then reads the text; false (the model left empty) when
// the text is not a model. Never reads past size bytes.
bool Model3DLoadText(SModel3D* model, const char* text, size_t size);
void Model3DDraw(SModel3D* model, float x, float y, float z, int64_t texture);

// ---- the recorder
// Adds n vertices of a primitive of the kind to the recorder's lists
// (strips and fans become lists).
void Recorder_AddPrimitive(SGraphicsRecorder* recorder, int32_t kind, int32_t n, const SVertexNormal* vertices);
// Repaints the vertices that follow the draw colour.
void Recorder_SetColour(SGraphicsRecorder* recorder, uint32_t colour);
void Recorder_Draw(SGraphicsRecorder* recorder, float x, float y, float z);
void Recorder_ReleaseBuffers(SGraphicsRecorder* recorder);
void Recorder_Destroy(SGraphicsRecorder* recorder);
