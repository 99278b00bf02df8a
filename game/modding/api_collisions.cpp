// The mods' collision questions: an instance or the instances of exactly
// one object against another, a rectangle or a circle, by bounding boxes.
// The answer is the built-in's: 0 apart, 1 the first box lies wholly inside
// the other shape, 2 they overlap in part.
//
// A target that names no live instance (a stale id, say) has no box and
// gives 0. A walk over a named object answers the first pair that touches,
// so that an earlier hit is not lost to a later miss.
#include <functional>
#include <initializer_list>
#include <vector>

#include "framework/framework.h"
#include "framework/script_values.h"
#include "game_entries.h"
#include "modding/api_support.h"

using game::Arg;
using game::Value;

namespace {

struct Box {
  double left, top, right, bottom;
};

Box BoxOf(CInstance* instance) {
  return {game::BuiltinReal(instance, game::bv::bbox_left), game::BuiltinReal(instance, game::bv::bbox_top),
          game::BuiltinReal(instance, game::bv::bbox_right), game::BuiltinReal(instance, game::bv::bbox_bottom)};
}

// A shape built-in on a box and the shape's values as the caller gave them,
// so that a value that is no number meets the built-in's own argument check.
double BoxTest(CInstance* self, CInstance* other, int32_t function, const Box& box,
               std::initializer_list<const SValue*> shape) {
  Value left(box.left), top(box.top), right(box.right), bottom(box.bottom);
  std::vector<SValue*> all = {left.get(), top.get(), right.get(), bottom.get()};
  for (const SValue* value : shape) all.push_back(const_cast<SValue*>(value));
  Value answer;
  Function_CallByIndex(self, other, answer.get(), static_cast<int32_t>(all.size()), game::FunctionId(function),
                       all.data());
  return answer.Real();
}

double InRectangle(CInstance* self, CInstance* other, const Box& a, const Box& b) {
  Value left(b.left), top(b.top), right(b.right), bottom(b.bottom);
  return BoxTest(self, other, game::fn::rectangle_in_rectangle, a, {left.get(), top.get(), right.get(), bottom.get()});
}

bool IsName(const SValue* value) { return Value_Kind(value) == VALUE_STRING; }

// Tests each instance of exactly the named object, oldest first, until a
// test gives a non-zero answer; 0 when none does or there are none.
double WalkNamed(CInstance* self, CInstance* other, const SValue* name,
                 const std::function<double(CInstance*)>& test) {
  double answer = 0.0;
  modding::WalkExact(self, other, modding::NameToObject(self, other, name), [&](CInstance* instance) {
    answer = test(instance);
    return answer == 0.0;
  });
  return answer;
}

// Runs `test` on the subject's box: each exact instance of a name, or the
// one instance a target names.
double Subject(CInstance* self, CInstance* other, const SValue* subject, const std::function<double(const Box&)>& test) {
  if (IsName(subject)) return WalkNamed(self, other, subject, [&](CInstance* instance) { return test(BoxOf(instance)); });
  CInstance* instance = modding::TargetInstance(self, other, subject);
  return instance != nullptr ? test(BoxOf(instance)) : 0.0;
}

}  // namespace

// lua_collision_basic(a, b): a's box against b's, each an object name or a
// target; with names every pair is tried until one touches.
SValue* vdl_Script_lua_collision_basic(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_lua_collision_basic");
  game::SetResultReal(result, 0.0);
  VD_LINE(1);
  const SValue* b = Arg(argc, args, 1);
  const double answer = Subject(self, other, Arg(argc, args, 0), [&](const Box& box_a) {
    return Subject(self, other, b, [&](const Box& box_b) { return InRectangle(self, other, box_a, box_b); });
  });
  game::SetResultReal(result, answer);
  return result;
}

// lua_collision_rectangle(a, x1, x2, y1, y2): both x coordinates first.
SValue* vdl_Script_lua_collision_rectangle(CInstance* self, CInstance* other, SValue* result, int argc,
                                           SValue** args) {
  VD_FRAME("vdl_Script_lua_collision_rectangle");
  game::SetResultReal(result, 0.0);
  VD_LINE(1);
  const SValue* x1 = Arg(argc, args, 1);
  const SValue* x2 = Arg(argc, args, 2);
  const SValue* y1 = Arg(argc, args, 3);
  const SValue* y2 = Arg(argc, args, 4);
  const double answer = Subject(self, other, Arg(argc, args, 0), [&](const Box& box) {
    return BoxTest(self, other, game::fn::rectangle_in_rectangle, box, {x1, y1, x2, y2});
  });
  game::SetResultReal(result, answer);
  return result;
}

// lua_collision_circle(a, x, y, r).
SValue* vdl_Script_lua_collision_circle(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_lua_collision_circle");
  game::SetResultReal(result, 0.0);
  VD_LINE(1);
  const SValue* x = Arg(argc, args, 1);
  const SValue* y = Arg(argc, args, 2);
  const SValue* r = Arg(argc, args, 3);
  const double answer = Subject(self, other, Arg(argc, args, 0), [&](const Box& box) {
    return BoxTest(self, other, game::fn::rectangle_in_circle, box, {x, y, r});
  });
  game::SetResultReal(result, answer);
  return result;
}
