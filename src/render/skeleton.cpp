// Skeletal sprites: loading, instance state, timing, the pose cache,
// animation events, queries and the service table the instances call.
#include "render/skeleton.h"

#include <cmath>
#include <cstring>

#include "core/console.h"
#include "core/ds_link.h"
#include "core/instance.h"
#include "core/memory_manager.h"
#include "core/random.h"
#include "core/value.h"
#include "data/image_decode.h"
#include "data/object.h"
#include "data/room.h"
#include "data/skeleton_scramble.h"
#include "data/sprite.h"
#include "data/texture_pages.h"
#include "render/draw_pass.h"
#include "render/textures.h"
#include "run/event_dispatch.h"
#include "run/step_events.h"
#include "storage/ds_map.h"
#include "storage/ds_sequence.h"

namespace {

// The page image of a skeleton being loaded from a game-data record.
struct SPendingTexture {
  // Points into the block handed to Skeleton_LoadFromMemory and is not owned here. Non-null also
  // acts as the switch in Page_CreateTexture: page images then come from this PNG instead of from
  // files.
  const uint8_t* png = nullptr;
  uint32_t size = 0;
  // Size the record gives for the page. It is stored in the page in place of the decoded size.
  int32_t width = 0;
  int32_t height = 0;
};
// Filled just for the length of Skeleton_LoadFromMemory and emptied again before it returns, so
// loads from files find png null and look for page files.
SPendingTexture s_pending;
// Set while sprite skeleton data is freed: only then do pages free their
// textures (created attachments' atlases borrow theirs).
bool s_disposing = false;

// Sub-events of EVENT_OTHER. The update event is raised by Skeleton_Pose before the world
// transform is computed; the animation event is raised by AnimationListener for event keys met
// while the tracks are applied.
constexpr int32_t kEventAnimationUpdate = 58;
constexpr int32_t kEventAnimationEvent = 59;

// A file from the save area when it is there, else from the bundle; a new
// MemoryManager block, or null.
uint8_t* ReadGameFile(const std::string& name, int32_t* size) {
  // The save area is asked first, so a saved file of the same name replaces the bundled one. The
  // caller gives the block back with MemoryManager::Free.
  if (LoadSave_SaveFileExists(name.c_str())) return LoadSave_ReadSaveFile(name.c_str(), size);
  return LoadSave_ReadBundleFile(name.c_str(), size);
}

// Returns the texture's id plus 1, or 0 when the image cannot be decoded or the texture cannot be
// made. A failed decode leaves width and height as they were.
int32_t TextureFromPng(const void* png, uint32_t size, int32_t* width, int32_t* height) {
  int32_t w = 0, h = 0;
  const uint32_t* pixels = PNG_DecodeImage(png, size, &w, &h, false);
  if (pixels == nullptr || w <= 0 || h <= 0) {
    PNG_FreeDecoder();
    return 0;
  }
  // Four bytes per pixel, so a 256 by 128 image passes 131072 bytes. The texture has to be made
  // before the decoder is freed, because the pixels live in the decoder.
  const int32_t id = Texture_CreateFromPixels(w, h, pixels, static_cast<uint32_t>(w) * static_cast<uint32_t>(h) * 4);
  // The decoder holds the pixels until it is freed; kept, it would hand
  // them to the next image decoded anywhere.
  PNG_FreeDecoder();
  *width = w;
  *height = h;
  // Texture id 0 is a real id and becomes 1, while a failed -1 becomes 0. Code that hands a page's
  // texture back to the texture functions must subtract the 1 again.
  return id < 0 ? 0 : id + 1;  // 0 stays "no texture"; the page keeps id + 1
}

// The atlas reader's callback for making a page's texture. With a pending image it decodes that
// image and ignores the page's name; otherwise it reads the file called directory plus page name.
void Page_CreateTexture(skel::AtlasPage& page, const std::string& directory) {
  int32_t w = 0, h = 0;
  if (s_pending.png != nullptr) {
    page.textureId = TextureFromPng(s_pending.png, s_pending.size, &w, &h);
    page.width = s_pending.width;
    page.height = s_pending.height;
    return;
  }
  // A missing file leaves the page as the reader made it, without a texture from here. The load
  // itself goes on.
  int32_t size = 0;
  uint8_t* file = ReadGameFile(directory + page.name, &size);
  if (file == nullptr) return;
  page.textureId = TextureFromPng(file, static_cast<uint32_t>(size), &w, &h);
  // The decoded size replaces the page's size just when a texture was made; on failure the page
  // keeps the size it had.
  if (page.textureId != 0) page.width = w, page.height = h;
  MemoryManager::Free(file);
}

// Counterpart of Page_CreateTexture. It undoes the plus 1 of the id, asks whether the texture
// still exists because it may already have been freed elsewhere, and clears the field so a second
// call does nothing.
void Page_DisposeTexture(skel::AtlasPage& page) {
  if (!s_disposing || page.textureId == 0) return;
  if (Texture_Exists(page.textureId - 1)) Texture_Free(page.textureId - 1);
  page.textureId = 0;
}

// Reads the atlas and skeleton texts into the sprite; false (and the error
// line) when either is broken.
bool ReadSkeleton(SSkeletonSprite* sprite, const char* atlasText, size_t atlasLength, const char* jsonText,
                  size_t jsonLength, const std::string& directory, bool log) {
  std::string error;
  // A broken atlas is disposed of inside the reader: its pages give back
  // the textures made for them.
  s_disposing = true;
  // The lambda holds the directory by reference, so the reader may call it during this read but
  // must not keep it for later.
  sprite->atlas = skel::Atlas_Read(
      atlasText, atlasLength, [&](skel::AtlasPage& page) { Page_CreateTexture(page, directory); }, &Page_DisposeTexture,
      &error);
  s_disposing = false;
  // With no atlas the sprite's data stays null too, and Skeleton_SpriteDataValid turns the sprite
  // down.
  if (sprite->atlas == nullptr) {
    Skeleton_ReportError(error.c_str());
    g_DebugConsole->Output("Error: %s\n", error.c_str());
    return false;
  }
  if (log) {
    const skel::Atlas& atlas = *sprite->atlas;
    if (!atlas.regions.empty())
      g_DebugConsole->Output("First region name: %s, x: %d, y: %d\n", atlas.regions[0].name.c_str(), atlas.regions[0].x,
                             atlas.regions[0].y);
    g_DebugConsole->Output("First page name: %s, size: %d, %d\n", atlas.pages[0].name.c_str(), atlas.pages[0].width,
                           atlas.pages[0].height);
  }
  // The skeleton text is read against the atlas, so the atlas must already be in place. If this
  // step fails, the atlas stays with the sprite and its textures are freed by the sprite's
  // destructor.
  sprite->data = skel::SkeletonJson_Read(sprite->atlas.get(), jsonText, jsonLength, &error);
  if (sprite->data == nullptr) {
    Skeleton_ReportError(error.c_str());
    g_DebugConsole->Output("Error: %s\n", error.c_str());
    return false;
  }
  if (log)
    g_DebugConsole->Output("Default skin name: %s\n",
                           sprite->data->defaultSkin != nullptr ? sprite->data->defaultSkin->name.c_str() : "");
  return true;
}

// ---- maps under the structures' lock

class MapAccess {
 public:
  // The map is looked up once. An index without a map gives null, so callers test map() before
  // they use SetNumber, SetText or Number, which use the pointer unchecked.
  explicit MapAccess(int32_t index) : m_map(DsMap_Get(index)) {}
  CDS_Map* map() const { return m_map; }
  void SetNumber(const char* key, double number) {
    SValue k, v;
    Value_InitString(&k, key);
    // A real holds nothing that needs freeing, so the key alone is released after the call.
    v.v64 = 0, v.flags = 0, v.kind = VALUE_REAL, v.real = number;
    m_map->Replace(&k, &v);
    Value_Free(&k);
  }
  void SetText(const char* key, const char* text) {
    SValue k, v;
    Value_InitString(&k, key);
    Value_InitString(&v, text);
    m_map->Replace(&k, &v);
    Value_Free(&k);
    Value_Free(&v);
  }
  // The number under the key; false when the key is absent.
  bool Number(const char* key, float* out) const {
    // When the key is absent, out is left untouched. Skeleton_SetBoneData and
    // Skeleton_SetBoneState rely on this: a map holding just "x" changes x and leaves the bone's
    // other values alone.
    SValue k;
    Value_InitString(&k, key);
    SDsMapEntry* entry = m_map->Find(&k);
    // The key was needed for the search alone. The entry belongs to the map, and the lock held by
    // this object keeps it in place while its value is read.
    Value_Free(&k);
    if (entry == nullptr) return false;
    *out = static_cast<float>(Value_ToReal(&entry->value));
    return true;
  }

