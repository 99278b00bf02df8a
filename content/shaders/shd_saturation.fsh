#version 330 core
// The texel moved towards its grey by "fade" and brightened by fade / 8;
// its alpha is kept. The draw colour and alpha play no part.
in vec2 v_vTexcoord;
uniform sampler2D vd_BaseTexture;
uniform float fade;
out vec4 out_Colour;
void main() {
  vec4 texel = texture(vd_BaseTexture, v_vTexcoord);
  float grey = 0.21 * texel.r + 0.71 * texel.g + 0.07 * texel.b;
  out_Colour = vec4((texel.rgb + (vec3(grey) - texel.rgb) * fade) * (1.0 + fade / 8.0), texel.a);
}
