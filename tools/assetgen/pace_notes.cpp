// Pace notes from the course: the heading of the centre line gives the corners, the designed
// road height the crests and jumps; the gaps between them give the links and distances.
#include "pace_notes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace assetgen {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Curvature is measured over +-4 samples (about 200 units) and then averaged over +-8 samples
// (about 400 units), which hides the sampling noise but keeps a hairpin's apex.
constexpr int kCurvatureReach = 4;
constexpr int kSmoothReach = 8;
// A bend turning less than this in total is not called.
constexpr float kMinTurnDegrees = 10.0f;
// A corner splits at a point this much wider than its tightest part (and a step gentler).
constexpr float kSplitRatio = 1.3f;
// Same-hand bends closer than this are one corner.
constexpr float kJoinGap = 400.0f;
// "long": a corner that keeps turning well past a right angle.
constexpr float kLongTurnDegrees = 110.0f;
// Summits: the vertical curvature (1 / units) from which the road beyond a summit is hidden
// from the cockpit at speed ("crest"), and the fall of the slope across a summit from which the
// car leaves the ground ("jump").
constexpr float kCrestCurvature = 1.0e-5f;
constexpr float kJumpSlopeDrop = 0.3f;
constexpr float kSummitReach = 300.0f;  // slopes compared this far either side of the top
// A crest this close before a corner, or inside it, is called with the corner ("over crest").
constexpr float kCrestIntoCorner = 600.0f;
// "caution" for a corner that begins within this distance after a crest or a jump.
constexpr float kCautionAfterSummit = 4000.0f;
// Links by the gap from one note's end to the next note's start.
constexpr float kIntoGap = 1500.0f;
constexpr float kAndGap = 3500.0f;

float WrapRadians(float a) {
    while (a > kPi) {
        a -= 2.0f * kPi;
    }
    while (a <= -kPi) {
        a += 2.0f * kPi;
    }
    return a;
}

// Signed curvature (1 / units, positive turning right) of every sample of the loop.
std::vector<float> Curvature(const Course& course) {
    const std::vector<RoadPoint>& line = course.line;
    const int n = static_cast<int>(line.size());
    const float step = course.length / static_cast<float>(n);
    std::vector<float> heading(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Heading 0 along +z and growing to the right (90 along +x), as the game's.
        heading[static_cast<size_t>(i)] =
            std::atan2(line[static_cast<size_t>(i)].tx, line[static_cast<size_t>(i)].tz);
    }
    auto at = [&](const std::vector<float>& v, int i) {
        return v[static_cast<size_t>((i % n + n) % n)];
    };
    std::vector<float> raw(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        raw[static_cast<size_t>(i)] =
            WrapRadians(at(heading, i + kCurvatureReach) - at(heading, i - kCurvatureReach)) /
            (2.0f * kCurvatureReach * step);
    }
    std::vector<float> smooth(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        float sum = 0.0f;
        for (int d = -kSmoothReach; d <= kSmoothReach; ++d) {
            sum += at(raw, i + d);
        }
        smooth[static_cast<size_t>(i)] = sum / (2 * kSmoothReach + 1);
    }
    return smooth;
}

struct Summit {
    float s = 0.0f;
    bool jump = false;
};

float Slope(const RoadHeightFunction& height, float s) {
    constexpr float kH = 50.0f;
    return (height(s + kH) - height(s - kH)) / (2.0f * kH);
}

// Tops of the road's height profile that the driver must be told about.
std::vector<Summit> Summits(const Course& course, const RoadHeightFunction& height) {
    std::vector<Summit> out;
    const float step = 25.0f;
    for (float s = 0.0f; s < course.length; s += step) {
        if (!(Slope(height, s - step) > 0.0f && Slope(height, s) <= 0.0f)) {
            continue;
        }
        const float drop = Slope(height, s - kSummitReach) - Slope(height, s + kSummitReach);
        const float curvature = drop / (2.0f * kSummitReach);
        if (drop > kJumpSlopeDrop) {
            out.push_back({s, true});
        } else if (curvature > kCrestCurvature) {
            out.push_back({s, false});
        }
    }
    return out;
}

const char* SeverityWord(int severity) {
    static const char* const kWords[7] = {"", "one", "two", "three", "four", "five", "six"};
    return kWords[severity];
}

