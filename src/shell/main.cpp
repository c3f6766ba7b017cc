// Program entry: reads the command line, then runs the game.
#include <cstdio>
#include <string>

#include "shell/shell.h"

#ifndef SABULOR_VERSION
#define SABULOR_VERSION "0"
#endif

int main(int argc, char** argv) {
    std::string error;
    if (!shell::ParseOptions(argc, argv, shell::options, error)) {
        std::fprintf(stderr, "sabulor: %s\n%s", error.c_str(), shell::Usage().c_str());
        return 2;
    }
    if (shell::options.help) {
        std::fputs(shell::Usage().c_str(), stdout);
        return 0;
    }
    if (shell::options.version) {
        std::printf("sabulor %s\n", SABULOR_VERSION);
        return 0;
    }
    return shell::RunGame();
}
