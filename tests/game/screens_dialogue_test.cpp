// The message box in runs of the real image: the freeze, the page cut in
// the game's font, the reveal, the answers to Shift and to the bound jump,
// and a frame of an open box read back from the GPU.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "builtins/direct_calls.h"
#include "core/instance.h"
#include "game/screens_support.h"
#include "game_entries.h"

namespace screens_dialogue_test {

namespace {

using namespace screens_test;
using ex_input::Val;
namespace iv = game::iv;
namespace obj = game::obj;

constexpr int32_t kShift = 16;
constexpr int32_t kJumpKey = 'Z';

// What the box holds after a step.
struct BoxState {
  bool exists = false;
  double a = 0, anim = 0, showing = 0;
  std::string text, newtext;
  bool heroActive = false, shiftPressed = false, jumpPressed = false;
};

double Named(const char* name, std::initializer_list<const SValue*> args) {
  CInstance* self = input_test::Self();
  return ex_input::Num(ex_input::FnNamed({self, self}, name, args));
}

// A level room (fv2) whose "jump" is bound to Z; after step 1 a box with
// `message` (and the info portrait unless `portrait` is false) is created
// as the message block creates it.
struct Box {
  std::string message;
  bool portrait = true;
  Keys keys;
  std::function<void(int32_t, CInstance*)> body;
  std::map<int32_t, BoxState> states;

