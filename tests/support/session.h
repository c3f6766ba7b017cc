// The session of a test program: one game's state, as RunGame would own it, shared by the tests
// of the program (each fixture resets what it uses).
#pragma once

#include "shell/shell.h"

namespace game {

inline shell::Session& Session() {
    static shell::Session session;
    return session;
}
inline race::Race& Race() {
    return Session().race;
}

// The HUD's frame of the test session on a world (an empty one when none is given) at tick now.
inline hud::HudFrame Frame(const race::World& world, int32_t now) {
    return hud::HudFrame{world,
                         Race(),
                         Session().screens,
                         Session().texts,
                         Session().renderer,
                         Session().settings.renderer,
                         now};
}
inline hud::HudFrame Frame() {
    static const race::World empty;
    return Frame(empty, 0);
}
// The HUD of the test session, as the main loop draws it.
inline void DrawHud(const race::World& world, int32_t now) {
    hud::DrawHud(Frame(world, now));
}

}  // namespace game
