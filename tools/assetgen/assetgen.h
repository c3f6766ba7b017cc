// The asset writers of the generator, one per group of files. Each takes the output folder
// (the game's "files" folder) and returns false when a file could not be written.
// Called in turn by the tool's main().
#pragma once

#include <string>

namespace assetgen {

bool WriteTerrainAssets(const std::string& folder);  // heightmap, terrain texture, map, trees
bool WriteSkyBox(const std::string& folder);         // dunes/*.jpg
bool WriteHudArt(const std::string& folder);         // font, cockpit, wheel, needle, startflag
bool WriteMessageFont(const std::string& folder);    // msgfont: record, counter, messages
bool WriteScenery(const std::string& folder);        // houses, posts, palms, walls, dust, start
bool WriteSounds(const std::string& folder);         // eng, skd, crs
// The desktop icons sabulor-<size>.png (48 to 512) from the palm and wheel in filesFolder.
bool WriteIcons(const std::string& filesFolder, const std::string& iconFolder);
bool WritePaceNotes(const std::string& folder);      // notes.txt, notes/*.wav (espeak-ng)
bool WriteNoteIcons(const std::string& folder);      // notes.bmp
bool WriteCar(const std::string& folder);            // car.bmp, car.txt: the rally car
// The built-in courses beside the desert: courses/<id>/ with course.ini, pictures and pace
// notes (after WritePaceNotes, whose word clips the notes are timed by).
bool WriteCourses(const std::string& folder);

// Direction towards the sun (x, y, z with y up), shared by the sky and the baked shading.
struct SunDirection {
    float x;
    float y;
    float z;
};
SunDirection Sun();

}  // namespace assetgen
