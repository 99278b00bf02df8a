/*
 * Defines the single global object holding the action library's sound services.
 */
#include "core/action_sound_link.h"

SActionSoundServices g_ActionSoundServices;
