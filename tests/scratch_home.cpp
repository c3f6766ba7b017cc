// Linked into every unit and scenario test: before any test runs, the XDG data and config
// folders (and HOME) point at a fresh scratch folder of this test process, removed at exit, so
// no test reads or writes the developer's own settings and records, and a record written by one
// test never changes what another one sees.
#include <stdlib.h>

#include <filesystem>

namespace {

struct ScratchHome {
    std::filesystem::path folder;

    ScratchHome() {
        char pattern[] = "/tmp/sabulor-test-home.XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            return;
        }
        folder = pattern;
        setenv("HOME", pattern, 1);
        setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    }
    ~ScratchHome() {
        std::error_code ignored;
        if (!folder.empty()) {
            std::filesystem::remove_all(folder, ignored);
        }
    }
};

ScratchHome scratchHome;

}  // namespace
