// The built-ins' stand-in (fake_builtins.cpp): what the lower layers of a
// program without the built-ins find of them.
#pragma once

// The HTTP rows the "File.." family registers where they stand: none, or
// what `rows` adds while set (null again: none).
void FakeBuiltins_SetHttpRows(void (*rows)());
// What a modal dialog does each time it serves the window while it waits:
// nothing, or `pump` while set (null again: nothing).
void FakeBuiltins_SetPumpMessages(void (*pump)());
// The platform library's hook of each game step: nothing, or `hook` while
// set (null again: nothing).
void FakeBuiltins_SetFrameHook(void (*hook)());
