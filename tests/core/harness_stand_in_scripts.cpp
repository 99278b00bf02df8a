// The harness's scripts in a program without the resource modules: their
// stand-in answers the interpreter's look-up of a script by index from the
// harness's list.
#include "core/vm_harness.h"
#include "support/fake_data.h"

CCode* VMHarness::Script(std::string_view name, std::string_view text) {
  // Entered first, so that the body can call itself.
  m_scripts.emplace_back(std::string(name), nullptr);
  if (m_sharedScripts == nullptr) {
    FakeData_SetScripts(&m_scripts);
    m_sharedScripts = std::shared_ptr<void>(&m_scripts, [](void*) { FakeData_SetScripts(nullptr); });
  }
  CCode* code = Body(text, "vdl_Script_" + std::string(name));
  m_scripts.back().second = code;
  return code;
}
