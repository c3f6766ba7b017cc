// Handed-out sprite and texture ids, the same for every backend: the first id of the handed
// range that holds no picture. The backend's sprite table is the one record of what is in use,
// so an id freed in any way is handed out again.
#include "platform/platform.h"

namespace platform {

int UnusedSpriteId() {
    for (int id = kFirstHandedId; id < kFirstHandedId + kHandedIds; ++id) {
        if (SpriteWidth(id) <= 0) {
            return id;
        }
    }
    return kNoTexture;
}

int LoadTextureHandle(const std::string& path) {
    const int id = UnusedSpriteId();
    return id != kNoTexture && LoadTexture(id, path) ? id : kNoTexture;
}

int LoadSpriteHandle(const std::string& path) {
    const int id = UnusedSpriteId();
    return id != kNoTexture && LoadSprite(id, path) ? id : kNoTexture;
}

}  // namespace platform
