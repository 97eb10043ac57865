#pragma once

namespace lark {

/// The GLSL ES 1.00 sources of the built-in programs. GLProgram puts the
/// precision prefix and the built-in uniform declarations ("LK_MVPMatrix",
/// "LK_Texture0", ...) in front of each, so they use those without declaring
/// them.
namespace shaders {

// Vertex stages.
extern const char* const positionTextureColorVert;        // MVP; colour and texture coordinate passed on
extern const char* const positionTextureColorNoMvpVert;   // projection only; as above
extern const char* const positionColorVert;               // MVP; colour passed on
extern const char* const positionColorTexAsPointsizeVert; // MVP; colour; point size from a_texCoord.x
extern const char* const positionTextureVert;             // MVP; texture coordinate passed on
extern const char* const clipSpaceTextureVert;            // no matrix: a quad in clip space; as above
extern const char* const positionUColorVert;              // MVP; colour and point size from uniforms
extern const char* const positionLengthTextureColorVert;  // MVP; premultiplied colour, "a_texcoord"
extern const char* const positionTexture3DVert;           // MVP; texture coordinate flipped vertically
extern const char* const skinPositionTextureVert;         // skinned by a 60-joint palette
extern const char* const positionNormalTexture3DVert;     // eye-space lighting directions and normal
extern const char* const skinPositionNormalTextureVert;   // skinned position and normal, lit

// Fragment stages.
extern const char* const positionTextureColorFrag;          // colour x texture
extern const char* const positionTextureColorAlphaTestFrag; // discards texels at or below LK_alpha_value
extern const char* const positionColorFrag;                 // colour
extern const char* const positionTextureFrag;               // texture
extern const char* const positionTextureUColorFrag;         // texture x u_color
extern const char* const positionTextureA8ColorFrag;        // colour with alpha x texture alpha
extern const char* const positionLengthTextureColorFrag;    // colour inside the unit circle of the coordinate
extern const char* const labelDistanceFieldNormalFrag;      // distance-field text
extern const char* const labelDistanceFieldGlowFrag;        // distance-field text with a glow
extern const char* const labelNormalFrag;                   // alpha-only glyphs in the text colour
extern const char* const labelOutlineFrag;                  // glyphs with an outline
extern const char* const colorFrag3D;                       // u_color
extern const char* const colorTextureFrag3D;                // texture x u_color
extern const char* const colorNormalFrag3D;                 // lit u_color
extern const char* const colorNormalTextureFrag3D;          // lit texture x u_color

} // namespace shaders
} // namespace lark