 private:
  // Declared before m_map on purpose: members are built in declaration order, so the lock is taken
  // before DsMap_Get runs. It is held until the object goes away, so a series of reads or writes
  // through one MapAccess is not interleaved with other users of the lock.
  DsMutexGuard m_lock;
  CDS_Map* m_map;
};

// Takes the lock and looks the list up anew for each text, so a list that goes away between two
// calls just ends the appending quietly.
void ListAppendText(int32_t list, const std::string& text) {
  DsMutexGuard lock;
  CDS_List* l = DsList_Get(list);
  if (l == nullptr) return;
  SValue v;
  Value_InitString(&v, text.c_str());
  l->Add(&v);
  Value_Free(&v);
}

// A bone has the same index in the sprite's data and in the instance's skeleton, so the name is
// searched in the data and the index used on the live bones. The result points into the instance's
// own array and lasts no longer than it.
skel::Bone* FindBone(const CSkeletonInstance* s, const char* name) {
  if (s == nullptr || s->skeleton == nullptr || name == nullptr) return nullptr;
  const int32_t i = s->skeleton->data->FindBone(name);
  return i < 0 ? nullptr : &s->skeleton->bones[static_cast<size_t>(i)];
}

// Points into the data's own array, so two calls for one sprite give the same address and callers
// can compare animations by pointer. Null when the skeleton has no animations.
const skel::Animation* FirstAnimation(const skel::SkeletonData* data) {
  return data->animations.empty() ? nullptr : &data->animations[0];
}

// Called while Skeleton_Pose applies the tracks. It passes on event keys alone, and none when
// there is no current instance to run the event or when the state is already waiting to be freed
// by an earlier event of the same pose.
void AnimationListener(CSkeletonInstance* s, int32_t track, skel::EventType type, const skel::Event* event) {
  CInstance* instance = Skeleton_CurrentInstance;
  if (type != skel::EVENT_EVENT || event == nullptr || instance == nullptr || s->freeWhenDone) return;
  // A string set on the key itself wins over the default stored with the event. The numbers are
  // taken from the key directly.
  const std::string& text = event->key->hasString ? event->key->stringValue : event->data->stringValue;
  // A pair with text has its third member set; a null there means that the number in the second
  // member is the value.
  const SDsMapPair pairs[] = {
      {"name", 0, event->data->name.c_str()},
      {"track", static_cast<double>(track), nullptr},
      {"integer", static_cast<double>(event->key->intValue), nullptr},
      {"float", static_cast<double>(event->key->floatValue), nullptr},
      {"string", 0, text.c_str()},
  };
  const int32_t map = DsMap_CreateFromPairs(5, pairs);
  // Event code can pose another skeleton and so arrive here again. The outer event's map index is
  // kept and put back, so the outer code still finds its own map afterwards.
  const int32_t previous = g_EventDataMap;
  g_EventDataMap = map;
  PerformInstanceEvent(instance, instance, EVENT_OTHER, kEventAnimationEvent);
  // The map lives for the length of the event, so event code has to copy out what it wants to
  // keep.
  if (map >= 0) DsMap_Free(map);
  g_EventDataMap = previous < 0 ? -1 : previous;
}

// Fills a newly made state. The sprite must have valid data, since the first bone is read without
// a check. The skeleton and the tracks keep pointers into that data, so the sprite has to outlive
// the state.
void InitInstance(CSkeletonInstance* s, const SSkeletonSprite* sprite) {
  const skel::SkeletonData* data = sprite->data.get();
  s->sprite = sprite;
  s->skeleton = std::make_unique<skel::Skeleton>(data);
  // The root's own scale in the file. Skeleton_Pose overwrites the root's scale each time it poses
  // anew, so the original is kept here as the factor: with a base of 0.5, drawing at a scale of 2
  // gives the root a scale of 1.
  s->baseScaleX = data->bones[0].scaleX;
  s->baseScaleY = data->bones[0].scaleY;
  s->mixData = std::make_unique<skel::AnimationStateData>();
  s->mixData->data = data;
  // The state works with a plain pointer to mixData, so mixData has to exist first and stay alive
  // as long as the state.
  s->state = std::make_unique<skel::AnimationState>(s->mixData.get());
  // The listener captures the address of the CSkeletonInstance, so the object must stay where it
  // was allocated for as long as its state lives.
  s->state->listener = [s](int32_t track, skel::EventType type, const skel::Event* event) {
    AnimationListener(s, track, type, event);
  };
  if (const skel::Animation* first = FirstAnimation(data)) {
    s->state->SetAnimation(0, first, true);
    s->current = first;
    s->cachedFrame = 0;
  }
  // The skin comes before the slots' setup pose, because the setup pose looks up the slots'
  // attachments in the skin.
  if (data->defaultSkin != nullptr) s->skeleton->SetSkinByName(data->defaultSkin->name);
  s->skeleton->SetSlotsToSetupPose();
  s->bounds = std::make_unique<skel::SkeletonBounds>();
}

// A temporary state for the draw built-ins, freed with the pointer.
struct TemporaryState {
  explicit TemporaryState(const SSkeletonSprite* sprite) : state(Skeleton_ConstructInstance(sprite)) {}
  ~TemporaryState() { Skeleton_FreeInstanceData(state); }
  // A copy would free the same state a second time in its destructor.
  TemporaryState(const TemporaryState&) = delete;
  TemporaryState& operator=(const TemporaryState&) = delete;
  CSkeletonInstance* state;
};

// The animation (or the first when no name) and the skin (or the default
// and the setup pose when no name) of the draw built-ins.
void ApplyAnimationAndSkin(CSkeletonInstance* s, const char* animation, const char* skin) {
  if (animation != nullptr && animation[0] != '\0') {
    // An animation that is already current is left running; setting it again would put it back to
    // frame 0. A name the skeleton does not have leaves the present animation in place, because
    // Skeleton_SetAnimation changes nothing then.
    if (s->current == nullptr || s->current->name != animation) Skeleton_SetAnimationTrack0(s, animation);
  } else if (const skel::Animation* first = FirstAnimation(s->skeleton->data)) {
    if (s->current != first) {
      s->state->SetAnimation(0, first, true);
      s->current = first;
      s->cachedFrame = 0;
    }
  }
  if (skin != nullptr && skin[0] != '\0') {
    // Setting a skin also resets the slots, so one that is already on is left alone and the
    // attachments chosen for the slots survive.
    if (s->skeleton->skin == nullptr || s->skeleton->skin->name != skin) Skeleton_SetSkin(s, skin);
  } else {
    // Without a name the slots go back to the setup pose on each call, and the state is marked
    // dirty, so the next Skeleton_Pose takes its full path.
    Skeleton_SetSkin(s, nullptr);
  }
}

}  // namespace

