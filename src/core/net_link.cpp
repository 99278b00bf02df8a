// The networking and data-structure service tables (empty until those
// subsystems install their routines).
#include "core/net_link.h"

SNetServices g_NetServices = {};
bool g_HttpErrorLogging = false;
SDataStructureServices g_DataStructureServices = {};
