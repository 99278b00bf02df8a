// Statements of the bytecode assembler's text that call built-ins, for the
// black-box tests' code bodies: arguments pushed last first, the call, and
// what is done with its result (shown with show_debug_message, stored in a
// global variable, or dropped).
#pragma once

#include <string>
#include <vector>

namespace blackbox {

// One argument of Call: a number, a string, or a global variable.
struct Arg {
  std::string push;
};
inline Arg N(double number) { return {"push.d " + std::to_string(number) + "\nconv.d.v\n"}; }
inline Arg S(const std::string& text) { return {"push.s \"" + text + "\"\nconv.s.v\n"}; }
inline Arg G(const std::string& name) { return {"push.v global." + name + "\n"}; }
// A nested call as an argument.
inline Arg Nested(const std::string& name, const std::vector<Arg>& args);

inline std::string Call(const std::string& name, const std::vector<Arg>& args) {
  std::string text;
  for (auto a = args.rbegin(); a != args.rend(); ++a) text += a->push;
  return text + "call.i " + name + "(argc=" + std::to_string(args.size()) + ")\n";
}
inline Arg Nested(const std::string& name, const std::vector<Arg>& args) { return {Call(name, args)}; }

inline std::string Show(const std::string& name, const std::vector<Arg>& args) {
  return Call(name, args) + "call.i show_debug_message(argc=1)\npopz.v\n";
}
inline std::string Store(const std::string& global, const std::string& name, const std::vector<Arg>& args) {
  return Call(name, args) + "pop.v.v global." + global + "\n";
}
inline std::string Do(const std::string& name, const std::vector<Arg>& args) { return Call(name, args) + "popz.v\n"; }

}  // namespace blackbox
