// vmasm: a text assembler for the interpreter's bytecode and its inverse,
// the source lister. The assembler turns one code body's text into the
// body's instruction words and records every variable, function and string
// the body names; Finish() hands all bodies to a gamedata::Writer as the
// "CODE", "VARI" and "FUNC" chunks, whose reference chains the writer links.
//
// Text, one statement per line; ";" starts a comment (outside strings):
//
//   label:                        a position for branches (several may stand
//                                 before a statement: "a: b: push.i.e 1")
//   MNEMONIC[.SUFFIX[.SUFFIX]] OPERANDS
//
// Mnemonics are those of the runtime's bytecode listing: the instruction's
// name ("add", "push.i", "call", ...) followed by as many type suffixes as
// the listing prints for it: two for popv conv mul div rem mod add sub and
// or xor neg not shl shr set pop (first the top entry's type, then the one
// below it: "add.i.v" adds an int32 on top to a variable below; "conv.i.v"
// converts int32 to variable; "pop.v.i" stores an int32 into a variable);
// one for pushv push.i dup call ret exit popz push push.l push.g push.b;
// none for b bt bf pushenv popenv break. Suffixes: d f i l b v s ds ~ u e
// (types 0-9 and 15) and t0..t15 for any type by number (the lister writes
// t10..t14, which have no letter).
//
// Operands by instruction:
//   add.v.v mode=1              mode nibble (0-15) of the two-operand
//   shr.i.i unsigned            instructions, neg, not and conv; bit 15 of shr
//   set.d.d lt                  comparison kind: lt le eq ne ge gt (1-6),
//                               jlt jgt jle jge in jeq jne jseq jsne (7-15,
//                               the script-object rules), or its number
//   push.d 2.5                  constants by the type suffix: double and
//   push.f 0.5                  float as C reads them ("inf", "1e-3";
//   push.d bits=0x7ff8000000000001    "bits=0x..." for an exact pattern),
//   push.i -7  push.l 1099511627776   int32 and int64 (decimal or 0x hex),
//   push.b true  push.b 2       bool (true, false or a number),
//   push.s "text\n"  push.s #3  string through the writer's string table
//                               ("#N": that index), debugger string index,
//   push.ds 2  push.e -1        16-bit immediate; push.~ push.u push.t10
//                               and the other operandless types take none
//   push.i.e 42                 16-bit immediate (-32768..65535)
//   push.v self.x               variable reference (below)
//   pop.v.v global.score[]      variable reference, "nodelete" sets bit 28
//   pop.v.i self.x nodelete     (the stored value cannot be deleted)
//   pop.e.v 4, 0                stack rearrangement: the two signed bytes
//   pushv.v self  popv.v.v -9   scope in the word, by name or number
//   dup.v 0  dup.v pick 2       duplicate the top N+1 entries; bit 15 and N;
//   dup.v swap 1, 2             swap form: bits 8-15 = 1, A in bits 4-7, B in
//                               bits 0-3
//   call.i show_debug_message(argc=1)   function by name, or "#N" by number
//   call.i @@typeof@@(argc=1)           (operator names between "@@" too)
//   call.v argc=2               method call: argument count only
//   b loop  bt -1  bf done      label, or the signed word offset from the
//                               branch itself (the encoded field)
//   pushenv object end          with-block entry (bit 23: object form)
//   popenv body  popenv break   back-branch target, or the break form
//   break 0  break -1           sub-operation (the word 0xFFFF0000 | value)
//   ret.v  exit.i  popz.v       nothing
//
// Variable references: SCOPE.NAME, then "[]" when the array index is on the
// stack (no "[]": no index).
//   SCOPE: self other all noone global globalorself local localorself prop
//          elem scopechain closure arg unset (the scopes -1 .. -14), a
//          number (an object index 0..32767, an instance id 67232..132767,
//          any other scope -32768..32767), or "stack" (the scope is popped).
//   NAME:  a variable name, bound through "VARI"; "#N" for a raw id
//          (0..0x0FFFFFFF) without a reference; for "arg" the argument
//          index and depth "2" or "2@1".
// Which table a name is bound in: push.l names a local and push.g a global;
// otherwise a name declared ".builtin" (or known to Resolver) is a built-in
// variable; otherwise the scope decides: global -> global variable; local,
// localorself, closure -> local of this body; every other scope -> instance
// variable. Instance and global slots are shared by every body of the
// assembler and given in order of first use; local slots belong to the body.
//
// Directives:
//   .builtin NAME...            names of built-in variables ("VARI" scope -6)
//   .instance NAME=SLOT...      fix instance, global or local slots (they must
//   .global NAME=SLOT...        agree with slots given earlier; a body's
//   .local NAME=SLOT...         declarations hold for the whole body)
//   .locals N                   the entry's locals count (at least the number
//                               of local slots used)
//   .arguments N  .flags N      argument count (0-8191) and call flags (0-7)
//   .word V, ...                raw 32-bit words
//   .byte V, ...                raw bytes
//
// The lister writes this source form back: declarations first, then one
// statement per line, labels "Lxxxx:" (the target's byte offset in hex) where
// branches land. The listing declares every slot it uses, so assembling it
// gives the same bytes and references again, given the same resolver and a
// writer whose string table holds the same strings at the same indices (as
// when the bodies are assembled again in the same order). Words that have no
// canonical statement are listed as ".word", a tail that is not a whole word
// as ".byte". The runtime's own
// listing (Code_DumpBody) is the raw diagnostic form and is not assembler
// input: it omits immediates and scopes.
//
// Bytecode is written for game-data format 15 and later (the form whose
// variable chains keep operand bits 28-31).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gamedata/debug_info.h"
#include "gamedata/writer.h"

