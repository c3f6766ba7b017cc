// The co-driver's pace notes, derived from the course's centre line and height profile: the
// corners with their direction and severity, the crests and jumps, and the calls that join
// them. Pure arithmetic like course.h, so the asset tests can check the notes against the
// course; the generator writes them to files/notes.txt.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "course.h"

namespace assetgen {

// World units per metre of the calls' distances: the car's top speed of about 4200 units a
// second is then about 200 km/h.
constexpr float kUnitsPerMetre = 75.0f;

// Smallest radius (world units) of each severity step; tighter than the last one is 1.
// 6 is a kink taken nearly flat out, 1 a hairpin. A bend wider than kStraightRadius is
// driven flat out and not called.
constexpr float kStraightRadius = 14000.0f;
constexpr float kSeverityRadius[7] = {0.0f, 0.0f, 1500.0f, 2500.0f, 4000.0f, 6000.0f, 9000.0f};

// Severity step of a corner whose tightest radius is `radius`.
int SeverityForRadius(float radius);

enum class NoteKind { Start, Corner, Crest, Jump, Finish };

struct PaceNote {
    NoteKind kind = NoteKind::Corner;
    float start = 0.0f;              // route distance where the note begins (turn-in, crest top)
    float end = 0.0f;                // route distance where it has been passed (corner exit)
    int direction = 0;               // corners: -1 left, +1 right
    int severity = 0;                // corners: 1..6
    float radius = 0.0f;             // corners: tightest radius
    float turnDegrees = 0.0f;        // corners: total change of heading
    std::vector<std::string> words;  // the call, one clip name per word
};

// Every note of the course in route order: the start gate first, the finish last.
const std::vector<PaceNote>& ThePaceNotes();

// Road height at a route distance (any s: the route is a loop).
using RoadHeightFunction = std::function<float(float)>;
// The notes of any closed route with the road height along it, by the same rules.
std::vector<PaceNote> DerivePaceNotes(const Course& course, const RoadHeightFunction& height);

// Every word the calls use, in a fixed order, with the text espeak-ng speaks for it.
struct NoteWord {
    const char* name;    // clip file files/notes/<name>.wav and the word in notes.txt
    const char* spoken;  // what the voice says
};
const std::vector<NoteWord>& NoteWords();

// The text of files/notes.txt: a documented header, the words with the length of their clips
// in milliseconds (wordMs, parallel to NoteWords()), the route and the notes.
std::string PaceNotesText(const std::vector<int>& wordMs);
// The same text for any route and its notes.
std::string PaceNotesText(const Course& course, const std::vector<PaceNote>& notes,
                          const std::vector<int>& wordMs);

}  // namespace assetgen
