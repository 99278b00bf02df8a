// The networking service table (empty until networking installs its
// routines).
#include "core/net_link.h"

SNetServices g_NetServices = {};
bool g_HttpErrorLogging = false;
int32_t g_IapDataMap = -1;
