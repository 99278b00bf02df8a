// Textures: the device texture records (SDeviceTexture) with what they need
// to be made again, and the texture table of small integer ids that sprites,
// backgrounds, fonts and surfaces hold.
//
// A record wraps one device texture: made from an image file or a RAW block
// in memory, from raw pixels, or as a render target (a texture drawing goes
// to, with its own depth and stencil buffer). Plain textures made from
// pixels are rounded up to powers of two (the image keeps its own size in
// its slot, and texture coordinates reach only the part it covers); render
// targets, decoded image files and textures made on demand keep the exact
// size. Records that may change keep a system copy of their texels (width x
// height x 4 bytes, 16-byte aligned), from which uploads and region updates
// go to the device.
//
// With "CreateTexturesOnDemand" (options.ini) a record keeps its source and
// the device texture is made at first use (binding, render-target use,
// prefetch); it can be released again (flush) and made again later. Source
// data that lies neither in the game data nor in the runner's image table is
// copied, so the caller keeps its own buffer.
//
// A texture id names a slot: the record, the image size it was made with
// and the texel size 1 / the record's size (1.0 without a record); texture
// coordinates are pixel positions times the texel size. Slots are reused
// lowest first and never shrink.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "core/render_link.h"

namespace gfx {
struct Texture;
}

// Engine texture format codes.
enum : uint32_t {
  TEXTURE_FORMAT_FILE = 0,  // the image file's own
  TEXTURE_FORMAT_DXT1 = 1,
  TEXTURE_FORMAT_DXT5 = 5,
  TEXTURE_FORMAT_A8R8G8B8 = 6,
  TEXTURE_FORMAT_D32 = 7,
  TEXTURE_FORMAT_D24S8 = 8,
  TEXTURE_FORMAT_R16F = 9,
  TEXTURE_FORMAT_R32F = 10,
  TEXTURE_FORMAT_A4R4G4B4 = 11,
  TEXTURE_FORMAT_SURFACE_KIND1 = 12,
  TEXTURE_FORMAT_SURFACE_KIND2 = 13,
};
// DeviceTexture_Create flags: only the render-target flag changes what is
// made.
enum : uint32_t { TEXTURE_CREATE_RENDER_TARGET = 2, TEXTURE_CREATE_DEPTH = 4, TEXTURE_CREATE_SPECIAL = 8 };
// Record flags.
enum : uint32_t {
  DEVICE_TEXTURE_TARGET_DIRTY = 1,  // drawn into as a target since it was last used as a texture
  DEVICE_TEXTURE_DEFAULT_POOL = 0x10000,
  DEVICE_TEXTURE_MANAGED_POOL = 0x20000,
};

struct SDeviceTexture {
  uint32_t format = 0;
  int32_t width = 0;  // of the device texture
  int32_t height = 0;
  int32_t levels = 1;
  uint32_t flags = 0;
  bool renderTarget = false;
  gfx::Texture* texture = nullptr;  // render targets: also their target and depth buffer
  uint8_t* systemBlock = nullptr;   // the system copy's allocation
  uint8_t* systemCopy = nullptr;    // its 16-byte aligned start
  // The image file or RAW block it is made from (kept for on demand).
  const uint8_t* source = nullptr;
  uint32_t sourceSize = 0;
  bool ownsSource = false;
  uint32_t mipmap = 0;  // the page's mipmap setting, kept only
  // A PNG page of the game data whose device texture is made at its first
  // use (drawn, bound, read, updated or preloaded), exactly as the load
  // would have made it: the record has the size the file's header gives.
  bool deferred = false;
  // Set anew whenever its pixels may have changed (Texture_NoteChanged).
  uint64_t pixelSerial = 0;
  // The system copy as the pixel record fonts write (32-bit records only).
  STexturePixels pixels = {};
  SDeviceTexture* next = nullptr;  // every record, newest first
};

// What an image file or RAW block held.
struct SImageInfo {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerPixel = 0;
  int32_t mipLevels = 0;
  uint32_t format = 0;
  int32_t fileKind = 0;  // 0 none, 1 RAW, 2 PNG, 3 JPEG, 4 GIF
};

struct STextureSlot {
  SDeviceTexture* texture = nullptr;
  uint16_t width = 0;
  uint16_t height = 0;
  float texelWidth = 1.0f;
  float texelHeight = 1.0f;
  uint8_t inUse = 0;
  // Freed while a saved render target still names its record: the slot is
  // kept (in use, not reused) until the record can really be freed.
  uint8_t freePending = 0;
};

struct STextureTable {
  STextureSlot** slots = nullptr;
  int32_t count = 0;
  SDeviceTexture* records = nullptr;  // the record list's head
  gfx::Texture* lastBound = nullptr;  // for the texture-switch count
  // The 1 x 1 opaque white texture of untextured drawing (-1 none).
  int32_t whiteTexture = -1;
  // The texture loaded from "font.png" in the working folder, if any.
  SDeviceTexture* fontFileTexture = nullptr;
};
extern STextureTable g_Textures;

