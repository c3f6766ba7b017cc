// Dropping a course's world: what it loaded goes back to the platform.
#include "race/world.h"

#include "platform/platform.h"

namespace race {

World::~World() {
    platform::StopAllSounds();
    UnloadPaceNotes(notes);
    for (int sound : sounds) {
        platform::FreeSound(sound);
    }
    for (int quad : quads) {
        platform::FreeQuad(quad);
    }
    for (int texture : textures) {
        platform::FreeTexture(texture);
    }
    scene::DropScene(scene);
}

}  // namespace race