// ------------------------------------------------------------------ sprite

SSkeletonSprite::~SSkeletonSprite() {
  // The data goes first because its attachments refer to regions of the atlas. The atlas is then
  // dropped with the flag set, without which Page_DisposeTexture would leave the page textures
  // allocated.
  data.reset();
  s_disposing = true;
  atlas.reset();
  s_disposing = false;
}

void Skeleton_ReportError(const char* text) { g_DebugConsole->Output("Spine Error:%s\n", text); }

// The path is split into directory and bare name: "art/hero.json" gives "art/" and "hero", from
// which art/hero.atlas and art/hero.json are read. For a non-null path the result is a sprite even
// when loading failed, so the caller has to ask Skeleton_SpriteDataValid.
SSkeletonSprite* Skeleton_LoadFromPath(const char* path) {
  if (path == nullptr) return nullptr;
  const std::string p(path);
  const size_t slash = p.find_last_of("\\/");
  const std::string directory = slash == std::string::npos ? "" : p.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  // The dot is searched after the directory is cut off, so dots in folder names do no harm. Just
  // the last extension goes: "hero.v2.json" becomes "hero.v2".
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.resize(dot);
  s_pending = SPendingTexture{};
  auto* sprite = new SSkeletonSprite;
  Skeleton_LoadFromFiles(sprite, name.c_str(), directory.c_str());
  return sprite;
}

bool Skeleton_LoadFromFiles(SSkeletonSprite* sprite, const char* name, const char* directory) {
  const std::string base = std::string(directory) + name;
  int32_t atlasSize = 0, jsonSize = 0;
  uint8_t* atlas = ReadGameFile(base + ".atlas", &atlasSize);
  uint8_t* json = ReadGameFile(base + ".json", &jsonSize);
  // Both texts are needed; with one missing nothing is read and the result is false. This case
  // writes no error line here.
  if (atlas != nullptr && json != nullptr && atlasSize >= 0 && jsonSize >= 0)
    ReadSkeleton(sprite, reinterpret_cast<const char*>(atlas), static_cast<size_t>(atlasSize),
                 reinterpret_cast<const char*>(json), static_cast<size_t>(jsonSize), directory, true);
  // Both blocks are freed whatever the outcome, so nothing in the sprite may point into the texts.
  if (atlas != nullptr) MemoryManager::Free(atlas);
  if (json != nullptr) MemoryManager::Free(json);
  return sprite->data != nullptr;
}

// The block holds the skeleton text, the atlas text and the PNG, one after the other. With lengths
// 1000 and 200 the atlas begins at 1000 and the image at 1200. The block must be writable, as both
// texts are unscrambled in place; it stays the caller's and is not freed here. The sprite is
// returned even when reading fails.
SSkeletonSprite* Skeleton_LoadFromMemory(uint8_t* block, uint32_t jsonLength, uint32_t atlasLength, uint32_t pngLength,
                                         int32_t width, int32_t height) {
  auto* sprite = new SSkeletonSprite;
  // The offset is added in 64 bits, so two large 32-bit lengths cannot wrap round. The image must
  // be pending before ReadSkeleton, which makes the page textures while it reads the atlas.
  s_pending = SPendingTexture{block + uint64_t(jsonLength) + atlasLength, pngLength, width, height};
  Skeleton_Unscramble(block, jsonLength);
  Skeleton_Unscramble(block + jsonLength, atlasLength);
  ReadSkeleton(sprite, reinterpret_cast<const char*>(block + jsonLength), atlasLength,
               reinterpret_cast<const char*>(block), jsonLength, "", false);
  // The pointer leads into the caller's block. Left set, it would be taken as the page image of
  // the next skeleton loaded through Skeleton_LoadFromFiles.
  s_pending = SPendingTexture{};
  return sprite;
}

// Both parts are tested because a broken skeleton text leaves a sprite that has an atlas but no
// data.
bool Skeleton_SpriteDataValid(const SSkeletonSprite* sprite) {
  return sprite != nullptr && sprite->atlas != nullptr && sprite->data != nullptr;
}

void Skeleton_FreeSpriteData(SSkeletonSprite* sprite) { delete sprite; }

// ---------------------------------------------------------------- instance

CSkeletonInstance* Skeleton_ConstructInstance(const SSkeletonSprite* sprite) {
  // The result is not null even for an invalid sprite: such a state has no skeleton, which is why
  // the functions here test s->skeleton as well as s.
  auto* s = new CSkeletonInstance;
  if (Skeleton_SpriteDataValid(sprite)) InitInstance(s, sprite);
  return s;
}

void Skeleton_FreeInstanceData(CSkeletonInstance* s) {
  if (s == nullptr) return;
  // An event run by a pose or a draw can ask for the state to be freed while that code is still
  // using it. The deletion is then put off to the last SkeletonBusy guard, and the caller must
  // treat the pointer as gone either way.
  if (s->busy > 0) {
    s->freeWhenDone = true;
    return;
  }
  delete s;
}

// Guards nest, so this is a count and not a flag. The state must not be null.
SkeletonBusy::SkeletonBusy(CSkeletonInstance* s) : m_state(s) { ++s->busy; }
SkeletonBusy::~SkeletonBusy() {
  // The outermost guard carries out a postponed free. After its scope ends the state may no longer
  // exist.
  if (--m_state->busy == 0 && m_state->freeWhenDone) delete m_state;
}

