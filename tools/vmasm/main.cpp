// vmasm: assembles bytecode source files into a game-data image and lists
// them.
//
//   vmasm [-o IMAGE] [-l] [-r] [NAME=]FILE...
//
// Every FILE holds one code body, named NAME or after the file (without its
// folder and extension), assembled in the order given. -o writes an image of
// "GEN8" (default fields), "STRG", "CODE", "VARI" and "FUNC"; -l prints each
// body's source listing; -r prints the runtime's raw bytecode listing.
// Errors are printed as FILE:LINE: message. Exit status: 0 done, 1 errors in
// the sources, 2 a usage or file error.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/vm/vm_listing.h"
#include "vmasm/vmasm.h"

namespace {

// Returns the exit status, so that main can end with "return Usage()".
int Usage() {
  std::cerr << "usage: vmasm [-o IMAGE] [-l] [-r] [NAME=]FILE...\n";
  return 2;
}

class StdoutConsole : public tagIConsole {
 public:
  // Writes through C stdio, which is why main flushes std::cout before a raw dump.
  void Output(const char* format, ...) override {
    va_list ap;
    va_start(ap, format);
    std::vfprintf(stdout, format, ap);
    va_end(ap);
  }
};

// Names for the raw listing: the body being listed and the function numbers
// the tool handed out.
const vmasm::Body* g_Body = nullptr;
// The position of a name is its function number; the resolver in main appends here and
// FunctionName reads it back.
std::vector<std::string> g_Functions;

// String-table index to text, filled in main before the first listing. GameString hands out
// pointers into these strings, so entries must stay unchanged while a dump runs.
std::map<int32_t, std::string> g_Strings;

const char* GameString(int32_t index) {
  auto it = g_Strings.find(index);
  return it != g_Strings.end() ? it->second.c_str() : nullptr;
}

const char* FunctionName(int32_t id) {
  return id >= 0 && static_cast<size_t>(id) < g_Functions.size() ? g_Functions[static_cast<size_t>(id)].c_str()
                                                                   : nullptr;
}

// Finds the name for a raw id in g_Body. The scope picks the preferred kind: -5 global, -7, -8 and
// -12 local, the rest instance. Ids are slots plus 100000, so 100003 matches slot 3. Since slots
// of different kinds can share a number, the first match of another kind is kept as a fallback.
const char* VariableName(const char*, int32_t scope, int32_t id) {
  if (g_Body == nullptr) return nullptr;
  const vmasm::VarKind wanted = scope == -5                               ? vmasm::VarKind::Global
                                : scope == -7 || scope == -8 || scope == -12 ? vmasm::VarKind::Local
                                                                              : vmasm::VarKind::Instance;
  const char* any = nullptr;
  for (const vmasm::VarUse& v : g_Body->variables) {
    if (v.kind == vmasm::VarKind::Builtin || v.slot + 100000 != id) continue;
    if (v.kind == wanted) return v.name.c_str();
    if (any == nullptr) any = v.name.c_str();
  }
  return any;
}

}  // namespace

int main(int argc, char** argv) {
  std::string output;
  bool list = false;
  bool raw = false;
  std::vector<std::pair<std::string, std::string>> inputs;  // name, file
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-o") {
      if (++i >= argc) return Usage();
      output = argv[i];
    } else if (arg == "-l") {
      list = true;
    } else if (arg == "-r") {
      raw = true;
    } else if (arg == "-h" || arg == "--help" || (!arg.empty() && arg[0] == '-')) {
      // Asking for help ends here too, so it also exits with status 2.
      return Usage();
    } else {
      // The first "=" splits the argument, so "a=b=c" names the body "a" and reads the file "b=c".
      const size_t eq = arg.find('=');
      std::string file = eq == std::string::npos ? arg : arg.substr(eq + 1);
      std::string name;
      if (eq != std::string::npos) {
        name = arg.substr(0, eq);
      } else {
        const size_t slash = file.find_last_of('/');
        name = slash == std::string::npos ? file : file.substr(slash + 1);
        const size_t dot = name.find_last_of('.');
        // Cuts the last extension only: "x.y.txt" becomes "x.y". A leading dot is kept, so ".init"
        // does not become an empty name.
        if (dot != std::string::npos && dot > 0) name.resize(dot);
      }
      inputs.emplace_back(name, file);
    }
  }
  if (inputs.empty()) return Usage();

  gamedata::Writer writer;
  vmasm::Resolver resolver;
  std::map<std::string, int32_t, std::less<>> function_ids;
  // Numbers functions from 0 in order of first use. The map and g_Functions must grow together, as
  // the new number is the vector's size before the append.
  resolver.function = [&](std::string_view name) -> std::optional<int32_t> {
    auto it = function_ids.find(name);
    if (it == function_ids.end()) {
      it = function_ids.emplace(std::string(name), static_cast<int32_t>(g_Functions.size())).first;
      g_Functions.emplace_back(name);
    }
    return it->second;
  };
  vmasm::Assembler assembler(writer, resolver);

  bool failed = false;
  for (const auto& [name, file] : inputs) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::cerr << "vmasm: cannot read " << file << "\n";
      // An unreadable file ends the run at once, while source errors are gathered over all files
      // so that one run reports them all.
      return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    const vmasm::AssembleResult result = assembler.Assemble(text.str(), name);
    for (const vmasm::Diagnostic& d : result.errors) {
      std::cerr << file << ":" << d.line << ": " << d.message << "\n";
    }
    failed = failed || !result.ok();
  }
  // Nothing is listed or written once any body has failed.
  if (failed) return 1;

  StdoutConsole console;
  g_CodeListingNames.functionName = FunctionName;
  g_CodeListingNames.variableName = VariableName;
  g_CodeListingNames.gameString = GameString;
  for (const vmasm::Body& body : assembler.bodies()) {
    for (const vmasm::StringUse& use : body.strings) {
      // A StringUse holds the text but not its index, so the index is read back from the operand
      // word, low byte first. The top byte is widened to unsigned before the shift, since shifting
      // it as an int could reach the sign bit.
      const uint8_t* p = body.bytecode.data() + use.offset + 4;
      g_Strings[static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24)] = use.text;
    }
  }
  for (const vmasm::Body& body : assembler.bodies()) {
    if (list) std::cout << "; " << body.name << "\n" << vmasm::List(body);
    if (raw) {
      std::cout.flush();
      // VariableName searches this body, so it must be set before the dump starts.
      g_Body = &body;
      std::printf("%s\n", body.name.c_str());
      Code_DumpBody(body.name.c_str(), body.bytecode.data(), static_cast<int32_t>(body.bytecode.size()), &console);
      // Keeps the raw dump ahead of what std::cout prints for the next body.
      std::fflush(stdout);
    }
  }
  g_Body = nullptr;

  if (!output.empty()) {
    try {
      // Runs after all bodies are assembled, because Finish may be called once and takes in every
      // body. Listings are already printed by now, so a failure here still leaves them on stdout.
      writer.AddGen8(gamedata::GeneralInfo{});
      writer.AddStrg();
      assembler.Finish();
      const std::vector<uint8_t> image = writer.Build();
      std::ofstream out(output, std::ios::binary);
      out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
      // Catches a failed open as well as a failed write, since a stream that did not open stays in
      // a failed state.
      if (!out) {
        std::cerr << "vmasm: cannot write " << output << "\n";
        return 2;
      }
    } catch (const gamedata::WriteError& e) {
      std::cerr << "vmasm: " << e.what() << "\n";
      return 1;
    }
  }
  return 0;
}
