/*
 * Derives a batch key for a draw by hashing the program's GL name, the texture name and the blend
 * pair with XXH32.
 */
#include "rendering/MaterialID.h"

#include "rendering/GLProgram.h"
#include "rendering/GLProgramState.h"

#include <xxhash.h>

namespace lark {

uint32_t computeMaterialID(GLProgramState* programState, GLuint textureID, const BlendFunc& blend) {
    // A program state with any uniforms gets 0. A null state hashes its program name as 0.
    if (programState && programState->getUniformCount() > 0) {
        return 0;
    }
    GLProgram* program = programState ? programState->getGLProgram() : nullptr;
    const uint32_t key[4] = {program ? static_cast<uint32_t>(program->getProgramName()) : 0u,
                             static_cast<uint32_t>(textureID), static_cast<uint32_t>(blend.src),
                             static_cast<uint32_t>(blend.dst)};
    return XXH32(key, sizeof(key), 0);
}

} // namespace lark
