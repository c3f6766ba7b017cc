// Scripted driving for the benchmarks (see drive.h).
#include "drive.h"

#include <algorithm>
#include <cmath>

#include "platform/scripted_keys.h"
#include "shell/shell.h"
#include "support/session.h"

namespace bench {

std::vector<race::Checkpoint> DrivingOrder() {
    const std::vector<race::Checkpoint>& checkpoints =
        shell::CurrentWorld(game::Session()).track.checkpoints;
    std::vector<race::Checkpoint> rest(checkpoints.begin() + 1, checkpoints.end());
    std::vector<race::Checkpoint> order;
    float x = checkpoints.empty() ? 0.0f : checkpoints[0].x;
    float z = checkpoints.empty() ? 0.0f : checkpoints[0].z;
    // Greedy: each round takes the checkpoint closest to the one chosen last, measured on the
    // ground plane, and moves the point of comparison there.
    while (!rest.empty()) {
        auto nearest =
            std::min_element(rest.begin(), rest.end(), [&](const auto& a, const auto& b) {
                return std::hypot(a.x - x, a.z - z) < std::hypot(b.x - x, b.z - z);
            });
        order.push_back(*nearest);
        x = nearest->x;
        z = nearest->z;
        rest.erase(nearest);
    }
    if (!checkpoints.empty()) {
        // The start line comes last, so going through the list closes the lap.
        order.push_back(checkpoints[0]);
    }
    return order;
}

void Steer(const race::Checkpoint& target) {
    const race::CarState& car = game::Race().car;
    // Heading 0 points along +z and 90 along +x, hence x as atan2's first argument.
    const float wanted = float(std::atan2(target.x - car.x, target.z - car.z) * 180.0 / M_PI);
    // The shortest turn, from -180 to 180: wanted -170 and heading 170 give 200 after fmod, so 20,
    // a right turn across the seam.
    float error = std::fmod(wanted - car.heading + 540.0f, 360.0f) - 180.0f;
    // Brakes only above speed 45; a slower car keeps accelerating through the bend.
    const bool sharp = std::fabs(error) > 50.0f && car.speed > 45.0f;
    platform::scripted::SetKeyDown(platform::Key::Up, !sharp);
    platform::scripted::SetKeyDown(platform::Key::Down, sharp);
    platform::scripted::SetKeyDown(platform::Key::Right, error > 2.0f);
    platform::scripted::SetKeyDown(platform::Key::Left, error < -2.0f);
}

// next belongs to the caller and grows without wrapping; the modulo starts the next lap. Each call
// moves on by one checkpoint at most.
void SteerAlong(const std::vector<race::Checkpoint>& order, size_t& next) {
    if (order.empty()) {
        return;
    }
    const race::Checkpoint& target = order[next % order.size()];
    if (std::hypot(target.x - game::Race().car.x, target.z - game::Race().car.z) < 1500.0f) {
        ++next;
    }
    Steer(order[next % order.size()]);
}

void Tap(platform::Key key) {
    platform::scripted::SetKeyDown(key, true);
    shell::RunFrame(game::Session());
    platform::scripted::SetKeyDown(key, false);
    shell::RunFrame(game::Session());
}

}  // namespace bench
