#version 330 core
// Colour fringe. Each texture coordinate moves by d = 0.002 x u_Distance; a
// third of the red comes from the neighbour at +d and a third of the green
// and blue from the one at -d, over two thirds of the pixel itself, all
// tinted by the vertex colour. The fringe narrows as u_Distance falls.
in vec4 v_vColour;
in vec2 v_vTexcoord;
uniform sampler2D vd_BaseTexture;
uniform float u_Distance;
out vec4 out_Colour;
void main() {
  vec2 d = vec2(0.002 * u_Distance);
  vec4 base = texture(vd_BaseTexture, v_vTexcoord);
  vec4 ahead = texture(vd_BaseTexture, v_vTexcoord + d);
  vec4 behind = texture(vd_BaseTexture, v_vTexcoord - d);
  ahead.gb = vec2(0.0);
  behind.r = 0.0;
  out_Colour = v_vColour * (base * (2.0 / 3.0) + ahead / 3.0 + behind / 3.0);
}