std::vector<PaceNote> DeriveNotes(const Course& course, const RoadHeightFunction& height) {
    const std::vector<float> k = Curvature(course);
    const int n = static_cast<int>(k.size());
    const float step = course.length / static_cast<float>(n);
    const float threshold = 1.0f / kStraightRadius;

    // Runs of one hand above the straight threshold, starting from a straight sample so that
    // no run is cut by the loop's seam.
    int origin = 0;
    while (std::fabs(k[static_cast<size_t>(origin)]) >= threshold) {
        ++origin;
    }
    std::vector<PaceNote> corners;
    for (int j = 0; j < n;) {
        const int i = (origin + j) % n;
        const float ki = k[static_cast<size_t>(i)];
        if (std::fabs(ki) < threshold) {
            ++j;
            continue;
        }
        const int hand = ki > 0.0f ? 1 : -1;
        const int first = j;
        float turn = 0.0f;
        float peak = 0.0f;
        while (j < n) {
            const float kj = k[static_cast<size_t>((origin + j) % n)];
            if (std::fabs(kj) < threshold || (kj > 0.0f ? 1 : -1) != hand) {
                break;
            }
            turn += kj * step;
            peak = std::max(peak, std::fabs(kj));
            ++j;
        }
        PaceNote note;
        note.kind = NoteKind::Corner;
        note.direction = hand;
        note.start = course.line[static_cast<size_t>((origin + first) % n)].s;
        note.end = course.line[static_cast<size_t>((origin + j - 1) % n)].s;
        if (note.end < note.start) {
            note.end += course.length;
        }
        note.radius = 1.0f / peak;
        note.turnDegrees = std::fabs(turn) * 180.0f / kPi;
        // Join a same-hand bend that follows closely: one corner that eases for a moment.
        if (!corners.empty() && corners.back().direction == hand &&
            note.start - corners.back().end < kJoinGap) {
            PaceNote& last = corners.back();
            last.end = note.end;
            last.radius = std::min(last.radius, note.radius);
            last.turnDegrees += note.turnDegrees;
            continue;
        }
        corners.push_back(note);
    }
    // A corner that eases right out between two tighter parts is two corners: its gentlest
    // point splits it when it is at least one step gentler than both parts and clearly wider.
    auto sampleOf = [&](float s) {
        return static_cast<int>(std::fmod(s, course.length) / step + 0.5f) % n;
    };
    auto radiusAt = [&](float s) {
        return 1.0f / std::max(std::fabs(k[static_cast<size_t>(sampleOf(s))]), 1e-9f);
    };
    for (size_t c = 0; c < corners.size(); ++c) {
        PaceNote& note = corners[c];
        float splitAt = -1.0f;
        float widest = 0.0f;
        for (float s = note.start + step; s < note.end - step; s += step) {
            float left = 1e30f;
            float right = 1e30f;
            for (float t = note.start; t < s; t += step) {
                left = std::min(left, radiusAt(t));
            }
            for (float t = s + step; t <= note.end; t += step) {
                right = std::min(right, radiusAt(t));
            }
            const int valley = SeverityForRadius(radiusAt(s));
            if (valley >= 1 + std::max(SeverityForRadius(left), SeverityForRadius(right)) &&
                radiusAt(s) >= kSplitRatio * std::max(left, right) && radiusAt(s) > widest) {
                widest = radiusAt(s);
                splitAt = s;
            }
        }
        if (splitAt < 0.0f) {
            continue;
        }
        auto turnOver = [&](float from, float to) {
            float turn = 0.0f;
            for (float t = from; t < to; t += step) {
                turn += std::fabs(k[static_cast<size_t>(sampleOf(t))]) * step;
            }
            return turn * 180.0f / kPi;
        };
        auto tightestOver = [&](float from, float to) {
            float r = 1e30f;
            for (float t = from; t <= to; t += step) {
                r = std::min(r, radiusAt(t));
            }
            return r;
        };
        PaceNote second = note;
        second.start = splitAt;
        second.radius = tightestOver(splitAt, note.end);
        second.turnDegrees = turnOver(splitAt, note.end);
        note.end = splitAt;
        note.radius = tightestOver(note.start, splitAt);
        note.turnDegrees = turnOver(note.start, splitAt);
        corners.insert(corners.begin() + static_cast<long>(c) + 1, second);
        --c;  // the first part may split again
    }
    corners.erase(std::remove_if(corners.begin(), corners.end(),
                                 [](const PaceNote& c) { return c.turnDegrees < kMinTurnDegrees; }),
                  corners.end());

    // Modifiers from the shape: where along the corner its tightest part lies.
    std::vector<std::vector<std::string>> modifiers(corners.size());
    for (size_t c = 0; c < corners.size(); ++c) {
        PaceNote& note = corners[c];
        note.severity = SeverityForRadius(note.radius);
        if (note.turnDegrees > kLongTurnDegrees && note.severity > 1) {
            modifiers[c].push_back("long");
        }
        // Severity of the first and last thirds: a corner that closes up "tightens", one that
        // widens "opens".
        const float third = (note.end - note.start) / 3.0f;
        auto tightest = [&](float from, float to) {
            float peak = 0.0f;
            for (float s = from; s <= to; s += step) {
                const int i = static_cast<int>(std::fmod(s, course.length) / step) % n;
                peak = std::max(peak, std::fabs(k[static_cast<size_t>(i)]));
            }
            return SeverityForRadius(1.0f / std::max(peak, 1e-9f));
        };
        const int entry = tightest(note.start, note.start + third);
        const int exit = tightest(note.end - third, note.end);
        if (exit < entry && exit == note.severity) {
            modifiers[c].push_back("tightens");
        } else if (entry < exit && entry == note.severity) {
            modifiers[c].push_back("opens");
        }
    }

    // Summits: inside or just before a corner they ride with it, otherwise they are notes.
    std::vector<PaceNote> notes;
    std::vector<bool> cautioned(corners.size(), false);
    for (const Summit& summit : Summits(course, height)) {
        bool withCorner = false;
        for (size_t c = 0; c < corners.size(); ++c) {
            if (!summit.jump && !withCorner && summit.s >= corners[c].start - kCrestIntoCorner &&
                summit.s <= corners[c].end &&
                std::find(modifiers[c].begin(), modifiers[c].end(), "crest") ==
                    modifiers[c].end()) {
                modifiers[c].push_back("over");
                modifiers[c].push_back("crest");
                withCorner = true;
            }
            const float after = corners[c].start - summit.s;
            if (after > 0.0f && after < kCautionAfterSummit) {
                cautioned[c] = true;
            }
        }
        if (!withCorner) {
            PaceNote note;
            note.kind = summit.jump ? NoteKind::Jump : NoteKind::Crest;
            note.start = summit.s;
            note.end = summit.s;
            note.words = {summit.jump ? "jump" : "crest"};
            notes.push_back(note);
        }
    }
    for (size_t c = 0; c < corners.size(); ++c) {
        PaceNote& note = corners[c];
        if (cautioned[c]) {
            note.words.push_back("caution");
        }
        note.words.push_back(note.direction < 0 ? "left" : "right");
        note.words.push_back(SeverityWord(note.severity));
        note.words.insert(note.words.end(), modifiers[c].begin(), modifiers[c].end());
        notes.push_back(note);
    }
    PaceNote start;
    start.kind = NoteKind::Start;
    start.words = {"start"};
    PaceNote finish;
    finish.kind = NoteKind::Finish;
    finish.start = course.length;
    finish.end = course.length;
    finish.words = {"finish"};
    notes.push_back(start);
    notes.push_back(finish);
    std::stable_sort(notes.begin(), notes.end(),
                     [](const PaceNote& a, const PaceNote& b) { return a.start < b.start; });

    // Links to the next note, or the distance to it where it is long.
    // The gap runs from where the last note so far has been passed: a jump inside a corner
    // leaves the road free only at the corner's exit.
    float passed = 0.0f;
    for (size_t i = 0; i + 1 < notes.size(); ++i) {
        passed = std::max(passed, notes[i].end);
        const float gap = notes[i + 1].start - passed;
        if (notes[i + 1].kind == NoteKind::Finish) {
            continue;
        }
        if (gap < kIntoGap) {
            notes[i].words.push_back("into");
        } else if (gap < kAndGap) {
            notes[i].words.push_back("and");
        } else if (gap >= 300.0f * kUnitsPerMetre) {
            notes[i].words.push_back("300");
        } else if (gap >= 200.0f * kUnitsPerMetre) {
            notes[i].words.push_back("200");
        } else if (gap >= 100.0f * kUnitsPerMetre) {
            notes[i].words.push_back("100");
        }
    }
    return notes;
}

}  // namespace

