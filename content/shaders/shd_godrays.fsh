#version 330 core
// Draws the texture tinted by the vertex colour: the plain look until the
// issue that gives this shader its effect writes it.
in vec4 v_vColour;
in vec2 v_vTexcoord;
uniform sampler2D vd_BaseTexture;
out vec4 out_Colour;
void main() {
  out_Colour = v_vColour * texture(vd_BaseTexture, v_vTexcoord);
}
