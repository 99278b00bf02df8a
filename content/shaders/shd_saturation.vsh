#version 330 core
// The vertices through the world-view-projection matrix; only the texture
// coordinate goes on.
in vec3 in_Position;
in vec4 in_Colour;
in vec2 in_TextureCoord;
uniform mat4 vd_Matrices[5];
out vec2 v_vTexcoord;
void main() {
  gl_Position = vd_Matrices[4] * vec4(in_Position, 1.0);
  v_vTexcoord = in_TextureCoord;
}
