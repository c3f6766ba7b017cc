// Start-up prefetch: pictures decoded ahead on the background thread must load exactly as a
// plain load would, whatever order the loads come in, and failures must read the same.
// Also built under ThreadSanitizer by scripts/test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/image_io.h"
#include "platform/platform.h"

namespace {

// What one load shows its caller, kept together so that a prefetched load can be compared with a
// plain one in one step, failed loads included.
struct Loaded {
    bool ok = false;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    std::string failure;

    // Compares member by member, so the pixels must match byte for byte and the failure text
    // exactly.
    bool operator==(const Loaded&) const = default;
};

Loaded Load(const std::string& path) {
    platform::Image image;
    Loaded loaded;
    loaded.ok = platform::DecodeImageFile(path, image);
    loaded.width = image.width;
    loaded.height = image.height;
    loaded.rgba = std::move(image.rgba);
    // Read straight after the decode, because the next load may replace it.
    loaded.failure = platform::LastLoadFailure();
    return loaded;
}

class PrefetchTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetAssetWarnings(false);
        // The process id keeps test processes running at the same time from writing or removing
        // each other's file.
        damaged_ = ::testing::TempDir() + "damaged" + std::to_string(getpid()) + ".jpg";
        // A JPEG header followed by nothing a decoder can use.
        std::ofstream(damaged_, std::ios::binary)
            << std::string("\xFF\xD8\xFF\xE0", 4) << std::string(64, 'x');
    }
    void TearDown() override {
        // The test has already stopped its last prefetch by now, so a stop with nothing running
        // must work too.
        platform::StopPrefetch();
        std::remove(damaged_.c_str());
        platform::SetAssetWarnings(true);
    }
    std::string damaged_;
};

TEST_F(PrefetchTest, LoadsMatchPlainLoadsInAnyOrder) {
    const std::string start = "files\\start.jpg";
    const std::string terrain = "files\\courses\\desert\\trrndesert.jpg";
    const std::string palm = "files\\palme.bmp";
    const std::string wall = "files\\mauer.jpg";
    const std::string missing = "files\\no-such-picture.jpg";
    const std::vector<std::string> all = {start, terrain, palm, wall, missing, damaged_};
    // The references are taken before the first prefetch starts, so they come from plain loads.
    std::vector<Loaded> plain;
    for (const std::string& path : all) {
        plain.push_back(Load(path));
    }
    // Without these checks, pictures that cannot be found would fail alike both ways and the
    // comparisons would pass without comparing a pixel.
    ASSERT_TRUE(plain[0].ok && plain[1].ok && plain[2].ok && plain[3].ok);
    ASSERT_FALSE(plain[4].ok);
    ASSERT_FALSE(plain[5].ok);

    struct Case {
        const char* name;
        std::vector<int> listed;  // indexes into all, the prefetch order
        std::vector<int> asked;   // the order the loads come in
    };
    // In the second case mauer.jpg (3) is asked for first although three pictures stand before it
    // in the list; those are then asked for as 0, 2, 1.
    const Case cases[] = {
        {"in the listed order", {0, 1, 2, 3}, {0, 1, 2, 3}},
        {"later ones first, passed-over ones read again", {0, 1, 2, 3}, {3, 0, 2, 1}},
        {"one asked twice, one not listed", {0, 2}, {0, 0, 3, 2}},
        {"missing and damaged files listed", {4, 5, 2}, {4, 5, 2}},
        {"nothing asked before the stop", {0, 1, 2, 3}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> listed;
        for (int i : c.listed) {
            listed.push_back(all[size_t(i)]);
        }
        platform::PrefetchPictures(listed);
        for (int i : c.asked) {
            SCOPED_TRACE(all[size_t(i)]);
            const Loaded got = Load(all[size_t(i)]);
            // Checked apart from the whole so that a mismatch prints its values; the comparison of
            // the whole reports only true or false.
            EXPECT_EQ(got.ok, plain[size_t(i)].ok);
            EXPECT_EQ(got.failure, plain[size_t(i)].failure);
            EXPECT_TRUE(got == plain[size_t(i)]);
        }
        // Ends this case's prefetch before the next list is handed over; in the last case it comes
        // with no picture asked for.
        platform::StopPrefetch();
    }
}

}  // namespace