namespace vmasm {

// Which name table a variable reference is bound in ("VARI" scope -1, -5,
// -7, or -6 for a name looked up among the built-in variables).
enum class VarKind { Instance, Global, Local, Builtin };

// A variable reference: the instruction at byte `offset` has its operand word
// at offset + 4.
struct VarUse {
  uint32_t offset = 0;
  VarKind kind = VarKind::Instance;
  std::string name;
  int32_t slot = -1;  // -1 for built-in variables
  friend bool operator==(const VarUse&, const VarUse&) = default;
};

struct FuncUse {
  uint32_t offset = 0;
  std::string name;
  friend bool operator==(const FuncUse&, const FuncUse&) = default;
};

// A push.s whose operand is a string-table index given by its text.
struct StringUse {
  uint32_t offset = 0;
  std::string text;
  friend bool operator==(const StringUse&, const StringUse&) = default;
};

// One assembled code body.
struct Body {
  std::string name;
  std::vector<uint8_t> bytecode;
  uint16_t locals = 0;     // locals count of the code entry
  uint16_t arguments = 0;  // low 13 bits count, top 3 bits call flags
  std::vector<VarUse> variables;
  std::vector<FuncUse> functions;
  std::vector<StringUse> strings;
  // Per instruction: its byte offset and the byte position of its statement
  // in the text, for a debug-information line table.
  std::vector<gamedata::LinePosition> lines;
};

struct Diagnostic {
  int line = 0;  // 1-based; 0 for the body as a whole
  std::string message;
  std::string ToString() const;  // "line N: message"
};

struct AssembleResult {
  std::vector<Diagnostic> errors;  // empty on success
  int32_t code_index = -1;         // the body's code index on success
  bool ok() const { return errors.empty(); }
  std::string ErrorText() const;   // one diagnostic per line
};

// Optional knowledge of the runtime's numbers. With it the bytecode carries
// real ids before any binding (handy for running it without a loader);
// without it built-in variables get id 0 and functions -1 until the loader
// binds the chains. A name the built-in variable look-up knows is a built-in
// variable even without ".builtin".
struct Resolver {
  std::function<std::optional<int32_t>(std::string_view)> builtin_variable;
  std::function<std::optional<int32_t>(std::string_view)> function;
};

class Assembler {
 public:
  // Throws gamedata::WriteError for a writer format before 15.
  explicit Assembler(gamedata::Writer& writer, Resolver resolver = {});

  // Assembles one body and adds it as the next code entry. On any error
  // nothing is added (no slot, string or body) and every error is reported
  // with its line.
  AssembleResult Assemble(std::string_view text, std::string_view code_name);

  const std::vector<Body>& bodies() const { return bodies_; }
  // Instance and global slots given so far, by name.
  const std::map<std::string, int32_t, std::less<>>& instance_slots() const { return instance_slots_; }
  const std::map<std::string, int32_t, std::less<>>& global_slots() const { return global_slots_; }

  // Adds "CODE" (every body in order), "VARI" (counts and one entry per
  // distinct variable, chained through its uses) and "FUNC" (one entry per
  // function name, and the locals of every body that has any) to the writer.
  // Call once, after the last body. The caller adds "GEN8" and "STRG".
  void Finish();

 private:
  gamedata::Writer& writer_;
  Resolver resolver_;
  std::vector<Body> bodies_;
  std::map<std::string, int32_t, std::less<>> instance_slots_;
  std::map<std::string, int32_t, std::less<>> global_slots_;
  bool finished_ = false;
};

// The source form of a body (see above).
std::string List(const Body& body);

}  // namespace vmasm