// Rebuilds the source's state in a fresh instance instead of copying members, since the state
// holds pointers to itself and to its own parts. A source without a skeleton gives an empty state.
CSkeletonInstance* Skeleton_CopyInstance(const CSkeletonInstance* source) {
  if (source == nullptr) return nullptr;
  auto* s = new CSkeletonInstance;
  if (source->skeleton == nullptr || !Skeleton_SpriteDataValid(source->sprite)) return s;
  InitInstance(s, source->sprite);
  const skel::Animation* animation = source->current != nullptr ? source->current : FirstAnimation(s->skeleton->data);
  if (animation != nullptr) {
    s->state->SetAnimation(0, animation, true);
    s->current = animation;
  }
  if (source->skeleton->skin != nullptr)
    s->skeleton->SetSkin(source->skeleton->skin);
  else if (s->skeleton->data->defaultSkin != nullptr)
    s->skeleton->SetSkin(s->skeleton->data->defaultSkin);
  // This resets the slots' attachments, so it has to come before the source's attachments are put
  // into them below.
  s->skeleton->SetSlotsToSetupPose();
  // The created attachments are built again from their recorded arguments, so the copy owns its
  // own and does not depend on the source staying alive. They must exist before the slots are
  // filled, because Skeleton_SetAttachment finds them by name in the copy.
  for (const SCreatedAttachment& c : source->created)
    Skeleton_CreateAttachment(s, c.attachment->name.c_str(), c.pageName.c_str(), c.textureId, c.width, c.height, c.u,
                              c.v, c.u2, c.v2, c.x, c.y, c.scaleX, c.scaleY, c.rotation);
  for (size_t i = 0; i < source->skeleton->slots.size(); ++i) {
    const skel::Attachment* a = source->skeleton->slots[i].attachment;
    Skeleton_SetAttachment(s, s->skeleton->data->slots[i].name.c_str(), a != nullptr ? a->name.c_str() : nullptr,
                           false);
  }
  s->mixData->mixes = source->mixData->mixes;
  s->drawBounds = source->drawBounds;
  // From frame 0 of the animation to the source's frame.
  const skel::Bone& root = source->skeleton->bones[0];
  // Forces the full path in Skeleton_Pose. A source standing at frame 0 could otherwise match the
  // fresh state's cached values and the copy would not be posed.
  s->dirty = true;
  // A base scale of 0 is replaced by 1 in the divisions. No instance is passed, so making a copy
  // raises no animation update event.
  Skeleton_Pose(
      s, source->cachedFrame, source->skeleton->x, source->skeleton->y,
      (source->skeleton->flipX ? -1.0f : 1.0f) * root.scaleX / (s->baseScaleX != 0 ? std::fabs(s->baseScaleX) : 1),
      (source->skeleton->flipY ? -1.0f : 1.0f) * root.scaleY / (s->baseScaleY != 0 ? std::fabs(s->baseScaleY) : 1),
      root.rotation, nullptr);
  s->dirty = false;
  return s;
}

// Frames per second, used to turn animation seconds into frames: 1.5 seconds at 30 are 45 frames.
// With layers it is the game's speed cut to a whole number, otherwise the room's, or 30 when no
// room is running. It can be zero, so the callers here test it before using it.
float Skeleton_RoomSpeed() {
  if (g_LayerFormat) return static_cast<float>(static_cast<int32_t>(GameSpeed_GetFPS(&g_GameSpeed)));
  return Run_CurrentRoom != nullptr ? static_cast<float>(Run_CurrentRoom->m_speed) : 30.0f;
}

// --------------------------------------------------------------- animation

bool Skeleton_SetAnimation(CSkeletonInstance* s, const char* name, int32_t track) {
  if (s == nullptr || s->skeleton == nullptr || track < 0) return false;
  const skel::Animation* animation = nullptr;
  // Null means the skeleton's first animation, and is accepted on track 0 alone.
  if (name == nullptr) {
    if (track != 0) return false;
    animation = FirstAnimation(s->skeleton->data);
  } else {
    animation = s->skeleton->data->FindAnimation(name);
  }
  if (animation == nullptr) return false;
  // Track 0 is the one Skeleton_Pose measures frames on, so cachedFrame and current have to follow
  // it. Other tracks live in the animation state alone.
  if (track == 0) {
    s->cachedFrame = 0;
    s->current = animation;
  }
  s->state->SetAnimation(track, animation, true);
  return true;
}

bool Skeleton_SetAnimationTrack0(CSkeletonInstance* s, const char* name) { return Skeleton_SetAnimation(s, name, 0); }

void Skeleton_ClearTrack(CSkeletonInstance* s, int32_t track) {
  if (s == nullptr || s->state == nullptr || s->state->Current(track) == nullptr) return;
  s->state->ClearTrack(track);
  // Without a current animation Skeleton_Pose skips both Update and Apply, so animations on higher
  // tracks stand still too until track 0 is set again.
  if (track == 0) s->current = nullptr;
}

bool Skeleton_SetMix(CSkeletonInstance* s, const char* from, const char* to, float duration) {
  if (s == nullptr || s->mixData == nullptr || from == nullptr || to == nullptr) return false;
  return s->mixData->SetMixByName(from, to, duration);
}

// The text belongs to the sprite's data, so it is good for as long as the sprite is. An empty
// track gives an empty string.
const char* Skeleton_GetAnimationName(const CSkeletonInstance* s, int32_t track) {
  const skel::TrackEntry* entry = s != nullptr && s->state != nullptr ? s->state->Current(track) : nullptr;
  return entry != nullptr ? entry->animation->name.c_str() : "";
}

int32_t Skeleton_GetAnimationFrames(const CSkeletonInstance* s, int32_t track) {
  const skel::TrackEntry* entry = s != nullptr && s->state != nullptr ? s->state->Current(track) : nullptr;
  const float speed = Skeleton_RoomSpeed();
  if (entry == nullptr || speed <= 0) return 0;
  // Rounds to the nearest whole frame: 1.25 seconds at 30 is 37.5 and gives 38. A very short
  // animation can come out as 0 frames, which Skeleton_Pose treats as nothing to step.
  return Real_TruncToInt32(entry->animation->duration * speed + 0.5f);
}

float Skeleton_GetTrackFrame(const CSkeletonInstance* s, int32_t track) {
  const skel::TrackEntry* entry = s != nullptr && s->state != nullptr ? s->state->Current(track) : nullptr;
  const float speed = Skeleton_RoomSpeed();
  if (entry == nullptr || speed <= 0) return 0;
  // The track's time can run on past the end of a looping animation, so the frame is brought back
  // into the animation's length.
  return WrapFloat(entry->time * speed, entry->animation->duration * speed);
}

void Skeleton_SetTrackFrame(CSkeletonInstance* s, int32_t track, float frame) {
  skel::TrackEntry* entry = s != nullptr && s->state != nullptr ? s->state->Current(track) : nullptr;
  const float speed = Skeleton_RoomSpeed();
  if (entry == nullptr || speed <= 0) return;
  // The frame is wrapped into the animation and turned into seconds: frame 75 of a 60-frame
  // animation at 30 becomes frame 15, which is 0.5 seconds.
  entry->time = WrapFloat(frame, entry->animation->duration * speed) / speed;
  // The new time is not a step through the animation: no events between.
  entry->lastTime = entry->time;
  // Frame and position given to the next Skeleton_Pose may equal the cached ones. Without the mark
  // it would return early and the new time would not show.
  s->dirty = true;
}

