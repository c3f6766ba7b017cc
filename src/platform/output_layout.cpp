// Where the game's screen lands in a window or a canvas (see OutputLayout in drawer.h); shared by
// the desktop and the web backends.
#include <algorithm>
#include <cmath>

#include "platform/drawer.h"

namespace platform {

OutputLayout FitOutput(int gameWidth, int gameHeight, int outputWidth, int outputHeight,
                       long long maxFramePixels) {
    OutputLayout l;
    l.gameWidth = gameWidth;
    l.gameHeight = gameHeight;
    l.frameWidth = std::max(gameWidth, 1);
    l.frameHeight = std::max(gameHeight, 1);
    if (gameWidth <= 0 || gameHeight <= 0 || outputWidth <= 0 || outputHeight <= 0) {
        return l;
    }
    l.outputWidth = outputWidth;
    l.outputHeight = outputHeight;
    // Compared in integers, so that an output of the game's aspect is filled exactly.
    const long long across = static_cast<long long>(outputWidth) * gameHeight;
    const long long down = static_cast<long long>(outputHeight) * gameWidth;
    if (across <= down) {
        l.pictureWidth = outputWidth;
        l.pictureHeight = static_cast<int>(std::max(1LL, (across + gameWidth / 2) / gameWidth));
    } else {
        l.pictureHeight = outputHeight;
        l.pictureWidth = static_cast<int>(std::max(1LL, (down + gameHeight / 2) / gameHeight));
    }
    l.pictureX = (outputWidth - l.pictureWidth) / 2;
    l.pictureY = (outputHeight - l.pictureHeight) / 2;
    l.frameWidth = l.pictureWidth;
    l.frameHeight = l.pictureHeight;
    const long long area = static_cast<long long>(l.frameWidth) * l.frameHeight;
    if (maxFramePixels > 0 && area > maxFramePixels) {
        const double k = std::sqrt(static_cast<double>(maxFramePixels) / static_cast<double>(area));
        l.frameWidth = std::max(1, static_cast<int>(l.frameWidth * k));
        l.frameHeight = std::max(1, static_cast<int>(l.frameHeight * k));
    }
    l.frameScale = static_cast<float>(l.frameWidth) / static_cast<float>(gameWidth);
    return l;
}

}  // namespace platform
