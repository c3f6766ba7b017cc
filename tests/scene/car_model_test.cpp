// The rally car's model: the generated car.txt reads back whole, every face turns its front
// outwards so the back-face test shows the car correctly from every side, the pose moves the
// body and the wheels as the car moves, and broken model files are refused with a reason.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "render/render.h"
#include "scene/scene.h"

namespace {

const std::string kModel = std::string(SABULOR_SOURCE_DIR) + "/files/car.txt";

std::string ReadModelText() {
    std::ifstream in(kModel, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

scene::CarModel Model() {
    scene::CarModel model;
    std::string why;
    EXPECT_TRUE(scene::ParseCarModel(ReadModelText(), &model, &why)) << why;
    return model;
}

scene::Point3 P(const scene::SceneVertex& v) {
    return scene::Point3{v.x, v.y, v.z};
}

// Faces of the posed car that the render pass would keep from an eye at (x, y, z).
std::vector<size_t> FacesSeenFrom(const scene::Mover& car, float x, float y, float z) {
    std::vector<size_t> seen;
    for (size_t i = 0; i < car.faces.size(); ++i) {
        const scene::SceneFace& f = car.faces[i];
        if (render::FacePlaneSide(P(car.vertices[f.corner2]), P(car.vertices[f.corner3]),
                                  P(car.vertices[f.corner4]), scene::Point3{x, y, z}) <= 0.0f) {
            seen.push_back(i);
        }
    }
    return seen;
}

TEST(CarModel, GeneratedModelIsWholeWithFourWheels) {
    const scene::CarModel model = Model();
    ASSERT_GE(model.faces.size(), 40u);
    int wheelFaces[4] = {};
    for (const scene::CarModelFace& face : model.faces) {
        const int part = static_cast<int>(face.part);
        if (part >= static_cast<int>(scene::CarPart::WheelFL)) {
            ++wheelFaces[part - 2];
        }
        // Every face maps a rectangle inside the 256 x 256 sheet.
        EXPECT_GT(face.textureRect[2], 0);
        EXPECT_LE(face.textureRect[0] + face.textureRect[2], 256);
        EXPECT_LE(face.textureRect[1] + face.textureRect[3], 256);
    }
    for (int w = 0; w < 4; ++w) {
        EXPECT_EQ(wheelFaces[w], wheelFaces[0]) << "wheel " << w;
        EXPECT_GT(wheelFaces[w], 4);
    }
    // Front wheels ahead of the rear ones, right ones to the right, all on the ground.
    EXPECT_GT(model.wheelCentres[0].z, 0.0f);
    EXPECT_LT(model.wheelCentres[2].z, 0.0f);
    EXPECT_GT(model.wheelCentres[1].x, 0.0f);
    EXPECT_LT(model.wheelCentres[0].x, 0.0f);
    EXPECT_FLOAT_EQ(model.wheelCentres[0].y, model.wheelRadius);
}

TEST(CarModel, FromEverySideTheNearFacesShowAndTheFarOnesDoNot) {
    const scene::CarModel model = Model();
    scene::Mover car;
    scene::PoseCarModel(model, scene::CarModelPose{}, 140, car);
    // A face is seen from an eye far out on the outward side of its plane; from the eye
    // mirrored through the car's middle, it is not. Checked for every face from all round.
    for (int yaw = 0; yaw < 360; yaw += 15) {
        for (float height : {60.0f, 400.0f, 3000.0f}) {
            const float x = std::sin(yaw * 0.0174533f) * 5000.0f;
            const float z = std::cos(yaw * 0.0174533f) * 5000.0f;
            const std::vector<size_t> seen = FacesSeenFrom(car, x, height, z);
            ASSERT_FALSE(seen.empty()) << yaw << " " << height;
            // The body's faces seen from here and from the opposite side never overlap: a
            // closed body shows each face from one side only.
            const std::vector<size_t> opposite = FacesSeenFrom(car, -x, 160.0f - height, -z);
            for (size_t i : seen) {
                if (model.faces[i].part == scene::CarPart::Body ||
                    model.faces[i].part == scene::CarPart::Window) {
                    EXPECT_EQ(std::count(opposite.begin(), opposite.end(), i), 0)
                        << "face " << i << " from yaw " << yaw << " height " << height;
                }
            }
        }
    }
    // From straight ahead the nose (the grille's rectangle) shows and the tail does not.
    struct Case {
        const char* side;
        float x, y, z;
        int shownRectY;   // the sheet's row of a face that must show
        int hiddenRectX;  // and the column of one that must not, in the same row
    };
    const Case cases[] = {
        {"ahead", 0.0f, 50.0f, 4000.0f, 64, 128},
        {"behind", 0.0f, 50.0f, -4000.0f, 64, 0},
    };
    for (const Case& c : cases) {
        const std::vector<size_t> seen = FacesSeenFrom(car, c.x, c.y, c.z);
        bool shown = false;
        for (size_t i : seen) {
            const int32_t* r = model.faces[i].textureRect;
            shown = shown || (r[1] == c.shownRectY && r[0] != c.hiddenRectX);
            EXPECT_FALSE(r[1] == c.shownRectY && r[0] == c.hiddenRectX) << c.side;
        }
        EXPECT_TRUE(shown) << c.side;
    }
}

TEST(CarModel, PoseMovesBodyAndWheelsAsTheCarMoves) {
    const scene::CarModel model = Model();
    auto extreme = [&](const scene::CarModelPose& pose, scene::CarPart part, int axis, bool most) {
        scene::Mover car;
        scene::PoseCarModel(model, pose, 140, car);
        float best = most ? -1.0e9f : 1.0e9f;
        for (size_t i = 0; i < model.faces.size(); ++i) {
            if (model.faces[i].part != part) {
                continue;
            }
            for (int k = 0; k < 4; ++k) {
                const scene::SceneVertex& v = car.vertices[i * 4 + static_cast<size_t>(k)];
                const float value = axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
                best = most ? std::max(best, value) : std::min(best, value);
            }
        }
        return best;
    };
    using scene::CarPart;
    scene::CarModelPose rest;
    rest.x = 1000.0f;
    rest.y = 50.0f;
    rest.z = 2000.0f;
    scene::CarModelPose turned = rest;
    turned.heading = 90.0f;  // the nose along +x
    EXPECT_NEAR(extreme(turned, CarPart::Body, 0, true), rest.x + 210.0f, 1.0f);
    EXPECT_NEAR(extreme(turned, CarPart::Body, 2, true), rest.z + 88.0f, 1.0f);
    scene::CarModelPose noseDown = rest;
    noseDown.pitch = 10.0f;
    EXPECT_LT(extreme(noseDown, CarPart::WheelFL, 1, false),
              extreme(noseDown, CarPart::WheelRL, 1, false) - 40.0f);
    scene::CarModelPose rightUp = rest;
    rightUp.roll = 10.0f;
    EXPECT_GT(extreme(rightUp, CarPart::WheelFR, 1, false),
              extreme(rightUp, CarPart::WheelFL, 1, false) + 20.0f);
    // Steering right swings the front wheels' fronts to the right, the rear ones stay.
    scene::CarModelPose steered = rest;
    steered.steer = 30.0f;
    EXPECT_GT(extreme(steered, CarPart::WheelFR, 0, true),
              extreme(rest, CarPart::WheelFR, 0, true) + 5.0f);
    EXPECT_FLOAT_EQ(extreme(steered, CarPart::WheelRR, 0, true),
                    extreme(rest, CarPart::WheelRR, 0, true));
    // A rolling wheel turns about its axle: its bounds stay, its vertices move.
    scene::CarModelPose rolled = rest;
    rolled.wheelTurn = 22.5f;
    scene::Mover a;
    scene::Mover b;
    scene::PoseCarModel(model, rest, 140, a);
    scene::PoseCarModel(model, rolled, 140, b);
    float moved = 0.0f;
    for (size_t i = 0; i < model.faces.size(); ++i) {
        for (int k = 0; k < 4; ++k) {
            const size_t v = i * 4 + static_cast<size_t>(k);
            const float d =
                std::hypot(a.vertices[v].y - b.vertices[v].y, a.vertices[v].z - b.vertices[v].z);
            if (model.faces[i].part == CarPart::Body) {
                EXPECT_EQ(d, 0.0f);
            } else {
                moved = std::max(moved, d);
            }
        }
    }
    EXPECT_GT(moved, 5.0f);
    // Translucent: every face carries the pose's transparency.
    scene::CarModelPose ghost = rest;
    ghost.transparency = 110.0f;
    scene::PoseCarModel(model, ghost, 140, a);
    for (const scene::SceneFace& face : a.faces) {
        EXPECT_EQ(face.transparency, 110.0f);
        EXPECT_EQ(face.quadId, 140);
    }
}

TEST(CarModel, BrokenModelsAreRefusedWithAReason) {
    const std::string good = ReadModelText();
    auto replace = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const size_t at = text.find(from);
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"empty", ""},
        {"foreign", "P6 256 256 255\n"},
        {"newer version", replace("sabulor-car 1", "sabulor-car 2")},
        {"no end", replace("end\n", "")},
        {"text after the end", good + "face body 0\n"},
        {"unknown part", replace("face body", "face bonnet")},
        {"missing wheel", replace("wheel wheel-rr", "# wheel wheel-rr")},
        {"bad number", replace("face body 0 ", "face body 0 x")},
        {"nan corner", replace("face body 0 ", "face body 0 nan ")},
        {"huge corner", replace("face body 0 ", "face body 0 1e30 ")},
        {"short face", replace("face window 0 ", "face window ")},
        {"negative texture", replace(" 0 0 71 64", " 0 -4 71 64")},
    };
    for (const Case& c : cases) {
        scene::CarModel model;
        model.wheelRadius = -1.0f;
        std::string why;
        EXPECT_FALSE(scene::ParseCarModel(c.text, &model, &why)) << c.name;
        EXPECT_FALSE(why.empty()) << c.name;
        EXPECT_EQ(model.wheelRadius, -1.0f) << c.name << ": the model was changed";
    }
}

}  // namespace
