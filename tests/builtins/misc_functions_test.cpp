// The miscellaneous family: debug output in pieces, debug commands, the
// call stack, variables by name, alarms, clipboard, window handles and the
// priority levels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtin_fixture.h"
#include "builtins/builtins.h"
#include "builtins/direct_calls.h"
#include "core/collector.h"
#include "core/error_report.h"
#include "core/object_model.h"
#include "core/vm/vm_exec.h"
#include "platform/window.h"
#include "run/command_line.h"
#include "run/main_window.h"
#include "support/console_capture.h"
#include "../core/vm_harness.h"

namespace {

using Misc = BuiltinTest;

// 2500 characters leave as 1023 + 1023 + 454, and the newline follows the last piece alone. A
// message of 1024 still goes out whole, so splitting starts above that length, not above the piece
// size.
TEST_F(Misc, LongDebugMessagesGoOutIn1023BytePieces) {
  test_support::LineConsole lines;
  tagIConsole* saved = g_DebugConsole;
  // The global now points at a local object, so it must be set back before this test returns.
  g_DebugConsole = &lines;
  Call("show_debug_message", {Str(std::string(2500, 'x').c_str())});
  ASSERT_EQ(lines.lines.size(), 3u);
  EXPECT_EQ(lines.lines[0], std::string(1023, 'x'));
  EXPECT_EQ(lines.lines[1], std::string(1023, 'x'));
  EXPECT_EQ(lines.lines[2], std::string(454, 'x') + "\n");
  lines.lines.clear();
  Call("show_debug_message", {Str(std::string(1024, 'y').c_str())});
  EXPECT_EQ(lines.lines, std::vector<std::string>{std::string(1024, 'y') + "\n"});
  lines.lines.clear();
  // A real prints with two decimals, an array in its nested brace form, and a call without
  // arguments prints undefined.
  Call("show_debug_message", {Num(1.5)});
  Call("show_debug_message", {NumArray({1, 2})});
  Call("show_debug_message");
  SValue text = Str("direct");
  Direct_ShowDebugMessage(&text);
  Value_Free(&text);
  EXPECT_EQ(lines.lines, (std::vector<std::string>{"1.50\n", "{ { 1,2 },  }\n", "undefined\n", "direct\n"}));
  g_DebugConsole = saved;
}

// A command matches on its leading characters: "DumpMe" is enough, and "DumpMemory please" matches
// despite its tail. "Dump" is too short and prints nothing.
TEST_F(Misc, DebugEventCommandsCompareTheirFirstCharacters) {
  test_support::ConsoleCapture log;
  Call("debug_event", {Str("DumpMe")});
  EXPECT_TRUE(log.Has("Total memory used = ")) << log.text;
  log.text.clear();
  Call("debug_event", {Str("DumpMemory please")});
  EXPECT_TRUE(log.Has("Total memory used = ")) << log.text;
  log.text.clear();
  Call("debug_event", {Str("Dump")});
  EXPECT_EQ(log.text, "");

  // The commands write process-wide flags, so the trace and bad-reference settings are saved here
  // and restored at the end.
  const bool trace = g_InterpreterTrace, badRefs = g_VMBadRefsIgnore;
  Call("debug_event", {Str("VMTraceOn")});
  EXPECT_TRUE(g_InterpreterTrace);
  Call("debug_event", {Str("VMTraceOff")});
  EXPECT_FALSE(g_InterpreterTrace);
  // The Ignore and Crash commands drive one flag in opposite directions.
  Call("debug_event", {Str("VMBadRefsIgnore")});
  EXPECT_TRUE(g_VMBadRefsIgnore);
  Call("debug_event", {Str("VMBadRefsCrash")});
  EXPECT_FALSE(g_VMBadRefsIgnore);
  Call("debug_event", {Str("MultithreadGCOn")});
  EXPECT_TRUE(g_GcMultithreaded);
  Call("debug_event", {Str("MultithreadGCOff")});
  EXPECT_FALSE(g_GcMultithreaded);
  g_InterpreterTrace = trace;
  g_VMBadRefsIgnore = badRefs;
}

TEST_F(Misc, TheCallStackListsFramesFromTheInnermost) {
  // Each frame links to its caller, so the chain is built from the outside in. The stored line
  // counts from zero: 4 is listed as ":5", while -1 means no known line and gives a name without a
  // suffix.
  SScriptFrame outer{nullptr, "vdl_Script_outer", 4};
  SScriptFrame inner{&outer, "vdl_Script_inner", -1};
  g_ScriptFrameHead = &inner;
  EXPECT_EQ(CallText("debug_get_callstack"), "{ { vdl_Script_inner,vdl_Script_outer:5 },  }");
  // Besides testing the empty stack, this drops the pointer to the local frames before they go out
  // of scope.
  g_ScriptFrameHead = nullptr;
  EXPECT_EQ(CallText("debug_get_callstack"), "{  }");
}

class MiscVariables : public Misc {
 protected:
  // GoogleTest builds a new fixture object for each test, so instances and variable names made
  // through the scene do not carry over.
  VMScene scene;
};

TEST_F(MiscVariables, InstanceVariablesByIdOnly) {
  CInstance* a = scene.Make(0);
  const std::string id = std::to_string(a->id);
  Call("variable_instance_set", {Num(a->id), Str("hp"), Num(12)});
  Call("variable_instance_set", {Num(a->id), Str("name"), Str("bob")});
  EXPECT_EQ(Call("variable_instance_get", {Num(a->id), Str("hp")}), "n:12");
  EXPECT_EQ(Call("variable_instance_get", {Num(a->id), Str("unknown")}), "undefined");
  // Self, other and object targets name no instance here.
  self = a;
  // The getter and the existence check resolve targets differently: -1 gives the getter no
  // instance, while variable_instance_exists takes it as the caller and finds hp.
  EXPECT_EQ(Call("variable_instance_get", {Num(-1), Str("hp")}), "undefined");
  EXPECT_EQ(Call("variable_instance_exists", {Num(-1), Str("hp")}), "b:1");
  self = nullptr;
  // With no caller set, an id alone is enough to find the instance.
  EXPECT_EQ(Call("variable_instance_exists", {Num(a->id), Str("hp")}), "b:1");
  EXPECT_EQ(Call("variable_instance_exists", {Num(a->id), Str("mp")}), "b:0");
  EXPECT_EQ(Call("variable_instance_exists", {Num(999999), Str("hp")}), "b:0");
  // A deactivated instance counts as missing for the existence check, although its variables are
  // still there once the flag is cleared.
  a->m_deactivated = 1;
  EXPECT_EQ(Call("variable_instance_exists", {Num(a->id), Str("hp")}), "b:0");
  a->m_deactivated = 0;
  EXPECT_EQ(CallText("variable_instance_get_names", {Num(a->id)}), "{ { hp,name },  }");
  EXPECT_EQ(CallText("variable_instance_get_names", {Num(42)}), "{  }");
  // A missing instance changes nothing.
  Call("variable_instance_set", {Num(42), Str("hp"), Num(1)});
  // Unknown names, unknown ids and the write to a missing instance all pass silently: undefined,
  // false or no effect, but no error.
  EXPECT_TRUE(Errors().empty()) << LastError();
}

TEST_F(MiscVariables, GlobalsByName) {
  EXPECT_EQ(Call("variable_global_exists", {Str("score2")}), "b:0");
  EXPECT_EQ(Call("variable_global_get", {Str("score2")}), "undefined");
  Call("variable_global_set", {Str("score2"), Num(7)});
  EXPECT_EQ(Call("variable_global_exists", {Str("score2")}), "b:1");
  EXPECT_EQ(Call("variable_global_get", {Str("score2")}), "n:7");
  // A global is not tied to the kind it first held: the number 7 gives way to a string.
  Call("variable_global_set", {Str("score2"), Str("seven")});
  EXPECT_EQ(Call("variable_global_get", {Str("score2")}), "s:seven");
}

// Built-in variables go through their getters and setters; an instance
// variable's name is not a global.
double s_builtinGlobal = 3;
TEST_F(MiscVariables, BuiltinVariablesByName) {
  const int32_t first = scene.names.AddBuiltIn("x_test", [](CInstance* instance, int32_t, SValue* out) {
    out->kind = VALUE_REAL;
    // The -1 for a null instance would expose a global lookup that wrongly reached this getter,
    // since undefined is expected there.
    out->real = instance != nullptr ? instance->x : -1;
    return true;
  });
  scene.names.AddBuiltIn(
      "global_test",
      [](CInstance*, int32_t, SValue* out) {
        out->kind = VALUE_REAL;
        out->real = s_builtinGlobal;
        return true;
      },
      [](CInstance*, int32_t, SValue* value) {
        // The setter writes the same variable the getter reads, so the 8 stored by name below can
        // be checked directly in C++.
        s_builtinGlobal = value->real;
        return true;
      });
  const int32_t saved = g_BuiltinVariableFirstGlobal;
  // Built-ins from this index on count as globals. x_test sits at first, just below the boundary,
  // and global_test follows it, so one is refused by the global functions and the other is found.
  g_BuiltinVariableFirstGlobal = first + 1;
  CInstance* a = scene.Make(0);
  a->x = 5;
  EXPECT_EQ(Call("variable_instance_get", {Num(a->id), Str("x_test")}), "n:5");
  EXPECT_EQ(Call("variable_global_get", {Str("x_test")}), "undefined");
  EXPECT_EQ(Call("variable_global_get", {Str("global_test")}), "n:3");
  Call("variable_global_set", {Str("global_test"), Num(8)});
  EXPECT_EQ(s_builtinGlobal, 8);
  EXPECT_EQ(Call("variable_global_exists", {Str("global_test")}), "b:1");
  g_BuiltinVariableFirstGlobal = saved;
}

TEST_F(MiscVariables, AlarmsOfTheCaller) {
  // The alarm functions take no instance argument and work on the caller, so self must be set
  // before they are called.
  self = scene.Make(0);
  Call("alarm_set", {Num(3), Num(40)});
  EXPECT_EQ(Call("alarm_get", {Num(3)}), "n:40");
  EXPECT_EQ(Call("alarm_get", {Num(12)}), "n:-1");
  // Index 12 is out of range: reading it gives -1 and writing it is ignored. Alarm 0 still reads
  // -1, the value of an unset alarm, so the write did not wrap round to it.
  Call("alarm_set", {Num(12), Num(5)});
  EXPECT_EQ(Call("alarm_get", {Num(0)}), "n:-1");
  // The instance came from the scene, so the pointer is cleared before the scene is destroyed with
  // the fixture.
  self = nullptr;
}

TEST_F(Misc, ClipboardAndWindowBeforeAnyWindow) {
  const char* error = nullptr;
  // The dummy driver gives the clipboard calls a working backend without a real display.
  ASSERT_TRUE(gui::Init("dummy", &error)) << error;
  // The escapes are the three UTF-8 bytes of the euro sign, which must come back unchanged.
  Call("clipboard_set_text", {Str("copied \xE2\x82\xAC")});
  EXPECT_EQ(Call("clipboard_has_text"), "n:1");
  EXPECT_EQ(Call("clipboard_get_text"), "s:copied \xE2\x82\xAC");
  // An argument that yields no text leaves the clipboard alone.
  EXPECT_EQ(Call("clipboard_set_text", {NumArray({1})}), "n:0");
  EXPECT_EQ(Call("clipboard_get_text"), "s:copied \xE2\x82\xAC");
  Call("clipboard_set_text", {Str("")});
  EXPECT_EQ(Call("clipboard_has_text"), "n:0");
  EXPECT_EQ(Call("clipboard_get_text"), "s:");
  gui::Quit();
  EXPECT_EQ(Call("window_handle"), "ptr");
  SValue device = Num(0);
  // The described form shows just the kind, as "ptr" above, so the value itself is fetched to
  // check that the pointer is null.
  CallInto(&device, "window_device");
  ASSERT_EQ(Value_Kind(&device), VALUE_PTR);
  EXPECT_EQ(device.ptr, nullptr);
  // Nothing is compared here: the call just has to return when there is no window to retitle.
  Call("set_application_title", {Str("no window yet")});
}

// Levels -2 to 1 share one process class and differ in thread priority alone; 2, 3 and -3 change
// the class too. Levels outside -3 to 3 fall back to the pair of level 0, as 4 and -4 show.
TEST_F(Misc, PriorityLevels) {
  struct Case {
    int32_t level, processClass, threadPriority;
  } cases[] = {{-3, 64, -15}, {-2, 32, -2}, {-1, 32, -1}, {0, 32, 0},  {1, 32, 1},
               {2, 128, 2},   {3, 256, 15}, {4, 32, 0},   {-4, 32, 0}};
  for (const Case& c : cases) {
    const SProgramPriority p = Builtin_ProgramPriority(c.level);
    EXPECT_EQ(p.processClass, c.processClass) << c.level;
    EXPECT_EQ(p.threadPriority, c.threadPriority) << c.level;
  }
}

TEST_F(Misc, ShowDebugOverlaySetsAndClearsItsBit) {
  const uint32_t saved = g_RunnerOptions.debugOverlayFlags;
  // Starting from another bit shows that the rest of the flags survive: 16 + 2 = 18 when switched
  // on, and 16 again when switched off.
  g_RunnerOptions.debugOverlayFlags = 16;
  Call("show_debug_overlay", {Num(1)});
  EXPECT_EQ(g_RunnerOptions.debugOverlayFlags, 18u);
  Call("show_debug_overlay", {Num(0)});
  EXPECT_EQ(g_RunnerOptions.debugOverlayFlags, 16u);
  g_RunnerOptions.debugOverlayFlags = saved;
}

}  // namespace
