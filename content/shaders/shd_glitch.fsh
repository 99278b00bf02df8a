#version 330 core
// Digital glitch over the base texture, driven by a 64 x 64 noise image
// (iNoise) and a time (iGlobalTime) that jumps in steps. The screen is cut
// into blocks of 16 x 16 pixels; each block and each block row reads its own
// noise texel, and the time shifts which texels those are. Where the noise
// falls below the block threshold b or the line threshold l, the channels
// are read from places apart, the colour turns grey or green, or it becomes
// red, green and blue scan lines. The vertex colour is not applied.
in vec2 v_vPosition;
uniform sampler2D vd_BaseTexture;
uniform sampler2D iNoise;
uniform float iGlobalTime;
uniform vec2 iResolution;
out vec4 out_Colour;
void main() {
  vec2 p = v_vPosition;
  vec2 uv = p / iResolution;
  vec2 n = floor(p / 16.0) / 64.0 + floor(iGlobalTime * vec2(1234.0, 35433.0)) / 64.0;
  float fb = fract(iGlobalTime * 1236.0453);
  float fl = fract(iGlobalTime * 2236.0453);
  float b = fb * fb * 0.2;
  float l = fl * fl * fl * 0.7;
  vec4 block = texture(iNoise, n);
  vec4 line = texture(iNoise, vec2(n.y, 0.0));

  vec2 ur = uv;
  vec2 ug = uv;
  vec2 ub = uv;
  if (block.r < b || line.g < l) {
    vec2 dist = (fract(n) - 0.5) * 0.3;
    ur += dist * 0.1;
    ug += dist * 0.2;
    ub += dist * 0.125;
  }
  vec4 red = texture(vd_BaseTexture, ur);
  vec4 c = vec4(red.r, texture(vd_BaseTexture, ug).g, texture(vd_BaseTexture, ub).b, red.a);

  if (block.g < b) c.rgb = vec3(c.g);
  if (line.b * 3.5 < l) c.rgb = vec3(0.0, c.r + c.g + c.b, 0.0);
  if (block.g * 1.5 < b || line.g * 2.5 < l) {
    float t = fract(p.y / 3.0);
    vec3 scan = t <= 0.333 ? vec3(3.0, 0.0, 0.0) : (t <= 0.666 ? vec3(0.0, 3.0, 0.0) : vec3(0.0, 0.0, 3.0));
    c.rgb *= scan;
  }
  out_Colour = c;
}
