// Finding the game's data: the order of the places tried, the build-tree-only repository
// fallback, the message when nothing holds files/, and the check on a real folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "shell/shell.h"

namespace {

namespace fs = std::filesystem;

// Gives each place its own path, so the root a search returns shows which place won. The tests
// start from this full set and clear or overwrite single fields. exeDir differs from buildExeDir
// here, which keeps the repository fallback off until a test makes the two equal.
shell::DataPlaces AllPlaces() {
    shell::DataPlaces places;
    places.commandLine = "/cli";
    places.environment = "/env";
    places.workingDir = "/home/player";
    places.exeDir = "/opt/sabulor/games";
    places.buildExeDir = "/src/build/src";
    places.sourceDir = "/src";
    places.installDataDir = "/usr/local/share/sabulor";
    return places;
}

TEST(DataRootTest, FirstPlaceHoldingFilesWins) {
    struct Case {
        const char* name;
        std::set<std::string> holding;  // folders that hold files/
        bool fromBuildTree;             // the executable runs from the build tree
        bool found;
        std::string root;  // "" with found: the working directory
        // Counts up to and including the winner, so a hit on the environment gives 2. The
        // repository counts only in a build-tree run: the install prefix is the 5th place without
        // it and the 6th with it.
        size_t looked;     // places tried
    };
    const Case cases[] = {
        {"command line before everything", {"/cli", "/env", "."}, false, true, "/cli", 1},
        {"environment next", {"/env", ".", "/opt/sabulor/share/sabulor"}, false, true, "/env", 2},
        {"working directory keeps relative paths",
         {".", "/opt/sabulor/share/sabulor"},
         false,
         true,
         "",
         3},
        {"beside the executable",
         {"/opt/sabulor/share/sabulor", "/usr/local/share/sabulor"},
         false,
         true,
         "/opt/sabulor/share/sabulor",
         4},
        {"repository from the build tree",
         {"/src", "/usr/local/share/sabulor"},
         true,
         true,
         "/src",
         5},
        {"repository ignored outside the build tree",
         {"/src", "/usr/local/share/sabulor"},
         false,
         true,
         "/usr/local/share/sabulor",
         5},
        {"install prefix last",
         {"/usr/local/share/sabulor"},
         true,
         true,
         "/usr/local/share/sabulor",
         6},
        {"nothing anywhere", {}, true, false, "", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell::DataPlaces places = AllPlaces();
        if (c.fromBuildTree) {
            // Equal folders are what marks a build-tree run. This also moves the place beside the
            // executable, from /opt/sabulor/share/sabulor to /src/build/share/sabulor.
            places.exeDir = places.buildExeDir;
        }
        // The lambda stands in for the disk, so none of these folders has to exist. The working
        // directory is asked for as ".", not by its path /home/player.
        const shell::DataSearch search = shell::FindDataRoot(
            places, [&](const std::string& dir) { return c.holding.count(dir) != 0; });
        EXPECT_EQ(search.found, c.found);
        EXPECT_EQ(search.root, c.root);
        EXPECT_EQ(search.looked.size(), c.looked);
    }
}

TEST(DataRootTest, UnsetPlacesAreSkippedAndAPassedOverExplicitPlaceIsNamed) {
    shell::DataPlaces places = AllPlaces();
    // An empty string means the place is unset: it is neither tried nor counted. Only /stale and
    // the working directory remain, hence the 2 below.
    places.commandLine.clear();
    places.environment = "/stale";
    places.exeDir.clear();
    places.installDataDir.clear();
    const shell::DataSearch search =
        shell::FindDataRoot(places, [](const std::string& dir) { return dir == "."; });
    EXPECT_TRUE(search.found);
    EXPECT_EQ(search.root, "");
    // The search goes on past an explicit place without files/, but keeps its label and path here
    // so that the player can be told.
    EXPECT_EQ(search.ignored, "$SABULOR_DATA /stale");
    ASSERT_EQ(search.looked.size(), 2u);
}

TEST(DataRootTest, MissingDataMessageNamesEveryPlaceOnOneLine) {
    shell::DataPlaces places = AllPlaces();
    // A build-tree run brings the repository into the list, so all six places must show up in the
    // message.
    places.exeDir = places.buildExeDir;
    const shell::DataSearch search =
        shell::FindDataRoot(places, [](const std::string&) { return false; });
    const std::string message = shell::MissingDataMessage(search);
    EXPECT_EQ(message.find('\n'), std::string::npos);
    // The comma in "/src," matters: a bare "/src" would also match inside
    // "/src/build/share/sabulor" and pass without the repository being named.
    for (const char* place :
         {"--data /cli", "$SABULOR_DATA /env", "/home/player (working directory)",
          "/src/build/share/sabulor", "/src,", "/usr/local/share/sabulor"}) {
        EXPECT_NE(message.find(place), std::string::npos) << place << " in: " << message;
    }
}

TEST(DataRootTest, RealFoldersAndRelativePlacesBecomeAbsolute) {
    // The process id keeps test processes running side by side out of each other's folders.
    const fs::path scratch =
        fs::temp_directory_path() / ("sabulor_data_root_" + std::to_string(::getpid()));
    fs::remove_all(scratch);
    fs::create_directories(scratch / "game" / "files");
    fs::create_directories(scratch / "empty");
    // A file named files is not the data folder.
    fs::create_directories(scratch / "plain");
    {
        std::FILE* f = std::fopen((scratch / "plain" / "files").c_str(), "w");
        std::fclose(f);
    }
    EXPECT_TRUE(shell::HoldsFiles((scratch / "game").string()));
    EXPECT_FALSE(shell::HoldsFiles((scratch / "empty").string()));
    EXPECT_FALSE(shell::HoldsFiles((scratch / "plain").string()));

    const fs::path home = fs::current_path();
    // "../game" leads to the scratch game folder only from here, so the search has to run before
    // the old working directory is restored.
    fs::current_path(scratch / "empty");
    shell::DataPlaces places;
    places.commandLine = "../game";
    const shell::DataSearch search = shell::FindDataRoot(places, shell::HoldsFiles);
    // Restored before the checks and the clean-up, so later tests don't start in a deleted folder.
    fs::current_path(home);
    EXPECT_TRUE(search.found);
    // The root comes back absolute and without the "..", so it stays valid after the change of
    // directory above.
    EXPECT_EQ(search.root, (scratch / "game").string());
    fs::remove_all(scratch);
}

}  // namespace
