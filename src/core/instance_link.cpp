// The service tables of the instances' neighbours (empty until they install
// theirs) and the runner state the instances read.
#include "core/instance_link.h"

CRoom* Run_CurrentRoom = nullptr;
uint64_t Run_InstancePassCounter = 0;
uint32_t g_OptionFlags = 0;

SRunnerServices g_RunnerServices = {};
CInstance* Skeleton_CurrentInstance = nullptr;
bool g_ProfilerActive = false;
