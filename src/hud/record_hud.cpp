// The record parts of the driving HUD: the record line ("R") and the checkpoint counter under
// the lap times, the one message of the band at the top of the view, and the checkpoint dots,
// the start line and the record's ghost on the map. Called by DrawHud while driving. Texts are
// built in fixed buffers: nothing here allocates per frame.
#include <cstdio>
#include <cstring>

#include "course/course.h"
#include "frame/frame.h"
#include "hud/hud.h"
#include "platform/platform.h"
#include "race/race.h"
#include "view/view.h"

namespace hud {

// Short enough for the string's own buffer: assigning them never allocates.

namespace {

constexpr int kPanelQuad = frame::kFadeQuad;  // the fade overlay, also the dark panels
constexpr int kPanelAlpha = 125;
constexpr int kPanelWidth = 320;
constexpr int kLineHeight = 45;    // the lap lines' spacing
constexpr int kRecordLineY = 191;  // baselines under B at 146
constexpr int kCounterLineY = 236;
constexpr int kPanelLeftInset = 303;  // first glyph's left edge, as the lap lines (x 721)
constexpr float kPanelTextSize = 36.0f;

// The message band: y 84 to 124, centred on x 512, and no wider than the room left of the
// lap-time panel (x 704), so a long message is drawn smaller rather than under the panel.
constexpr int kBandTop = 84;
constexpr int kBandHeight = 40;
constexpr int kBandCentreX = 512;
constexpr float kBandMaxWidth = 360.0f;
constexpr int kBandPadding = 10;
constexpr float kMessageSize = 32.0f;
constexpr float kMessageAdvance = 26.0f;  // at size 36: closer than the lap lines' 30
constexpr int kBandAlpha = 200;           // darker than the lap panel: red on a red banner

// World units per pixel of the course map.
constexpr float kMapScale =
    static_cast<float>(course::kWorldSize) / static_cast<float>(course::kCourseMapPixels);
constexpr float kMapLeft = 20.0f;
constexpr float kMapBottom = 148.0f;
constexpr uint32_t kShadow = 0x80000000u;                      // black, blended at 128 / 255
constexpr uint32_t kDotColour = 255 + 40 * 256 + 200 * 65536;  // pink: not car, ghost or sand
constexpr uint32_t kStartColour = 255 + 255 * 256 + 255 * 65536;
constexpr uint32_t kGhostColour = 0 + 220 * 256 + 255 * 65536;  // cyan, as the record line
constexpr int32_t kBlinkMs = 250;                               // missed dots: on, off, on ...

// A message as drawn: up to two runs of text in their own styles.
struct Run {
    char text[28] = {};
    int length = 0;
    int style = kSheetWhite;
};
struct ComposedMessage {
    int32_t serial = -1;
    Run runs[2];
    int runCount = 0;
    int chars = 0;
    float size = kMessageSize;
};
// The message last composed: a memo of its serial, which no two messages share.
ComposedMessage composed;

void SetRun(Run& run, const char* text, int style) {
    std::snprintf(run.text, sizeof run.text, "%s", text);
    run.length = static_cast<int>(std::strlen(run.text));
    run.style = style;
}

// Texts of the message kinds; the one rule: a newer message replaces the older one.
void Compose(const race::RaceMessage& message) {
    composed = ComposedMessage{};
    composed.serial = message.serial;
    char delta[16] = {};
    FormatDelta(message.deltaMs, delta);
    const int deltaStyle = message.deltaMs <= 0 ? kSheetGreen : kSheetRed;
    switch (message.kind) {
        case race::MessageKind::Split:
        case race::MessageKind::Lap:
            SetRun(composed.runs[0], delta, deltaStyle);
            composed.runCount = 1;
            break;
        case race::MessageKind::NewRecord:
            SetRun(composed.runs[0], message.hasDelta != 0 ? "NEW RECORD " : "NEW RECORD",
                   kSheetGold);
            SetRun(composed.runs[1], delta, kSheetGreen);
            composed.runCount = message.hasDelta != 0 ? 2 : 1;
            break;
        case race::MessageKind::Missed: {
            char text[28] = {};
            std::snprintf(text, sizeof text, "%d %s", message.count,
                          message.count == 1 ? "CHECKPOINT MISSED" : "CHECKPOINTS MISSED");
            SetRun(composed.runs[0], text, kSheetRed);
            composed.runCount = 1;
            break;
        }
        case race::MessageKind::RecordNotSaved:
            SetRun(composed.runs[0], "RECORD NOT SAVED", kSheetRed);
            composed.runCount = 1;
            break;
        case race::MessageKind::Medal: {
            // "GOLD MEDAL" and the target the lap beat.
            char text[28] = {};
            std::snprintf(text, sizeof text, "%s MEDAL ",
                          save::MedalName(static_cast<save::Medal>(message.count)));
            SetRun(composed.runs[0], text, kSheetGold);
            SetRun(composed.runs[1], FormatLapTime(message.lapMs).c_str(), kSheetGreen);
            composed.runCount = 2;
            break;
        }
        case race::MessageKind::Validated:
            SetRun(composed.runs[0], "COURSE VALIDATED, AUTHOR ", kSheetGold);
            SetRun(composed.runs[1], FormatLapTime(message.lapMs).c_str(), kSheetGreen);
            composed.runCount = 2;
            break;
        case race::MessageKind::None:
            break;
    }
    for (int i = 0; i < composed.runCount; ++i) {
        composed.chars += composed.runs[i].length;
    }
    // Shrink a long message to the band's width.
    composed.size = kMessageSize;
    const float width =
        SheetTextWidth(static_cast<size_t>(composed.chars), composed.size, kMessageAdvance);
    if (width > kBandMaxWidth) {
        composed.size = kMessageSize * kBandMaxWidth / width;
    }
}

bool MessageShown(const race::LapRecording& recording, int32_t now) {
    const race::RaceMessage& message = recording.message;
    return message.kind != race::MessageKind::None &&
           static_cast<uint32_t>(now - message.startTick) < static_cast<uint32_t>(race::kMessageMs);
}

void MapPoint(float x, float z, float* mx, float* my) {
    *mx = x / kMapScale + kMapLeft;
    *my = kMapBottom - z / kMapScale;
}

// A filled square of side `side` centred on the map point, over a shadow one pixel wider.
void MapSquare(float x, float z, int side, uint32_t colour) {
    float mx = 0.0f;
    float my = 0.0f;
    MapPoint(x, z, &mx, &my);
    const int left = view::Round(mx) - side / 2;
    const int top = view::Round(my) - side / 2;
    platform::FillBox(left - 1, top - 1, side + 2, side + 2, kShadow);
    platform::FillBox(left, top, side, side, colour);
}

// A plus sign of span `span` and arms `arm` wide centred on the map point, over its shadow: the
// ghost, told from the square dots by its shape as well as its colour.
void MapCross(float x, float z, int span, int arm, uint32_t colour) {
    float mx = 0.0f;
    float my = 0.0f;
    MapPoint(x, z, &mx, &my);
    const int cx = view::Round(mx);
    const int cy = view::Round(my);
    platform::FillBox(cx - span / 2 - 1, cy - arm / 2 - 1, span + 2, arm + 2, kShadow);
    platform::FillBox(cx - arm / 2 - 1, cy - span / 2 - 1, arm + 2, span + 2, kShadow);
    platform::FillBox(cx - span / 2, cy - arm / 2, span, arm, colour);
    platform::FillBox(cx - arm / 2, cy - span / 2, arm, span, colour);
}

}  // namespace

void FormatDelta(int32_t deltaMs, char* out) {
    const int32_t size = deltaMs < 0 ? -deltaMs : deltaMs;
    const std::string time = FormatLapTime(size);  // seven characters: no heap
    out[0] = deltaMs <= 0 ? '-' : '+';
    std::memcpy(out + 1, time.c_str(), time.size() + 1);
}

void DrawRecordLines(const HudFrame& frame, int w) {
    const race::Track& track = frame.world.track;
    Texts& texts = frame.texts;
    if (!platform::QuadExists(kSheetQuad)) {
        return;  // without its glyph sheet the record part of the panel is left out
    }
    const bool counter = frame.race.lapTimer.raceStarted == 1 && track.checkpoints.size() > 1;
    const int lines = counter ? 2 : 1;
    platform::SetQuadSize(kPanelQuad, kPanelWidth, kLineHeight * lines);
    platform::DrawQuad(kPanelQuad, w - kPanelWidth, kRecordLineY - 21, kPanelAlpha);
    platform::SetQuadSize(kPanelQuad, w, view::display.height);

    char text[24] = {};
    const int32_t recordMs = frame.race.recording.record.lapMs;
    if (recordMs > 0) {
        std::snprintf(text, sizeof text, "R %s", FormatLapTime(recordMs).c_str());
    } else {
        std::snprintf(text, sizeof text, "R --:--.-");
    }
    texts.record.assign(text);
    DrawSheetText(texts.record, w - kPanelLeftInset, kRecordLineY, kPanelTextSize, kSheetCyan, 255);
    texts.counter.clear();
    if (counter) {
        std::snprintf(text, sizeof text, "CP %d/%d", race::PassedCheckpoints(track),
                      static_cast<int>(track.checkpoints.size()) - 1);
        texts.counter.assign(text);
        DrawSheetText(texts.counter, w - kPanelLeftInset, kCounterLineY, kPanelTextSize,
                      kSheetWhite, 255);
    }
}

void DrawMessageBand(const race::LapRecording& recording, int w, int32_t now) {
    if (!MessageShown(recording, now) || !platform::QuadExists(kSheetQuad)) {
        return;
    }
    if (composed.serial != recording.message.serial) {
        Compose(recording.message);
    }
    const float s = composed.size;
    const float width = SheetTextWidth(static_cast<size_t>(composed.chars), s, kMessageAdvance);
    const int left = view::Round(static_cast<float>(kBandCentreX) - width / 2.0f);
    // A dark panel behind the text keeps it readable over sky and sand alike.
    platform::SetQuadSize(kPanelQuad, view::Round(width) + 2 * kBandPadding, kBandHeight);
    platform::DrawQuad(kPanelQuad, left - kBandPadding, kBandTop, kBandAlpha);
    platform::SetQuadSize(kPanelQuad, w, view::display.height);

    const int bottom = view::Round(static_cast<float>(kBandTop + kBandHeight / 2) + s / 2.0f);
    float x = static_cast<float>(left);
    for (int i = 0; i < composed.runCount; ++i) {
        const Run& run = composed.runs[i];
        DrawSheetText(std::string_view(run.text, static_cast<size_t>(run.length)), view::Round(x),
                      bottom, s, run.style, 255, kMessageAdvance);
        x += static_cast<float>(run.length) * s * kMessageAdvance / 36.0f;
    }
}

void DrawCourseMarks(const HudFrame& frame) {
    const race::Track& track = frame.world.track;
    const int32_t now = frame.now;
    const race::Race& race = frame.race;
    const std::vector<race::Checkpoint>& checkpoints = track.checkpoints;
    if (checkpoints.empty()) {
        return;
    }
    const race::LapRecording& recording = race.recording;
    const uint32_t sinceMissed = static_cast<uint32_t>(now - recording.missedTick);
    const bool blinkOff = recording.missedShown != 0 &&
                          sinceMissed < static_cast<uint32_t>(race::kMessageMs) &&
                          (sinceMissed / kBlinkMs) % 2 == 1;

    MapSquare(checkpoints[0].x, checkpoints[0].z, 5, kStartColour);
    if (!blinkOff) {
        for (size_t i = 1; i < checkpoints.size(); ++i) {
            if (checkpoints[i].passed == 0) {
                MapSquare(checkpoints[i].x, checkpoints[i].z, 4, kDotColour);
            }
        }
    }
    float gx = 0.0f;
    float gz = 0.0f;
    if (race.play.ghostMode != race::GhostMode::Off && race.lapTimer.raceStarted == 1 &&
        race::GhostAt(recording, race::CurrentLapMs(race, race::RaceNow(race.lapTimer)), &gx,
                      &gz)) {
        MapCross(gx, gz, 9, 3, kGhostColour);  // under the car's marker, drawn next
    }
}

std::string MessageText(const race::LapRecording& recording, int32_t now) {
    if (!MessageShown(recording, now)) {
        return std::string();
    }
    if (composed.serial != recording.message.serial) {
        Compose(recording.message);
    }
    std::string text;
    for (int i = 0; i < composed.runCount; ++i) {
        text += composed.runs[i].text;
    }
    return text;
}

}  // namespace hud
