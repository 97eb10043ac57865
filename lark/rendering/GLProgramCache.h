#pragma once

#include "core/Ref.h"

#include <string>
#include <unordered_map>

namespace lark {

class GLProgram;

/// The singleton that owns the 22 built-in GL programs, each under a fixed
/// key. A program is compiled and linked the first time its key is asked
/// for (a frame uses only a few of them); nodes look them up by key, mostly
/// through the shared program states.
class GLProgramCache : public Ref {
public:
    /// The built-in program types, in loading order.
    enum ProgramType {
        TYPE_POSITION_TEXTURE_COLOR,
        TYPE_POSITION_TEXTURE_COLOR_NO_MVP,
        TYPE_POSITION_TEXTURE_COLOR_ALPHA_TEST,
        TYPE_POSITION_TEXTURE_COLOR_ALPHA_TEST_NO_MV,
        TYPE_POSITION_COLOR,
        TYPE_POSITION_COLOR_TEX_AS_POINTSIZE,
        TYPE_POSITION_COLOR_NO_MVP,
        TYPE_POSITION_TEXTURE,
        TYPE_POSITION_TEXTURE_U_COLOR,
        TYPE_POSITION_TEXTURE_A8_COLOR,
        TYPE_POSITION_U_COLOR,
        TYPE_POSITION_LENGTH_TEXTURE_COLOR,
        TYPE_LABEL_DISTANCEFIELD_NORMAL,
        TYPE_LABEL_DISTANCEFIELD_GLOW,
        TYPE_LABEL_NORMAL,
        TYPE_LABEL_OUTLINE,
        TYPE_3D_POSITION,
        TYPE_3D_POSITION_TEXTURE,
        TYPE_3D_SKIN_POSITION_TEXTURE,
        TYPE_3D_POSITION_NORMAL,
        TYPE_3D_POSITION_NORMAL_TEXTURE,
        TYPE_3D_SKIN_POSITION_NORMAL_TEXTURE,
        TYPE_MAX,
    };

    // The keys of the built-in programs.
    static const char* const SHADER_NAME_POSITION_TEXTURE_COLOR;        // "ShaderPositionTextureColor"
    static const char* const SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP; // "ShaderPositionTextureColor_noMVP"
    static const char* const SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST; // "ShaderPositionTextureColorAlphaTest"
    static const char* const
        SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST_NO_MV;   // "ShaderPositionTextureColorAlphaTest_NoMV"
    static const char* const SHADER_NAME_POSITION_COLOR; // "ShaderPositionColor"
    static const char* const SHADER_NAME_POSITION_COLOR_TEXASPOINTSIZE; // "ShaderPositionColorTexAsPointsize"
    static const char* const SHADER_NAME_POSITION_COLOR_NO_MVP;         // "ShaderPositionColor_noMVP"
    static const char* const SHADER_NAME_POSITION_TEXTURE;              // "ShaderPositionTexture"
    static const char* const SHADER_NAME_POSITION_TEXTURE_U_COLOR;      // "ShaderPositionTexture_uColor"
    static const char* const SHADER_NAME_POSITION_TEXTURE_A8_COLOR;     // "ShaderPositionTextureA8Color"
    static const char* const SHADER_NAME_POSITION_U_COLOR;              // "ShaderPosition_uColor"
    static const char* const SHADER_NAME_POSITION_LENGTH_TEXTURE_COLOR; // "ShaderPositionLengthTextureColor"
    static const char* const SHADER_NAME_LABEL_DISTANCEFIELD_NORMAL;    // "ShaderLabelDFNormal"
    static const char* const SHADER_NAME_LABEL_DISTANCEFIELD_GLOW;      // "ShaderLabelDFGlow"
    static const char* const SHADER_NAME_LABEL_NORMAL;                  // "ShaderLabelNormal"
    static const char* const SHADER_NAME_LABEL_OUTLINE;                 // "ShaderLabelOutline"
    static const char* const SHADER_3D_POSITION;                        // "Shader3DPosition"
    static const char* const SHADER_3D_POSITION_TEXTURE;                // "Shader3DPositionTexture"
    static const char* const SHADER_3D_SKINPOSITION_TEXTURE;            // "Shader3DSkinPositionTexture"
    static const char* const SHADER_3D_POSITION_NORMAL;                 // "Shader3DPositionNormal"
    static const char* const SHADER_3D_POSITION_NORMAL_TEXTURE;         // "Shader3DPositionNormalTexture"
    static const char* const SHADER_3D_SKINPOSITION_NORMAL_TEXTURE;     // "Shader3DSkinPositionNormalTexture"

    /// The key of each type, indexed by ProgramType.
    static const char* const PROGRAM_KEYS[TYPE_MAX];

    /// The cache; made on first use, empty until programs are asked for.
    static GLProgramCache* getInstance();
    /// Releases the cache with its programs; programs asked for after that
    /// are compiled anew.
    static void destroyInstance();

    ~GLProgramCache() override;

    /// The program under `key`, or null when no built-in program has that
    /// key. A built-in program not stored yet is built and stored first (the
    /// GL context must be current). No reference is added.
    GLProgram* getProgram(const std::string& key);

    /// Builds all 22 built-in programs at once and stores each under its
    /// key; a key already stored keeps its program.
    void loadBuiltinPrograms();
    /// Compiles, links and resolves one built-in program of the given type
    /// into `program`; a type outside the table builds nothing.
    void loadBuiltinProgram(GLProgram* program, int type);
    /// The "#define MAX_..._LIGHT_NUM" header of the lit programs, with the
    /// configuration's light counts.
    std::string makeLightCountDefines() const;

private:
    GLProgramCache();

    std::unordered_map<std::string, GLProgram*> _programs;
};

} // namespace lark
