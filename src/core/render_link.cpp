// The renderer's service table (empty until the renderer installs its own)
// and the view state sprite drawing reads.
#include "core/render_link.h"

SRenderServices g_RenderServices = {};
SRenderState g_RenderState;
