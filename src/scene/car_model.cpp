// The rally car's model: read from its text file once, posed into a mover every frame it is
// drawn (body attitude, steered and rolling wheels, translucency).
#include <cmath>
#include <sstream>
#include <string>

#include "scene/scene.h"

namespace scene {

namespace {

constexpr float kRadPerDeg = 0.017453292f;
// Checked before each face is stored, so 512 faces are accepted and the 513th fails the parse.
constexpr size_t kMaxFaces = 512;
constexpr float kMaxCoordinate = 10000.0f;
// The car stands on the ground: its faces sort as if this much nearer, so that the terrain
// cells under it (400 across, their middles up to a cell nearer than the car's) are drawn
// before it instead of over its lower half.
constexpr float kStandLift = 500.0f;

// Turns a part name into its CarPart by its position in kNames, so that list must keep the enum's
// order: "wheel-fl" at index 2 becomes WheelFL. An unknown name returns false and leaves *part as
// it was.
bool PartOf(const std::string& name, CarPart* part) {
    static const char* const kNames[] = {"body",     "window",   "wheel-fl",
                                         "wheel-fr", "wheel-rl", "wheel-rr"};
    for (int k = 0; k < 6; ++k) {
        if (name == kNames[k]) {
            *part = static_cast<CarPart>(k);
            return true;
        }
    }
    return false;
}

// A missing or malformed number fails the read, and infinities, NaN and magnitudes above 10000 are
// refused after it. *v may already be overwritten when this returns false.
bool Coordinate(std::istringstream& in, float* v) {
    return static_cast<bool>(in >> *v) && std::isfinite(*v) && std::fabs(*v) <= kMaxCoordinate;
}

}  // namespace

// Builds into a local model and moves it out only at the very end, so a failed parse leaves *model
// untouched. *why is written only on failure.
bool ParseCarModel(const std::string& text, CarModel* model, std::string* why) {
    CarModel read;
    std::istringstream lines(text);
    std::string line;
    bool header = false;
    bool ended = false;
    int wheels = 0;
    int number = 0;
    // Captures by reference, so the message carries the line number current at the call. It
    // returns false so that callers can return its result directly.
    auto fail = [&](const std::string& reason) {
        *why = "line " + std::to_string(number) + ": " + reason;
        return false;
    };
    while (std::getline(lines, line)) {
        // Counted before blank and comment lines are skipped, so reported numbers match the file
        // as an editor shows it.
        ++number;
        // getline strips only the newline; with CRLF endings a blank line would otherwise still
        // hold a '\r' and not be skipped.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // Comes after the skip above, so blank lines and # comments may still follow the end line.
        if (ended) {
            return fail("text after end");
        }
        std::istringstream in(line);
        std::string word;
        in >> word;
        if (!header) {
            int version = 0;
            if (word != "sabulor-car" || !(in >> version) || version != 1) {
                return fail("not a car model of version 1");
            }
            header = true;
        } else if (word == "texture") {
            continue;  // the sheet's name and size, for people reading the file
        } else if (word == "wheel") {
            std::string name;
            CarPart part = CarPart::Body;
            in >> name;
            // PartOf also knows "body" and "window"; both sort below WheelFL in the enum and are
            // refused here.
            if (!PartOf(name, &part) || part < CarPart::WheelFL) {
                return fail("unknown wheel \"" + name + "\"");
            }
            SceneVertex& c = read.wheelCentres[static_cast<int>(part) - 2];
            if (!Coordinate(in, &c.x) || !Coordinate(in, &c.y) || !Coordinate(in, &c.z)) {
                return fail("bad wheel centre");
            }
            // One bit per wheel, 1, 2, 4 and 8 from front left to rear right. A repeated wheel
            // line overwrites its centre and sets the same bit, so it cannot stand in for a
            // missing one.
            wheels |= 1 << (static_cast<int>(part) - 2);
            // The model's origin is on the ground, so a centre's height serves as the radius. The
            // last wheel line with a height above 1 wins; otherwise the default of 36 stays.
            read.wheelRadius = c.y > 1.0f ? c.y : read.wheelRadius;
        } else if (word == "face") {
            CarModelFace face;
            std::string name;
            in >> name;
            if (!PartOf(name, &face.part)) {
                return fail("unknown part \"" + name + "\"");
            }
            if (!Coordinate(in, &face.lift)) {
                return fail("bad lift");
            }
            for (SceneVertex& p : face.corners) {
                if (!Coordinate(in, &p.x) || !Coordinate(in, &p.y) || !Coordinate(in, &p.z)) {
                    return fail("bad corner");
                }
            }
            for (int32_t& v : face.textureRect) {
                if (!(in >> v) || v < 0 || v > 4096) {
                    return fail("bad texture rectangle");
                }
            }
            if (read.faces.size() >= kMaxFaces) {
                return fail("more than " + std::to_string(kMaxFaces) + " faces");
            }
            read.faces.push_back(face);
        } else if (word == "end") {
            ended = true;
            continue;
        } else {
            return fail("unknown line \"" + word + "\"");
        }
        // Reached after header, wheel and face lines: a fifth rectangle number on a face line, for
        // example, is an error.
        std::string extra;
        if (in >> extra) {
            return fail("more than the line should hold");
        }
    }
    if (!header) {
        *why = "empty";
        return false;
    }
    if (!ended) {
        return fail("no end line (cut short?)");
    }
    // 15 is 1 + 2 + 4 + 8, all four wheels seen.
    if (wheels != 15) {
        *why = "a wheel line is missing";
        return false;
    }
    *model = std::move(read);
    return true;
}

// Turns each corner in a fixed order: wheel roll, steer, wheel centre, body pitch, body roll,
// heading, then world position. Rotations do not commute, so reordering the steps changes the
// pose.
void PoseCarModel(const CarModel& model, const CarModelPose& pose, int quadId, Mover& mover) {
    const float sh = std::sin(pose.heading * kRadPerDeg);
    const float ch = std::cos(pose.heading * kRadPerDeg);
    const float sp = std::sin(pose.pitch * kRadPerDeg);
    const float cp = std::cos(pose.pitch * kRadPerDeg);
    const float sr = std::sin(pose.roll * kRadPerDeg);
    const float cr = std::cos(pose.roll * kRadPerDeg);
    const float sw = std::sin(pose.wheelTurn * kRadPerDeg);
    const float cw = std::cos(pose.wheelTurn * kRadPerDeg);
    const float ss = std::sin(pose.steer * kRadPerDeg);
    const float cs = std::cos(pose.steer * kRadPerDeg);
    const size_t count = model.faces.size();
    // Faces share no vertices: face i owns the four from i * 4. Resizing keeps the capacity, so
    // posing the same model again needs no new storage, and the loop overwrites every element.
    mover.vertices.resize(count * 4);
    mover.faces.resize(count);
    mover.lifts.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const CarModelFace& source = model.faces[i];
        const int part = static_cast<int>(source.part);
        const bool wheel = part >= static_cast<int>(CarPart::WheelFL);
        const bool front = part == static_cast<int>(CarPart::WheelFL) ||
                           part == static_cast<int>(CarPart::WheelFR);
        for (int k = 0; k < 4; ++k) {
            float x = source.corners[k].x;
            float y = source.corners[k].y;
            float z = source.corners[k].z;
            if (wheel) {
                // Rolling about the axle, steering about the upright, then to the wheel's place.
                const float ry = y * cw - z * sw;
                // Needs the y from before the roll, hence the temporaries. At a wheelTurn of 90, a
                // point at y 0, z 36 goes to y -36, z 0: the wheel's front edge moves down, as in
                // driving forward.
                const float rz = z * cw + y * sw;
                y = ry;
                z = rz;
                if (front) {
                    // At a steer of 90, a point at z 36 goes to x 36, the car's right. Steering
                    // after the roll turns the axle with the wheel.
                    const float sx = x * cs + z * ss;
                    const float sz = -x * ss + z * cs;
                    x = sx;
                    z = sz;
                }
                // Added before the body attitude, so the wheels pitch and roll together with the
                // body.
                const SceneVertex& c = model.wheelCentres[part - 2];
                x += c.x;
                y += c.y;
                z += c.z;
            }
            // Body attitude: pitch about the car's x axis, roll about its z axis.
            const float py = y * cp - z * sp;
            const float pz = z * cp + y * sp;
            const float rx = x * cr - py * sr;
            const float ry = py * cr + x * sr;
            SceneVertex& out = mover.vertices[i * 4 + static_cast<size_t>(k)];
            // At heading 90 a point 100 ahead lands at pose.x + 100. Pitch and roll pivot about
            // the origin on the ground, which itself lands exactly on the pose's position.
            out.x = pose.x + rx * ch + pz * sh;
            out.y = pose.y + ry;
            out.z = pose.z - rx * sh + pz * ch;
        }
        SceneFace& face = mover.faces[i];
        // The mover is reused between frames, so the reset clears whatever the slot held before.
        face = SceneFace{};
        // The render pass takes corners 1, 2, 3, 4 as top-left, top-right, bottom-right,
        // bottom-left.
        face.corner1 = static_cast<int32_t>(i * 4);
        face.corner2 = static_cast<int32_t>(i * 4 + 1);
        face.corner3 = static_cast<int32_t>(i * 4 + 2);
        face.corner4 = static_cast<int32_t>(i * 4 + 3);
        face.quadId = quadId;
        face.faceType = QuadFace;
        face.transparency = pose.transparency;
        face.hasTextureRect = 1;
        for (int k = 0; k < 4; ++k) {
            face.textureRect[k] = source.textureRect[k];
        }
        // The face's own lift still orders the car's faces among themselves, since all get the
        // same extra: a lift of 5 becomes 505.
        mover.lifts[i] = source.lift + kStandLift;
    }
}

}  // namespace scene