  void Run(int32_t steps) {
    GameRun run;
    GameRun::Options o;
    o.room = game::rm::fv2;
    o.steps = steps;
    if (!keys.steps.empty()) o.arguments = input_test::PlaybackArguments(run, keys);
    std::string error;
    o.after_step = [&](int32_t step) {
      if (step == 1) {
        StartLikeGameStart(true);
        input_test::Script(game::code::ex_input_destroy, {Val("jump")});
        input_test::Script(game::code::ex_input_create, {Val("jump"), Val(double(kJumpKey)), Val(32769.0)});
        CInstance* self = input_test::Self();
        Val x(0.0), y(0.0), object(static_cast<double>(obj::obj_dialogue)), made;
        game::CallScript(game::code::instance_create_ext, self, self, made.get(), {x.get(), y.get(), object.get()});
        CInstance* other = self;
        game::With(self, other, static_cast<int32_t>(ex_input::Num(made)), [&] {
          if (!message.empty()) game::Assign(self->GetSlot(iv::varmsg), Val(message));
          if (portrait) game::AssignReal(self->GetSlot(iv::mugshot), game::spr::spr_dialog_mugshot_info);
        });
      }
      if (error.empty()) error = RunError();
      BoxState s;
      CInstance* box = First(obj::obj_dialogue);
      if (box != nullptr) {
        s.exists = true;
        // Before Alarm 0 the page variables are not set yet.
        s.showing = Var(box, iv::showing);
        s.anim = Var(box, iv::anim);
        if (s.showing > 0.5) {
          s.a = Var(box, iv::a);
          s.text = Text(box, iv::text);
          s.newtext = Text(box, iv::newtext);
        }
      }
      const std::vector<CInstance*> heroes = GameRun::Instances(obj::obj_player);
      s.heroActive = !heroes.empty() && !heroes.front()->m_deactivated;
      s.shiftPressed = CallNamed("keyboard_check_pressed", {kShift}) > 0.5;
      s.jumpPressed = CallNamed("keyboard_check_pressed", {kJumpKey}) > 0.5;
      states[step] = s;
      if (body) body(step, box);
    };
    EXPECT_EQ(run.Run(o), 0);
    EXPECT_EQ(error, "");
  }
};

size_t Count(const std::string& text, char c) { return static_cast<size_t>(std::count(text.begin(), text.end(), c)); }

// Forty five-letter words: eight wrapped lines of five words.
std::string LongMessage() {
  std::string out;
  for (int32_t i = 0; i < 40; ++i) out += std::string(i == 0 ? "" : " ") + "word" + char('a' + i % 26);
  return out;
}

TEST(Dialogue, TheLevelFreezesAndThePageIsCutAtTheCharacterThatPassesTheHeight) {
  Box box;
  box.message = LongMessage();
  double lineHeight = 0, pageHeight = 0, withNext = 0;
  bool persistentActive = false;
  box.body = [&](int32_t step, CInstance* b) {
    if (step == 2) {
      CInstance* self = input_test::Self();
      persistentActive = !self->m_deactivated && self->object_index == obj::obj_persistent;
      ex_input::Fn({self, self}, game::fn::draw_set_font, {game::GlobalSlot(game::gv::font)});
      lineHeight = Named("string_height", {Val("A")});
      pageHeight = Named("string_height", {b->GetSlot(iv::text)});
      const std::string first(Text(b, iv::text) + Text(b, iv::newtext).substr(0, 1));
      withNext = Named("string_height", {Val(first)});
    }
  };
  box.Run(3);
  EXPECT_TRUE(box.states[1].exists);
  EXPECT_FALSE(box.states[1].heroActive) << "every instance but the box and the controller";
  EXPECT_TRUE(persistentActive);
  EXPECT_EQ(box.states[1].showing, 0);
  const BoxState& s = box.states[2];
  EXPECT_EQ(s.showing, 1);
  ASSERT_GT(lineHeight, 0);
  // Six lines of 8 pixels fit in 54; the page keeps the sixth line's break
  // and the first character of the seventh line starts the rest.
  EXPECT_EQ(lineHeight, 8);
  EXPECT_EQ(Count(s.text, '#'), 6u) << s.text;
  EXPECT_EQ(s.text.back(), '#');
  EXPECT_LE(pageHeight, 54);
  EXPECT_GT(withNext, 54);
  EXPECT_EQ(s.text.substr(0, 6), "worda ");
  EXPECT_EQ(s.newtext.substr(0, 6), "worde ") << "the 31st word opens the seventh line";
  EXPECT_EQ(s.newtext.back(), ' ') << "the wrapped message ends with a space";
  EXPECT_EQ(Count(s.text + s.newtext, '#'), 7u) << "eight lines in all";
}

// Shift and the bound jump answer alike: skip the reveal, turn the page,
// close.
TEST(Dialogue, ShiftAndTheBoundJumpSkipTurnAndClose) {
  for (int32_t key : {kShift, kJumpKey}) {
    Box box;
    box.message = LongMessage();
    Press(box.keys, 1, key);   // before Alarm 0: nothing
    Press(box.keys, 10, key);  // during the reveal: the whole page
    Press(box.keys, 20, key);  // page shown: the next one
    Press(box.keys, 30, key);  // during its reveal: the whole page
    Press(box.keys, 40, key);  // the last page shown: close
    box.Run(42);
    const auto& st = box.states;
    EXPECT_EQ(st.at(1).showing, 0) << key;
    EXPECT_EQ(st.at(9).a, 8) << "one character a frame from step 2";
    const double page1 = static_cast<double>(st.at(9).text.size());
    EXPECT_EQ(st.at(10).a, page1 + 1) << key;
    EXPECT_EQ(st.at(11).a, page1 + 1) << "no further reveal";
    EXPECT_EQ(st.at(20).a, 1) << "the next page from its start, one character drawn" << key;
    EXPECT_EQ(st.at(20).text, st.at(19).newtext) << key;
    EXPECT_EQ(st.at(20).newtext, "") << key;
    EXPECT_EQ(st.at(29).a, 10);
    EXPECT_EQ(st.at(30).a, static_cast<double>(st.at(30).text.size()) + 1) << key;
    EXPECT_TRUE(st.at(39).exists);
    EXPECT_FALSE(st.at(39).heroActive);
    EXPECT_FALSE(st.at(40).exists) << key;
    EXPECT_TRUE(st.at(40).heroActive) << key;
    EXPECT_FALSE(st.at(40).shiftPressed) << "the closing press reaches no one after the box";
    EXPECT_FALSE(st.at(40).jumpPressed) << "the closing press reaches no one after the box";
    EXPECT_TRUE(st.at(20).shiftPressed || st.at(20).jumpPressed) << "a page turn keeps the press";
  }
}

TEST(Dialogue, AUtf8MessageIsRevealedOneCharacterPerFrame) {
  Box box;
  box.message = "h\xc3\xa9llo w\xc3\xb6rld \xe2\x9c\x93";  // 13 characters, 17 bytes
  std::map<int32_t, std::string> shown;
  box.body = [&](int32_t step, CInstance* b) {
    if (b == nullptr || step < 2) return;
    CInstance* self = input_test::Self();
    shown[step] = ex_input::Text({self, self}, ex_input::FnNamed({self, self}, "string_copy",
                                                                  {b->GetSlot(iv::text), Val(1.0), b->GetSlot(iv::a)}));
  };
  box.Run(20);
  EXPECT_EQ(box.states[2].text, box.message + " ");
  EXPECT_EQ(shown[3], "h\xc3\xa9");
  EXPECT_EQ(shown[4], "h\xc3\xa9l");
  EXPECT_EQ(box.states[15].a, 14) << "14 characters with the wrap's space";
  EXPECT_EQ(box.states[19].a, 14);
  EXPECT_EQ(shown[15], box.message + " ");
}

TEST(Dialogue, AOneCharacterTextIsNotCutAndOnePressCloses) {
  Box box;
  box.message = "";  // the creator's message left out: "No message set!"
  box.portrait = false;
  box.body = [&](int32_t step, CInstance* b) {
    if (step == 1) {
      game::Assign(b->GetSlot(iv::varmsg), Val(""));
    }
  };
  Press(box.keys, 6, kShift);
  box.Run(7);
  EXPECT_EQ(box.states[2].text, " ") << "an empty message wraps to its one space";
  EXPECT_EQ(box.states[2].newtext, "");
  EXPECT_EQ(box.states[2].a, 1) << "revealed in the first frame";
  EXPECT_EQ(box.states[4].a, 1);
  EXPECT_EQ(box.states[4].anim, 0) << "no portrait: anim stays";
  EXPECT_FALSE(box.states[6].exists);
}

TEST(Dialogue, ThePortraitAnimatesDuringTheRevealAndRestsAfterIt) {
  Box box;
  box.message = "hello";
  box.Run(12);
  // 0.125 a frame from the first drawn frame (step 2) while "hello " is
  // revealed; the frame that shows its sixth character rests it.
  EXPECT_EQ(box.states[3].anim, 0.25);
  EXPECT_EQ(box.states[6].anim, 0.625);
  EXPECT_EQ(box.states[7].anim, 0) << "on frame 0 once the page is out";
  EXPECT_EQ(box.states[10].anim, 0);
}

// A frame of an open box on its last page: the box, the white text over
// its black shadow, the portrait and the end marker.
TEST(Dialogue, AnOpenBoxFrame) {
  Box box;
  box.message = "hello";
  std::vector<uint32_t> frame;
  box.body = [&](int32_t step, CInstance* b) {
    if (step == 12) frame = Capture(416, 240, [&] { vdl_Object_obj_dialogue_Draw_0(b, b); });
  };
  box.Run(12);
  ASSERT_EQ(frame.size(), 416u * 240u);
  auto at = [&](int32_t x, int32_t y) { return frame[size_t(y) * 416 + size_t(x)] & 0xFFFFFF; };
  EXPECT_NE(at(200, 200), 0u) << "the box";
  EXPECT_EQ(at(20, 100), 0u) << "outside the box";
  EXPECT_NE(at(60, 170), 0u) << "the portrait";
  EXPECT_NE(at(335, 190), 0u) << "the end marker";
  bool white = false;
  for (int32_t y = 148; y < 160 && !white; ++y)
    for (int32_t x = 88; x < 130 && !white; ++x) white = at(x, y) >= 0xE0E0E0;
  EXPECT_TRUE(white) << "the text";
}

}  // namespace
}  // namespace screens_dialogue_test
