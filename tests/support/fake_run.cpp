// The game loop as the lower layers find it in a program without it: no
// camera is active and no event runs.
#include "core/instance_link.h"
#include "core/render_link.h"

bool Camera_ActiveViewNotFromRect() { return false; }
void PerformInstanceEvent(CInstance*, CInstance*, int32_t, int32_t) {}
