// Program entry: reads the command line, finds the game's data, then runs the game.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "shell/shell.h"

#ifndef SABULOR_VERSION
#define SABULOR_VERSION "0"
#endif
// Where the build tree puts this executable and the repository it was built from: a game run
// from the build tree finds the repository's files/. An installed copy never sits there.
#ifndef SABULOR_BUILD_EXE_DIR
#define SABULOR_BUILD_EXE_DIR ""
#endif
#ifndef SABULOR_SOURCE_DIR
#define SABULOR_SOURCE_DIR ""
#endif
// <install prefix>/share/sabulor, the last place looked in.
#ifndef SABULOR_INSTALL_DATA_DIR
#define SABULOR_INSTALL_DATA_DIR ""
#endif

namespace {

// Status of --help and --version: 0 only when standard output took all of the text.
int PrintedToStdout() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "sabulor: cannot write to standard output: %s\n",
                     std::strerror(errno));
        return 1;
    }
    return 0;
}

shell::DataPlaces PlacesOfThisRun(const shell::Options& options, const char* argv0) {
    namespace fs = std::filesystem;
    shell::DataPlaces places;
    places.commandLine = options.dataDir;
    if (const char* env = std::getenv("SABULOR_DATA")) {
        places.environment = env;
    }
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    places.workingDir = ec ? std::string(".") : cwd.string();
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec && argv0 != nullptr) {
        // Without /proc: the name the program was started by, when it holds a folder.
        exe = fs::absolute(argv0, ec);
    }
    if (!ec && exe.has_parent_path()) {
        places.exeDir = exe.parent_path().string();
    }
    places.buildExeDir = SABULOR_BUILD_EXE_DIR;
    places.sourceDir = SABULOR_SOURCE_DIR;
    places.installDataDir = SABULOR_INSTALL_DATA_DIR;
    return places;
}

}  // namespace

int main(int argc, char** argv) {
    // The game's one session: everything of this run, handed down from here.
    shell::Session session;
    shell::Options& options = session.options;
    std::string error;
    if (!shell::ParseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "sabulor: %s\n%s", error.c_str(), shell::Usage().c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(shell::Usage().c_str(), stdout);
        return PrintedToStdout();
    }
    if (options.version) {
        std::printf("sabulor %s\n", SABULOR_VERSION);
        return PrintedToStdout();
    }
    shell::UseDataRoot(PlacesOfThisRun(options, argc > 0 ? argv[0] : nullptr));
    if (!options.checkCourse.empty()) {
        return shell::CheckCourseCommand(options.checkCourse);
    }
    if (!options.verify.empty()) {
        return shell::VerifyCommand(session, options.verify);
    }
    return shell::RunGame(session);
}
