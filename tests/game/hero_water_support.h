// Runs of the hero in water and on climbables: besides the trace row, each
// step records the variables the swimming and climbing modes set, and the
// places where the smoke puffs (the splashes) were created.
#pragma once

#include <utility>
#include <vector>

#include "framework/script_values.h"
#include "game/hero_support.h"
#include "game_constants.h"

namespace hero_test {

struct Look {
  Row row;
  double action, jumping, gravity, xscale, can_hang, can_turn, animation, turn, alarm2, alarm3, alarm6;
  std::vector<std::pair<double, double>> puffs;  // xstart, ystart of every obj_smoke
};

inline double Alarm(CInstance* hero, int32_t alarm) { return game::BuiltinReal(hero, game::bv::alarm, alarm); }

inline std::vector<Look> Watch(Scene& scene) {
  using namespace game;
  std::vector<Look> looks;
  auto user = scene.after_step;
  scene.after_step = [&](int32_t step, CInstance* hero) {
    if (hero != nullptr) {
      Look l{};
      l.action = Var(hero, iv::action);
      l.jumping = Var(hero, iv::jumping);
      l.gravity = Get(hero, bv::gravity);
      l.xscale = Get(hero, bv::image_xscale);
      l.can_hang = Var(hero, iv::can_hang);
      l.can_turn = Var(hero, iv::can_turn);
      l.animation = Var(hero, iv::animation);
      l.turn = Var(hero, iv::turn);
      l.alarm2 = Alarm(hero, 2);
      l.alarm3 = Alarm(hero, 3);
      l.alarm6 = Alarm(hero, 6);
      for (CInstance* puff : Instances(obj::obj_smoke))
        l.puffs.emplace_back(Get(puff, bv::xstart), Get(puff, bv::ystart));
      looks.push_back(l);
    }
    if (user) user(step, hero);
  };
  const std::vector<Row> trace = Play(scene);
  for (size_t k = 0; k < trace.size() && k < looks.size(); ++k) looks[k].row = trace[k];
  return looks;
}

}  // namespace hero_test
