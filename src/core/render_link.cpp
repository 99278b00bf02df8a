// The view state sprite drawing reads.
#include "core/render_link.h"

SRenderState g_RenderState;
