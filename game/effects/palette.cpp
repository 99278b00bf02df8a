// The palette swap: a palette sprite holds the colours to look for in its
// column 0 and one replacement palette in each further column; while the
// palette shader is on, every drawn pixel found in column 0 is drawn in the
// colour of the same row of the chosen column. These scripts look the
// shader's uniforms up once, switch it on and off around a draw, and read a
// palette sprite's colours back into a ds_map of ds_lists.
#include <string>

#include "core/builtin.h"
#include "data/shader.h"
#include "effects/effects_script.h"
#include "game_entries.h"

using namespace game;
using namespace game::fx;

namespace {

// A text argument for a built-in; the value lives as long as the holder.
double UniformOf(CInstance* self, CInstance* other, int32_t position, const SValue& shader, const char* name) {
  Value text(name);
  return CallReal(self, other, position, {shader, *text.get()});
}

// The map of indexed palettes exists only after an initialisation that
// asked for it; before that the global was never written.
bool HasPaletteMap() { return Value_Kind(GlobalSlot(gv::Pal_Map)) != VALUE_UNSET; }

}  // namespace

// (shader, map flag): the uniform and sampler handles into the Pal_ globals;
// a new map of indexed palettes when the flag is given and true. A shader
// argument that names no shader (a mod can call this script) is reported
// and changes nothing: kept, it would make every palette-swapped draw fail.
SValue* vdl_Script_pal_swap_init_system(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_pal_swap_init_system");
  VD_LINE(1);
  const SValue shader = argc > 0 ? ArgValue(argc, args, 0) : Num(-1);
  const double index = IsNumber(shader) ? Value_ToReal(const_cast<SValue*>(&shader)) : -1.0;
  if (!(index >= 0 && index <= 2147483647.0 && std::trunc(index) == index) ||
      Shader_Get(static_cast<int32_t>(index)) == nullptr) {
    Builtin_ReportError("pal_swap_init_system: the argument names no shader");
    return ReturnReal(result, 0);
  }
  Assign(GlobalSlot(gv::Pal_Shader), &shader);
  VD_LINE(2);
  AssignReal(GlobalSlot(gv::Pal_Texel_Size), UniformOf(self, other, fn::shader_get_uniform, shader, "texel_size"));
  AssignReal(GlobalSlot(gv::Pal_UVs), UniformOf(self, other, fn::shader_get_uniform, shader, "palette_UVs"));
  AssignReal(GlobalSlot(gv::Pal_Index), UniformOf(self, other, fn::shader_get_uniform, shader, "palette_index"));
  AssignReal(GlobalSlot(gv::Pal_Texture), UniformOf(self, other, fn::shader_get_sampler_index, shader, "palette_texture"));
  VD_LINE(3);
  if (argc > 1 && Truth(*args[1])) AssignReal(GlobalSlot(gv::Pal_Map), CallReal(self, other, fn::ds_map_create, {}));
  return ReturnReal(result, 0);
}

// (palette, palette number, is-surface): the shader on, the palette's texture
// on its sampler with linear filtering, the texel size, the palette area
// (half a texel in, so the samples hit texel centres) and the palette number.
SValue* vdl_Script_pal_swap_set(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_pal_swap_set");
  VD_LINE(1);
  CallReal(self, other, fn::shader_set, {*GlobalSlot(gv::Pal_Shader)});
  VD_LINE(2);
  const SValue palette = ArgValue(argc, args, 0);
  const bool surface = Truth(ArgValue(argc, args, 2));
  Value tex, uvs;
  if (surface) {
    CallInto(self, other, tex.get(), fn::surface_get_texture, {palette});
  } else {
    CallInto(self, other, tex.get(), fn::sprite_get_texture, {palette, Num(0)});
    CallInto(self, other, uvs.get(), fn::sprite_get_uvs, {palette, Num(0)});
  }
  VD_LINE(3);
  const SValue sampler = *GlobalSlot(gv::Pal_Texture);
  CallReal(self, other, fn::texture_set_stage, {sampler, *tex.get()});
  CallReal(self, other, fn::texture_set_interpolation_ext, {sampler, Num(1)});
  VD_LINE(4);
  const double tw = CallReal(self, other, fn::texture_get_texel_width, {*tex.get()});
  const double th = CallReal(self, other, fn::texture_get_texel_height, {*tex.get()});
  const double hx = tw * 0.5, hy = th * 0.5;
  VD_LINE(5);
  CallReal(self, other, fn::shader_set_uniform_f, {*GlobalSlot(gv::Pal_Texel_Size), Num(tw), Num(th)});
  VD_LINE(6);
  if (surface) {
    CallReal(self, other, fn::shader_set_uniform_f,
             {*GlobalSlot(gv::Pal_UVs), Num(hx), Num(hy), Num(1 + hx), Num(1 + hy)});
  } else {
    double corner[4] = {0, 0, 0, 0};
    for (int32_t k = 0; k < 4; ++k) {
      Value element;
      if (Value_GetIndexed(element.get(), uvs.get(), k)) corner[k] = element.Real();
    }
    CallReal(self, other, fn::shader_set_uniform_f,
             {*GlobalSlot(gv::Pal_UVs), Num(corner[0] + hx), Num(corner[1] + hy), Num(corner[2] + hx),
              Num(corner[3] + hy)});
  }
  VD_LINE(7);
  CallReal(self, other, fn::shader_set_uniform_f, {*GlobalSlot(gv::Pal_Index), ArgValue(argc, args, 1)});
  return ReturnReal(result, 0);
}

