// The built-ins as the lower layers of a program without them find them:
// no instance is told of a changed sprite.
#include "data/sprite.h"

void Sprite_RefreshInstanceBBoxes(int32_t) {}
