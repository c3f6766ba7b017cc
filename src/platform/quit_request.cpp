// A request to end the game from outside it: the window's close box or a signal. Shared by
// the backends: each notes the close box when it sees it; the signal handler only sets a flag,
// which the game reads between frames.
#include <signal.h>

#include <atomic>

#include "platform/image_io.h"
#include "platform/platform.h"

namespace platform {
namespace {

volatile sig_atomic_t caughtSignal = 0;
std::atomic<bool> closeRequested{false};

extern "C" void NoteQuitSignal(int signal) {
    caughtSignal = signal;
}

}  // namespace

void CatchQuitSignals() {
#ifndef SABULOR_WEB
    struct sigaction action {};
    action.sa_handler = NoteQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // a write in progress goes on
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
#endif
}

void NoteCloseRequest() {
    closeRequested = true;
}

void ClearQuitRequest() {
    closeRequested = false;
    caughtSignal = 0;
}

bool QuitRequested() {
    return closeRequested || caughtSignal != 0;
}

int QuitSignal() {
    return caughtSignal;
}

}  // namespace platform
