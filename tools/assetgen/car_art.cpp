// The rally car: a texture sheet (car.bmp, magenta keyed) in the cockpit's colours and the
// low-poly model of textured quads that the game poses each frame (car.txt). Every face lists
// its corners top-left, top-right, bottom-right, bottom-left as seen from outside the car, so
// the game's back-face test keeps exactly the faces turned towards the camera.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "art.h"
#include "assetgen.h"

namespace assetgen {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
const Rgb kMagenta{255.0f, 0.0f, 255.0f};
// The cockpit's colours: the dark hood and pillars, the dash's warm grey, the needles' red.
const Rgb kBody{54.0f, 50.0f, 50.0f};
const Rgb kBodyLight{78.0f, 72.0f, 66.0f};
const Rgb kStripe{210.0f, 40.0f, 30.0f};
const Rgb kGlass{40.0f, 54.0f, 66.0f};
const Rgb kGlassLight{96.0f, 120.0f, 138.0f};
const Rgb kRubber{26.0f, 24.0f, 24.0f};
const Rgb kRim{170.0f, 166.0f, 158.0f};
const Rgb kPlate{238.0f, 236.0f, 226.0f};

// Texture rectangles of the sheet (x, y, width, height).
struct Rect {
    int x, y, w, h;
};
constexpr Rect kSide{0, 0, 256, 64};          // body side: door with the number, stripe, arches
constexpr Rect kFront{0, 64, 128, 48};        // grille and headlights
constexpr Rect kRear{128, 64, 128, 48};       // tail lights and plate
constexpr Rect kTop{0, 112, 128, 64};         // bonnet and boot with the stripe
constexpr Rect kRoofSheet{128, 112, 64, 64};  // roof with the number
constexpr Rect kWindow{0, 176, 128, 40};      // glass with a sheen
constexpr Rect kWheel{192, 112, 64, 64};      // tyre and rim, round on magenta
constexpr Rect kTread{128, 176, 32, 32};      // tyre tread
constexpr Rect kUnder{160, 176, 32, 32};      // dark underside

void DrawSheet(Canvas& c) {
    // Side: body colour, a lighter belt, the red stripe, a door with the number plate.
    FillRect(c, kSide.x, kSide.y, kSide.x + kSide.w, kSide.y + kSide.h, kBody);
    FillRect(c, 0, 4, 256, 10, kBodyLight);
    FillRect(c, 0, 40, 256, 48, kStripe);
    ThickLine(c, 92.0f, 2.0f, 92.0f, 62.0f, 2.0f, Rgb{24, 22, 22});
    ThickLine(c, 164.0f, 2.0f, 164.0f, 62.0f, 2.0f, Rgb{24, 22, 22});
    FillCircle(c, 128.0f, 24.0f, 17.0f, kPlate);
    TextStyle number;
    number.pointSize = 24;
    number.fill = Rgb{20, 18, 18};
    number.fillBottom = Rgb{20, 18, 18};
    DrawText(c, "7", 128.0f, 24.0f, 0, number);
    FillRect(c, 150, 16, 158, 19, Rgb{150, 140, 120});  // door handle
    // Front: grille and two headlights.
    FillRect(c, kFront.x, kFront.y, kFront.x + kFront.w, kFront.y + kFront.h, kBody);
    FillRect(c, 34, 84, 94, 104, Rgb{20, 20, 22});
    for (int x = 38; x < 92; x += 6) {
        FillRect(c, x, 86, x + 2, 102, Rgb{60, 58, 56});
    }
    FillCircle(c, 16.0f, 84.0f, 10.0f, Rgb{240, 236, 210});
    FillCircle(c, 112.0f, 84.0f, 10.0f, Rgb{240, 236, 210});
    FillRect(c, 0, 104, 128, 112, kStripe);
    // Rear: tail lights, plate.
    FillRect(c, kRear.x, kRear.y, kRear.x + kRear.w, kRear.y + kRear.h, kBody);
    FillRect(c, 132, 74, 156, 86, Rgb{190, 24, 20});
    FillRect(c, 228, 74, 252, 86, Rgb{190, 24, 20});
    FillRect(c, 168, 90, 216, 102, kPlate);
    FillRect(c, 128, 104, 256, 112, kStripe);
    // Bonnet and boot: body with the stripe along the middle.
    FillRect(c, kTop.x, kTop.y, kTop.x + kTop.w, kTop.y + kTop.h, kBody);
    FillRect(c, 52, 112, 76, 176, kStripe);
    // Roof: the number again, for the helicopter.
    FillRect(c, kRoofSheet.x, kRoofSheet.y, kRoofSheet.x + kRoofSheet.w,
             kRoofSheet.y + kRoofSheet.h, kBody);
    FillCircle(c, 160.0f, 144.0f, 22.0f, kPlate);
    TextStyle roofNumber = number;
    roofNumber.pointSize = 30;
    DrawText(c, "7", 160.0f, 144.0f, 0, roofNumber);
    // Glass: a dark pane with a diagonal sheen and a rim in the body colour.
    FillRect(c, kWindow.x, kWindow.y, kWindow.x + kWindow.w, kWindow.y + kWindow.h, kBody);
    FillRect(c, 3, 179, 125, 213, kGlass);
    ThickLine(c, 30.0f, 212.0f, 60.0f, 180.0f, 10.0f, kGlassLight, 0.5f);
    // Wheel: tyre, rim and five spokes so that its turning shows.
    // Dark round the tyre, so its edge blends into no pink; keyed after drawing.
    FillRect(c, kWheel.x, kWheel.y, kWheel.x + kWheel.w, kWheel.y + kWheel.h, kRubber);
    const float cx = 224.0f;
    const float cy = 144.0f;
    FillCircle(c, cx, cy, 31.0f, kRubber);
    FillCircle(c, cx, cy, 19.0f, kRim);
    FillCircle(c, cx, cy, 15.0f, Rgb{90, 88, 84});
    for (int k = 0; k < 5; ++k) {
        const float a = static_cast<float>(k) * 2.0f * kPi / 5.0f;
        ThickLine(c, cx, cy, cx + std::sin(a) * 17.0f, cy - std::cos(a) * 17.0f, 4.0f, kRim);
    }
    FillCircle(c, cx, cy, 4.0f, Rgb{40, 38, 36});
    // Tread and underside.
    FillRect(c, kTread.x, kTread.y, kTread.x + kTread.w, kTread.y + kTread.h, kRubber);
    for (int y = kTread.y; y < kTread.y + kTread.h; y += 8) {
        FillRect(c, kTread.x, y, kTread.x + kTread.w, y + 3, Rgb{44, 42, 40});
    }
    FillRect(c, kUnder.x, kUnder.y, kUnder.x + kUnder.w, kUnder.y + kUnder.h, Rgb{22, 20, 20});
}

struct P3 {
    float x, y, z;
};

// One face of the model in the file's words.
struct ModelFace {
    std::string part;
    int lift;  // drawn as if this much nearer: parts that stand proud of the face behind them
    P3 c[4];
    Rect r;
};

void Add(std::vector<ModelFace>& faces, const char* part, int lift, P3 tl, P3 tr, P3 br, P3 bl,
         Rect r) {
    faces.push_back(ModelFace{part, lift, {tl, tr, br, bl}, r});
}

// Sub-rectangle of r: the columns from u0 to u1 of 1.
Rect Columns(Rect r, float u0, float u1) {
    const int x0 = r.x + static_cast<int>(std::lround(u0 * static_cast<float>(r.w)));
    const int x1 = r.x + static_cast<int>(std::lround(u1 * static_cast<float>(r.w)));
    return Rect{x0, r.y, x1 - x0, r.h};
}

// Signed side of q against the plane through p1, p2, p3, normal (p1 - p2) x (p3 - p2): the
// game's back-face test, so the writer can check each face's winding.
float PlaneSide(P3 p1, P3 p2, P3 p3, P3 q) {
    const float ax = p1.x - p2.x, ay = p1.y - p2.y, az = p1.z - p2.z;
    const float bx = p3.x - p2.x, by = p3.y - p2.y, bz = p3.z - p2.z;
    const float nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
    return nx * (q.x - p2.x) + ny * (q.y - p2.y) + nz * (q.z - p2.z);
}

// Body and cabin. Units: the car is 420 long, 180 wide, its roof 160 above the ground; +z is
// forward, +x right, y up, the origin on the ground under the car's middle.
void BuildBody(std::vector<ModelFace>& f) {
    constexpr float kHalfW = 88.0f;
    constexpr float kBottom = 24.0f;
    constexpr float kBelt = 86.0f;
    constexpr float kFrontZ = 210.0f;
    constexpr float kRearZ = -205.0f;
    // Sides in three sections, so each sorts near the wheel it covers.
    const float cuts[4] = {kRearZ, -90.0f, 90.0f, kFrontZ};
    for (int s = 0; s < 3; ++s) {
        const float z0 = cuts[s];
        const float z1 = cuts[s + 1];
        const float u0 = (z0 - kRearZ) / (kFrontZ - kRearZ);
        const float u1 = (z1 - kRearZ) / (kFrontZ - kRearZ);
        // The right side seen from outside has the front on the viewer's right, the left
        // side on the viewer's left; the sheet is read left to right either way.
        Add(f, "body", 0, {kHalfW, kBelt, z0}, {kHalfW, kBelt, z1}, {kHalfW, kBottom, z1},
            {kHalfW, kBottom, z0}, Columns(kSide, u0, u1));
        Add(f, "body", 0, {-kHalfW, kBelt, z1}, {-kHalfW, kBelt, z0}, {-kHalfW, kBottom, z0},
            {-kHalfW, kBottom, z1}, Columns(kSide, 1.0f - u1, 1.0f - u0));
    }
    // Nose and tail.
    Add(f, "body", 0, {kHalfW, kBelt, kFrontZ}, {-kHalfW, kBelt, kFrontZ},
        {-kHalfW, kBottom, kFrontZ}, {kHalfW, kBottom, kFrontZ}, kFront);
    Add(f, "body", 0, {-kHalfW, kBelt, kRearZ}, {kHalfW, kBelt, kRearZ}, {kHalfW, kBottom, kRearZ},
        {-kHalfW, kBottom, kRearZ}, kRear);
    // Underside, seen over a crest.
    Add(f, "body", 0, {-kHalfW, kBottom, kRearZ}, {kHalfW, kBottom, kRearZ},
        {kHalfW, kBottom, kFrontZ}, {-kHalfW, kBottom, kFrontZ}, kUnder);

    // Cabin: windscreen, roof, rear window, side windows.
    constexpr float kRoof = 160.0f;
    constexpr float kScreenBase = 70.0f;  // z where the windscreen meets the bonnet
    constexpr float kRoofFront = -5.0f;
    constexpr float kRoofRear = -95.0f;
    constexpr float kRearBase = -140.0f;
    constexpr float kCabinW = 80.0f;
    constexpr float kRoofW = 70.0f;
    // Bonnet and boot lids.
    Add(f, "body", 0, {-kHalfW, kBelt, kFrontZ}, {kHalfW, kBelt, kFrontZ},
        {kHalfW, kBelt, kScreenBase}, {-kHalfW, kBelt, kScreenBase}, Columns(kTop, 0.0f, 1.0f));
    Add(f, "body", 0, {-kHalfW, kBelt, kRearBase}, {kHalfW, kBelt, kRearBase},
        {kHalfW, kBelt, kRearZ}, {-kHalfW, kBelt, kRearZ}, Columns(kTop, 0.0f, 1.0f));
    // The flat shoulders beside the cabin.
    Add(f, "body", 0, {kCabinW, kBelt, kScreenBase}, {kHalfW, kBelt, kScreenBase},
        {kHalfW, kBelt, kRearBase}, {kCabinW, kBelt, kRearBase}, kUnder);
    Add(f, "body", 0, {-kHalfW, kBelt, kScreenBase}, {-kCabinW, kBelt, kScreenBase},
        {-kCabinW, kBelt, kRearBase}, {-kHalfW, kBelt, kRearBase}, kUnder);
    Add(f, "window", 0, {kRoofW, kRoof, kRoofFront}, {-kRoofW, kRoof, kRoofFront},
        {-kCabinW, kBelt, kScreenBase}, {kCabinW, kBelt, kScreenBase}, kWindow);
    Add(f, "body", 0, {-kRoofW, kRoof, kRoofFront}, {kRoofW, kRoof, kRoofFront},
        {kRoofW, kRoof, kRoofRear}, {-kRoofW, kRoof, kRoofRear}, kRoofSheet);
    Add(f, "window", 0, {-kRoofW, kRoof, kRoofRear}, {kRoofW, kRoof, kRoofRear},
        {kCabinW, kBelt, kRearBase}, {-kCabinW, kBelt, kRearBase}, kWindow);
    Add(f, "window", 0, {kRoofW, kRoof, kRoofRear}, {kRoofW, kRoof, kRoofFront},
        {kCabinW, kBelt, kScreenBase}, {kCabinW, kBelt, kRearBase}, kWindow);
    Add(f, "window", 0, {-kRoofW, kRoof, kRoofFront}, {-kRoofW, kRoof, kRoofRear},
        {-kCabinW, kBelt, kRearBase}, {-kCabinW, kBelt, kScreenBase}, kWindow);
}

// A wheel about its own centre: the outer side (a round picture on the keyed square) and an
// octagon of tread. side is +1 for the right-hand wheels.
void BuildWheel(std::vector<ModelFace>& f, const char* part, float side) {
    constexpr float kRadius = 36.0f;
    constexpr float kHalfWidth = 13.0f;
    const float out = side * kHalfWidth;
    const float in = -side * kHalfWidth;
    // The outer side stands proud of the body side behind it.
    if (side > 0.0f) {
        Add(f, part, 40, {out, kRadius, -kRadius}, {out, kRadius, kRadius},
            {out, -kRadius, kRadius}, {out, -kRadius, -kRadius}, kWheel);
    } else {
        Add(f, part, 40, {out, kRadius, kRadius}, {out, kRadius, -kRadius},
            {out, -kRadius, -kRadius}, {out, -kRadius, kRadius}, kWheel);
    }
    // Tread: eight quads round the axle (x), each seen from outside.
    constexpr int kSegments = 8;
    const float r = kRadius * 0.96f;  // just inside the picture's rim
    for (int k = 0; k < kSegments; ++k) {
        const float a0 = 2.0f * kPi * static_cast<float>(k) / kSegments;
        const float a1 = 2.0f * kPi * static_cast<float>(k + 1) / kSegments;
        const P3 p0{0.0f, r * std::cos(a0), r * std::sin(a0)};
        const P3 p1{0.0f, r * std::cos(a1), r * std::sin(a1)};
        // The tread's pattern reads the same mirrored: the winding is chosen to face out.
        const P3 tl{out, p1.y, p1.z}, tr{in, p1.y, p1.z}, br{in, p0.y, p0.z}, bl{out, p0.y, p0.z};
        const P3 outside{0.0f, (p0.y + p1.y) * 20.0f, (p0.z + p1.z) * 20.0f};
        if (PlaneSide(tr, br, bl, outside) > 0.0f) {
            Add(f, part, 0, tr, tl, bl, br, kTread);
        } else {
            Add(f, part, 0, tl, tr, br, bl, kTread);
        }
    }
}

std::string FormatModel(const std::vector<ModelFace>& faces) {
    std::ostringstream out;
    out << "sabulor-car 1\n"
           "# The rally car, written by sabulor_assetgen. Units: +z forward, +x right, y up,\n"
           "# the origin on the ground under the car's middle. Wheel faces are about the\n"
           "# wheel's centre, given by its wheel line.\n"
           "# face <part> <lift> <x y z of corners 1..4> <texture x y w h>\n"
           "texture car.bmp 256 256\n"
           "wheel wheel-fl -84 36 138\n"
           "wheel wheel-fr 84 36 138\n"
           "wheel wheel-rl -84 36 -132\n"
           "wheel wheel-rr 84 36 -132\n";
    for (const ModelFace& face : faces) {
        out << "face " << face.part << ' ' << face.lift;
        for (const P3& p : face.c) {
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, " %.1f %.1f %.1f", p.x, p.y, p.z);
            out << buffer;
        }
        out << ' ' << face.r.x << ' ' << face.r.y << ' ' << face.r.w << ' ' << face.r.h << '\n';
    }
    out << "end\n";
    return out.str();
}

}  // namespace

