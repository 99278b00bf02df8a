// The game loop as the lower layers find it in a program without it: no
// camera is active.
#include "core/render_link.h"

bool Camera_ActiveViewNotFromRect() { return false; }
