// The entry points values use of the object model and the script object
// library; empty until those install theirs.
#include "core/object_link.h"

SObjectServices g_ObjectServices = {};
SScriptObjectServices g_ScriptObjectServices = {};
