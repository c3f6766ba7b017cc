// Finding the folder that holds the game's files/ folder, so that the game runs from any working
// directory: the command line, the environment, the working directory, beside the executable
// (a relocated install, or the build tree finding the repository), then the install prefix.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/platform.h"
#include "shell/shell.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

// The same folder, by identity where both exist, else by the normalised names.
bool SameFolder(const std::string& a, const std::string& b) {
    std::error_code ec;
    const bool same = fs::equivalent(a, b, ec);
    if (!ec) {
        return same;
    }
    return fs::path(a).lexically_normal() == fs::path(b).lexically_normal();
}

std::string Normal(const fs::path& path) {
    std::string text = path.lexically_normal().string();
    if (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

}  // namespace

bool HoldsFiles(const std::string& dir) {
    std::error_code ec;
    return fs::is_directory(fs::path(dir) / "files", ec);
}

DataSearch FindDataRoot(const DataPlaces& places,
                        const std::function<bool(const std::string&)>& holdsFiles) {
    struct Candidate {
        std::string dir;
        std::string shown;
        bool explicitPlace;  // named by the player: passing it over is worth a line
        bool working;        // the working directory: paths stay relative
    };
    std::vector<Candidate> candidates;
    if (!places.commandLine.empty()) {
        candidates.push_back({places.commandLine, "--data " + places.commandLine, true, false});
    }
    if (!places.environment.empty()) {
        candidates.push_back(
            {places.environment, "$SABULOR_DATA " + places.environment, true, false});
    }
    const std::string cwd = places.workingDir.empty() ? "." : places.workingDir;
    candidates.push_back({".", cwd + " (working directory)", false, true});
    if (!places.exeDir.empty()) {
        const std::string beside = Normal(fs::path(places.exeDir) / ".." / "share" / "sabulor");
        candidates.push_back({beside, beside, false, false});
        if (!places.sourceDir.empty() && !places.buildExeDir.empty() &&
            SameFolder(places.exeDir, places.buildExeDir)) {
            const std::string source = Normal(places.sourceDir);
            candidates.push_back({source, source, false, false});
        }
    }
    if (!places.installDataDir.empty()) {
        const std::string installed = Normal(places.installDataDir);
        candidates.push_back({installed, installed, false, false});
    }

    DataSearch search;
    for (const Candidate& candidate : candidates) {
        search.looked.push_back(candidate.shown);
        if (holdsFiles(candidate.dir)) {
            search.found = true;
            if (!candidate.working) {
                // Absolute, so that mapped paths never start with "files/" again.
                std::error_code ec;
                const fs::path absolute = fs::absolute(candidate.dir, ec);
                search.root = Normal(ec ? fs::path(candidate.dir) : absolute);
            }
            return search;
        }
        if (candidate.explicitPlace && search.ignored.empty()) {
            search.ignored = candidate.shown;
        }
    }
    return search;
}

std::string MissingDataMessage(const DataSearch& search) {
    std::string line = "sabulor: no game data (a files/ folder) found in ";
    for (size_t i = 0; i < search.looked.size(); ++i) {
        line += (i == 0 ? "" : ", ") + search.looked[i];
    }
    return line + "; starting without it";
}

void UseDataRoot(const DataPlaces& places) {
    const DataSearch search = FindDataRoot(places, HoldsFiles);
    if (!search.found) {
        std::fprintf(stderr, "%s\n", MissingDataMessage(search).c_str());
        // Every asset would fail for the same reason, which this line has said already.
        platform::SetAssetWarnings(false);
        return;
    }
    if (!search.ignored.empty()) {
        const std::string used = search.root.empty() ? "the working directory" : search.root;
        std::fprintf(stderr, "sabulor: warning: %s holds no files/ folder; using %s\n",
                     search.ignored.c_str(), used.c_str());
    }
    platform::SetDataRoot(search.root);
}

}  // namespace shell
