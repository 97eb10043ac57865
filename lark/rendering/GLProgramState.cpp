/*
 * Keeps the per-program binding state that a draw sends to GL. It holds one attribute binding per
 * active attribute, keyed by name, and one uniform binding per user uniform, keyed by location and
 * reached by name through _uniformNames. apply runs the program step, then attributes, then
 * uniforms. Each step first calls refreshBindings, which points the bindings at the program's
 * current records once the state is marked dirty. While bindings are being applied, lookups by
 * name are refused. contentSignature hashes the program and uniform values so that equal states
 * can be recognised.
 */
#include "rendering/GLProgramState.h"

#include "core/Log.h"
#include "core/ScopeExit.h"
#include "rendering/GLProgram.h"
#include "rendering/GLProgramCache.h"
#include "rendering/GLProgramStateCache.h"
#include "rendering/GLStateCache.h"

#include <xxhash.h>

#include <utility>

namespace lark {

// Null when the program cache cannot be made or the key names no built-in program.
GLProgramState* GLProgramState::getOrCreateForProgramKey(const std::string& key) {
    GLProgramCache* programs = GLProgramCache::getInstance();
    GLProgram* program = programs ? programs->getProgram(key) : nullptr;
    if (!program) {
        return nullptr;
    }
    return getOrCreateForProgram(program);
}

GLProgramState* GLProgramState::getOrCreateForProgram(GLProgram* program) {
    GLProgramStateCache* cache = GLProgramStateCache::getInstance();
    return cache ? cache->getOrCreate(program) : nullptr;
}

GLProgramState::GLProgramState() = default;

GLProgramState::~GLProgramState() {
    // The bindings free their callbacks; they point into the program, so
    // they go before it.
    _uniformBindings.clear();
    _attributeBindings.clear();
    safeRelease(_program);
}

// The retain comes before the release, so re-initialising with the same program cannot drop it to
// zero references. A null program leaves the bindings as they are and still returns true.
bool GLProgramState::initWithProgram(GLProgram* program) {
    safeRetain(program);
    safeRelease(_program);
    _program = program;
    if (!program) {
        return true;
    }
    for (const auto& entry : program->getAttributes()) {
        _attributeBindings[entry.first].init(program->findAttribute(entry.first));
    }
    for (const auto& entry : program->getUserUniforms()) {
        const GLint location = entry.second.location;
        // Bindings are keyed by location, and the name map is the only route from a name to its
        // binding.
        _uniformBindings[location].init(program, program->findUniform(entry.first));
        _uniformNames[entry.first] = location;
    }
    return true;
}

void GLProgramState::refreshBindings() {
    // A state that is not marked dirty, or has no program, keeps its bindings as they are.
    if (!_dirty || !_program) {
        return;
    }
    for (const auto& entry : _uniformNames) {
        UniformBinding& binding = _uniformBindings[entry.second];
        // A binding that already has a program only gets the new record; one without a program is
        // set up with init.
        if (binding.getProgram()) {
            binding.setUniform(_program->findUniform(entry.first));
        } else {
            binding.init(_program, _program->findUniform(entry.first));
        }
    }
    // The mask is rebuilt from scratch, so attributes that are no longer enabled or located drop
    // out.
    _attributeMask = 0;
    for (auto& entry : _attributeBindings) {
        entry.second.setAttribute(_program->findAttribute(entry.first));
        addToAttributeMask(&entry.second);
    }
    _dirty = false;
}

void GLProgramState::addToAttributeMask(const AttributeBinding* binding) {
    const ProgramAttribute* attribute = binding->getAttribute();
    // Only locations 0 to 31 fit the 32-bit mask; e.g. location 6 sets bit 0x40.
    if (binding->isEnabled() && attribute && attribute->location >= 0 && attribute->location < 32) {
        _attributeMask |= 1u << attribute->location;
    }
}

// The program step comes first, since glUniform calls act on the current program.
void GLProgramState::apply(const Mat4& modelView) {
    applyProgram(modelView);
    applyAttributes(true);
    applyUniforms();
}

void GLProgramState::applyProgram(const Mat4& modelView) {
    refreshBindings();
    if (!_program) {
        return;
    }
    _program->use();
    _program->setBuiltinUniforms(modelView);
}

void GLProgramState::applyAttributes(bool enableArrays) {
    refreshBindings();
    // With an empty mask, no array is enabled and no attribute binding runs, callbacks included.
    if (_attributeMask == 0) {
        return;
    }
    if (enableArrays) {
        GLStateCache::enableVertexAttribArrays(_attributeMask);
    }
    // The outer value is saved and restored rather than cleared, so a nested apply does not end
    // the guard early.
    const bool outer = std::exchange(_applying, true);
    const ScopeExit applied([this, outer] { _applying = outer; });
    for (auto& entry : _attributeBindings) {
        entry.second.apply();
    }
}

void GLProgramState::applyUniforms() {
    refreshBindings();
    const bool outer = std::exchange(_applying, true);
    const ScopeExit applied([this, outer] { _applying = outer; });
    for (auto& entry : _uniformBindings) {
        entry.second.apply();
    }
}

bool GLProgramState::contentSignature(uint64_t* signature) {
    // Time and random values change every draw, so such states get no signature. A false result
    // leaves *signature untouched.
    if (_program && (_program->getUseFlags() & (GLProgram::USES_TIME | GLProgram::USES_RANDOM))) {
        return false;
    }
    // The pointer bytes are hashed, so equal signatures need the same program object.
    uint64_t hash = XXH3_64bits(&_program, sizeof(_program));
    if (!_uniformBindings.empty()) {
        refreshBindings();
        for (const auto& entry : _uniformBindings) {
            if (entry.second.usesCallback()) {
                return false;
            }
            // Each binding contributes 64 value bytes, the size of 16 floats, seeded with the
            // running hash mixed with its location.
            hash = XXH3_64bits_withSeed(entry.second.valueBytes(), 64,
                                        hash ^ static_cast<uint64_t>(entry.first));
        }
    }
    *signature = hash;
    return true;
}

UniformBinding* GLProgramState::findUniformBinding(const std::string& name) {
    // Setters called from a binding's callback only log and do nothing.
    if (_applying) {
        log("GLProgramState: the uniform %s is not changed from a binding's callback", name.c_str());
        return nullptr;
    }
    // Refreshed first, so the binding found reflects the current records. The pointer stays valid
    // until that map element is erased.
    refreshBindings();
    auto named = _uniformNames.find(name);
    if (named == _uniformNames.end()) {
        return nullptr;
    }
    auto it = _uniformBindings.find(named->second);
    return it == _uniformBindings.end() ? nullptr : &it->second;
}

AttributeBinding* GLProgramState::findAttributeBinding(const std::string& name) {
    if (_applying) {
        log("GLProgramState: the attribute %s is not changed from a binding's callback", name.c_str());
        return nullptr;
    }
    refreshBindings();
    auto it = _attributeBindings.find(name);
    return it == _attributeBindings.end() ? nullptr : &it->second;
}

// An unknown name or a refused lookup makes this and every setter below do nothing.
void GLProgramState::setUniformInt(const std::string& name, GLint value) {
    if (UniformBinding* binding = findUniformBinding(name)) {
        binding->setInt(value);
    }
}

void GLProgramState::setUniformFloat(const std::string& name, GLfloat value) {
    if (UniformBinding* binding = findUniformBinding(name)) {
        binding->setFloat(value);
    }
}

void GLProgramState::setUniformVec2(const std::string& name, const Vec2& value) {
    if (UniformBinding* binding = findUniformBinding(name)) {
        binding->setVec2(value);
    }
}

void GLProgramState::setUniformVec3(const std::string& name, const Vec3& value) {
    if (UniformBinding* binding = findUniformBinding(name)) {
        binding->setVec3(value);
    }
}

void GLProgramState::setUniformVec4(const std::string& name, const Vec4& value) {
    if (UniformBinding* binding = findUniformBinding(name)) {
        binding->setVec4(value);
    }
}

void GLProgramState::setUniformMat4(const std::string& name, const Mat4& value) {
    if (UniformBinding* binding = findUniformBinding(name)) {
        binding->setMat4(value);
    }
}

void GLProgramState::setUniformTexture(const std::string& name, GLuint unit, GLuint textureName) {
    if (UniformBinding* binding = findUniformBinding(name)) {
        binding->setTexture(unit, textureName);
    }
}

void GLProgramState::setUniformCallback(const std::string& name, const UniformBinding::Callback& callback) {
    if (UniformBinding* binding = findUniformBinding(name)) {
        binding->setCallback(callback);
    }
}

void GLProgramState::setVertexAttribPointer(const std::string& name, GLint size, GLenum type,
                                            GLboolean normalized, GLsizei stride, const GLvoid* pointer) {
    if (AttributeBinding* binding = findAttributeBinding(name)) {
        binding->setPointer(size, type, normalized, stride, pointer);
        // The mask only grows here; the next refresh rebuilds it from all the attribute bindings.
        addToAttributeMask(binding);
    }
}

void GLProgramState::setVertexAttribCallback(const std::string& name,
                                             const AttributeBinding::Callback& callback) {
    if (AttributeBinding* binding = findAttributeBinding(name)) {
        binding->setCallback(callback);
        addToAttributeMask(binding);
    }
}

} // namespace lark
