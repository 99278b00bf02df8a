// The audio system's stand-in (fake_audio.cpp): what the lower layers of a
// program without audio find of it.
#pragma once

// Audio_StopAll calls `stopAll` while set (null again: nothing).
void FakeAudio_SetStopAll(void (*stopAll)(bool immediate));
