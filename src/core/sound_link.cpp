// The sound layer's service table, empty until the sound layer fills it.
#include "core/sound_link.h"

SSoundServices g_SoundServices = {};
