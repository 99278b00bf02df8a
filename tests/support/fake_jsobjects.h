// The script object library's stand-in (fake_jsobjects.cpp): what the
// layers above it find of it in a program without it.
#pragma once

// The operators the platform library registers last: none, or what
// `registrar` adds while set (null again: none).
void FakeJSObjects_SetOperators(void (*registrar)());
