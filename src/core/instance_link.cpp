// The runner state the instances read, and the profiler's flag.
#include "core/instance_link.h"

CRoom* Run_CurrentRoom = nullptr;
uint64_t Run_InstancePassCounter = 0;
uint32_t g_OptionFlags = 0;

CInstance* Skeleton_CurrentInstance = nullptr;
bool g_ProfilerActive = false;