int SeverityForRadius(float radius) {
    for (int severity = 6; severity >= 2; --severity) {
        if (radius >= kSeverityRadius[severity]) {
            return severity;
        }
    }
    return 1;
}

std::vector<PaceNote> DerivePaceNotes(const Course& course, const RoadHeightFunction& height) {
    return DeriveNotes(course, height);
}

const std::vector<PaceNote>& ThePaceNotes() {
    static const std::vector<PaceNote> notes = DeriveNotes(TheCourse(), RoadHeight);
    return notes;
}

const std::vector<NoteWord>& NoteWords() {
    static const std::vector<NoteWord> words = {
        {"start", "start"},       {"finish", "finish"},   {"left", "left"},
        {"right", "right"},       {"one", "one"},         {"two", "two"},
        {"three", "three"},       {"four", "four"},       {"five", "five"},
        {"six", "six"},           {"long", "long"},       {"tightens", "tightens"},
        {"opens", "opens"},       {"over", "over"},       {"crest", "crest"},
        {"jump", "jump"},         {"caution", "caution"}, {"into", "into"},
        {"and", "and"},           {"100", "one hundred"}, {"200", "two hundred"},
        {"300", "three hundred"},
    };
    return words;
}

std::string PaceNotesText(const std::vector<int>& wordMs) {
    return PaceNotesText(TheCourse(), ThePaceNotes(), wordMs);
}

