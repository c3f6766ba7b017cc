// Operations shared by the scene's own source files and by nothing else: the integer-position
// vertex index that the builders keep beside the store.
#pragma once

namespace scene {

// Forgets the vertex index; the next lookup indexes the whole store again.
void ResetVertexIndex();

}  // namespace scene
