// The built-in variables and the date built-ins through the built runner:
// room creation code, object events and a script assign and read them, and
// the printed output (or the run's end and its log) is checked.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "data/object.h"
#include "run/event_dispatch.h"
#include "blackbox_calls.h"
#include "support/runner_process.h"
#include "support/scoped_environment.h"

namespace variables_blackbox_test {

namespace {

constexpr const char* kShow = "call.i show_debug_message(argc=1)\npopz.v\n";

std::string Number(double value) { return "push.d " + std::to_string(value) + "\nconv.d.v\n"; }
std::string Text(const char* text) { return std::string("push.s \"") + text + "\"\nconv.s.v\n"; }
// name = value (the value's statements push it).
std::string Assign(const char* name, const std::string& value) { return value + "pop.v.v self." + name + "\n"; }
std::string AssignAt(const char* name, int index, const std::string& value) {
  return value + "push.i.e " + std::to_string(index) + "\npop.v.v self." + name + "[]\n";
}
std::string Show(const char* name) { return std::string("push.v self.") + name + "\n" + kShow; }
std::string ShowAt(const char* name, int index) {
  return "push.i.e " + std::to_string(index) + "\npush.v self." + name + "[]\n" + kShow;
}

TEST(VariablesBlackBox, AssignmentsConvertAndIndicesFallBack) {
  TestGame game;
  game.RoomCreationCode(
      ".builtin x room_persistent visible score sprite_index mask_index image_blend alarm view_xview image_single\n"
      ".builtin image_index image_speed room_speed transition_kind font_texture_page_size\n" +
      // x keeps single precision: 0.1 reads 0.100000001490116...
      Assign("x", Number(0.1)) + "push.v self.x\npush.d 100000000\nmul.d.v\n" + kShow +
      Assign("room_persistent", Number(0.6)) + Show("room_persistent") +       //
      Assign("room_persistent", Number(-1)) + Show("room_persistent") +        //
      Assign("visible", Number(-1)) + Show("visible") +                        //
      Assign("score", Text("12.7")) + Show("score") +                          //
      Assign("sprite_index", Number(2.9)) + Show("sprite_index") +             //
      Assign("mask_index", Number(2.5)) + Show("mask_index") +                 //
      Assign("mask_index", Number(3.5)) + Show("mask_index") +                 //
      Assign("image_blend", Number(-1)) + Show("image_blend") +                //
      AssignAt("alarm", 12, Number(5)) + ShowAt("alarm", 0) + Show("alarm") +  //
      AssignAt("view_xview", 0, Number(3)) + ShowAt("view_xview", 9) +         //
      Assign("image_single", Number(3)) + Show("image_index") + Show("image_speed") + Show("image_single") +
      Assign("room_speed", Number(30.6)) + Show("room_speed") +  //
      Assign("transition_kind", Number(3)) + Show("transition_kind") + Show("font_texture_page_size") +
      // Refused: the report, and the failed assignment is the interpreter's
      // read-only error, which ends the run: the code after it does not run.
      Assign("room_speed", Number(0.4)) + Show("room_speed"));
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.output, "10000000.15\n1\n0\n1\n13\n2\n2\n4\n4294967295\n5\n5\n3\n3\n0\n3\n30\n0\n1024\n")
      << run.log;
  EXPECT_NE(run.log.find("BUG: Room transitions don't function well - setting to 0"), std::string::npos) << run.log;
  EXPECT_EQ(run.status, 1) << run.err << run.log;
  const size_t report = run.log.find("Trying to set the room speed to a value <= 0.");
  EXPECT_NE(report, std::string::npos) << run.log;
  EXPECT_NE(run.log.find("Variable set failed room_speed - read only variable?", report), std::string::npos) << run.log;
}

TEST(VariablesBlackBox, LivesAndHealthFireTheirEventsOnTheWayDown) {
  TestGame game;
  const int32_t watcher = game.AddObject("obj_watcher");
  game.AddEvent(watcher, EVENT_OTHER, EV_OTHER_NO_MORE_LIVES, Text("no more lives") + kShow);
  game.AddEvent(watcher, EVENT_OTHER, EV_OTHER_NO_MORE_HEALTH, Text("no more health") + kShow);
  game.PlaceInstance(watcher);
  game.RoomCreationCode(".builtin lives health\n" + Assign("lives", Number(3)) + Assign("lives", Number(0)) +
                        Assign("lives", Number(-1)) + Text("lives done") + kShow + Assign("health", Number(10)) +
                        Assign("health", Number(0)) + Assign("health", Number(0)) + Show("health"));
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 0) << run.err << run.log;
  EXPECT_EQ(run.output, "no more lives\nlives done\nno more health\n0\n") << run.log;
}

