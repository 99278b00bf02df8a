#version 330 core
// Palette swap. The palette texture holds the colours to look for in its
// column 0 (rows top to bottom) and one replacement palette in each further
// column. A drawn pixel whose colour lies within 0.004 of a row of column 0
// (over red, green, blue and alpha) takes the colour of that row in column
// palette_index; the top-most matching row wins, and a pixel that matches
// no row keeps its colour. palette_UVs are the left, top, right and bottom
// of the palette area, half a texel in, so the samples hit texel centres. A
// palette number outside the palette's columns draws palette 0.
in vec4 v_vColour;
in vec2 v_vTexcoord;
uniform sampler2D vd_BaseTexture;
uniform sampler2D palette_texture;
uniform vec2 texel_size;
uniform vec4 palette_UVs;
uniform float palette_index;
out vec4 out_Colour;

// More rows than any palette page holds; the search ends at the area's bottom.
const int kMaxRows = 2048;

void main() {
  vec4 src = texture(vd_BaseTexture, v_vTexcoord);
  float columns = floor((palette_UVs.z - palette_UVs.x) / texel_size.x + 0.5);
  float index = palette_index;
  if (!(index >= 0.0 && index <= columns - 1.0)) index = 0.0;
  float v = palette_UVs.y;
  for (int row = 0; row < kMaxRows; ++row) {
    if (!(v < palette_UVs.w)) break;
    vec4 key = textureLod(palette_texture, vec2(palette_UVs.x, v), 0.0);
    if (distance(src, key) <= 0.004) {
      src = textureLod(palette_texture, vec2(palette_UVs.x + texel_size.x * index, v), 0.0);
      break;
    }
    v += texel_size.y;
  }
  out_Colour = src * v_vColour;
}