namespace {
// Shared lookup of the two queries by name. A null name or a state without a skeleton ends in the
// same warning and a null result as an unknown name.
const skel::Animation* FindNamedAnimation(const CSkeletonInstance* s, const char* name) {
  const skel::Animation* a =
      s != nullptr && s->skeleton != nullptr && name != nullptr ? s->skeleton->data->FindAnimation(name) : nullptr;
  if (a == nullptr) g_RunnerLog->Output("WARNING: Could not find animation \"%s\"\n", name != nullptr ? name : "");
  return a;
}
}  // namespace

float Skeleton_GetAnimationDuration(const CSkeletonInstance* s, const char* name) {
  const skel::Animation* a = FindNamedAnimation(s, name);
  return a != nullptr ? a->duration : 0.0f;
}

int32_t Skeleton_GetAnimationFrameCount(const CSkeletonInstance* s, const char* name) {
  const skel::Animation* a = FindNamedAnimation(s, name);
  const float speed = Skeleton_RoomSpeed();
  if (a == nullptr || speed <= 0) return 0;
  // Same rounding as Skeleton_GetAnimationFrames, so the named query and the track query agree for
  // one animation.
  return Real_TruncToInt32(a->duration * speed + 0.5f);
}

// ---------------------------------------------------- skins and attachments

bool Skeleton_SetSkin(CSkeletonInstance* s, const char* name) {
  if (s == nullptr || s->skeleton == nullptr) return false;
  bool found = true;
  if (name == nullptr) {
    // A skeleton without a default skin keeps the skin it has, and the call still counts as found.
    if (s->skeleton->data->defaultSkin != nullptr) s->skeleton->SetSkin(s->skeleton->data->defaultSkin);
  } else {
    found = s->skeleton->SetSkinByName(name);
  }
  // Done even when the name was not found: attachments set on slots before this call are lost in
  // either case, and false tells just that the skin is unknown.
  s->skeleton->SetSlotsToSetupPose();
  s->dirty = true;
  return found;
}

const char* Skeleton_GetSkinName(const CSkeletonInstance* s) {
  return s != nullptr && s->skeleton != nullptr && s->skeleton->skin != nullptr ? s->skeleton->skin->name.c_str() : "";
}

bool Skeleton_SetAttachment(CSkeletonInstance* s, const char* slotName, const char* name, bool createdOnly) {
  if (s == nullptr || s->skeleton == nullptr || slotName == nullptr) return false;
  const int32_t slot = s->skeleton->data->FindSlot(slotName);
  if (slot < 0) return false;
  skel::Slot& target = s->skeleton->slots[static_cast<size_t>(slot)];
  // A null name empties the slot and counts as success. An unknown name, further down, leaves the
  // slot as it was and returns false.
  if (name == nullptr) {
    target.attachment = nullptr;
    return true;
  }
  if (!createdOnly) {
    // The search goes from the current skin through the sprite's skins in their order to the
    // created attachments, and the first hit wins. A skin's attachment therefore hides a created
    // one of the same name, unless createdOnly skips the skins.
    const skel::Attachment* found = s->skeleton->skin != nullptr ? s->skeleton->skin->Find(slot, name) : nullptr;
    for (size_t i = 0; found == nullptr && i < s->skeleton->data->skins.size(); ++i)
      found = s->skeleton->data->skins[i]->Find(slot, name);
    if (found != nullptr) {
      target.attachment = found;
      return true;
    }
  }
  // Created attachments are not tied to a slot, so the name alone decides. Of two with the same
  // name the one created first is used.
  for (const SCreatedAttachment& c : s->created)
    if (c.attachment->name == name) {
      target.attachment = c.attachment.get();
      return true;
    }
  return false;
}

const char* Skeleton_GetAttachmentName(const CSkeletonInstance* s, const char* slotName) {
  if (s == nullptr || s->skeleton == nullptr || slotName == nullptr) return "";
  const int32_t slot = s->skeleton->data->FindSlot(slotName);
  if (slot < 0) return "";
  const skel::Attachment* a = s->skeleton->slots[static_cast<size_t>(slot)].attachment;
  return a != nullptr ? a->name.c_str() : "";
}

bool Skeleton_FindAttachment(const CSkeletonInstance* s, const char* slotName, const char* name) {
  if (s == nullptr || s->skeleton == nullptr || slotName == nullptr || name == nullptr) return false;
  const int32_t slot = s->skeleton->data->FindSlot(slotName);
  if (slot < 0) return false;
  // Looks in the same places as Skeleton_SetAttachment with createdOnly off, so true here means
  // that setting the name on this slot would find something.
  for (const auto& skin : s->skeleton->data->skins)
    if (skin->Find(slot, name) != nullptr) return true;
  for (const SCreatedAttachment& c : s->created)
    if (c.attachment->name == name) return true;
  return false;
}

// Wraps part of an existing texture in an atlas of one page and one region, so it draws like an
// attachment from the file. It is not put into a slot; Skeleton_SetAttachment does that by name.
// The texture is borrowed and must outlive its use.
bool Skeleton_CreateAttachment(CSkeletonInstance* s, const char* name, const char* pageName, int32_t textureId,
                               int32_t width, int32_t height, float u, float v, float u2, float v2, float x, float y,
                               float xscale, float yscale, float rotation) {
  if (s == nullptr || s->skeleton == nullptr || name == nullptr) return false;
  // The arguments are recorded besides being used, because Skeleton_CopyInstance calls this
  // function again with them.
  SCreatedAttachment c;
  c.pageName = pageName != nullptr ? pageName : "";
  c.textureId = textureId, c.width = width, c.height = height;
  c.u = u, c.v = v, c.u2 = u2, c.v2 = v2, c.x = x, c.y = y, c.scaleX = xscale, c.scaleY = yscale;
  c.rotation = rotation;
  c.atlas = std::make_unique<skel::Atlas>();
  skel::AtlasPage page;
  page.name = c.pageName;
  // Same plus 1 as in TextureFromPng, so texture 0 does not read as "no texture".
  page.textureId = textureId + 1;
  // The page has the size of the whole texture, while the region has the size of the part shown.
  // Without a slot for the texture the part's size stands in for both.
  const STextureSlot* slot = Texture_GetSlot(textureId);
  page.width = slot != nullptr ? slot->width : width;
  page.height = slot != nullptr ? slot->height : height;
  c.atlas->pages.push_back(page);
  skel::AtlasRegion region;
  region.name = name;
  region.width = region.originalWidth = width;
  region.height = region.originalHeight = height;
  region.u = u, region.v = v, region.u2 = u2, region.v2 = v2;
  c.atlas->regions.push_back(region);
  c.attachment = std::make_unique<skel::Attachment>();
  c.attachment->name = c.attachment->path = name;
  c.attachment->type = skel::ATTACHMENT_REGION;
  // Region 0 is the single one pushed above, so the atlas must be filled before this call.
  skel::Attachment_SetRegion(*c.attachment, c.atlas.get(), 0);
  c.attachment->width = static_cast<float>(width);
  c.attachment->height = static_cast<float>(height);
  c.attachment->x = x, c.attachment->y = y;
  c.attachment->scaleX = xscale, c.attachment->scaleY = yscale;
  c.attachment->rotation = rotation;
  // Works out the corners from the size, position, scale and rotation, so it comes after they are
  // set. Changing one of them later needs another call.
  skel::RegionAttachment_UpdateOffset(*c.attachment);
  // The array may move its entries as it grows, but atlas and attachment are allocated on their
  // own and keep their addresses. Slots that already point at earlier created attachments stay
  // valid.
  s->created.push_back(std::move(c));
  return true;
}

