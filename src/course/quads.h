// The quads that draw the pictures every course's world loads: the shell's loading table binds
// each to the texture it loads, and the builders, the dust trail, the car, the HUD and the menu
// draw with them. Quad ids are the game's own names; the textures behind them are handles the
// platform hands out and the world frees.
#pragma once

namespace course {

constexpr int kPalmQuad = 4;
constexpr int kSmallPalmQuad = 5;
constexpr int kWallQuad = 15;
constexpr int kWallTopQuad = 16;
constexpr int kDustQuad = 17;
constexpr int kHouseQuad = 130;
constexpr int kPostQuad = 132;
constexpr int kFlagQuad = 133;        // the start flag; its picture also holds the menu's bars
constexpr int kCourseMapQuad = 134;   // the course's map in the HUD
constexpr int kCourseCardQuad = 136;  // the map of the course chosen on the course screen
constexpr int kCarQuad = 140;         // the rally car's sheet, every face of the car model
constexpr int kGaugeQuad = 141;       // the cockpit's picture again, its small gauges only
constexpr int kFontQuad = 188;
constexpr int kSheetQuad = 189;  // the message sheet
constexpr int kWheelQuad = 192;
constexpr int kCockpitQuad = 193;
constexpr int kNeedleQuad = 194;
constexpr int kNoteIconQuad = 195;   // the co-driver's icons, loaded with the notes
constexpr int kTerrainQuad = 2007;   // every terrain cell
constexpr int kFirstSkyQuad = 2100;  // the five sides' quads follow it, then the bottom's

}  // namespace course
