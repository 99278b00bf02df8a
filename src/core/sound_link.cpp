// The sound layer's service table, empty until the sound layer fills it, and
// the debug overlay's drawing table, empty until the renderer fills it.
#include "core/sound_link.h"

SSoundServices g_SoundServices = {};
SAudioDebugDraw g_AudioDebugDraw = {};
