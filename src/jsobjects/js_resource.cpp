// The global "resource" object: every asset's name mapped to its index.
#include "core/sound_link.h"
#include "core/variables.h"
#include "data/background.h"
#include "data/font.h"
#include "data/object.h"
#include "data/path.h"
#include "data/room.h"
#include "data/script.h"
#include "data/shader.h"
#include "data/sprite.h"
#include "data/timeline.h"
#include "jsobjects/js_internal.h"
#include "jsobjects/js_object.h"

namespace {

// One asset kind: how many indices to try, whether one exists, its name.
struct AssetKind {
  int32_t (*count)();
  bool (*exists)(int32_t index);
  const char* (*name)(int32_t index);
};

const char* ShaderName(int32_t index) {
  const SShader* shader = Shader_Get(index);
  return shader != nullptr ? shader->name : nullptr;
}

}  // namespace

void JS_BuildResourceObject() {
  // In this order: a later kind overwrites an earlier one of the same name.
  const AssetKind kinds[] = {
      {&Object_NextIndex, &Object_Exists, &Object_GetName},
      {&Sprite_Count, &Sprite_Exists, &Sprite_Name},
      {&Audio_GetLegacySoundCount, &Sound_Exists, &Sound_GetName},
      {&Audio_GetSoundCount, &Audio_SoundExists, &Audio_GetName},
      {&Background_Count, &Background_Exists, &Background_Name},
      {&Path_Count, &Path_Exists, &Path_Name},
      {&Font_Count, &Font_Exists, &Font_Name},
      {&TimeLine_Count, &TimeLine_Exists, &TimeLine_Name},
      {&Script_Count, &Script_Exists, &Script_GetName},
      {&Room_Count, &Room_Exists, &Room_Name},
      {&Shader_Count, &Shader_Exists, &ShaderName},
  };
  SValue holder;
  VXObjectBase* resources = JS_NewStandardObject(&holder);
  if (resources == nullptr) return;
  JSContextGuard guard(resources);
  for (const AssetKind& kind : kinds) {
    const int32_t count = kind.count();
    for (int32_t index = 0; index < count; ++index) {
      if (!kind.exists(index)) continue;
      const char* name = kind.name(index);
      if (name == nullptr) continue;
      SValue number;
      JS_SetNumber(&number, index);
      resources->AddValue(name, &number, JS_ATTR_ENUMERABLE);
    }
  }
  if (g_GlobalObject != nullptr) g_GlobalObject->AddObject("resource", resources, JS_ATTR_ENUMERABLE);
}
