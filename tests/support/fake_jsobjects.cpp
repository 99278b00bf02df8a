// The script object library as the built-ins of a program without it find
// it: it registers no operators, unless a test gives their registrar.
#include "support/fake_jsobjects.h"

#include "jsobjects/js_builtins.h"

namespace {

void (*s_operators)() = nullptr;

}  // namespace

void FakeJSObjects_SetOperators(void (*registrar)()) { s_operators = registrar; }

void JS_RegisterOperators() {
  if (s_operators != nullptr) s_operators();
}
