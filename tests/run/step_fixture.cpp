/*
 * Runs the game loop on data built in memory, with numbered C++ functions standing where a game's
 * compiled code would be. SetUp resets the loop and points g_GameLink at a table of rows; Load,
 * called after it, builds and loads an image whose events name those rows. When an event runs, its
 * row appends to s_log and then calls the test's action of the same number, if one is set.
 * TestRoom offers instance lists in a room of its own, without a room from the data.
 */
#include "run/step_fixture.h"

#include <utility>

#include "data/script.h"
#include "data/sprite.h"
#include "data/texture_pages.h"
#include "data/timeline.h"

namespace {

// The number is a template argument because a code entry holds a plain function pointer. Logging
// comes before the action, so events the action performs are logged after the one that caused
// them.
template <int N>
void Row(CInstance* self, CInstance* other) {
  StepTest::s_log.push_back(
      {N, self != nullptr ? self->id : -1, g_CurrentEventType, g_CurrentEventNumber, g_CurrentEventObject});
  if (StepTest::s_actions[N]) {
    // A copy: the action may replace itself.
    auto action = StepTest::s_actions[N];
    action(self, other);
  }
}

template <int... N>
void FillRows(SCodeEntry* rows, std::integer_sequence<int, N...>) {
  ((rows[N] = SCodeEntry{"row", &Row<N>}), ...);
}

int32_t s_nextId = 100001;

void FreeList(CInstanceList* list) {
  while (list->first != nullptr) {
    CInstance* instance = list->first;
    // The id is dropped from the hash just when it leads to this instance; another one may have
    // taken the same id.
    if (g_InstanceHash.Find(instance->id) == instance) g_InstanceHash.Remove(instance->id);
    Run_ForgetDeferred(instance);
    InstanceList_Remove(list, instance, HASH_DELETE);
  }
}

// Everything of the game loop back to its start.
void ResetLoop() {
  Run_RoomRequest = ROOM_REQUEST_NONE;
  Run_RoomIndex = -1;
  Run_ActivationCount = 0;
  Run_DestroyedInstanceCount = 0;
  Run_StepCounter = 0;
  Run_InstancePassCounter = 0;
  Run_DrawEnabled = true;
  g_EventDepth = 0;
  g_ChangedObjectList.count = 0;
  g_DepthChangedList.count = 0;
  g_ActivationList.count = 0;
  Async_FreeAll();
  ObjectLists_Free();
  IO_End();
  IO_Init();
  IO_Update();  // the first commit, which takes the committed state as the pending one
  g_CurrentEventObject = g_CurrentEventType = g_CurrentEventNumber = -1;
}

}  // namespace

void StepTest::SetUp() {
  LoaderTest::SetUp();
  GameResources_Init();
  TexturePages_Init();
  Sprite_Init();
  ResetLoop();
  s_log.clear();
  for (Action& action : s_actions) action = nullptr;
  FillRows(m_rows, std::make_integer_sequence<int, kRows>{});
  m_link = SGameLink{};
  m_link.codeCount = kRows;
  m_link.codeEntries = m_rows;
  g_GameLink = &m_link;
}

void StepTest::TearDown() {
  // Actions can capture locals of a test body that has already returned, so they go before the
  // reset.
  for (Action& action : s_actions) action = nullptr;
  ResetLoop();
  IO_End();
  g_GameLink = nullptr;
  LoaderTest::TearDown();
}

bool StepTest::Load(const std::function<void(gamedata::Writer&)>& add, gamedata::Format format) {
  gamedata::Writer w(format);
  gamedata::GeneralInfo info;
  if (format.layer_format) info.major = 2;
  info.last_instance_id = 100000;
  info.room_order = roomOrder;
  w.AddGen8(info);
  add(w);
  w.AddStrg();
  // A member, so the bytes outlive this call.
  m_image = std::make_unique<ExactBytes>(w.Build());
  if (!LoadImage(*m_image)) return false;
  if (!TimeLine_PrepareAll() || !Object_PrepareAll()) return false;
  ObjectLists_Rebuild();
  g_CurrentEventObject = g_CurrentEventType = g_CurrentEventNumber = -1;
  return true;
}

gamedata::Object StepTest::MakeObject(const std::string& name, std::vector<EventSpec> events, int parent,
                                      bool persistent, int depth) {
  gamedata::Object o;
  o.name = name;
  o.parent = parent;
  o.persistent = persistent;
  o.depth = depth;
  o.events.resize(EVENT_TYPE_COUNT);
  // For example {EVENT_CREATE, 0, 1} adds number 0 with row 1 under the create type. The type is
  // an unchecked index and must be below EVENT_TYPE_COUNT.
  for (const EventSpec& e : events) o.events[e.type].push_back({static_cast<uint32_t>(e.number), {e.row}});
  return o;
}

std::vector<int> StepTest::Rows() const {
  std::vector<int> rows;
  for (const LoggedEvent& e : s_log) rows.push_back(e.row);
  return rows;
}

std::vector<std::string> StepTest::RowsWithIds() const {
  std::vector<std::string> rows;
  for (const LoggedEvent& e : s_log) rows.push_back(std::to_string(e.row) + "@" + std::to_string(e.self));
  return rows;
}

// ------------------------------------------------------------- TestRoom

TestRoom::TestRoom() {
  s_nextId = 100001;
  Run_CurrentRoom = &room;
}

TestRoom::~TestRoom() {
  FreeList(&active);
  FreeList(&deactivated);
  Run_CurrentRoom = nullptr;
}

CInstance* TestRoom::Create(int32_t object, float x, float y) {
  const int32_t id = s_nextId++;
  auto* instance = new CInstance(x, y, id, object, true);
  // Listed and hashed before its events run, so an action can already find it by id.
  InstanceList_InsertByDepth(&active, instance);
  g_InstanceHash.Insert(id, instance);
  PerformInstanceEvent(instance, instance, EVENT_PRECREATE, 0);
  PerformInstanceEvent(instance, instance, EVENT_CREATE, 0);
  return instance;
}
