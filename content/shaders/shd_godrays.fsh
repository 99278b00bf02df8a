#version 330 core
// Two sets of light bands from a source above and left of the view, each a
// sum of a sine and a cosine of the angle at the source drifting with
// time, faded with the distance from the source; both sets share the
// source and differ in their seed and speed, so they drift across each
// other. The drawn colour and texture play no part.
in vec4 v_vColour;
in vec2 v_vTexcoord;
in vec2 v_vPixel;
uniform vec2 iResolution;
uniform float iGlobalTime;
uniform float power;
out vec4 out_Colour;

float rayStrength(vec2 source, vec2 direction, vec2 coord, float seedA, float seedB, float speed) {
  vec2 toCoord = coord - source;
  float cosAngle = dot(toCoord, direction) / length(toCoord);
  float wave = clamp((0.45 + 0.15 * sin(cosAngle * seedA + iGlobalTime * speed)) +
                         (0.3 + 0.2 * cos(-cosAngle * seedB + iGlobalTime * speed)),
                     0.0, 1.0);
  float fade = clamp((iResolution.x - length(toCoord)) / iResolution.x, 0.625, 1.0);
  return wave * fade;
}

void main() {
  vec2 source = vec2(-0.25 * iResolution.x, -1.0 * iResolution.y);
  vec2 direction = vec2(1.0, 0.0);
  vec4 tint = vec4(0.5, 0.75, 1.0, 0.125);
  vec4 rays1 = tint * rayStrength(source, direction, v_vPixel, 96.0, 16.0, 1.5);
  vec4 rays2 = tint * rayStrength(source, direction, v_vPixel, 64.0, 16.0, 1.0);
  out_Colour = rays1 * power + rays2 * power;
}
