// The interpreter frame of one bytecode run, as far as error reporting uses
// it. The interpreter owns this record and gives it its full field list; the
// error path only stops a run by moving its program counter to the end of the
// body and dropping its call depth.
#pragma once

#include <cstdint>

struct VMExec {
  int32_t pc = 0;         // byte offset of the next instruction
  int32_t callDepth = 0;  // active script calls inside this run
  int32_t codeSize = 0;   // the loop runs while pc is below this
};
