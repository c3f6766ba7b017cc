// Screenshots: the file name, numbered names within one second, the temporary name and the
// release of the grab sprite. Runs in a scratch folder since the game writes to the working
// directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "hud/hud.h"
#include "hud_test_setup.h"

namespace {

namespace fs = std::filesystem;

// The id the grab is handed: the tests load no other picture into the handed range.
constexpr int kGrabSprite = platform::kFirstHandedId;

class ScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        hudtest::ResetScreen();
        home = fs::current_path();
        scratch = fs::temp_directory_path() / ("sabulor_hud_shots_" + std::to_string(::getpid()));
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        fs::current_path(scratch);
        platform::recorder::SetDateTime(kWhen);
    }

    void TearDown() override {
        fs::current_path(home);
        fs::remove_all(scratch);
    }

    static std::set<std::string> Files() {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(".")) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    static bool IsJpeg(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        unsigned char magic[2] = {0, 0};
        in.read(reinterpret_cast<char*>(magic), 2);
        return in.good() && magic[0] == 0xFF && magic[1] == 0xD8;
    }

    static constexpr platform::DateTime kWhen{2024, 3, 5, 9, 7, 3};
    fs::path home;
    fs::path scratch;
};

TEST_F(ScreenshotTest, NameIsTheLocalDateAndTime) {
    struct Case {
        platform::DateTime when;
        const char* name;
    };
    const Case cases[] = {
        {{2024, 3, 5, 9, 7, 3}, "scrnsht_05032024090703.jpg"},
        {{1999, 12, 31, 23, 59, 59}, "scrnsht_31121999235959.jpg"},
        {{2000, 1, 1, 0, 0, 0}, "scrnsht_01012000000000.jpg"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hud::ScreenshotName(c.when), c.name);
    }
}

TEST_F(ScreenshotTest, ShotsInOneSecondKeepEveryFile) {
    for (int i = 0; i < 3; ++i) {
        hud::SaveScreenshot();
        EXPECT_EQ(platform::SpriteWidth(kGrabSprite), 0);
    }
    platform::recorder::SetDateTime({2024, 3, 5, 9, 7, 4});
    hud::SaveScreenshot();

    const std::set<std::string> expected = {
        "scrnsht_05032024090703.jpg", "scrnsht_05032024090703_2.jpg",
        "scrnsht_05032024090703_3.jpg", "scrnsht_05032024090704.jpg"};
    EXPECT_EQ(Files(), expected);  // and no temporary file left behind
    for (const std::string& name : expected) {
        EXPECT_TRUE(IsJpeg(name)) << name;
    }
    EXPECT_EQ(hud::FreeScreenshotName(kWhen), "scrnsht_05032024090703_4.jpg");
}

TEST_F(ScreenshotTest, WritesUnderATemporaryNameFirst) {
    const std::string name = hud::ScreenshotName(kWhen);
    const std::string temp = hud::ScreenshotTempName(name);
    EXPECT_NE(temp, name);

    // A leftover from an interrupted run is replaced, and the shot still lands in place.
    std::ofstream(temp) << "partial";
    hud::SaveScreenshot();
    EXPECT_EQ(Files(), std::set<std::string>{name});
    EXPECT_TRUE(IsJpeg(name));

    // When the temporary file cannot be written, nothing appears under the final name.
    fs::create_directories(fs::path(hud::ScreenshotTempName(hud::FreeScreenshotName(kWhen))) /
                           "blocker");
    hud::SaveScreenshot();
    EXPECT_FALSE(fs::exists("scrnsht_05032024090703_2.jpg"));
    EXPECT_EQ(platform::SpriteWidth(kGrabSprite), 0);
}

TEST_F(ScreenshotTest, FailedGrabWritesNothingAndFreesTheSprite) {
    view::display.width = 0;
    hud::SaveScreenshot();
    EXPECT_TRUE(Files().empty());
    EXPECT_EQ(platform::SpriteWidth(kGrabSprite), 0);
}

// A working directory that cannot be written: the folder the game runs in has been removed
// (as root, permission bits would not stop the write). Shots then go to the pictures folder,
// with one line on stderr the first time.
TEST_F(ScreenshotTest, UnwritableWorkingDirectorySendsShotsToThePicturesFolder) {
    struct Saved {
        const char* name;
        std::string value;
        bool set;
    };
    Saved saved[] = {{"XDG_PICTURES_DIR", "", false}, {"HOME", "", false}};
    for (Saved& v : saved) {
        if (const char* old = std::getenv(v.name)) {
            v.value = old;
            v.set = true;
        }
    }
    struct Case {
        const char* name;
        bool xdgSet;
        fs::path expectedFolder;
    };
    const Case cases[] = {
        {"XDG_PICTURES_DIR", true, scratch / "xdg" / "Sabulor"},
        {"HOME/Pictures", false, scratch / "home" / "Pictures" / "Sabulor"},
    };
    ::testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path gone = scratch / "gone";
        fs::create_directories(gone);
        fs::current_path(gone);
        fs::remove(gone);
        if (c.xdgSet) {
            ::setenv("XDG_PICTURES_DIR", (scratch / "xdg").c_str(), 1);
        } else {
            ::unsetenv("XDG_PICTURES_DIR");
        }
        ::setenv("HOME", (scratch / "home").c_str(), 1);
        EXPECT_EQ(hud::PicturesFolder(), c.expectedFolder.string());

        hud::SaveScreenshot();
        hud::SaveScreenshot();
        fs::current_path(scratch);
        EXPECT_TRUE(IsJpeg((c.expectedFolder / "scrnsht_05032024090703.jpg").string()));
        EXPECT_TRUE(IsJpeg((c.expectedFolder / "scrnsht_05032024090703_2.jpg").string()));
        EXPECT_EQ(platform::SpriteWidth(kGrabSprite), 0);
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    for (const Saved& v : saved) {
        v.set ? ::setenv(v.name, v.value.c_str(), 1) : ::unsetenv(v.name);
    }
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find((scratch / "xdg" / "Sabulor").string()), std::string::npos) << err;

    // A writable working directory is used again.
    hud::SaveScreenshot();
    EXPECT_TRUE(IsJpeg("scrnsht_05032024090703.jpg"));
}

}  // namespace