bool Skeleton_CreateAttachmentFromSprite(CSkeletonInstance* s, const char* name, int32_t spriteIndex, int32_t frame,
                                         float xorigin, float yorigin, float xscale, float yscale, float rotation) {
  return Skeleton_CreateAttachmentFromSpriteData(s, name, Sprite_Data(spriteIndex), frame, xorigin, yorigin, xscale,
                                                 yscale, rotation);
}

bool Skeleton_CreateAttachmentFromSpriteData(CSkeletonInstance* s, const char* name, const CSprite* sprite,
                                             int32_t frame, float xorigin, float yorigin, float xscale, float yscale,
                                             float rotation) {
  if (s == nullptr || sprite == nullptr) return false;
  if (sprite->m_pageEntries == nullptr || sprite->m_pageEntryCount <= 0) {
    g_DebugConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n",
                           sprite->m_name != nullptr ? sprite->m_name : "");
    return false;
  }
  const int32_t count = sprite->m_pageEntryCount;
  // Wraps the frame in both directions. With 4 frames, frame 5 gives 1, and frame -1 gives (-1 +
  // 4) % 4 = 3, where a plain remainder would be a negative index.
  const STexturePageEntry* e = sprite->m_pageEntries[((frame % count) + count) % count];
  if (e == nullptr) return false;
  const STextureSlot* slot = Texture_GetSlot(e->texture);
  const float tw = slot != nullptr ? slot->texelWidth : 1.0f, th = slot != nullptr ? slot->texelHeight : 1.0f;
  // Pixels on the texture page are turned into texture coordinates: x 64 and width 32 on a page
  // 256 wide give u 0.25 and u2 0.375. The target offset says where the stored part sits within
  // the frame and is taken off the origin.
  return Skeleton_CreateAttachment(s, name, sprite->m_name, e->texture, e->sourceWidth, e->sourceHeight, e->x * tw,
                                   e->y * th, (e->x + e->sourceWidth) * tw, (e->y + e->sourceHeight) * th,
                                   xorigin - e->targetX, yorigin - e->targetY, xscale, yscale, rotation);
}

// ------------------------------------------------------------ lists and maps

void Skeleton_ListAnimations(const SSkeletonSprite* sprite, int32_t list) {
  if (!Skeleton_SpriteDataValid(sprite)) return;
  for (const skel::Animation& a : sprite->data->animations) ListAppendText(list, a.name);
}

void Skeleton_ListSkins(const SSkeletonSprite* sprite, int32_t list) {
  if (!Skeleton_SpriteDataValid(sprite)) return;
  for (const auto& skin : sprite->data->skins) ListAppendText(list, skin->name);
}

void Skeleton_ListSlots(const SSkeletonSprite* sprite, int32_t list) {
  if (!Skeleton_SpriteDataValid(sprite)) return;
  for (const skel::SlotData& slot : sprite->data->slots) {
    const std::string bone = sprite->data->bones[static_cast<size_t>(slot.bone)].name;
    // A slot that is empty in the setup pose is reported as "(none)", so the key is present for
    // each slot.
    const SDsMapPair pairs[] = {{"name", 0, slot.name.c_str()},
                                {"bone", 0, bone.c_str()},
                                {"attachment", 0, slot.attachment.empty() ? "(none)" : slot.attachment.c_str()}};
    const int32_t map = DsMap_CreateFromPairs(3, pairs);
    DsMutexGuard lock;
    CDS_List* l = DsList_Get(list);
    if (l == nullptr) continue;
    SValue v;
    // The list receives the map's index as a plain number. These maps are not freed here again.
    v.v64 = 0, v.flags = 0, v.kind = VALUE_REAL, v.real = map;
    l->Add(&v);
  }
}

// Reports the setup values from the sprite's data, not the animated ones; Skeleton_GetBoneState
// gives those.
bool Skeleton_GetBoneData(const CSkeletonInstance* s, const char* boneName, int32_t mapIndex) {
  const skel::Bone* bone = FindBone(s, boneName);
  if (bone == nullptr) return false;
  MapAccess map(mapIndex);
  if (map.map() == nullptr) return false;
  const skel::BoneData& d = *bone->data;
  map.SetNumber("length", d.length);
  map.SetNumber("x", d.x);
  map.SetNumber("y", d.y);
  map.SetNumber("angle", d.rotation);
  map.SetNumber("xscale", d.scaleX);
  map.SetNumber("yscale", d.scaleY);
  // The root has a negative parent index, so no "parent" key is written for it.
  if (d.parent >= 0) map.SetText("parent", s->skeleton->data->bones[static_cast<size_t>(d.parent)].name.c_str());
  return true;
}

bool Skeleton_SetBoneData(CSkeletonInstance* s, const char* boneName, int32_t mapIndex) {
  skel::Bone* bone = FindBone(s, boneName);
  if (bone == nullptr) return false;
  MapAccess map(mapIndex);
  if (map.map() == nullptr) return false;
  // The data is the sprite's, shared by its instances.
  auto& d = const_cast<skel::BoneData&>(*bone->data);
  map.Number("length", &d.length);
  map.Number("x", &d.x);
  map.Number("y", &d.y);
  map.Number("angle", &d.rotation);
  map.Number("xscale", &d.scaleX);
  map.Number("yscale", &d.scaleY);
  // Just this instance is marked. The root's base scale was read when the instance was set up, so
  // a changed root scale does not alter baseScaleX and baseScaleY of existing states.
  s->dirty = true;
  return true;
}

// Nothing is recomputed here: the world values are those of the last UpdateWorldTransform, so they
// match the local ones after a pose or after Skeleton_SetBoneState.
bool Skeleton_GetBoneState(CSkeletonInstance* s, const char* boneName, int32_t mapIndex) {
  skel::Bone* bone = FindBone(s, boneName);
  if (bone == nullptr) return false;
  MapAccess map(mapIndex);
  if (map.map() == nullptr) return false;
  constexpr float kToDegrees = 180.0f / 3.14159265358979323846f;
  map.SetNumber("x", bone->x);
  map.SetNumber("y", bone->y);
  map.SetNumber("angle", bone->rotation);
  map.SetNumber("xscale", bone->scaleX);
  map.SetNumber("yscale", bone->scaleY);
  map.SetNumber("worldX", bone->worldX);
  map.SetNumber("worldY", bone->worldY);
  // Angles as seen in the room (counter-clockwise, y down).
  map.SetNumber("worldAngleX", std::atan2(-bone->c, bone->a) * kToDegrees);
  map.SetNumber("worldAngleY", std::atan2(-bone->d, bone->b) * kToDegrees);
  // Length of the bone's transformed x axis: a of 0.6 and c of 0.8 give 1. A length has no sign,
  // so the skeleton's mirroring is reported apart in worldSignX and worldSignY.
  map.SetNumber("worldScaleX", std::sqrt(bone->a * bone->a + bone->c * bone->c));
  map.SetNumber("worldScaleY", std::sqrt(bone->b * bone->b + bone->d * bone->d));
  map.SetNumber("appliedAngle", bone->rotation);
  map.SetNumber("worldSignX", s->skeleton->flipX ? -1 : 1);
  map.SetNumber("worldSignY", s->skeleton->flipY ? -1 : 1);
  if (bone->parent >= 0)
    map.SetText("parent", s->skeleton->bones[static_cast<size_t>(bone->parent)].data->name.c_str());
  return true;
}

