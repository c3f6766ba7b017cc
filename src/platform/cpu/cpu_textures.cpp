// The CPU drawer's texture storage: texels in 4 x 4 tiles, big opaque textures packed to three
// bytes a texel, and what quads read besides the texels (one colour, wholly clear tiles).
#include <algorithm>
#include <vector>

#include "platform/cpu/cpu_drawer_parts.h"

namespace platform::cpu {
namespace {

// Size of the texel vector in 32-bit words for either format. Packed bytes are rounded up to whole
// words, so 50 bytes take (50 + 3) / 4 = 13 words.
size_t StorageWords(int w, int h, bool packed) {
    return packed ? (PackedBytes(w, h) + 3) / 4 : TiledSize(w, h);
}

uint8_t* PackedStorage(Texture& t) {
    return reinterpret_cast<uint8_t*>(t.texels.data());
}

// Four bytes a texel from now on (a texel that is not opaque arrived).
void Unpack(Texture& t) {
    // The wide copy is filled while the texture is still marked packed, because TexelAt picks its
    // decoding by that flag. Storage and flag then change together.
    PixelVector wide(TiledSize(t.width, t.height));
    for (size_t i = 0; i < wide.size(); ++i) {
        wide[i] = TexelAt(t, i);
    }
    t.texels = std::move(wide);
    t.packed = false;
}

}  // namespace

// Texel i (in the tiled layout) of a texture in either format.
uint32_t TexelAt(const Texture& t, size_t i) {
    return t.packed ? PackedTexel(reinterpret_cast<const uint8_t*>(t.texels.data()), i)
                    : t.texels[i];
}

// Handles count from 1: handle n lives in slot n - 1, and 0 stands for no texture. Callers must
// handle a null result.
Texture* CpuDrawer::Find(TextureHandle texture) {
    if (texture == 0 || texture > textures_.size()) {
        return nullptr;
    }
    Texture& t = textures_[texture - 1];
    return t.used ? &t : nullptr;
}

void CpuDrawer::FlushIfQueued(TextureHandle texture) {
    const Texture* t = Find(texture);
    // PushQuad stamps a texture with the current flushSerial_, so an equal stamp means a waiting
    // quad reads it. Drawing the queue now lets that quad see the old texels before the caller
    // changes them.
    if (t != nullptr && t->queuedIn == flushSerial_ && !queue_.empty()) {
        DrawQueue();
    }
}

TextureHandle CpuDrawer::NewTexture() {
    TextureHandle handle = 0;
    if (!freeHandles_.empty()) {
        handle = freeHandles_.back();
        freeHandles_.pop_back();
    } else {
        textures_.emplace_back();
        // Taken after the slot is added, so the first texture gets 1 and 0 is never handed out.
        handle = static_cast<TextureHandle>(textures_.size());
    }
    Texture& t = textures_[handle - 1];
    t = Texture{};
    t.used = true;
    return handle;
}

void CpuDrawer::AllocateTexture(TextureHandle texture, int w, int h) {
    Texture* t = Find(texture);
    if (t == nullptr || w <= 0 || h <= 0) {
        return;
    }
    // Must come before any change: queued quads hold the handle, not a copy of the texels.
    FlushIfQueued(texture);
    t->width = w;
    t->height = h;
    // Multiplied as long long, since a product such as 65536 x 65536 overflows an int.
    t->packed = static_cast<long long>(w) * h >= kPackTexels;
    t->texels = PixelVector(StorageWords(w, h, t->packed), 0);
    t->tileFlags.assign(static_cast<size_t>(TilesAcross(w)) * TilesAcross(h), 0);
    t->stale = true;
}

void CpuDrawer::UploadTextureRows(TextureHandle texture, int firstRow, int w, int rows,
                                  const uint8_t* rgba) {
    Texture* t = Find(texture);
    if (t == nullptr || w != t->width || rows <= 0 || firstRow < 0 || firstRow + rows > t->height) {
        return;
    }
    FlushIfQueued(texture);
    const size_t bytes = static_cast<size_t>(w) * rows * 4;
    // The packed format has no room for alpha, so one incoming texel below 255 widens the whole
    // texture before any row is written.
    if (t->packed) {
        for (size_t i = 3; i < bytes; i += 4) {
            if (rgba[i] != 255) {
                Unpack(*t);
                break;
            }
        }
    }
    // A texel row crosses its tiles four texels at a time, each four stored side by side.
    for (int row = 0; row < rows; ++row) {
        const uint8_t* p = rgba + static_cast<size_t>(row) * w * 4;
        for (int x = 0; x < w; x += kTile) {
            const size_t at = TexelIndex(w, x, firstRow + row);
            // The last tile may be cut by the right edge: with a width of 10, x = 8 leaves n = 2,
            // and p still advances exactly one source row.
            const int n = std::min(kTile, w - x);
            if (t->packed) {
                uint8_t* b = PackedStorage(*t) + at * 3;
                for (int k = 0; k < n; ++k, p += 4, b += 3) {
                    b[0] = p[2];
                    b[1] = p[1];
                    b[2] = p[0];
                }
            } else {
                uint32_t* out = t->texels.data() + at;
                for (int k = 0; k < n; ++k, p += 4) {
                    out[k] = PackPixel(p[0], p[1], p[2], p[3]);
                }
            }
        }
    }
    // Fetched only here because Unpack may have replaced the storage.
    const uint32_t* out = t->texels.data();
    // The flags of the tile rows touched, from their texels (16 in a row in storage).
    const int tilesX = TilesAcross(w);
    // Rows 3 and 4 touch tile rows 0 and 1. Each touched tile is rescanned whole, as it may also
    // hold rows from an earlier upload.
    for (int tileY = firstRow / kTile; tileY <= (firstRow + rows - 1) / kTile; ++tileY) {
        for (int tileX = 0; tileX < tilesX; ++tileX) {
            const size_t tile = static_cast<size_t>(tileY) * tilesX + tileX;
            if (t->packed) {
                t->tileFlags[tile] = kTileSeen;
                continue;
            }
            const uint32_t* texels = out + tile * kTile * kTile;
            // OR-ing the texels leaves the top byte zero only if all 16 alphas are zero.
            uint32_t alpha = 0;
            for (int k = 0; k < kTile * kTile; ++k) {
                alpha |= texels[k];
            }
            t->tileFlags[tile] = (alpha >> 24) != 0 ? kTileSeen : 0;
        }
    }
    t->stale = true;
}

// Run by PushQuad on a stale texture, so several uploads between draws cost one scan. Needs at
// least one texel.
void CpuDrawer::Refresh(Texture& texture) {
    texture.stale = false;
    const int w = texture.width;
    const int h = texture.height;
    const uint32_t first = TexelAt(texture, 0);
    texture.uniform = true;
    for (int y = 0; y < h && texture.uniform; ++y) {
        for (int x = 0; x < w; ++x) {
            if (TexelAt(texture, TexelIndex(w, x, y)) != first) {
                texture.uniform = false;
                break;
            }
        }
    }
    // Sums of the tiles that show something, when some tile shows nothing.
    const std::vector<uint8_t>& flags = texture.tileFlags;
    // Left empty when there is nothing to skip, which PushQuad tests to set skipClear.
    texture.seenSums.clear();
    if (texture.uniform || std::find(flags.begin(), flags.end(), 0) == flags.end()) {
        return;
    }
    const size_t tilesX = static_cast<size_t>(TilesAcross(w));
    const size_t tilesY = static_cast<size_t>(TilesAcross(h));
    const size_t stride = tilesX + 1;
    // A summed-area table with an extra zero row and column, so a rectangle of tiles is totalled
    // from four entries without edge cases.
    texture.seenSums.assign(stride * (tilesY + 1), 0);
    for (size_t y = 0; y < tilesY; ++y) {
        // Seen tiles so far in this row. Flags 1 0 over 1 1 give table rows 0 0 0, 0 1 1 and 0 2
        // 3, in units of kTileSeen.
        uint32_t line = 0;
        for (size_t x = 0; x < tilesX; ++x) {
            line += flags[y * tilesX + x] & kTileSeen;
            texture.seenSums[(y + 1) * stride + x + 1] =
                texture.seenSums[y * stride + x + 1] + line;
        }
    }
}

void CpuDrawer::UploadTexture(TextureHandle texture, int w, int h, const uint8_t* rgba) {
    if (Find(texture) == nullptr || w <= 0 || h <= 0) {
        return;
    }
    Texture& t = *Find(texture);
    FlushIfQueued(texture);
    // Set first because UploadTextureRows checks its arguments against the stored size.
    t.width = w;
    t.height = h;
    bool opaque = static_cast<long long>(w) * h >= kPackTexels;
    for (size_t i = 3; opaque && i < static_cast<size_t>(w) * h * 4; i += 4) {
        opaque = rgba[i] == 255;
    }
    // On a change of format the old words mean nothing, and the upload below rewrites every texel
    // anyway.
    if (opaque != t.packed) {
        t.texels = PixelVector();
        t.packed = opaque;
    }
    // Text textures change size often: keep the storage, as vectors do when they shrink.
    t.texels.resize(StorageWords(w, h, t.packed));
    // Flags kept from before need no clearing, since a full upload sets each one again.
    t.tileFlags.resize(static_cast<size_t>(TilesAcross(w)) * TilesAcross(h));
    UploadTextureRows(texture, 0, w, h, rgba);
}

// Undoes the tiling into plain RGBA rows. On a size mismatch rgba is left untouched.
void CpuDrawer::ReadTexture(TextureHandle texture, int w, int h, uint8_t* rgba) {
    const Texture* t = Find(texture);
    if (t == nullptr || w != t->width || h != t->height) {
        return;
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t p = TexelAt(*t, TexelIndex(w, x, y));
            uint8_t* out = rgba + (static_cast<size_t>(y) * w + x) * 4;
            out[0] = static_cast<uint8_t>(p >> 16);
            out[1] = static_cast<uint8_t>(p >> 8);
            out[2] = static_cast<uint8_t>(p);
            out[3] = static_cast<uint8_t>(p >> 24);
        }
    }
}

void CpuDrawer::DeleteTexture(TextureHandle texture) {
    Texture* t = Find(texture);
    if (t == nullptr) {
        return;
    }
    // Waiting quads still need these texels, so they are drawn before the slot is wiped.
    FlushIfQueued(texture);
    *t = Texture{};
    // From here NewTexture may give the same handle to another texture, so callers must drop
    // theirs.
    freeHandles_.push_back(texture);
}

}  // namespace platform::cpu
