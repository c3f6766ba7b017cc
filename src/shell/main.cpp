// Program entry: the game takes no arguments and reads its assets from files/ in the working
// directory.
#include "shell/shell.h"

int main() {
    return shell::RunGame();
}
