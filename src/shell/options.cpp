// The command line: a few long options, parsed once by main() into shell::options before the
// game starts. Unknown options and missing values are errors that main() reports with the usage.
#include <cstring>
#include <string>

#include "shell/shell.h"

namespace shell {

namespace {

// An option that takes a value accepts "--name value" and "--name=value".
bool TakeValue(const char* name, int argc, char** argv, int& i, std::string& value,
               std::string& error) {
    const size_t n = std::strlen(name);
    const char* arg = argv[i];
    // Compares only the first n characters, so the character after them decides the rest: '=' or
    // the end of the argument is a match, while "--database" tested against "--data" has 'b' there
    // and is left for the later branches.
    if (std::strncmp(arg, name, n) != 0) {
        return false;
    }
    if (arg[n] == '=') {
        value = arg + n + 1;
    } else if (arg[n] == '\0') {
        // Returns true although there is no value: the option was recognised, and false would send
        // ParseOptions on down its chain to overwrite this error with "unknown option".
        if (i + 1 >= argc) {
            error = std::string(name) + " needs a value";
            value.clear();
            return true;
        }
        // i is the loop index of ParseOptions, so moving it on keeps the value from being read as
        // an option itself. The next argument is taken whatever it looks like: "--data --help"
        // gives the folder "--help".
        value = argv[++i];
    } else {
        return false;
    }
    // Reached by "--data=" and by an empty argument after "--data".
    if (value.empty()) {
        error = std::string(name) + " needs a value";
    }
    return true;
}

}  // namespace

std::string Usage() {
    return "Usage: sabulor [options]\n"
           "A desert racing game against the clock.\n"
           "\n"
           "  --data DIR              the folder that holds the game's files/ folder (else\n"
           "                          $SABULOR_DATA, the working directory, the install)\n"
           "  --renderer auto|gl|cpu  how the picture is drawn (auto: the CPU renderer where\n"
           "                          OpenGL is a software renderer)\n"
           "  --course ID             race on this course in this run (see the course screen)\n"
           "  --check-course DIR      check a course folder, list every problem and quit\n"
           "  --verify FILE           drive a run or record file's lap again, say whether it\n"
           "                          is the lap it claims, and quit\n"
           "  --fullscreen            start in fullscreen\n"
           "  --window                start in a window\n"
           "  --help                  show this help and quit\n"
           "  --version               show the version and quit\n";
}

bool ParseOptions(int argc, char** argv, Options& out, std::string& error) {
    // Starting from the defaults leaves windowMode at -1 unless an option sets it; when both
    // window options are given, the last one wins.
    out = Options{};
    error.clear();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string value;
        if (arg == "--help" || arg == "-h") {
            out.help = true;
        } else if (arg == "--version") {
            out.version = true;
        } else if (arg == "--fullscreen") {
            out.windowMode = 1;
        } else if (arg == "--window") {
            out.windowMode = 0;
        } else if (TakeValue("--data", argc, argv, i, value, error)) {
            out.dataDir = value;
        } else if (TakeValue("--course", argc, argv, i, value, error)) {
            out.course = value;
        } else if (TakeValue("--check-course", argc, argv, i, value, error)) {
            out.checkCourse = value;
        } else if (TakeValue("--verify", argc, argv, i, value, error)) {
            out.verify = value;
        } else if (TakeValue("--renderer", argc, argv, i, value, error)) {
            // A missing value has already set error, and testing that first keeps its message from
            // being replaced by this one.
            if (error.empty() && value != "auto" && value != "gl" && value != "cpu") {
                error = "--renderer takes auto, gl or cpu, not \"" + value + "\"";
            }
            out.renderer = value;
        } else {
            error = "unknown option \"" + arg + "\"";
        }
        // Stops at the first bad argument, with out holding what was read so far. "--help --foo"
        // therefore fails instead of showing the help.
        if (!error.empty()) {
            return false;
        }
    }
    return true;
}

}  // namespace shell