bool Skeleton_SetBoneState(CSkeletonInstance* s, const char* boneName, int32_t mapIndex) {
  skel::Bone* bone = FindBone(s, boneName);
  if (bone == nullptr) return false;
  MapAccess map(mapIndex);
  if (map.map() == nullptr) return false;
  map.Number("x", &bone->x);
  map.Number("y", &bone->y);
  map.Number("angle", &bone->rotation);
  map.Number("xscale", &bone->scaleX);
  map.Number("yscale", &bone->scaleY);
  // The new local values reach this bone's children through the world transform, so it is brought
  // up to date at once. The state is not marked dirty: the change belongs to the present pose, and
  // a later full pose can write over it from the animation. The bounds are not refreshed here.
  s->skeleton->UpdateWorldTransform();
  return true;
}

// ------------------------------------------------------------------- pose

void Skeleton_Pose(CSkeletonInstance* s, int32_t frame, float x, float y, float xscale, float yscale, float angle,
                   CInstance* instance) {
  if (s == nullptr || s->skeleton == nullptr || s->freeWhenDone) return;
  // The events run below may free the state. The guard puts the deletion off until this function
  // returns, so the tests of freeWhenDone after them still read live memory.
  const SkeletonBusy busy(s);
  skel::Skeleton& skeleton = *s->skeleton;
  skel::Bone& root = skeleton.bones[0];
  // The root keeps the size of the scale while its sign goes into flipX and flipY: xscale -2 with
  // a base of 0.5 gives a root scale of 1 and a mirrored skeleton.
  const float sx = std::fabs(xscale * s->baseScaleX), sy = std::fabs(yscale * s->baseScaleY);
  if (!s->dirty && frame == s->cachedFrame && x == skeleton.x && y == skeleton.y && sx == root.scaleX &&
      sy == root.scaleY && angle == root.rotation) {
    // No event code runs without an instance, so the transform and bounds computed earlier are
    // kept.
    if (instance == nullptr) return;
    // The update event is raised even when the animation need not be stepped, because its code may
    // move bones. That is also why the world transform and the bounds are computed again after it.
    PerformInstanceEvent(instance, instance, EVENT_OTHER, kEventAnimationUpdate);
    if (s->freeWhenDone) return;
    skeleton.UpdateWorldTransform();
    s->bounds->Update(skeleton);
    return;
  }
  const int32_t n = Skeleton_GetAnimationFrames(s, 0);
  if (n > 0 && s->current != nullptr) {
    int32_t f = frame % n;
    const int32_t c = s->cachedFrame % n;
    // Recognises the step from the last frame to the first. With 30 frames, going from 29 to 0
    // makes f 30, a step of 1 forward and not 29 back; a smaller jump back, such as 20 to 5, stays
    // a negative step. With a single frame the test holds on each such pose, which then steps a
    // whole duration. The 64-bit sum cannot overflow.
    if (int64_t(c) - f >= int64_t(n) - 1) f += n;
    // The step in seconds: from frame 10 to 13 of 30 in a 1 second animation is 0.1. Dividing by n
    // and not by the speed makes the frames span the duration exactly even though n was rounded.
    s->state->Update(static_cast<float>(f - c) / static_cast<float>(n) * s->current->duration);
    // The listener reads the current instance: the one posed, when given.
    CInstance* previous = Skeleton_CurrentInstance;
    if (instance != nullptr) Skeleton_CurrentInstance = instance;
    // Besides moving the bones, this can call AnimationListener and with it event code, hence the
    // restored current instance and the freeWhenDone test that follow.
    s->state->Apply(skeleton);
    Skeleton_CurrentInstance = previous;
    if (s->freeWhenDone) return;
  }
  s->cachedFrame = frame;
  skeleton.x = x;
  skeleton.y = y;
  skeleton.flipX = xscale * s->baseScaleX < 0;
  skeleton.flipY = yscale * s->baseScaleY < 0;
  // Set after Apply, because the animation may have written the root's scale and rotation itself;
  // the values asked for by the caller have to win.
  root.scaleX = sx;
  root.scaleY = sy;
  root.rotation = angle;
  // Cleared before the event, so that a skin or track change made by the event's code marks the
  // state again and the next pose sees it.
  s->dirty = false;
  // Raised between the local pose and the world transform: bone values set by the event are part
  // of this frame's drawing and bounds.
  if (instance != nullptr) PerformInstanceEvent(instance, instance, EVENT_OTHER, kEventAnimationUpdate);
  if (s->freeWhenDone) return;
  skeleton.UpdateWorldTransform();
  s->bounds->Update(skeleton);
}

bool Skeleton_GetInstanceBBox(CSkeletonInstance* s, int32_t frame, float x, float y, float xscale, float yscale,
                              float angle, SBoundingBox* out) {
  if (s == nullptr || s->skeleton == nullptr || s->bounds == nullptr) return false;
  // This moves the state's own cached pose to the values asked for, so the next draw with other
  // values steps on from here. No update event is raised.
  Skeleton_Pose(s, frame, x, y, xscale, yscale, angle, nullptr);
  // Without bounding boxes in the present pose there is no rectangle, and out is left untouched.
  if (s->bounds->polygons.empty()) return false;
  // A file's coordinates can be anything: out of range gives what the
  // processor's conversion gives.
  out->left = Real_TruncToInt32(s->bounds->minX + 0.5f);
  out->top = Real_TruncToInt32(s->bounds->minY + 0.5f);
  out->right = Real_TruncToInt32(s->bounds->maxX + 0.5f);
  out->bottom = Real_TruncToInt32(s->bounds->maxY + 0.5f);
  return true;
}

bool Skeleton_GetMinMax(CSkeletonInstance* s, float* left, float* top, float* right, float* bottom) {
  if (s == nullptr || s->skeleton == nullptr) return false;
  // Measures the bones as they stand, without stepping the animation. The bounds exist whenever
  // the skeleton does, since InitInstance makes both.
  s->skeleton->UpdateWorldTransform();
  s->bounds->Update(*s->skeleton);
  *left = s->bounds->minX, *top = s->bounds->minY, *right = s->bounds->maxX, *bottom = s->bounds->maxY;
  return true;
}

