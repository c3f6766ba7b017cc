// Medals and the best possible lap: a course's four targets from its author time, the medal a
// lap earns, and the sectors whose best times add up to the best possible lap.
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

#include "save/save.h"

namespace save {
namespace {

constexpr int64_t kTenthMs = 100;

// share per cent of ms, rounded up to a tenth of a second.
int32_t ShareOf(int32_t ms, int32_t percent) {
    const int64_t exact = (int64_t{ms} * percent + 99) / 100;
    return static_cast<int32_t>(
        std::min<int64_t>((exact + kTenthMs - 1) / kTenthMs * kTenthMs, kMaxLapMs));
}

}  // namespace

MedalTargets TargetsFor(int32_t authorMs, const MedalOverrides& overrides) {
    MedalTargets targets;
    targets.authorMs = authorMs > 0 ? authorMs : -1;
    const auto target = [&](int32_t override, int32_t percent) {
        if (override > 0) {
            return override;
        }
        return targets.authorMs > 0 ? ShareOf(targets.authorMs, percent) : -1;
    };
    targets.goldMs = target(overrides.goldMs, kGoldPercent);
    targets.silverMs = target(overrides.silverMs, kSilverPercent);
    targets.bronzeMs = target(overrides.bronzeMs, kBronzePercent);
    // Each no faster than the one above it that is set.
    int32_t floor = targets.authorMs;
    for (int32_t* ms : {&targets.goldMs, &targets.silverMs, &targets.bronzeMs}) {
        if (*ms > 0) {
            *ms = std::max(*ms, floor);
            floor = *ms;
        }
    }
    return targets;
}

int32_t TargetOf(Medal medal, const MedalTargets& targets) {
    switch (medal) {
        case Medal::Author:
            return targets.authorMs;
        case Medal::Gold:
            return targets.goldMs;
        case Medal::Silver:
            return targets.silverMs;
        case Medal::Bronze:
            return targets.bronzeMs;
        case Medal::None:
            break;
    }
    return -1;
}

Medal MedalFor(int32_t lapMs, const MedalTargets& targets) {
    if (lapMs <= 0) {
        return Medal::None;
    }
    for (const Medal medal : {Medal::Author, Medal::Gold, Medal::Silver, Medal::Bronze}) {
        const int32_t target = TargetOf(medal, targets);
        if (target > 0 && lapMs <= target) {
            return medal;
        }
    }
    return Medal::None;
}

const char* MedalName(Medal medal) {
    switch (medal) {
        case Medal::Author:
            return "AUTHOR";
        case Medal::Gold:
            return "GOLD";
        case Medal::Silver:
            return "SILVER";
        case Medal::Bronze:
            return "BRONZE";
        case Medal::None:
            break;
    }
    return "";
}

std::vector<int32_t> SectorTimes(const std::vector<int32_t>& splitMs, int32_t lapMs) {
    std::vector<int32_t> sectors(std::max<size_t>(splitMs.size(), 1), -1);
    if (lapMs <= 0) {
        return sectors;
    }
    // The checkpoints in the order they were passed (by their split), the start at 0.
    std::vector<size_t> order;
    for (size_t i = 1; i < splitMs.size(); ++i) {
        if (splitMs[i] < 0 || splitMs[i] > lapMs) {
            return sectors;  // not a whole lap
        }
        order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return splitMs[a] < splitMs[b]; });
    int32_t before = 0;
    for (const size_t i : order) {
        sectors[i] = splitMs[i] - before;
        before = splitMs[i];
    }
    sectors[0] = lapMs - before;
    return sectors;
}

bool KeepBestSectors(std::vector<int32_t>* best, const std::vector<int32_t>& sectors) {
    if (best->size() != sectors.size()) {
        best->assign(sectors.size(), -1);
    }
    bool faster = false;
    for (size_t i = 0; i < sectors.size(); ++i) {
        if (sectors[i] >= 0 && ((*best)[i] < 0 || sectors[i] < (*best)[i])) {
            (*best)[i] = sectors[i];
            faster = true;
        }
    }
    return faster;
}

int32_t BestPossibleMs(const std::vector<int32_t>& bestSectors) {
    if (bestSectors.empty()) {
        return -1;
    }
    int64_t sum = 0;
    for (const int32_t ms : bestSectors) {
        if (ms < 0) {
            return -1;
        }
        sum += ms;
    }
    return static_cast<int32_t>(std::min<int64_t>(sum, kMaxLapMs));
}

}  // namespace save
