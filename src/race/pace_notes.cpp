// The co-driver: reads a course's pace notes and their voice clips into its world, follows the
// car's progress along the route and calls each note a lead time ahead of its spot by queuing
// its words on one voice channel; keeps the last called notes for the HUD's icons. UpdateCar
// runs UpdatePaceNotes last in every frame; the race start calls RestartPaceNotes. Never
// touches the car sounds, and without a notes file does nothing at all.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

#include "course/course.h"
#include "platform/platform.h"
#include "race/race.h"

namespace race {

namespace {

// One frame moves the car speed / 1.5553 units at 60 frames a second.
constexpr float kUnitsPerSecondPerSpeed = 60.0f / 1.5553f;
// A call comes about this long before its spot at the car's speed (early, normal, late: the
// player's call timing)...
constexpr float kLeadSeconds[3] = {3.5f, 2.5f, 1.8f};
// ...and never so late that its last word would not end this long before the spot.
constexpr float kLeadMarginSeconds = 0.3f;
// A slow car hears a call this far before the spot.
constexpr float kMinLeadDistance = 600.0f;
// The car may speed up while a call is spoken: at full throttle it gains about 0.25 speed a
// frame up to its top speed on the flat.
constexpr float kFullThrottleGain = 0.25f * 60.0f;  // speed units a second
constexpr float kTopSpeed = 109.5f;
// Farther from the centre line the car is off the route: no progress and no calls.
constexpr float kOnRouteDistance = 2500.0f;
// The car's place is looked for in this stretch round its last place.
constexpr float kSearchBehind = 1000.0f;
constexpr float kSearchAhead = 4000.0f;
// Elsewhere on the route it is taken up again only this close to the centre line and heading
// along the route within this angle (so a crossing or a wrong-way drive never moves it).
constexpr float kRejoinDistance = 1000.0f;
constexpr float kRejoinDegrees = 60.0f;
// Later notes are looked at this far ahead to start a run of close calls early enough.
constexpr int kPlanNotes = 4;
// An icon fades out over this much route after its note's end.
constexpr float kIconFadeDistance = 2000.0f;
// A breath after each call, from the pause clip.
constexpr int kBreathMs = 120;
// Bounds of the notes file: a word's clip is at most a minute and a note at most this many
// words, so a note's spoken length always fits (and is never absurd).
constexpr int kMaxWordMs = 60000;
constexpr size_t kMaxNoteWords = 16;

// A word's name is also the name of its clip: only a-z, 0-9, _ and -, so that it can never
// name a file outside the notes folder.
bool IsWordName(const std::string& name) {
    return !name.empty() && name.size() <= 32 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

// Sheet cells of a note's icon and sign (see the generator's notes.bmp).
void ChooseIcon(PaceNote& note, const std::vector<std::string>& words) {
    auto has = [&](const char* w) {
        return std::find(words.begin(), words.end(), w) != words.end();
    };
    static const char* const kSeverity[] = {"one", "two", "three", "four", "five", "six"};
    int severity = 0;
    for (int i = 0; i < 6; ++i) {
        if (has(kSeverity[i])) {
            severity = i + 1;
        }
    }
    note.icon = -1;
    note.sign = -1;
    if (has("left") && severity > 0) {
        note.icon = severity - 1;
    } else if (has("right") && severity > 0) {
        note.icon = 8 + severity - 1;
    } else if (has("start")) {
        note.icon = 6;
    } else if (has("finish")) {
        note.icon = 7;
    } else if (has("jump")) {
        note.icon = 16 + 4;
    } else if (has("crest")) {
        note.icon = 16 + 3;
    }
    // One sign, the most urgent the call has.
    const std::pair<const char*, int> kSigns[] = {{"caution", 5}, {"jump", 4},  {"tightens", 1},
                                                  {"opens", 2},   {"crest", 3}, {"long", 0}};
    for (const auto& [word, cell] : kSigns) {
        if (has(word) && 16 + cell != note.icon) {
            note.sign = 16 + cell;
            break;
        }
    }
}

// Nearest point of route segments first..first+count (wrapping): distance, route distance and
// the segment's heading.
struct RoutePoint {
    float distance = 1e30f;
    float s = 0.0f;
    float heading = 0.0f;  // degrees, 0 along +z, 90 along +x
};

RoutePoint NearestOnSegments(const CoDriverNotes& notes, float x, float z, int first, int count) {
    RoutePoint best;
    const int n = static_cast<int>(notes.routeS.size());
    for (int k = 0; k < count; ++k) {
        const int i = ((first + k) % n + n) % n;
        const int j = (i + 1) % n;
        const float ax = notes.routeX[static_cast<size_t>(i)];
        const float az = notes.routeZ[static_cast<size_t>(i)];
        const float ex = notes.routeX[static_cast<size_t>(j)] - ax;
        const float ez = notes.routeZ[static_cast<size_t>(j)] - az;
        const float len2 = std::max(ex * ex + ez * ez, 1.0f);
        const float t = std::clamp(((x - ax) * ex + (z - az) * ez) / len2, 0.0f, 1.0f);
        const float d = std::hypot(x - (ax + ex * t), z - (az + ez * t));
        if (d < best.distance) {
            const float si = notes.routeS[static_cast<size_t>(i)];
            const float sj =
                j == 0 ? notes.coDriver.routeLength : notes.routeS[static_cast<size_t>(j)];
            best.distance = d;
            best.s = si + (sj - si) * t;
            best.heading = std::atan2(ex, ez) * 57.29578f;
        }
    }
    return best;
}

// Index of the route point at or before route distance s.
int RouteIndex(const CoDriverNotes& notes, float s) {
    const auto it = std::upper_bound(notes.routeS.begin(), notes.routeS.end(), s);
    return std::max(0, static_cast<int>(it - notes.routeS.begin()) - 1);
}

float WrappedS(const CoDriverNotes& notes, double s) {
    const double length = notes.coDriver.routeLength;
    return static_cast<float>(s - std::floor(s / length) * length);
}

// Absolute route distance of note k in the current lap of the notes.
double NoteStart(const CoDriverNotes& notes, int k) {
    return notes.coDriver.noteLap * static_cast<double>(notes.coDriver.routeLength) +
           notes.paceNotes[static_cast<size_t>(k)].start;
}

void StopVoice(CoDriverNotes& notes, int32_t now) {
    if (notes.coDriver.voiceFreeTick - now > 0) {
        platform::StopSound(notes.voice);
    }
    notes.coDriver.voiceFreeTick = now;
}

void AdvanceNote(CoDriverNotes& notes) {
    ++notes.coDriver.nextNote;
    if (notes.coDriver.nextNote >= static_cast<int32_t>(notes.paceNotes.size())) {
        notes.coDriver.nextNote = 0;
        ++notes.coDriver.noteLap;
    }
}

// The call: its words on the voice (unless icons only: then it is timed as if spoken) and its
// icon.
void Speak(CoDriverNotes& notes, const PlayState& play, int k, int32_t now) {
    if (play.coDriverVoice == 1) {
        if (notes.voiceVolume != play.masterVolume) {
            notes.voiceVolume = play.masterVolume;
            platform::SetSoundVolume(notes.voice, notes.voiceVolume);
        }
        for (int w : notes.noteWords[static_cast<size_t>(k)]) {
            platform::QueueSound(notes.voice, notes.words[static_cast<size_t>(w)].sound);
        }
        platform::QueueSound(notes.voice, notes.voice);
    }
    const int32_t start =
        notes.coDriver.voiceFreeTick - now > 0 ? notes.coDriver.voiceFreeTick : now;
    notes.coDriver.voiceFreeTick =
        start + notes.paceNotes[static_cast<size_t>(k)].spokenMs + kBreathMs;
    notes.coDriver.lastCalled = k;
    notes.coDriver.lastCallTick = now;
    ++notes.coDriver.callCount;
    for (int i = std::min(notes.iconCount, kMaxNoteIcons - 1); i > 0; --i) {
        notes.iconNote[i] = notes.iconNote[i - 1];
        notes.iconEnd[i] = notes.iconEnd[i - 1];
    }
    notes.iconNote[0] = k;
    notes.iconEnd[0] = notes.coDriver.noteLap * static_cast<double>(notes.coDriver.routeLength) +
                       notes.paceNotes[static_cast<size_t>(k)].end;
    notes.iconCount = std::min(notes.iconCount + 1, kMaxNoteIcons);
}

// The first note at or after the car's progress becomes the next one.
void SeekNextNote(CoDriverNotes& notes) {
    const double length = notes.coDriver.routeLength;
    const double lap = std::floor(notes.coDriver.progress / length);
    const double within = notes.coDriver.progress - lap * length;
    notes.coDriver.noteLap = static_cast<int32_t>(lap);
    notes.coDriver.nextNote = 0;
    while (notes.coDriver.nextNote < static_cast<int32_t>(notes.paceNotes.size()) &&
           notes.paceNotes[static_cast<size_t>(notes.coDriver.nextNote)].start < within) {
        ++notes.coDriver.nextNote;
    }
    if (notes.coDriver.nextNote == static_cast<int32_t>(notes.paceNotes.size())) {
        notes.coDriver.nextNote = 0;
        ++notes.coDriver.noteLap;
    }
}

// Route distance the car can cover in `seconds` from speed `speed` (speed units) if it speeds
// up at full throttle all the way: a call timed with it ends in time even then.
float Reach(float speed, float seconds) {
    const float gain = speed < kTopSpeed ? kFullThrottleGain : 0.0f;
    const float rising = gain > 0.0f ? std::min(seconds, (kTopSpeed - speed) / gain) : 0.0f;
    const float top = speed + gain * rising;
    const float covered = speed * rising + 0.5f * gain * rising * rising + top * (seconds - rising);
    return covered * kUnitsPerSecondPerSpeed;
}

// Where the car is on the route, forward only.
void TrackProgress(CoDriverNotes& notes, const CarState& car) {
    const float spacing = notes.coDriver.routeLength / static_cast<float>(notes.routeS.size());
    const RoutePoint local = NearestOnSegments(
        notes, car.x, car.z,
        RouteIndex(notes, WrappedS(notes, notes.coDriver.progress - kSearchBehind)),
        static_cast<int>((kSearchBehind + kSearchAhead) / spacing) + 2);
    const bool acquired = notes.coDriver.acquired != 0;
    if (!acquired || local.distance > kOnRouteDistance) {
        const RoutePoint anywhere =
            NearestOnSegments(notes, car.x, car.z, 0, static_cast<int>(notes.routeS.size()));
        float off = std::fmod(car.heading - anywhere.heading + 540.0f, 360.0f) - 180.0f;
        if (car.speed < 0.0f) {
            off = std::fmod(off + 360.0f, 360.0f) - 180.0f;
        }
        if (anywhere.distance < kRejoinDistance && std::fabs(off) < kRejoinDegrees) {
            double s = anywhere.s;
            if (!acquired) {
                // Before the start line on the first lap the route distance is negative.
                if (s > notes.coDriver.routeLength / 2.0f) {
                    s -= notes.coDriver.routeLength;
                }
                notes.coDriver.progress = s;
                notes.coDriver.acquired = 1;
                notes.coDriver.onRoute = 1;
                return;
            }
            double step = WrappedS(notes, s - notes.coDriver.progress);
            if (step > notes.coDriver.routeLength / 2.0f) {
                step -= notes.coDriver.routeLength;
            }
            if (step > 0.0) {
                // Ahead (a short cut, checkpoints in another order): the notes between are
                // passed unsaid.
                notes.coDriver.progress += step;
                notes.coDriver.onRoute = 1;
            } else if (step > -kSearchAhead) {
                // A little behind (after reversing): silent until the car is back where it was.
                notes.coDriver.onRoute = 0;
            } else {
                // Far behind, driving on again: the notes start again from there.
                notes.coDriver.progress += step;
                SeekNextNote(notes);
                notes.coDriver.onRoute = 1;
            }
            return;
        }
        notes.coDriver.onRoute = 0;
        return;
    }
    notes.coDriver.onRoute = 1;
    // Forward only: the local stretch is short, so the wrapped step tells ahead from behind.
    double step = WrappedS(notes, local.s - notes.coDriver.progress);
    if (step > notes.coDriver.routeLength / 2.0f) {
        step -= notes.coDriver.routeLength;
    }
    if (step > 0.0) {
        notes.coDriver.progress += step;
    }
}

// Calls every note that is due now, in route order.
void CallNotes(CoDriverNotes& notes, const PlayState& play, const CarState& car, int32_t now) {
    const float speed = std::fabs(car.speed);
    const int count = static_cast<int>(notes.paceNotes.size());
    for (int guard = 0; guard < count; ++guard) {
        const int k = notes.coDriver.nextNote;
        const double ahead = NoteStart(notes, k) - notes.coDriver.progress;
        const float busy = std::max(0, notes.coDriver.voiceFreeTick - now) / 1000.0f;
        const PaceNote& note = notes.paceNotes[static_cast<size_t>(k)];
        const float spoken = note.spokenMs / 1000.0f;
        if (ahead < 0.0 || ahead < speed * kUnitsPerSecondPerSpeed * (busy + spoken)) {
            // Passed, or too late to end before the spot at this speed (the car came back onto
            // the route near it): left out.
            AdvanceNote(notes);
            continue;
        }
        bool due =
            ahead <= kMinLeadDistance ||
            ahead <=
                Reach(speed, busy + std::max(kLeadSeconds[std::clamp(play.callTiming, -1, 1) + 1],
                                             spoken + kLeadMarginSeconds));
        // A run of close notes starts early enough for the last of them to end in time.
        float said = busy;
        for (int j = 0; j < kPlanNotes && !due; ++j) {
            int m = k + j;
            double lapOffset = 0.0;
            if (m >= count) {
                m -= count;
                lapOffset = notes.coDriver.routeLength;
            }
            const PaceNote& later = notes.paceNotes[static_cast<size_t>(m)];
            said += (later.spokenMs + kBreathMs) / 1000.0f;
            const double laterAhead = NoteStart(notes, m) + lapOffset - notes.coDriver.progress;
            due = laterAhead <= Reach(speed, said + kLeadMarginSeconds);
        }
        if (!due) {
            return;
        }
        if (play.coDriver == 1) {
            Speak(notes, play, k, now);
        }
        AdvanceNote(notes);
    }
}

}  // namespace

void UnloadPaceNotes(CoDriverNotes& notes) {
    // The voice first: it lets go of the clips it has queued.
    platform::FreeSound(notes.voice);
    for (const NoteWord& word : notes.words) {
        platform::FreeSound(word.sound);
    }
    notes = CoDriverNotes{};  // a new voice has not been given its volume yet
}

bool LoadPaceNotes(CoDriverNotes& notes, const std::string& gamePath,
                   const std::string& clipFolder) {
    notes = CoDriverNotes{};  // a new voice has not been given its volume yet
    std::string text;
    if (!platform::ReadTextFile(gamePath, text)) {
        return false;  // the platform's warning line names the file
    }
    std::istringstream in(text);
    CoDriverNotes read;
    std::vector<PaceNote> readNotes;
    float length = 0.0f;
    std::string line;
    int lineNumber = 0;
    int lengthLine = 0;
    int lastRouteLine = 0;
    int lastNoteLine = 0;
    std::string why;
    while (why.empty() && std::getline(in, line)) {
        ++lineNumber;
        // A file saved with Windows line ends reads the same; blank lines are skipped.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "length") {
            lengthLine = lineNumber;
            if (!(fields >> length) || !(length > 0.0f) || !std::isfinite(length)) {
                why = "bad length";
            }
        } else if (kind == "word") {
            NoteWord word;
            if (!(fields >> word.name >> word.ms)) {
                why = "not \"word <name> <ms>\"";
            } else if (!IsWordName(word.name)) {
                why = "word names are 1 to 32 of a-z, 0-9, _ and -";
            } else if (word.ms < 0 || word.ms > kMaxWordMs) {
                why = "word length out of 0.." + std::to_string(kMaxWordMs) + " ms";
            } else if (read.words.size() >= static_cast<size_t>(course::kMaxNoteWordNames)) {
                why = "more than " + std::to_string(course::kMaxNoteWordNames) + " words";
            }
            read.words.push_back(word);
        } else if (kind == "route") {
            lastRouteLine = lineNumber;
            float s = 0.0f, x = 0.0f, z = 0.0f;
            if (!(fields >> s >> x >> z) || (!read.routeS.empty() && s <= read.routeS.back())) {
                why = "bad route point";
            } else if (read.routeS.size() >= static_cast<size_t>(course::kMaxRoutePoints)) {
                why = "more than " + std::to_string(course::kMaxRoutePoints) + " route points";
            }
            read.routeS.push_back(s);
            read.routeX.push_back(x);
            read.routeZ.push_back(z);
        } else if (kind == "note") {
            lastNoteLine = lineNumber;
            PaceNote note;
            std::vector<std::string> words;
            std::vector<int> indexes;
            if (!(fields >> note.start >> note.end) || note.end < note.start ||
                (!readNotes.empty() && note.start < readNotes.back().start)) {
                why = "bad note place";
            } else if (readNotes.size() >= static_cast<size_t>(course::kMaxPaceNotes)) {
                why = "more than " + std::to_string(course::kMaxPaceNotes) + " notes";
            }
            for (std::string w; why.empty() && fields >> w;) {
                int index = -1;
                for (size_t i = 0; i < read.words.size(); ++i) {
                    if (read.words[i].name == w) {
                        index = static_cast<int>(i);
                    }
                }
                if (index < 0) {
                    why = "unknown word \"" + w.substr(0, 32) + "\"";
                } else if (words.size() >= kMaxNoteWords) {
                    why = "more than " + std::to_string(kMaxNoteWords) + " words in a note";
                } else {
                    words.push_back(w);
                    indexes.push_back(index);
                    note.spokenMs += read.words[static_cast<size_t>(index)].ms;
                    note.text += (note.text.empty() ? "" : " ") + w;
                }
            }
            if (why.empty() && words.empty()) {
                why = "a note without words";
            }
            ChooseIcon(note, words);
            readNotes.push_back(note);
            read.noteWords.push_back(indexes);
        } else {
            why = "unknown line \"" + kind.substr(0, 32) + "\"";
        }
    }
    if (why.empty()) {
        // Faults of the file as a whole name the line they show in (0: no such line at all).
        lineNumber = 0;
        if (length <= 0.0f) {
            why = "no length line";
        } else if (read.routeS.size() < 3) {
            why = "fewer than 3 route points";
            lineNumber = lastRouteLine;
        } else if (readNotes.empty()) {
            why = "no notes";
        } else if (read.routeS.back() >= length) {
            why = "route beyond the length";
            lineNumber = std::max(lastRouteLine, lengthLine);
        } else if (readNotes.back().start > length) {
            why = "note beyond the length";
            lineNumber = std::max(lastNoteLine, lengthLine);
        }
    }
    if (!why.empty()) {
        std::string shown = gamePath;
        std::replace(shown.begin(), shown.end(), '\\', '/');
        const std::string where =
            lineNumber > 0 ? "line " + std::to_string(lineNumber) + ": " : std::string();
        std::fprintf(stderr, "sabulor: warning: pace notes %s unreadable (%s%s); no co-driver\n",
                     shown.c_str(), where.c_str(), why.c_str());
        return false;
    }
    // The voice channel first: it is released before the clips it has queued.
    const std::string folder =
        !clipFolder.empty() ? clipFolder
                            : gamePath.substr(0, gamePath.find_last_of("\\/") + 1) + "notes\\";
    read.voice = platform::LoadSound(folder + "pause.wav");
    for (NoteWord& word : read.words) {
        word.sound = platform::LoadSound(folder + word.name + ".wav");
    }
    notes = std::move(read);
    notes.paceNotes = std::move(readNotes);
    notes.coDriver.loaded = 1;
    notes.coDriver.routeLength = length;
    return true;
}

void RestartPaceNotes(CoDriverNotes& notes, int32_t now) {
    if (notes.coDriver.loaded == 0) {
        return;
    }
    StopVoice(notes, now);
    const float length = notes.coDriver.routeLength;
    notes.coDriver = CoDriver{};
    notes.coDriver.loaded = 1;
    notes.coDriver.routeLength = length;
    notes.iconCount = 0;
}

void ToggleCoDriver(CoDriverNotes& notes, PlayState& play, int32_t now) {
    play.coDriver = 1 - play.coDriver;
    if (play.coDriver == 0 && notes.coDriver.loaded == 1) {
        StopVoice(notes, now);
        notes.iconCount = 0;
    }
}

void UpdatePaceNotes(CoDriverNotes& notes, const PlayState& play, const CarState& car,
                     int32_t now) {
    if (notes.coDriver.loaded == 0) {
        return;
    }
    if (play.paused == 1 || play.menuOpen == 1) {
        // Silence while the race stands still; what was being said is not said again.
        StopVoice(notes, now);
        return;
    }
    TrackProgress(notes, car);
    if (notes.coDriver.onRoute == 1) {
        CallNotes(notes, play, car, now);
    }
}

int PaceNoteIcons(const CoDriverNotes& notes, const PlayState& play, NoteIcon out[kMaxNoteIcons]) {
    if (notes.coDriver.loaded == 0 || play.coDriver == 0) {
        return 0;
    }
    int shown = 0;
    for (int i = 0; i < notes.iconCount; ++i) {
        const PaceNote& note = notes.paceNotes[static_cast<size_t>(notes.iconNote[i])];
        const double past = notes.coDriver.progress - notes.iconEnd[i];
        const float fade = past <= 0.0 ? 1.0f : 1.0f - static_cast<float>(past) / kIconFadeDistance;
        if (fade <= 0.0f || note.icon < 0) {
            continue;
        }
        out[shown++] =
            NoteIcon{note.icon, note.sign, static_cast<int>(255.0f * fade), notes.iconNote[i]};
    }
    return shown;
}

}  // namespace race
