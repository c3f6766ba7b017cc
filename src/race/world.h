// The world of one course: everything built from its folder (the scene with its terrain, sky
// and compiled arrays, the track records, the co-driver's notes) and the pictures and sounds
// loaded for it. The shell owns the one being played and hands it by reference to what uses
// it; dropping it frees all it loaded, so the next course starts from nothing carried over.
#pragma once

#include <vector>

#include "course/course.h"
#include "race/race.h"
#include "scene/scene.h"

namespace race {

struct World {
    course::CourseInfo course;  // the course it was built from
    scene::Scene scene;
    Track track;
    CoDriverNotes notes;
    std::vector<int> textures;  // textures loaded for it (platform handles), freed with it
    std::vector<int> quads;     // quads made on them, forgotten with it
    std::vector<int> sounds;    // sounds loaded for it, freed with it

    World() = default;
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    // Stops every sound, forgets the quads and frees the textures, the sounds, the scene's
    // textures and the co-driver's clips.
    ~World();
};

}  // namespace race