TEST(VariablesBlackBox, AScriptReadsOnlyTheArgumentsItReceived) {
  TestGame game;
  game.AddScript("probe", ".builtin argument argument1 argument2 argument_count\n" + Show("argument1") +
                              Show("argument2") + Show("argument_count") + ShowAt("argument", 2));
  game.RoomCreationCode(Number(2) + Text("one") + "call.i probe(argc=2)\npopz.v\n");
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 1) << run.err << run.log;
  EXPECT_EQ(run.output.substr(0, 14), "2\nundefined\n2\n") << run.log;
  EXPECT_NE(run.log.find("illegal access of argument, argument is not provided to script"), std::string::npos)
      << run.log;
}

TEST(VariablesBlackBox, ReadOnlyAndPhysicsAssignmentsEndTheRun) {
  {
    TestGame game;
    game.RoomCreationCode(".builtin fps\n" + Assign("fps", Number(5)));
    const RunnerRun run = game.Run();
    EXPECT_EQ(run.status, 1) << run.err << run.log;
    EXPECT_NE(run.log.find("read only variable?"), std::string::npos) << run.log;
  }
  {
    // The room has no physics world.
    TestGame game;
    game.RoomCreationCode(".builtin phy_position_x\n" + Assign("phy_position_x", Number(5)));
    const RunnerRun run = game.Run();
    EXPECT_EQ(run.status, 1) << run.err << run.log;
    EXPECT_NE(run.log.find("Can not set any physics properties as physics has not been in this room."),
              std::string::npos)
        << run.log;
  }
}

TEST(VariablesBlackBox, DatesFollowThePinnedZoneAndLocale) {
  const ScopedEnvironment zone("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
  const ScopedEnvironment locale("LC_ALL", "C");
  auto call = [](const char* name, int argc) {
    return std::string("call.i ") + name + "(argc=" + std::to_string(argc) + ")\n";
  };
  TestGame game;
  game.RoomCreationCode(
      // Made at local noon in summer time, read in UTC.
      Number(0) + call("date_set_timezone", 1) + "popz.v\n" + Number(0) + Number(0) + Number(12) + Number(1) +
      Number(7) + Number(2021) + call("date_create_datetime", 6) + "pop.v.v global.d\n" + Number(1) +
      call("date_set_timezone", 1) + "popz.v\npush.v global.d\n" + call("date_get_hour", 1) + kShow +
      // Text under the C locale.
      Number(5) + Number(4) + Number(3) + Number(2) + Number(1) + Number(1970) + call("date_create_datetime", 6) +
      call("date_datetime_string", 1) + kShow +
      // The week rule, and a time of day alone.
      Number(7) + Number(1) + Number(2021) + call("date_create_date", 3) + call("date_get_week", 1) + kShow +
      Number(0) + Number(0) + Number(18) + call("date_create_time", 3) + kShow);
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 0) << run.err << run.log;
  EXPECT_EQ(run.output, "10\nFri Jan  2 03:04:05 1970\n1\n0.75\n") << run.log;
}

