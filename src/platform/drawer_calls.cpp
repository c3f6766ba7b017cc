// The drawer calls of the sprite, text and quad files, forwarded to the drawer the backend
// opened (CurrentDrawer); each does nothing, or returns 0, while none stands. Shared by the
// desktop and web backends.
#include <cstddef>

#include "platform/drawer.h"
#include "platform/sdl/sdl_internal.h"

namespace platform::sdl {

// Each call looks up the current drawer afresh and keeps nothing between calls, so callers need no
// pointer to it. Texture handles pass through unchanged and belong to the drawer that made them.
// ReadFrame alone still produces output with no drawer, because its callers go on to use the
// pixels buffer.
bool RendererReady() {
    return CurrentDrawer() != nullptr;
}

// Callers that divide by the size must rule out 0 first.
int ScreenWidth() {
    Drawer* drawer = CurrentDrawer();
    return drawer != nullptr ? drawer->Width() : 0;
}

int ScreenHeight() {
    Drawer* drawer = CurrentDrawer();
    return drawer != nullptr ? drawer->Height() : 0;
}

void FlushBatch() {
    if (Drawer* drawer = CurrentDrawer()) {
        drawer->Flush();
    }
}

void ReadFrame(bool lastCompleted, int x, int y, int w, int h, uint8_t* rgba) {
    if (Drawer* drawer = CurrentDrawer()) {
        drawer->ReadFrame(lastCompleted, x, y, w, h, rgba);
        return;
    }
    // No screen: opaque black.
    const size_t total = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
    // Steps one pixel of four bytes at a time: a 2 x 1 read has total 8, so i takes 0 and 4.
    for (size_t i = 0; i < total; i += 4) {
        rgba[i] = 0;
        rgba[i + 1] = 0;
        rgba[i + 2] = 0;
        rgba[i + 3] = 255;
    }
}

unsigned WhiteTexture() {
    Drawer* drawer = CurrentDrawer();
    return drawer != nullptr ? drawer->WhiteTexture() : 0;
}

unsigned NewTexture() {
    Drawer* drawer = CurrentDrawer();
    // A 0 from here can be passed on: the OpenGL drawer's upload, read and delete calls return
    // early on it.
    return drawer != nullptr ? drawer->NewTexture() : 0;
}

void UploadTexture(unsigned texture, int w, int h, const uint8_t* rgba) {
    if (Drawer* drawer = CurrentDrawer()) {
        drawer->UploadTexture(texture, w, h, rgba);
    }
}

void AllocateTexture(unsigned texture, int w, int h) {
    if (Drawer* drawer = CurrentDrawer()) {
        drawer->AllocateTexture(texture, w, h);
    }
}

// The texture needs its storage first, from AllocateTexture or UploadTexture.
void UploadTextureRows(unsigned texture, int firstRow, int w, int rows, const uint8_t* rgba) {
    if (Drawer* drawer = CurrentDrawer()) {
        drawer->UploadTextureRows(texture, firstRow, w, rows, rgba);
    }
}

// Without a drawer rgba keeps its old contents, unlike in ReadFrame.
void ReadTexture(unsigned texture, int w, int h, uint8_t* rgba) {
    if (Drawer* drawer = CurrentDrawer()) {
        drawer->ReadTexture(texture, w, h, rgba);
    }
}

void DeleteTexture(unsigned texture) {
    if (Drawer* drawer = CurrentDrawer()) {
        drawer->DeleteTexture(texture);
    }
}

int DrawCallsLastFrame() {
    Drawer* drawer = CurrentDrawer();
    return drawer != nullptr ? drawer->DrawCallsLastFrame() : 0;
}

}  // namespace platform::sdl
