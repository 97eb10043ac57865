#pragma once

#include "core/BlendFunc.h"

#include <GLES2/gl2.h>

#include <cstdint>

namespace lark {

class GLProgramState;

/// The material id of a batched draw: 0 when the program state has user
/// uniforms (such draws are never merged), otherwise the 32-bit xxHash (seed
/// 0) of four native 32-bit values: the program's GL name, the texture name,
/// the blend source and the blend destination.
uint32_t computeMaterialID(GLProgramState* programState, GLuint textureID, const BlendFunc& blend);

} // namespace lark
