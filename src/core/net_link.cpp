// The networking service table (empty until networking installs its
// routines).
#include "core/net_link.h"

SNetServices g_NetServices = {};
SNetBuiltinServices g_NetBuiltinServices = {};
bool g_HttpErrorLogging = false;
int32_t g_IapDataMap = -1;