std::string PaceNotesText(const Course& course, const std::vector<PaceNote>& notes,
                          const std::vector<int>& wordMs) {
    std::string text =
        "# Pace notes of the course, read by the co-driver. Written by sabulor_assetgen; do not\n"
        "# edit by hand. Lengths and distances are world units, times milliseconds.\n"
        "#\n"
        "# length <units>           length of the route, once round from the start line\n"
        "# word <name> <ms>         a word of the calls: clip files/notes/<name>.wav, <ms> long\n"
        "# route <s> <x> <z>        the route's centre line in driving order, <s> along it from\n"
        "#                          the start line; the last point leads back to the first\n"
        "# note <start> <end> <words...>\n"
        "#                          a call for the stretch from <start> to <end> along the route,\n"
        "#                          in route order from the start gate to the finish. Grammar:\n"
        "#                          [caution] left|right one..six [long] [tightens|opens]\n"
        "#                          [over crest] [into|and|100|200|300], or crest|jump|start|\n"
        "#                          finish with the same links. Severity six is a kink taken\n"
        "#                          nearly flat out, one a hairpin; the tightest radius gives "
        "it:\n";
    char line[160];
    for (int severity = 6; severity >= 1; --severity) {
        if (severity > 1) {
            std::snprintf(line, sizeof line,
                          "#                            %d: radius %5.0f and more%s\n", severity,
                          kSeverityRadius[severity], severity == 6 ? " (below 14000)" : "");
        } else {
            std::snprintf(line, sizeof line, "#                            1: radius under %5.0f\n",
                          kSeverityRadius[2]);
        }
        text += line;
    }
    text +=
        "#                          into / and: the next note follows within 1500 / 3500 units;\n"
        "#                          100, 200, 300: at least that many metres to it (75 units a\n"
        "#                          metre).\n";
    std::snprintf(line, sizeof line, "length %.0f\n", course.length);
    text += line;
    const std::vector<NoteWord>& words = NoteWords();
    for (size_t i = 0; i < words.size(); ++i) {
        std::snprintf(line, sizeof line, "word %s %d\n", words[i].name,
                      i < wordMs.size() ? wordMs[i] : 0);
        text += line;
    }
    constexpr size_t kRouteStride = 8;  // about 200 units between route points
    for (size_t i = 0; i < course.line.size(); i += kRouteStride) {
        const RoadPoint& p = course.line[i];
        std::snprintf(line, sizeof line, "route %.0f %.0f %.0f\n", p.s, p.x, p.z);
        text += line;
    }
    for (const PaceNote& note : notes) {
        std::snprintf(line, sizeof line, "note %.0f %.0f", note.start, note.end);
        text += line;
        for (const std::string& word : note.words) {
            text += " " + word;
        }
        text += "\n";
    }
    return text;
}

}  // namespace assetgen
