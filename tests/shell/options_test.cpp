// The command line: accepted options and their values, and every kind of refusal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/shell.h"

namespace {

struct Parsed {
    bool ok = false;
    shell::Options options;
    std::string error;
};

// Takes the arguments by value because argv needs writable strings that outlive the call. The
// program name goes in first, so {"--data", "/opt/x"} gives a count of 3.
Parsed Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "sabulor");
    std::vector<char*> argv;
    // Pointers are gathered only after the insert, which may move the strings and leave earlier
    // pointers dangling. No null pointer ends the array, so the count alone marks its end.
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    Parsed p;
    p.ok = shell::ParseOptions(int(argv.size()), argv.data(), p.options, p.error);
    return p;
}

TEST(OptionsTest, AcceptedOptions) {
    struct Case {
        std::vector<std::string> args;
        std::string dataDir, renderer;
        // -1 when neither switch is given, 0 for --window, 1 for --fullscreen.
        int windowMode;
        bool help, version;
    };
    const Case cases[] = {
        {{}, "", "", -1, false, false},
        {{"--data", "/opt/x"}, "/opt/x", "", -1, false, false},
        {{"--data=/opt/y", "--renderer=cpu"}, "/opt/y", "cpu", -1, false, false},
        {{"--renderer", "gl", "--fullscreen"}, "", "gl", 1, false, false},
        {{"--fullscreen", "--window"}, "", "", 0, false, false},  // the last one wins
        {{"--help"}, "", "", -1, true, false},
        {{"-h", "--version"}, "", "", -1, true, true},
    };
    for (const Case& c : cases) {
        const Parsed p = Parse(c.args);
        // Stops at a refused case, since its options would tell nothing.
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(p.options.dataDir, c.dataDir);
        EXPECT_EQ(p.options.renderer, c.renderer);
        EXPECT_EQ(p.options.windowMode, c.windowMode);
        EXPECT_EQ(p.options.help, c.help);
        EXPECT_EQ(p.options.version, c.version);
    }
}

TEST(OptionsTest, RefusedOptionsSayWhy) {
    struct Case {
        std::vector<std::string> args;
        std::string errorPart;
    };
    // "--datadir" guards against matching "--data" by prefix, and "--help" before "--nope" shows
    // that help doesn't end the parsing early. An empty value after "=" is refused like a missing
    // one.
    const Case cases[] = {
        {{"--bogus"}, "unknown option \"--bogus\""},
        {{"data"}, "unknown option"},
        {{"--data"}, "--data needs a value"},
        {{"--data="}, "--data needs a value"},
        {{"--renderer", "vulkan"}, "auto, gl or cpu"},
        {{"--renderer"}, "--renderer needs a value"},
        {{"--datadir", "x"}, "unknown option"},
        {{"--help", "--nope"}, "unknown option"},
    };
    for (const Case& c : cases) {
        const Parsed p = Parse(c.args);
        EXPECT_FALSE(p.ok) << c.errorPart;
        EXPECT_NE(p.error.find(c.errorPart), std::string::npos) << p.error;
    }
}

}  // namespace
