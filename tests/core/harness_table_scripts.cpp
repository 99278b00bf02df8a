// The harness's scripts in a program with the resource modules: entered in
// their own script table.
#include <memory>

#include "core/vm_harness.h"
#include "support/script_table.h"

CCode* VMHarness::Script(std::string_view name, std::string_view text) {
  // Entered first, so that the body can call itself.
  m_scripts.emplace_back(std::string(name), nullptr);
  CCode* code = Body(text, "vdl_Script_" + std::string(name));
  m_scripts.back().second = code;
  if (m_sharedScripts == nullptr) m_sharedScripts = std::make_shared<test_support::ScriptTable>();
  EXPECT_TRUE(static_cast<test_support::ScriptTable*>(m_sharedScripts.get())->Load(m_scripts));
  m_strings.Publish();
  return code;
}
