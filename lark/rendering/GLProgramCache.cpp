/*
 * Builds each built-in GL program on first request and keeps it in one shared cache under its
 * fixed key. getProgram looks in the map first; on a miss it matches the key against PROGRAM_KEYS
 * and has loadBuiltinProgram compile, link and resolve a new GLProgram from the kProgramSources
 * row of the same type. PROGRAM_KEYS, kProgramSources and ProgramType are all indexed by the same
 * type value. The cache releases every stored program in its destructor. Lit rows get a
 * light-count define header, read from the configuration when the program is built, in front of
 * both stages.
 */
#include "rendering/GLProgramCache.h"

#include "core/Configuration.h"
#include "core/Log.h"
#include "core/StringUtils.h"
#include "rendering/GLProgram.h"
#include "rendering/Shaders.h"

#include <new>

namespace lark {

const char* const GLProgramCache::SHADER_NAME_POSITION_TEXTURE_COLOR = "ShaderPositionTextureColor";
const char* const GLProgramCache::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP =
    "ShaderPositionTextureColor_noMVP";
const char* const GLProgramCache::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST =
    "ShaderPositionTextureColorAlphaTest";
const char* const GLProgramCache::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST_NO_MV =
    "ShaderPositionTextureColorAlphaTest_NoMV";
const char* const GLProgramCache::SHADER_NAME_POSITION_COLOR = "ShaderPositionColor";
const char* const GLProgramCache::SHADER_NAME_POSITION_COLOR_TEXASPOINTSIZE =
    "ShaderPositionColorTexAsPointsize";
const char* const GLProgramCache::SHADER_NAME_POSITION_COLOR_NO_MVP = "ShaderPositionColor_noMVP";
const char* const GLProgramCache::SHADER_NAME_POSITION_TEXTURE = "ShaderPositionTexture";
const char* const GLProgramCache::SHADER_NAME_POSITION_TEXTURE_U_COLOR = "ShaderPositionTexture_uColor";
const char* const GLProgramCache::SHADER_NAME_POSITION_TEXTURE_A8_COLOR = "ShaderPositionTextureA8Color";
const char* const GLProgramCache::SHADER_NAME_POSITION_U_COLOR = "ShaderPosition_uColor";
const char* const GLProgramCache::SHADER_NAME_POSITION_LENGTH_TEXTURE_COLOR =
    "ShaderPositionLengthTextureColor";
const char* const GLProgramCache::SHADER_NAME_LABEL_DISTANCEFIELD_NORMAL = "ShaderLabelDFNormal";
const char* const GLProgramCache::SHADER_NAME_LABEL_DISTANCEFIELD_GLOW = "ShaderLabelDFGlow";
const char* const GLProgramCache::SHADER_NAME_LABEL_NORMAL = "ShaderLabelNormal";
const char* const GLProgramCache::SHADER_NAME_LABEL_OUTLINE = "ShaderLabelOutline";
const char* const GLProgramCache::SHADER_3D_POSITION = "Shader3DPosition";
const char* const GLProgramCache::SHADER_3D_POSITION_TEXTURE = "Shader3DPositionTexture";
const char* const GLProgramCache::SHADER_3D_SKINPOSITION_TEXTURE = "Shader3DSkinPositionTexture";
const char* const GLProgramCache::SHADER_3D_POSITION_NORMAL = "Shader3DPositionNormal";
const char* const GLProgramCache::SHADER_3D_POSITION_NORMAL_TEXTURE = "Shader3DPositionNormalTexture";
const char* const GLProgramCache::SHADER_3D_SKINPOSITION_NORMAL_TEXTURE = "Shader3DSkinPositionNormalTexture";

// The order must match ProgramType and kProgramSources row for row; e.g. type 10,
// TYPE_POSITION_U_COLOR, gives "ShaderPosition_uColor" here and the positionUColorVert and
// positionColorFrag row there.
const char* const GLProgramCache::PROGRAM_KEYS[TYPE_MAX] = {
    SHADER_NAME_POSITION_TEXTURE_COLOR,
    SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP,
    SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST,
    SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST_NO_MV,
    SHADER_NAME_POSITION_COLOR,
    SHADER_NAME_POSITION_COLOR_TEXASPOINTSIZE,
    SHADER_NAME_POSITION_COLOR_NO_MVP,
    SHADER_NAME_POSITION_TEXTURE,
    SHADER_NAME_POSITION_TEXTURE_U_COLOR,
    SHADER_NAME_POSITION_TEXTURE_A8_COLOR,
    SHADER_NAME_POSITION_U_COLOR,
    SHADER_NAME_POSITION_LENGTH_TEXTURE_COLOR,
    SHADER_NAME_LABEL_DISTANCEFIELD_NORMAL,
    SHADER_NAME_LABEL_DISTANCEFIELD_GLOW,
    SHADER_NAME_LABEL_NORMAL,
    SHADER_NAME_LABEL_OUTLINE,
    SHADER_3D_POSITION,
    SHADER_3D_POSITION_TEXTURE,
    SHADER_3D_SKINPOSITION_TEXTURE,
    SHADER_3D_POSITION_NORMAL,
    SHADER_3D_POSITION_NORMAL_TEXTURE,
    SHADER_3D_SKINPOSITION_NORMAL_TEXTURE,
};

namespace {

// The lazily made instance; null until the first successful getInstance.
GLProgramCache* sharedCache = nullptr;

// Each field points at a source pointer, not at the text. `lit` marks the rows whose two stages
// need the light-count defines.
struct ProgramSources {
    const char* const* vertex;
    const char* const* fragment;
    bool lit;
};

// Pointers to the source pointers: the lit fragment texts are assembled when
// the library is loaded, so their addresses are read only when a program is
// built.
const ProgramSources kProgramSources[GLProgramCache::TYPE_MAX] = {
    {&shaders::positionTextureColorVert, &shaders::positionTextureColorFrag, false},
    {&shaders::positionTextureColorNoMvpVert, &shaders::positionTextureColorFrag, false},
    {&shaders::positionTextureColorVert, &shaders::positionTextureColorAlphaTestFrag, false},
    {&shaders::positionTextureColorNoMvpVert, &shaders::positionTextureColorAlphaTestFrag, false},
    {&shaders::positionColorVert, &shaders::positionColorFrag, false},
    {&shaders::positionColorTexAsPointsizeVert, &shaders::positionColorFrag, false},
    {&shaders::positionTextureColorNoMvpVert, &shaders::positionColorFrag, false},
    {&shaders::positionTextureVert, &shaders::positionTextureFrag, false},
    {&shaders::positionTextureVert, &shaders::positionTextureUColorFrag, false},
    {&shaders::positionTextureColorVert, &shaders::positionTextureA8ColorFrag, false},
    {&shaders::positionUColorVert, &shaders::positionColorFrag, false},
    {&shaders::positionLengthTextureColorVert, &shaders::positionLengthTextureColorFrag, false},
    {&shaders::positionTextureColorVert, &shaders::labelDistanceFieldNormalFrag, false},
    {&shaders::positionTextureColorVert, &shaders::labelDistanceFieldGlowFrag, false},
    {&shaders::positionTextureColorVert, &shaders::labelNormalFrag, false},
    {&shaders::positionTextureColorVert, &shaders::labelOutlineFrag, false},
    {&shaders::positionTexture3DVert, &shaders::colorFrag3D, false},
    {&shaders::positionTexture3DVert, &shaders::colorTextureFrag3D, false},
    {&shaders::skinPositionTextureVert, &shaders::colorTextureFrag3D, false},
    {&shaders::positionNormalTexture3DVert, &shaders::colorNormalFrag3D, true},
    {&shaders::positionNormalTexture3DVert, &shaders::colorNormalTextureFrag3D, true},
    {&shaders::skinPositionNormalTextureVert, &shaders::colorNormalTextureFrag3D, true},
};

} // namespace

// The nothrow allocation can fail, so this can return null; the next call then tries again.
// Callers such as GLProgramState check for null.
GLProgramCache* GLProgramCache::getInstance() {
    if (!sharedCache) {
        sharedCache = new (std::nothrow) GLProgramCache();
    }
    return sharedCache;
}

// Drops the reference on the shared cache; if it was the last one, the destructor releases the
// stored programs.
void GLProgramCache::destroyInstance() {
    safeRelease(sharedCache);
}

GLProgramCache::GLProgramCache() {
    // Keeps the average bucket size at one entry or less before the map rehashes.
    _programs.max_load_factor(1.0f);
}

GLProgramCache::~GLProgramCache() {
    // Each stored program holds the reference from its allocation; this gives it back.
    for (auto& entry : _programs) {
        entry.second->release();
    }
    _programs.clear();
}

GLProgram* GLProgramCache::getProgram(const std::string& key) {
    // A stored program is returned without any GL work, even if its compile or link failed
    // earlier.
    auto it = _programs.find(key);
    if (it != _programs.end()) {
        return it->second;
    }
    // A linear scan over the 22 keys. An unknown key is never stored, so each later request for it
    // scans again and returns null.
    for (int type = 0; type < TYPE_MAX; ++type) {
        if (key == PROGRAM_KEYS[type]) {
            // If allocation fails, nothing is stored, and a later request retries the build.
            GLProgram* program = new (std::nothrow) GLProgram();
            if (!program) {
                log("GLProgramCache: no memory for the program %s", PROGRAM_KEYS[type]);
                return nullptr;
            }
            loadBuiltinProgram(program, type);
            // Stored under the table's key rather than `key`. The program is stored whatever the
            // outcome of the build, so a failed program is not rebuilt.
            _programs.emplace(PROGRAM_KEYS[type], program);
            return program;
        }
    }
    return nullptr;
}

void GLProgramCache::loadBuiltinPrograms() {
    // Every type is built again, including ones already stored, and a type whose allocation fails
    // is skipped without a log.
    for (int type = 0; type < TYPE_MAX; ++type) {
        GLProgram* program = new (std::nothrow) GLProgram();
        if (!program) {
            continue;
        }
        loadBuiltinProgram(program, type);
        // An existing entry wins: emplace leaves it in place, and the program just built is
        // released.
        if (!_programs.emplace(PROGRAM_KEYS[type], program).second) {
            program->release();
        }
    }
}

void GLProgramCache::loadBuiltinProgram(GLProgram* program, int type) {
    // Null or out-of-range input builds nothing and leaves `program` as it was.
    if (!program || type < 0 || type >= TYPE_MAX) {
        return;
    }
    const ProgramSources& sources = kProgramSources[type];
    // The texts are copied so the defines can be put in front. The source pointers are read here,
    // at build time, not when the table is set up.
    std::string vertex = *sources.vertex;
    std::string fragment = *sources.fragment;
    // Only the three normal-using 3D rows are lit.
    if (sources.lit) {
        const std::string defines = makeLightCountDefines();
        vertex = defines + vertex;
        fragment = defines + fragment;
    }
    // A stage that does not compile has been logged; the program is still
    // linked and stored, and draws with it produce nothing.
    program->initWithSources(vertex.c_str(), fragment.c_str());
    // This extra binding must come before linkProgram, because glBindAttribLocation only takes
    // effect at the next link.
    if (type == TYPE_POSITION_U_COLOR) {
        program->bindAttributeLocation("aVertex", GLProgram::VERTEX_ATTRIB_POSITION);
    }
    program->linkProgram();
    // Needs the linked program; it looks up the built-in locations and sets the use flags that
    // setBuiltinUniforms and contentSignature read.
    program->resolveBuiltinUniforms();
}

std::string GLProgramCache::makeLightCountDefines() const {
    Configuration* configuration = Configuration::getInstance();
    // With counts 1, 2 and 0 this gives "\n#define MAX_DIRECTIONAL_LIGHT_NUM 1 \n\n#define
    // MAX_POINT_LIGHT_NUM 2 \n\n#define MAX_SPOT_LIGHT_NUM 0 \n".
    return formatString("\n#define MAX_DIRECTIONAL_LIGHT_NUM %d \n\n#define MAX_POINT_LIGHT_NUM %d \n\n"
                        "#define MAX_SPOT_LIGHT_NUM %d \n",
                        configuration->getMaxDirectionalLightNum(), configuration->getMaxPointLightNum(),
                        configuration->getMaxSpotLightNum());
}

} // namespace lark
