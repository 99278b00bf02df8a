#version 330 core
// The vertices through the world-view-projection matrix; the untransformed
// position goes on as the pixel coordinate, which runs over the view from
// its top-left corner when the rectangle is drawn at the view's size and
// translated onto it.
in vec3 in_Position;
in vec4 in_Colour;
in vec2 in_TextureCoord;
uniform mat4 vd_Matrices[5];
out vec4 v_vColour;
out vec2 v_vTexcoord;
out vec2 v_vPixel;
void main() {
  gl_Position = vd_Matrices[4] * vec4(in_Position, 1.0);
  v_vColour = in_Colour;
  v_vTexcoord = in_TextureCoord;
  v_vPixel = in_Position.xy;
}
