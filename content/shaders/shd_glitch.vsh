#version 330 core
// Passes the vertices through the world-view-projection matrix and hands the
// fragment stage the vertex position itself (GUI pixels), from which it
// finds its place on the screen and in the noise.
in vec3 in_Position;
in vec4 in_Colour;
in vec2 in_TextureCoord;
uniform mat4 vd_Matrices[5];
out vec2 v_vPosition;
void main() {
  gl_Position = vd_Matrices[4] * vec4(in_Position, 1.0);
  v_vPosition = in_Position.xy;
}