int32_t Skeleton_GetNumBounds(const CSkeletonInstance* s) {
  // Counts the polygons of the last bounds update; it does not refresh them.
  return s != nullptr && s->bounds != nullptr ? static_cast<int32_t>(s->bounds->polygons.size()) : 0;
}

bool Skeleton_GetBoundsData(CSkeletonInstance* s, int32_t index, std::string* name, int32_t* count,
                            std::vector<float>* points) {
  if (s == nullptr || s->skeleton == nullptr) return false;
  s->skeleton->UpdateWorldTransform();
  s->bounds->Update(*s->skeleton);
  // Tested after the update, because the number of polygons depends on the attachments now in the
  // slots. Out of range leaves the outputs alone. The points are x and y in turn, so 8 floats
  // count as 4 points.
  if (index < 0 || static_cast<size_t>(index) >= s->bounds->polygons.size()) return false;
  *name = s->bounds->boxes[static_cast<size_t>(index)]->name;
  *points = s->bounds->polygons[static_cast<size_t>(index)];
  *count = static_cast<int32_t>(points->size() / 2);
  return true;
}

// ---------------------------------------------------------------- drawing

void Skeleton_DrawInstance(const SSkeletonSprite* sprite, int32_t frame, float x, float y, float xscale, float yscale,
                           float angle, uint32_t colour, float alpha) {
  // The instance being drawn (its sprite or its draw event), else the one
  // whose event is running.
  CInstance* instance = g_CurrentDrawInstance != nullptr ? g_CurrentDrawInstance : Skeleton_CurrentInstance;
  CSkeletonInstance* s = instance != nullptr ? instance->GetSkeletonInstance() : nullptr;
  // The instance's state is used just when it was made for the sprite being drawn. Otherwise the
  // sprite is drawn through a temporary state, with its first animation and default skin.
  if (s != nullptr && s->skeleton != nullptr && s->sprite == sprite) {
    // The guard inside Skeleton_Pose ends when that call returns. Without this outer one, a free
    // requested by an event would delete the state before the test of freeWhenDone below.
    const SkeletonBusy busy(s);
    Skeleton_Pose(s, frame, x, y, xscale, yscale, angle, instance);
    if (s->freeWhenDone) return;  // the instance's events changed its sprite
    Skeleton_DrawSlots(*s->skeleton, colour, alpha);
    if (s->drawBounds) Skeleton_DrawBounds(*s->bounds);
    return;
  }
  Skeleton_DrawSprite(sprite, nullptr, nullptr, frame, x, y, xscale, yscale, angle, colour, alpha, nullptr);
}

void Skeleton_DrawSprite(const SSkeletonSprite* sprite, const char* animation, const char* skin, int32_t frame, float x,
                         float y, float xscale, float yscale, float angle, uint32_t colour, float alpha,
                         CInstance* instance) {
  if (!Skeleton_SpriteDataValid(sprite)) return;
  CSkeletonInstance* own = instance != nullptr ? instance->GetSkeletonInstance() : nullptr;
  // A state made for another sprite has other bones and animations, so it is dropped in favour of
  // a temporary one.
  if (own != nullptr && (own->skeleton == nullptr || own->sprite != sprite)) own = nullptr;
  std::unique_ptr<TemporaryState> temporary;
  if (own == nullptr) temporary = std::make_unique<TemporaryState>(sprite);
  CSkeletonInstance* s = own != nullptr ? own : temporary->state;
  // When the instance's own state is used, the animation and skin set here stay on it after the
  // draw.
  ApplyAnimationAndSkin(s, animation, skin);
  Skeleton_Pose(s, frame, x, y, xscale, yscale, angle, nullptr);
  Skeleton_DrawSlots(*s->skeleton, colour, alpha);
}

void Skeleton_DrawAtTime(const SSkeletonSprite* sprite, const char* animation, const char* skin, float time, float x,
                         float y, float xscale, float yscale, float angle, uint32_t colour, float alpha) {
  if (!Skeleton_SpriteDataValid(sprite)) return;
  TemporaryState temporary(sprite);
  CSkeletonInstance* s = temporary.state;
  ApplyAnimationAndSkin(s, animation, skin);
  const float duration = s->current != nullptr ? s->current->duration : 0.0f;
  const int32_t frames = Skeleton_GetAnimationFrames(s, 0);
  // Turns seconds into the nearest frame: 0.5 of a 2 second animation with 60 frames is 15. A time
  // past the end gives a frame past the last, which Skeleton_Pose wraps. No animation, or one
  // without length, gives frame 0 and avoids the division.
  const int32_t frame = duration > 0 ? Real_TruncToInt32(time / duration * static_cast<float>(frames) + 0.5f) : 0;
  Skeleton_Pose(s, frame, x, y, xscale, yscale, angle, nullptr);
  Skeleton_DrawSlots(*s->skeleton, colour, alpha);
}

void Skeleton_DrawFromInstance(const SSkeletonSprite* sprite, const CSkeletonInstance* source, const char* animation,
                               const char* skin, float frame, float x, float y, float xscale, float yscale, float angle,
                               uint32_t colour, float alpha) {
  if (!Skeleton_SpriteDataValid(sprite) || source == nullptr || source->skeleton == nullptr) return;
  // Works on a copy, so the animation, skin and pose of the source stay as they are.
  CSkeletonInstance* s = Skeleton_CopyInstance(source);
  ApplyAnimationAndSkin(s, animation, skin);
  // The fraction of the frame is cut off, since poses are stepped in whole frames.
  Skeleton_Pose(s, static_cast<int32_t>(frame), x, y, xscale, yscale, angle, nullptr);
  // Setting the animation and skin, and the pose itself, can change the slots' attachments. The
  // source's are therefore put back last, just before drawing.
  for (size_t i = 0; i < source->skeleton->slots.size() && i < s->skeleton->slots.size(); ++i) {
    const skel::Attachment* a = source->skeleton->slots[i].attachment;
    // Created attachments are looked up by name in the copy, which owns its own set. When none has
    // the name, the source's pointer is used as it is.
    const std::string& slotName = s->skeleton->data->slots[i].name;
    if (a == nullptr)
      s->skeleton->slots[i].attachment = nullptr;
    else if (!Skeleton_SetAttachment(s, slotName.c_str(), a->name.c_str(), true))
      s->skeleton->slots[i].attachment = a;
  }
  Skeleton_DrawSlots(*s->skeleton, colour, alpha);
  Skeleton_FreeInstanceData(s);
}

void Skeleton_DrawCollision(const SSkeletonSprite* sprite, const char* animation, int32_t frame, float x, float y,
                            float xscale, float yscale, float angle, uint32_t) {
  if (!Skeleton_SpriteDataValid(sprite)) return;
  TemporaryState temporary(sprite);
  CSkeletonInstance* s = temporary.state;
  // No skin name selects the default skin and the setup pose's attachments.
  ApplyAnimationAndSkin(s, animation, nullptr);
  Skeleton_Pose(s, frame, x, y, xscale, yscale, angle, nullptr);
  Skeleton_DrawBounds(*s->bounds);
}
