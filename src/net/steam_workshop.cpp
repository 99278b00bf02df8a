// The workshop modules' start and shut-down steps. They hold no state yet:
// the cloud and workshop rows answer as for a missing feature.
#include "net/steam_modules.h"

void Steam_RemoteStorage_Init() {}
void Steam_RemoteStorage_Shutdown() {}
void Steam_UGC_Init() {}
void Steam_UGC_Shutdown() {}
