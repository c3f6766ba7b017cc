// Shared set-up of the HUD tests: a fresh recording backend with a 1024 x 768 screen and the
// HUD's quads made from blank in-memory pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/recorder.h"
#include "view/view.h"

namespace hudtest {

// Quad quadId on a blank w x h texture (texture id quadId + 2000).
inline void MakeQuad(int quadId, int w, int h) {
    const std::string path = "files\\hudtest_" + std::to_string(quadId) + ".bmp";
    platform::recorder::AddImage(path, w, h, std::vector<uint8_t>(size_t(w) * h * 4, 255));
    platform::LoadTexture(quadId + 2000, path);
    platform::CreateQuad(quadId, quadId + 2000);
}

inline void ResetScreen() {
    platform::recorder::Reset();
    view::SetDisplay(1024, 768, 32);
}

// Every logged draw of one quad, in order.
inline std::vector<platform::recorder::DrawnQuad> DrawsOf(int quadId) {
    std::vector<platform::recorder::DrawnQuad> out;
    for (const auto& q : platform::recorder::GetLog().quads) {
        if (q.quadId == quadId) {
            out.push_back(q);
        }
    }
    return out;
}

}  // namespace hudtest
