// Primitive counts, flexible vertex formats, attribute locations and the
// states a reset puts back.
#include "platform/gfx/device.h"

namespace gfx {

// A list uses separate vertices for every primitive, while a strip or fan adds one vertex per
// primitive after its first: 4 triangles take 12 vertices as a list and 6 as a strip. The zero
// test keeps an empty strip from counting 1 or 2 vertices.
uint32_t VerticesOfPrimitives(int32_t type, uint32_t primitives) {
  switch (type) {
    case PRIMITIVE_POINT_LIST: return primitives;
    case PRIMITIVE_LINE_LIST: return primitives * 2;
    case PRIMITIVE_LINE_STRIP: return primitives == 0 ? 0 : primitives + 1;
    case PRIMITIVE_TRIANGLE_LIST: return primitives * 3;
    case PRIMITIVE_TRIANGLE_STRIP:
    case PRIMITIVE_TRIANGLE_FAN: return primitives == 0 ? 0 : primitives + 2;
    default: return 0;
  }
}

// Sums the same fields that LayoutOfFVF lays out, so the two must change together. Position with
// diffuse colour and one texture pair gives 12 + 4 + 8 = 24 bytes.
uint32_t VertexSizeOfFVF(uint32_t fvf) {
  uint32_t size = 0;
  // The two position forms exclude each other; when both tests would succeed, the four-float one
  // wins.
  if ((fvf & FVF_XYZRHW) != 0) {
    size += 16;
  } else if ((fvf & FVF_XYZ) != 0) {
    size += 12;
  }
  if ((fvf & FVF_NORMAL) != 0) size += 12;
  if ((fvf & FVF_DIFFUSE) != 0) size += 4;
  size += 8 * ((fvf & FVF_TEXCOUNT_MASK) >> FVF_TEXCOUNT_SHIFT);
  return size;
}

// Gives each supported usage and index its own location from 0 to 15, with -1 for a pair that has
// none. Only Position and PositionT share a location. A new usage must not reuse a number, or two
// attributes would collide.
int32_t AttributeLocation(VertexUsage usage, int32_t usageIndex) {
  switch (usage) {
    case VertexUsage::Position:
    case VertexUsage::PositionT: return usageIndex == 0 ? 0 : -1;
    case VertexUsage::Colour: return usageIndex == 0 ? 1 : usageIndex == 1 ? 11 : -1;
    case VertexUsage::TexCoord:
      if (usageIndex == 0) return 2;
      // Location 3 belongs to Normal, so sets 1 to 7 continue at 4 to 10, apart from set 0 at
      // location 2.
      return usageIndex >= 1 && usageIndex <= 7 ? 3 + usageIndex : -1;
    case VertexUsage::Normal: return usageIndex == 0 ? 3 : -1;
    case VertexUsage::BlendWeight: return usageIndex == 0 ? 12 : -1;
    case VertexUsage::BlendIndices: return usageIndex == 0 ? 13 : -1;
    case VertexUsage::Tangent: return usageIndex == 0 ? 14 : -1;
    case VertexUsage::Binormal: return usageIndex == 0 ? 15 : -1;
    default: return -1;
  }
}

// Writes the elements in memory order: position, normal, colour, texture pairs. Position, colour
// and one pair land at offsets 0, 12 and 16 with a stride of 24.
void LayoutOfFVF(uint32_t fvf, VertexLayout* out) {
  *out = VertexLayout{};
  uint32_t offset = 0;
  auto add = [&](VertexUsage usage, int32_t index, VertexType type, uint32_t bytes) {
    if (out->count < VertexLayout::kMaxElements) out->elements[out->count++] = VertexElement{usage, index, type, offset};
    // The offset grows even when the element array is full, so the stride still covers the whole
    // vertex.
    offset += bytes;
  };
  if ((fvf & FVF_XYZRHW) != 0) {
    add(VertexUsage::PositionT, 0, VertexType::Float4, 16);
  } else if ((fvf & FVF_XYZ) != 0) {
    add(VertexUsage::Position, 0, VertexType::Float3, 12);
  }
  if ((fvf & FVF_NORMAL) != 0) add(VertexUsage::Normal, 0, VertexType::Float3, 12);
  if ((fvf & FVF_DIFFUSE) != 0) add(VertexUsage::Colour, 0, VertexType::Colour, 4);
  const uint32_t pairs = (fvf & FVF_TEXCOUNT_MASK) >> FVF_TEXCOUNT_SHIFT;
  for (uint32_t i = 0; i < pairs; ++i) add(VertexUsage::TexCoord, static_cast<int32_t>(i), VertexType::Float2, 8);
  out->stride = offset;
}

// Values are stored as integers, so the float states pass through FloatState.
const RenderStateValue kResetRenderStates[] = {
    {RenderState::ZEnable, 1},
    {RenderState::FillMode, FILL_SOLID},
    {RenderState::ShadeMode, SHADE_GOURAUD},
    {RenderState::ZWriteEnable, 1},
    {RenderState::AlphaTestEnable, 0},
    {RenderState::SrcBlend, BLEND_ONE},
    {RenderState::DestBlend, BLEND_ZERO},
    {RenderState::CullMode, CULL_CCW},
    {RenderState::ZFunc, CMP_LESSEQUAL},
    {RenderState::AlphaRef, 0},
    {RenderState::AlphaFunc, CMP_ALWAYS},
    {RenderState::AlphaBlendEnable, 0},
    {RenderState::FogEnable, 0},
    {RenderState::FogColour, 0},
    {RenderState::FogTableMode, FOG_NONE},
    {RenderState::FogStart, FloatState(0.0f)},
    {RenderState::FogEnd, FloatState(1.0f)},
    {RenderState::FogDensity, FloatState(1.0f)},
    {RenderState::RangeFogEnable, 0},
    {RenderState::Lighting, 1},
    {RenderState::FogVertexMode, FOG_NONE},
    {RenderState::ColourWriteEnable, 15},
    {RenderState::StencilEnable, 0},
    {RenderState::StencilFail, STENCILOP_KEEP},
    {RenderState::StencilZFail, STENCILOP_KEEP},
    {RenderState::StencilPass, STENCILOP_KEEP},
    {RenderState::StencilFunc, CMP_ALWAYS},
    {RenderState::StencilRef, 0},
    {RenderState::StencilMask, 0xFFFFFFFFu},
    {RenderState::StencilWriteMask, 0xFFFFFFFFu},
    {RenderState::NormalizeNormals, 0},
};
// Taken from the array itself, so a new row is counted without another edit.
const int32_t kResetRenderStateCount = static_cast<int32_t>(sizeof kResetRenderStates / sizeof kResetRenderStates[0]);

}  // namespace gfx
