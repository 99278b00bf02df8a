/*
 * Runs short game scenes for tests. PlayScene stills the code of some objects, starts a GameRun,
 * lets the caller's setup place instances after the first step and calls its check after each
 * later one; the small helpers create, read and change those instances. The code table and
 * g_MathEpsilon are global and are put back at the end.
 */
#include "support/object_scene.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "builtins/direct_calls.h"
#include "core/instance_lists.h"
#include "core/vm/vm_exec.h"
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game_constants.h"
#include "game_entries.h"
#include "support/code_row.h"
#include "support/console_capture.h"

namespace test_support {

namespace {

void Nothing(CInstance*, CInstance*) {}

// A missing file is recorded as a test failure and gives an empty string.
std::string GameSound(const std::string& name) {
  std::ifstream in(std::string(VD_GAME_BUILD_DIR) + "/sounds/" + name + ".ogg", std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

SValue Number(double d) {
  SValue v{};
  v.real = d;
  v.kind = VALUE_REAL;
  return v;
}

}  // namespace

StillObjects::StillObjects(const std::vector<std::string>& objects) {
  for (int32_t k = 0; k < game::kCodeCount; ++k) {
    SCodeEntry& row = g_GameCodeEntries[k];
    if (row.name == nullptr) continue;
    for (const std::string& o : objects) {
      // The closing underscore keeps obj_player from also matching a name such as obj_player2.
      if (std::string(row.name).rfind("vdl_Object_" + o + "_", 0) == 0) {
        kept_.push_back({&row, row.function});
        row.function = &Nothing;
      }
    }
  }
}

StillObjects::~StillObjects() {
  // Backwards matters when two names match one row: the second entry saved Nothing, so the first,
  // with the real function, must be restored last.
  for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) it->first->function = it->second;
}

// A failed creation is recorded and returned as null. A negative sprite leaves the instance's own.
CInstance* Place(double x, double y, int32_t object, int32_t sprite) {
  const int32_t id = Direct_InstanceCreate(static_cast<float>(x), static_cast<float>(y), object);
  CInstance* i = Instance_FindById(id);
  EXPECT_NE(i, nullptr) << object;
  if (i != nullptr && sprite >= 0) i->SetSpriteIndex(sprite);
  return i;
}

// Mask, alarms and state are written after creation, so they replace what creating the instance
// put there.
CInstance* PlaceHero(double x, double y, double state) {
  CInstance* h = Place(x, y, game::obj::obj_player);
  h->SetMaskIndex(game::spr::spr_playermask_small);
  for (int32_t a = 0; a < INSTANCE_ALARM_COUNT; ++a) h->SetAlarm(a, -1);
  game::AssignReal(game::Slot(h, game::iv::state), state);
  return h;
}

// An instance can still be found by id after it is marked, so both tests are needed.
bool Alive(int32_t id) {
  CInstance* i = Instance_FindById(id);
  return i != nullptr && i->m_marked == 0;
}

double VarOf(CInstance* instance, int32_t slot) { return Value_ToReal(instance->GetSlot(slot)); }
void SetVarOf(CInstance* instance, int32_t slot, double value) {
  game::AssignReal(game::Slot(instance, slot), value);
}

void PlayScene(int32_t steps, const std::function<void()>& setup, const std::function<void(int32_t)>& each,
               const SceneOptions& options) {
  StillObjects still({"obj_persistent", "obj_player", "obj_spinner"});
  std::vector<std::unique_ptr<CodeRow>> standIns;
  for (const auto& [name, function] : options.rows) standIns.push_back(std::make_unique<CodeRow>(name, function));
  GameRun own;
  GameRun& run = options.run != nullptr ? *options.run : own;
  for (const std::string& sound : options.sounds) run.WriteGameFile("sounds/" + sound + ".ogg", GameSound(sound));
  GameRun::Options o;
  o.from_file = !options.sounds.empty();  // the game folder is the working directory
  // The first step goes to setup: with steps 3 the run takes 4, and each gets 1, 2 and 3 after
  // steps 2, 3 and 4.
  o.steps = steps + 1;
  const double epsilon = g_MathEpsilon;
  o.after_step = [&](int32_t step) {
    if (step != 1) {
      each(step - 1);
      return;
    }
    // obj_persistent is stilled and runs no code of its own, so these starting values and
    // init_sounds are supplied here, before setup.
    if (options.controller_start) {
      g_MathEpsilon = 0.00001;
      SValue zero = Number(0);
      Value_Copy(game::GlobalSlot(game::gv::frames), &zero);
      for (int32_t counter : {game::gv::coins, game::gv::jadegem}) {
        SValue none_yet = Number(0);
        Value_Copy(game::GlobalSlot(counter), &none_yet);
      }
      SValue none = Number(0);
      CInstance* controller = GameRun::Instances(game::obj::obj_persistent).at(0);
      game::CallScript(game::code::init_sounds, controller, controller, &none, {});
      Value_Free(&none);
    }
    setup();
  };
  // Holds the runner's log so that a failed run can show it.
  ConsoleCapture log(g_RunnerLog);
  EXPECT_EQ(run.Run(o), 0) << log.text;
  g_MathEpsilon = epsilon;
}

}  // namespace test_support
