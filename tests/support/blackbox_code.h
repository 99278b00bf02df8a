// Pieces of bytecode-assembler text (tools/vmasm/vmasm.h) that black-box
// tests build a room's code from: each value piece pushes one value.
//
//   Show(Call("file_exists", {Text("a.txt")}))
//
// prints what file_exists("a.txt") gives with show_debug_message.
#pragma once

#include <initializer_list>
#include <iterator>
#include <string>

namespace blackbox {

inline constexpr const char* kShow = "call.i show_debug_message(argc=1)\npopz.v\n";

inline std::string Number(double value) { return "push.d " + std::to_string(value) + "\nconv.d.v\n"; }
inline std::string Text(const char* text) { return std::string("push.s \"") + text + "\"\nconv.s.v\n"; }
// The instance variable's value.
inline std::string Get(const char* name) { return std::string("push.v self.") + name + "\n"; }
// The built-in called with the arguments, its result left on the stack.
inline std::string Call(const char* name, std::initializer_list<std::string> args) {
  std::string code;
  for (auto it = std::rbegin(args); it != std::rend(args); ++it) code += *it;
  return code + "call.i " + name + "(argc=" + std::to_string(args.size()) + ")\n";
}
// Prints the value, stores it in the instance variable, or drops it.
inline std::string Show(const std::string& value) { return value + kShow; }
inline std::string Set(const char* name, const std::string& value) { return value + "pop.v.v self." + name + "\n"; }
inline std::string Drop(const std::string& value) { return value + "popz.v\n"; }

}  // namespace blackbox