SValue* vdl_Script_pal_swap_reset(CInstance* self, CInstance* other, SValue* result, int, SValue**) {
  VD_FRAME("vdl_Script_pal_swap_reset");
  VD_LINE(1);
  CallReal(self, other, fn::shader_reset, {});
  return ReturnReal(result, 0);
}

// (sprite): the sprite's columns read back from a surface into Pal_Map, one
// ds_list of 24-bit colours per column. A second call for the same sprite is
// refused with a message. Without a map (an initialisation that did not ask
// for one) nothing is indexed; a palette under two pixels wide gets its entry
// with no columns, and nothing is read.
SValue* vdl_Script_pal_swap_index_palette(CInstance* self, CInstance* other, SValue* result, int argc,
                                          SValue** args) {
  VD_FRAME("vdl_Script_pal_swap_index_palette");
  VD_LINE(1);
  if (!HasPaletteMap()) return ReturnReal(result, 0);
  const SValue sprite = ArgValue(argc, args, 0);
  const SValue map = *GlobalSlot(gv::Pal_Map);
  if (CallReal(self, other, fn::ds_map_exists, {map, sprite}) > 0.5) {
    Value text("That palette has already been indexed.");
    CallReal(self, other, fn::show_debug_message, {*text.get()});
    return ReturnReal(result, 0);
  }
  VD_LINE(2);
  const double height = CallReal(self, other, fn::sprite_get_height, {sprite});
  VD_LINE(3);
  const double palettes = CallReal(self, other, fn::ds_list_create, {});
  CallReal(self, other, fn::ds_map_add, {map, sprite, Num(palettes)});
  VD_LINE(4);
  const double width = CallReal(self, other, fn::sprite_get_width, {sprite});
  if (!Gt(width, 1)) return ReturnReal(result, 0);
  Value surf;
  CallInto(self, other, surf.get(), fn::surface_create, {Num(width), Num(height)});
  CallReal(self, other, fn::surface_set_target, {*surf.get()});
  CallReal(self, other, fn::draw_sprite, {sprite, Num(0), Num(0), Num(0)});
  VD_LINE(5);
  for (double x = 0; Lt(x, width); x = x + 1) {
    const double column = CallReal(self, other, fn::ds_list_create, {});
    for (double y = 0; Lt(y, height); y = y + 1) {
      const double colour = CallReal(self, other, fn::surface_getpixel, {*surf.get(), Num(x), Num(y)});
      CallReal(self, other, fn::ds_list_add, {Num(column), Num(colour)});
    }
    CallReal(self, other, fn::ds_list_add, {Num(palettes), Num(column)});
  }
  VD_LINE(6);
  Value count;
  CallInto(self, other, count.get(), fn::string, {Num(width)});
  Value name;
  CallInto(self, other, name.get(), fn::sprite_get_name, {sprite});
  const char* count_text = Value_GetText(count.get());
  const char* name_text = Value_GetText(name.get());
  const std::string line = std::string(count_text != nullptr ? count_text : "") + " palettes indexed for sprite: " +
                           (name_text != nullptr ? name_text : "");
  Value message(line.c_str());
  CallReal(self, other, fn::show_debug_message, {*message.get()});
  VD_LINE(7);
  CallReal(self, other, fn::surface_reset_target, {});
  CallReal(self, other, fn::surface_free, {*surf.get()});
  return ReturnReal(result, 0);
}

// (sprite, p, c): the colour indexing read at column p, row c. Without a map,
// or for a palette indexed without columns, the answer is 0.
SValue* vdl_Script_pal_swap_get_pal_color(CInstance* self, CInstance* other, SValue* result, int argc,
                                          SValue** args) {
  VD_FRAME("vdl_Script_pal_swap_get_pal_color");
  VD_LINE(1);
  if (!HasPaletteMap()) return ReturnReal(result, 0);
  Value palettes;
  CallInto(self, other, palettes.get(), fn::ds_map_find_value, {*GlobalSlot(gv::Pal_Map), ArgValue(argc, args, 0)});
  if (IsNumber(*palettes.get()) && CallReal(self, other, fn::ds_list_size, {*palettes.get()}) == 0)
    return ReturnReal(result, 0);
  Value column;
  CallInto(self, other, column.get(), fn::ds_list_find_value, {*palettes.get(), ArgValue(argc, args, 1)});
  CallInto(self, other, result, fn::ds_list_find_value, {*column.get(), ArgValue(argc, args, 2)});
  return result;
}

SValue* vdl_Script_pal_swap_get_color_count(CInstance* self, CInstance* other, SValue* result, int argc,
                                            SValue** args) {
  VD_FRAME("vdl_Script_pal_swap_get_color_count");
  VD_LINE(1);
  return ReturnReal(result, CallReal(self, other, fn::sprite_get_height, {ArgValue(argc, args, 0)}));
}

SValue* vdl_Script_pal_swap_get_pal_count(CInstance* self, CInstance* other, SValue* result, int argc,
                                          SValue** args) {
  VD_FRAME("vdl_Script_pal_swap_get_pal_count");
  VD_LINE(1);
  return ReturnReal(result, CallReal(self, other, fn::sprite_get_width, {ArgValue(argc, args, 0)}));
}

// (sprite): the caller's use_override cleared, and a new copy of the sprite.
SValue* vdl_Script_pal_swap_enable_override(CInstance* self, CInstance* other, SValue* result, int argc,
                                            SValue** args) {
  VD_FRAME("vdl_Script_pal_swap_enable_override");
  VD_LINE(1);
  AssignReal(Slot(self, iv::use_override), 0);
  VD_LINE(2);
  CallInto(self, other, result, fn::sprite_duplicate, {ArgValue(argc, args, 0)});
  return result;
}