// ---- texture table
int32_t Texture_AllocSlot();
// White pixels whose alpha is the map's byte.
int32_t Texture_CreateFromAlpha(int32_t width, int32_t height, const uint8_t* alpha);
// Frees the records of waiting slots that no saved render target names now.
void Texture_ReleasePending();
float Texture_GetUScale(int32_t id);
float Texture_GetVScale(int32_t id);
// The device copy of the texture released (D3DTexture_Flush of its record:
// effective when textures are made at first use, which makes it again).
void Texture_Flush(int32_t id);
void Texture_SetPriority(int32_t id, int32_t priority);
SDeviceTexture* Texture_GetDeviceTexture(int32_t id);
// The number of texture slots.
int32_t Texture_GetCount();
// The slot of an id in use, or null.
STextureSlot* Texture_GetSlot(int32_t id);
// The image of a page entry (its stored part) on a texture of its own, so
// that texture coordinates beyond it repeat it: made from the page at the
// first call and again once any texture's pixels may have changed. Null
// for an entry of a render target or outside its page, or without a
// device.
SDeviceTexture* Texture_EntryCopy(const STexturePageEntry* entry);
// The kind of each of a page entry's stored texel rows (entry->sourceHeight
// of them, top row first): every alpha 255, every alpha 0, or mixed. Read
// from the page at the first call and again once its pixels may have
// changed. Null for an entry of a render target or outside its page, a page
// the device cannot read, or without a device.
enum class TexelRow : uint8_t { Mixed, Opaque, Clear };
const TexelRow* Texture_EntryRows(const STexturePageEntry* entry);
// Notes that the record's pixels may have changed (made, sent to the device,
// written): what was copied or read from it is made again.
void Texture_NoteChanged(SDeviceTexture* record);
// The box of a page entry's stored texels whose alpha is not 0, in texels
// from the stored part's top-left corner (right and bottom just past it;
// all 0 when every texel is clear). Read from the device texture at the
// first call and again once the page's texels have changed. False for an
// entry of a render target or outside its page, without a device, or when
// the texels cannot be read. twoLevels: every texel of the stored part, and
// of the ring of one texel around it within the page, has alpha 0 or 255.
struct SOpaqueBox {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool twoLevels = false;
};
bool Texture_EntryOpaqueBox(const STexturePageEntry* entry, SOpaqueBox* box);
// The device copies of every record released (effective on demand).
void Texture_FlushAll();
// Every slot freed without touching device textures (before the graphics
// start).
void Texture_FreeAll();
// Every record and slot freed, the surface table cleared.
void Texture_Shutdown();

// ---- device textures
// The size DeviceTexture_Create gives a texture asked for at this size:
// each side raised to a power of two (at most the largest texture side),
// or the size itself when textures are made on demand. What an image's
// texture costs is this size's texels, not the image's pixels.
void DeviceTexture_SizeFor(int32_t width, int32_t height, int32_t* textureWidth, int32_t* textureHeight);
// Null when the device refuses ("CreateTexture failed - %08x\n").
SDeviceTexture* DeviceTexture_Create(int32_t width, int32_t height, int32_t levels, uint32_t flags, uint32_t format);
SDeviceTexture* DeviceTexture_CreateFromPixels(const void* pixels, int32_t width, int32_t height, SImageInfo* info);
// An image file (PNG, JPEG, GIF) or RAW block; null when it is neither, is
// broken, or exceeds the largest texture side.
SDeviceTexture* DeviceTexture_CreateFromMemory(const void* data, uint32_t size, SImageInfo* info, uint32_t format);
// Makes the device texture of a record from what it holds.
bool SetupD3DTexture(SDeviceTexture* record);
// Copies pixels (rows `width` texels apart) into the system copy and sends
// it to the device.
bool DeviceTexture_Upload(SDeviceTexture* record, int32_t level, int32_t width, int32_t height, const void* pixels);
// Sends a rectangle of the system copy to the device.
bool DeviceTexture_UpdateRect(SDeviceTexture* record, int32_t x, int32_t y, int32_t width, int32_t height);
// Stages 0 to 8; counts a switch when the device texture changes.
void DeviceTexture_Bind(int32_t stage, SDeviceTexture* record);
// Drawing into a render target writes its texels directly, so this only
// clears the dirty flag.
void DeviceTexture_ResolveTarget(SDeviceTexture* record);
// False (and nothing freed) while a saved render target names it.
bool DeviceTexture_Free(SDeviceTexture* record);
void D3DTexture_Flush(SDeviceTexture* record);
void D3DTexture_Prefetch(SDeviceTexture* record);
// Makes a missing device texture now.
bool DeviceTexture_Ensure(SDeviceTexture* record);
// Before a record's device texture is read or copied: made now when it is
// made at first use (on demand, or a deferred page). True when the record
// has its device texture.
bool DeviceTexture_EnsureOnUse(SDeviceTexture* record);

// ---- the runner's own images
// u32 count, count pairs {u32 size, u32 offset from the table's start}, the
// image files after them.
void EmbeddedImage_Init(const uint8_t* table);
bool EmbeddedImage_Contains(const void* pointer);

// The white texture and the "font.png" texture.
void WhiteTexture_Create();
void WhiteTexture_Free();
void DebugFont_LoadFile();
void DebugFont_ReleaseFile();