bool WriteCar(const std::string& folder) {
    // Unused corners in the body colour, so no pink bleeds into a face's edge.
    Canvas sheet(256, 256, kBody);
    DrawSheet(sheet);
    AvoidKey(sheet, kMagenta);
    // The wheel picture's corners are the only keyed pixels.
    Canvas keyed = sheet;
    for (int y = kWheel.y; y < kWheel.y + kWheel.h; ++y) {
        for (int x = kWheel.x; x < kWheel.x + kWheel.w; ++x) {
            const float dx = static_cast<float>(x) + 0.5f - 224.0f;
            const float dy = static_cast<float>(y) + 0.5f - 144.0f;
            if (dx * dx + dy * dy > 31.0f * 31.0f) {
                keyed.Set(x, y, kMagenta);
            }
        }
    }
    bool ok = WriteBmp24(keyed, folder + "/car.bmp");

    std::vector<ModelFace> faces;
    BuildBody(faces);
    std::vector<ModelFace> wheels[2];
    BuildWheel(wheels[0], "x", -1.0f);
    BuildWheel(wheels[1], "x", 1.0f);
    const char* names[4] = {"wheel-fl", "wheel-fr", "wheel-rl", "wheel-rr"};
    for (int w = 0; w < 4; ++w) {
        for (ModelFace face : wheels[w % 2]) {
            face.part = names[w];
            faces.push_back(face);
        }
    }
    // Every face must turn its front outwards: seen from a point far out along the line from
    // the part's middle through the face's middle, the game's back-face test keeps it.
    for (ModelFace& face : faces) {
        const bool wheel = face.part.rfind("wheel", 0) == 0;
        const P3 centre = wheel ? P3{0.0f, 0.0f, 0.0f} : P3{0.0f, 80.0f, 0.0f};
        P3 mid{0.0f, 0.0f, 0.0f};
        for (const P3& p : face.c) {
            mid.x += p.x / 4.0f;
            mid.y += p.y / 4.0f;
            mid.z += p.z / 4.0f;
        }
        const P3 far{centre.x + (mid.x - centre.x) * 50.0f, centre.y + (mid.y - centre.y) * 50.0f,
                     centre.z + (mid.z - centre.z) * 50.0f};
        if (PlaneSide(face.c[1], face.c[2], face.c[3], far) > 0.0f) {
            std::fprintf(stderr, "car.txt: a %s face is turned inwards\n", face.part.c_str());
            ok = false;
        }
    }
    std::ofstream out(folder + "/car.txt", std::ios::binary | std::ios::trunc);
    out << FormatModel(faces);
    return ok && static_cast<bool>(out);
}

}  // namespace assetgen