// Dates before 1970 are negative counts of seconds and read back like any
// other, in both modes: each date of the table is made and read in the same
// mode (UTC, then the local zone, where midnight of 1 January 1970 lies
// before 1970 in UTC), leap days included; and one made in UTC is read in
// the local zone across the turn of 1970.
TEST(VariablesBlackBox, DatesBefore1970ReadBackTheirFields) {
  using blackbox::G;
  using blackbox::N;
  const ScopedEnvironment zone("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
  struct Case {
    int year, month, day, hour, minute, second;
    int weekday, dayOfYear, daysInMonth;
  };
  const Case cases[] = {
      {1969, 12, 31, 6, 0, 0, 3, 365, 31},   {1969, 12, 31, 23, 59, 59, 3, 365, 31},
      {1968, 2, 29, 12, 30, 45, 4, 60, 29},  {1900, 3, 1, 0, 0, 0, 4, 60, 31},
      {1904, 1, 7, 1, 2, 3, 4, 7, 31},       {1970, 1, 1, 0, 0, 0, 4, 1, 31},
      {2000, 2, 29, 23, 59, 59, 2, 60, 29},
  };
  const char* readers[] = {"date_get_year",   "date_get_month",       "date_get_day",
                           "date_get_hour",   "date_get_minute",      "date_get_second",
                           "date_get_weekday", "date_get_day_of_year", "date_get_week",
                           "date_get_second_of_year", "date_days_in_month"};
  std::string code, want;
  for (int utc : {1, 0}) {
    code += blackbox::Do("date_set_timezone", {N(utc)});
    for (const Case& c : cases) {
      code += blackbox::Store("d", "date_create_datetime",
                              {N(c.year), N(c.month), N(c.day), N(c.hour), N(c.minute), N(c.second)});
      for (const char* reader : readers) code += blackbox::Show(reader, {G("d")});
      const long secondOfYear = (c.dayOfYear - 1) * 86400L + c.hour * 3600L + c.minute * 60L + c.second;
      for (long field : {long{c.year}, long{c.month}, long{c.day}, long{c.hour}, long{c.minute}, long{c.second},
                         long{c.weekday}, long{c.dayOfYear}, long{c.dayOfYear / 7}, secondOfYear,
                         long{c.daysInMonth}})
        want += std::to_string(field) + "\n";
    }
  }
  // 1969-12-31 23:30 in UTC is 00:30 on 1 January 1970 in the zone.
  code += blackbox::Do("date_set_timezone", {N(1)}) +
          blackbox::Store("d", "date_create_datetime", {N(1969), N(12), N(31), N(23), N(30), N(0)}) +
          blackbox::Do("date_set_timezone", {N(0)});
  for (const char* reader : {"date_get_year", "date_get_month", "date_get_day", "date_get_hour"})
    code += blackbox::Show(reader, {G("d")});
  want += "1970\n1\n1\n0\n";
  TestGame game;
  game.RoomCreationCode(code);
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 0) << run.err << run.log;
  EXPECT_EQ(run.output, want) << run.log;
}

// fps_real, the frames per second that the time spent on the last frame
// would allow, is measured from the frames drawn: above 0 after some (its
// sign is shown).
TEST(VariablesBlackBox, FpsRealIsMeasuredFromTheFramesDrawn) {
  TestGame game;
  const int32_t watcher = game.AddObject("obj_watcher");
  game.AddEvent(watcher, EVENT_CREATE, 0, Assign("steps", Number(0)));
  game.AddEvent(watcher, EVENT_STEP, 0,
                ".builtin fps_real\n" + Assign("steps", "push.v self.steps\n" + Number(1) + "add.v.v\n") +
                    "push.v self.steps\n" + Number(5) + "set.v.v lt\nbt more\n" +
                    "push.v self.fps_real\ncall.i sign(argc=1)\n" + kShow +
                    "call.i game_end(argc=0)\npopz.v\nmore: exit.i\n");
  game.PlaceInstance(watcher);
  game.RunSteps();
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 0) << run.err << run.log;
  EXPECT_EQ(run.output, "1\n") << run.log;
}

// display_aa is the mask of the anti-aliasing sample counts the device
// supports: on the test machine's device, every count from 2 up to its
// largest (2, 2 + 4, ...).
TEST(VariablesBlackBox, DisplayAaIsTheMaskOfTheDevicesSampleCounts) {
  TestGame game;
  game.RoomCreationCode(".builtin display_aa\n" + Show("display_aa"));
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 0) << run.err << run.log;
  EXPECT_THAT(run.output, testing::AnyOf("2\n", "6\n", "14\n", "30\n")) << run.log;
}

}  // namespace
}  // namespace variables_blackbox_test
