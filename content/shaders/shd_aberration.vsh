#version 330 core
// Passes the vertices through the world-view-projection matrix, with their
// colour and texture coordinate for the colour fringe.
in vec3 in_Position;
in vec4 in_Colour;
in vec2 in_TextureCoord;
uniform mat4 vd_Matrices[5];
out vec4 v_vColour;
out vec2 v_vTexcoord;
void main() {
  gl_Position = vd_Matrices[4] * vec4(in_Position, 1.0);
  v_vColour = in_Colour;
  v_vTexcoord = in_TextureCoord;
}
