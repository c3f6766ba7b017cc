// Scripted keys for the real backend: a benchmark drives the real game without a keyboard.
// When enabled, PollKeyboard takes its snapshot from these states instead of the keyboard.
#pragma once

#include "platform/platform.h"

namespace platform::scripted {

void Enable(bool on);
void SetKeyDown(Key key, bool down);

}  // namespace platform::scripted
