/*
 * Holds the GLSL source of the engine's vertex and fragment stages as C strings in lark::shaders;
 * each vertex stage hands its fragment partner values through varyings of matching name
 * (v_fragmentColor and v_texCoord for 2D, TextureCoordOut, v_normal and the light vectors for 3D).
 * The texts use names they never declare (LK_MVPMatrix, LK_PMatrix, LK_MVMatrix, LK_NormalMatrix,
 * LK_Texture0), and the lit ones test MAX_DIRECTIONAL_LIGHT_NUM, MAX_POINT_LIGHT_NUM and
 * MAX_SPOT_LIGHT_NUM, so whatever compiles them must put definitions of these ahead of the text.
 * Precision qualifiers appear only under GL_ES. The two lit fragment stages are joined at start-up
 * from one shared text and a main of their own.
 */
#include "rendering/Shaders.h"

#include <string>

namespace lark {
namespace shaders {

// ---------------------------------------------------------------------------
// Vertex stages

const char* const positionTextureColorVert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;

#ifdef GL_ES
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
#else
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
#endif

void main()
{
    gl_Position = LK_MVPMatrix * a_position;
    v_fragmentColor = a_color;
    v_texCoord = a_texCoord;
}
)";

// Multiplies by the projection alone, so the positions must already be in eye space, with the
// model-view applied before they reach the GPU.
const char* const positionTextureColorNoMvpVert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;

#ifdef GL_ES
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
#else
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
#endif

void main()
{
    gl_Position = LK_PMatrix * a_position;
    v_fragmentColor = a_color;
    v_texCoord = a_texCoord;
}
)";

// Colour per vertex and no texture; pairs with positionColorFrag through v_fragmentColor.
const char* const positionColorVert = R"(
attribute vec4 a_position;
attribute vec4 a_color;

#ifdef GL_ES
varying lowp vec4 v_fragmentColor;
#else
varying vec4 v_fragmentColor;
#endif

void main()
{
    gl_Position = LK_MVPMatrix * a_position;
    v_fragmentColor = a_color;
}
)";

// The point size rides in the texture coordinate's x (y is not read): a_texCoord (8, 0) draws
// 8-pixel points. gl_PointSize has effect only when drawing GL_POINTS.
const char* const positionColorTexAsPointsizeVert = R"(
attribute vec4 a_position;
attribute vec4 a_color;
attribute vec2 a_texCoord;

#ifdef GL_ES
varying lowp vec4 v_fragmentColor;
#else
varying vec4 v_fragmentColor;
#endif

void main()
{
    gl_Position = LK_MVPMatrix * a_position;
    gl_PointSize = a_texCoord.x;
    v_fragmentColor = a_color;
}
)";

// Texture coordinates and no colour; its v_texCoord feeds the fragment stages that sample
// LK_Texture0 without a vertex colour.
const char* const positionTextureVert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;

#ifdef GL_ES
varying mediump vec2 v_texCoord;
#else
varying vec2 v_texCoord;
#endif

void main()
{
    gl_Position = LK_MVPMatrix * a_position;
    v_texCoord = a_texCoord;
}
)";

// No matrix at all: a_position is already in clip space, so corners (-1, -1) and (1, 1) span the
// whole viewport.
const char* const clipSpaceTextureVert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
varying vec2 v_texCoord;
void main() {
    gl_Position = a_position;
    v_texCoord = a_texCoord;
}
)";

// One colour and one point size, from uniforms, for every vertex of the draw.
const char* const positionUColorVert = R"(
attribute vec4 a_position;
uniform vec4 u_color;
uniform float u_pointSize;

#ifdef GL_ES
varying lowp vec4 v_fragmentColor;
#else
varying vec4 v_fragmentColor;
#endif

void main()
{
    gl_Position = LK_MVPMatrix * a_position;
    gl_PointSize = u_pointSize;
    v_fragmentColor = u_color;
}
)";

// Premultiplies the colour by its alpha, so (1, 0.5, 0, 0.5) leaves as (0.5, 0.25, 0, 0.5). Its
// attribute is a_texcoord in lower case, a different name from a_texCoord in the other stages.
const char* const positionLengthTextureColorVert = R"(
#ifdef GL_ES
attribute mediump vec4 a_position;
attribute mediump vec2 a_texcoord;
attribute mediump vec4 a_color;

varying mediump vec4 v_color;
varying mediump vec2 v_texcoord;
#else
attribute vec4 a_position;
attribute vec2 a_texcoord;
attribute vec4 a_color;

varying vec4 v_color;
varying vec2 v_texcoord;
#endif

void main()
{
    v_color = vec4(a_color.rgb * a_color.a, a_color.a);
    v_texcoord = a_texcoord;
    gl_Position = LK_MVPMatrix * a_position;
}
)";

// Flips the vertical texture coordinate: y 0.25 becomes 0.75.
const char* const positionTexture3DVert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;

varying vec2 TextureCoordOut;

void main()
{
    gl_Position = LK_MVPMatrix * a_position;
    TextureCoordOut = vec2(a_texCoord.x, 1.0 - a_texCoord.y);
}
)";

// Blends up to four joint transforms by a_blendWeight; joint j reads palette rows 3j to 3j+2, so
// indices must stay below 60. The first joint always counts, even at weight zero, and a zero
// weight stops the walk: weights (0.5, 0, 0.5, 0) drop the third joint, so nonzero weights must
// come first.
const char* const skinPositionTextureVert = R"(
attribute vec3 a_position;
attribute vec4 a_blendWeight;
attribute vec4 a_blendIndex;
attribute vec2 a_texCoord;

const int SKINNING_JOINT_COUNT = 60;
// Three rows of an affine joint transform per joint.
uniform vec4 u_matrixPalette[SKINNING_JOINT_COUNT * 3];

varying vec2 TextureCoordOut;

vec4 skinnedPosition()
{
    float weight = a_blendWeight[0];
    int row = int(a_blendIndex[0]) * 3;
    vec4 row1 = u_matrixPalette[row] * weight;
    vec4 row2 = u_matrixPalette[row + 1] * weight;
    vec4 row3 = u_matrixPalette[row + 2] * weight;

    weight = a_blendWeight[1];
    if (weight > 0.0)
    {
        row = int(a_blendIndex[1]) * 3;
        row1 += u_matrixPalette[row] * weight;
        row2 += u_matrixPalette[row + 1] * weight;
        row3 += u_matrixPalette[row + 2] * weight;

        weight = a_blendWeight[2];
        if (weight > 0.0)
        {
            row = int(a_blendIndex[2]) * 3;
            row1 += u_matrixPalette[row] * weight;
            row2 += u_matrixPalette[row + 1] * weight;
            row3 += u_matrixPalette[row + 2] * weight;

            weight = a_blendWeight[3];
            if (weight > 0.0)
            {
                row = int(a_blendIndex[3]) * 3;
                row1 += u_matrixPalette[row] * weight;
                row2 += u_matrixPalette[row + 1] * weight;
                row3 += u_matrixPalette[row + 2] * weight;
            }
        }
    }

    vec4 position = vec4(a_position, 1.0);
    return vec4(dot(position, row1), dot(position, row2), dot(position, row3), 1.0);
}

void main()
{
    gl_Position = LK_MVPMatrix * skinnedPosition();
    TextureCoordOut = vec2(a_texCoord.x, 1.0 - a_texCoord.y);
}
)";

// Works in eye space: the position goes through LK_MVMatrix once, feeds the vectors to each point
// and spot light, and only then through LK_PMatrix, so the light position uniforms must be given
// in eye space. The normal is transformed, and v_normal declared, only when some light count is
// above zero.
const char* const positionNormalTexture3DVert = R"(
#define ANY_LIGHT ((MAX_DIRECTIONAL_LIGHT_NUM > 0) || (MAX_POINT_LIGHT_NUM > 0) || (MAX_SPOT_LIGHT_NUM > 0))

attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec3 a_normal;

#if (MAX_POINT_LIGHT_NUM > 0)
uniform vec3 u_PointLightSourcePosition[MAX_POINT_LIGHT_NUM];
#endif
#if (MAX_SPOT_LIGHT_NUM > 0)
uniform vec3 u_SpotLightSourcePosition[MAX_SPOT_LIGHT_NUM];
#endif

varying vec2 TextureCoordOut;
#if (MAX_POINT_LIGHT_NUM > 0)
varying vec3 v_vertexToPointLightDirection[MAX_POINT_LIGHT_NUM];
#endif
#if (MAX_SPOT_LIGHT_NUM > 0)
varying vec3 v_vertexToSpotLightDirection[MAX_SPOT_LIGHT_NUM];
#endif
#if ANY_LIGHT
varying vec3 v_normal;
#endif

void main()
{
    vec4 eyePosition = LK_MVMatrix * a_position;
#if (MAX_POINT_LIGHT_NUM > 0)
    for (int i = 0; i < MAX_POINT_LIGHT_NUM; ++i)
    {
        v_vertexToPointLightDirection[i] = u_PointLightSourcePosition[i] - eyePosition.xyz;
    }
#endif
#if (MAX_SPOT_LIGHT_NUM > 0)
    for (int i = 0; i < MAX_SPOT_LIGHT_NUM; ++i)
    {
        v_vertexToSpotLightDirection[i] = u_SpotLightSourcePosition[i] - eyePosition.xyz;
    }
#endif
#if ANY_LIGHT
    v_normal = LK_NormalMatrix * a_normal;
#endif
    TextureCoordOut = vec2(a_texCoord.x, 1.0 - a_texCoord.y);
    gl_Position = LK_PMatrix * eyePosition;
}
)";

// Skins the position and the normal with the same blended rows, then lights in eye space like
// positionNormalTexture3DVert. The normal is skinned with w = 0, so the rows' translation leaves
// it alone; v_normal is declared and written even without lights, as zero then.
const char* const skinPositionNormalTextureVert = R"(
#define ANY_LIGHT ((MAX_DIRECTIONAL_LIGHT_NUM > 0) || (MAX_POINT_LIGHT_NUM > 0) || (MAX_SPOT_LIGHT_NUM > 0))

attribute vec3 a_position;
attribute vec4 a_blendWeight;
attribute vec4 a_blendIndex;
attribute vec2 a_texCoord;
attribute vec3 a_normal;

const int SKINNING_JOINT_COUNT = 60;
// Three rows of an affine joint transform per joint.
uniform vec4 u_matrixPalette[SKINNING_JOINT_COUNT * 3];

#if (MAX_POINT_LIGHT_NUM > 0)
uniform vec3 u_PointLightSourcePosition[MAX_POINT_LIGHT_NUM];
#endif
#if (MAX_SPOT_LIGHT_NUM > 0)
uniform vec3 u_SpotLightSourcePosition[MAX_SPOT_LIGHT_NUM];
#endif

varying vec2 TextureCoordOut;
#if (MAX_POINT_LIGHT_NUM > 0)
varying vec3 v_vertexToPointLightDirection[MAX_POINT_LIGHT_NUM];
#endif
#if (MAX_SPOT_LIGHT_NUM > 0)
varying vec3 v_vertexToSpotLightDirection[MAX_SPOT_LIGHT_NUM];
#endif
varying vec3 v_normal;

void skin(out vec4 position, out vec3 normal)
{
    float weight = a_blendWeight[0];
    int row = int(a_blendIndex[0]) * 3;
    vec4 row1 = u_matrixPalette[row] * weight;
    vec4 row2 = u_matrixPalette[row + 1] * weight;
    vec4 row3 = u_matrixPalette[row + 2] * weight;

    weight = a_blendWeight[1];
    if (weight > 0.0)
    {
        row = int(a_blendIndex[1]) * 3;
        row1 += u_matrixPalette[row] * weight;
        row2 += u_matrixPalette[row + 1] * weight;
        row3 += u_matrixPalette[row + 2] * weight;

        weight = a_blendWeight[2];
        if (weight > 0.0)
        {
            row = int(a_blendIndex[2]) * 3;
            row1 += u_matrixPalette[row] * weight;
            row2 += u_matrixPalette[row + 1] * weight;
            row3 += u_matrixPalette[row + 2] * weight;

            weight = a_blendWeight[3];
            if (weight > 0.0)
            {
                row = int(a_blendIndex[3]) * 3;
                row1 += u_matrixPalette[row] * weight;
                row2 += u_matrixPalette[row + 1] * weight;
                row3 += u_matrixPalette[row + 2] * weight;
            }
        }
    }

    vec4 p = vec4(a_position, 1.0);
    position = vec4(dot(p, row1), dot(p, row2), dot(p, row3), 1.0);
    normal = vec3(0.0);
#if ANY_LIGHT
    vec4 n = vec4(a_normal, 0.0);
    normal = vec3(dot(n, row1), dot(n, row2), dot(n, row3));
#endif
}

void main()
{
    vec4 position;
    vec3 normal;
    skin(position, normal);

    vec4 eyePosition = LK_MVMatrix * position;
#if (MAX_POINT_LIGHT_NUM > 0)
    for (int i = 0; i < MAX_POINT_LIGHT_NUM; ++i)
    {
        v_vertexToPointLightDirection[i] = u_PointLightSourcePosition[i] - eyePosition.xyz;
    }
#endif
#if (MAX_SPOT_LIGHT_NUM > 0)
    for (int i = 0; i < MAX_SPOT_LIGHT_NUM; ++i)
    {
        v_vertexToSpotLightDirection[i] = u_SpotLightSourcePosition[i] - eyePosition.xyz;
    }
#endif
#if ANY_LIGHT
    v_normal = LK_NormalMatrix * normal;
#else
    v_normal = vec3(0.0);
#endif
    TextureCoordOut = vec2(a_texCoord.x, 1.0 - a_texCoord.y);
    gl_Position = LK_PMatrix * eyePosition;
}
)";

// ---------------------------------------------------------------------------
// Fragment stages

const char* const positionTextureColorFrag = R"(
#ifdef GL_ES
precision lowp float;
#endif

varying vec4 v_fragmentColor;
varying vec2 v_texCoord;

void main()
{
    gl_FragColor = v_fragmentColor * texture2D(LK_Texture0, v_texCoord);
}
)";

// Discards by the texture's alpha before the vertex colour is applied: at LK_alpha_value 0.5 a
// texel of alpha 0.5 is dropped and one of 0.51 kept, whatever the vertex alpha.
const char* const positionTextureColorAlphaTestFrag = R"(
#ifdef GL_ES
precision lowp float;
#endif

varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform float LK_alpha_value;

void main()
{
    vec4 texColor = texture2D(LK_Texture0, v_texCoord);
    if (texColor.a <= LK_alpha_value)
        discard;
    gl_FragColor = texColor * v_fragmentColor;
}
)";

// Writes the interpolated vertex colour unchanged.
const char* const positionColorFrag = R"(
#ifdef GL_ES
precision lowp float;
#endif

varying vec4 v_fragmentColor;

void main()
{
    gl_FragColor = v_fragmentColor;
}
)";

// Writes the texel unchanged, with no colour applied.
const char* const positionTextureFrag = R"(
#ifdef GL_ES
precision lowp float;
#endif

varying vec2 v_texCoord;

void main()
{
    gl_FragColor = texture2D(LK_Texture0, v_texCoord);
}
)";

// Tints every texel by one uniform colour.
const char* const positionTextureUColorFrag = R"(
#ifdef GL_ES
precision lowp float;
#endif

uniform vec4 u_color;
varying vec2 v_texCoord;

void main()
{
    gl_FragColor = texture2D(LK_Texture0, v_texCoord) * u_color;
}
)";

// The texture gives only its alpha: vertex colour (1, 0, 0, 0.5) over a texel of alpha 0.8 gives
// (1, 0, 0, 0.4).
const char* const positionTextureA8ColorFrag = R"(
#ifdef GL_ES
precision lowp float;
#endif

varying vec4 v_fragmentColor;
varying vec2 v_texCoord;

void main()
{
    gl_FragColor = vec4(v_fragmentColor.rgb, v_fragmentColor.a * texture2D(LK_Texture0, v_texCoord).a);
}
)";

// Pairs with positionLengthTextureColorVert: texture coordinates inside or on the unit circle keep
// the colour, so (0.6, 0.8) at length 1 is drawn and (0.8, 0.8) is not; coordinates from -1 to 1
// across a quad draw a disc.
const char* const positionLengthTextureColorFrag = R"(
#ifdef GL_ES
varying mediump vec4 v_color;
varying mediump vec2 v_texcoord;
#else
varying vec4 v_color;
varying vec2 v_texcoord;
#endif

void main()
{
    // The colour inside the unit circle of the texture coordinate, transparent black outside.
    gl_FragColor = v_color * step(0.0, 1.0 - length(v_texcoord));
}
)";

// The texture's alpha is a distance with the glyph edge at 0.5; alpha ramps over 0.46 to 0.54, so
// a distance of 0.5 gives half the text alpha and 0.54 or more gives all of it.
const char* const labelDistanceFieldNormalFrag = R"(
#ifdef GL_ES
precision lowp float;
#endif

varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform vec4 u_textColor;

void main()
{
    float distance = texture2D(LK_Texture0, v_texCoord).a;
    float width = 0.04;
    float alpha = smoothstep(0.5 - width, 0.5 + width, distance) * u_textColor.a;
    gl_FragColor = v_fragmentColor * vec4(u_textColor.rgb, alpha);
}
)";

// The glow reaches past the edge: it is above zero wherever the square root of the distance passes
// 0.5, that is beyond a distance of 0.25. At distance 0.36, alpha is 0 and glow is smoothstep(0.5,
// 1, 0.6), about 0.10, so the pixel takes the effect colour at that fraction of its alpha.
const char* const labelDistanceFieldGlowFrag = R"(
#ifdef GL_ES
precision lowp float;
#endif

varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform vec4 u_effectColor;
uniform vec4 u_textColor;

void main()
{
    float distance = texture2D(LK_Texture0, v_texCoord).a;
    float width = 0.04;
    float alpha = smoothstep(0.5 - width, 0.5 + width, distance);
    float glow = smoothstep(0.5, 1.0, sqrt(distance));
    vec4 color = u_effectColor * (1.0 - alpha) + u_textColor * alpha;
    gl_FragColor = v_fragmentColor * vec4(color.rgb, max(alpha, glow) * color.a);
}
)";

// Text colour throughout, its alpha scaled by the texture's alpha.
const char* const labelNormalFrag = R"(
#ifdef GL_ES
precision lowp float;
#endif

varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform vec4 u_textColor;

void main()
{
    gl_FragColor = v_fragmentColor * vec4(u_textColor.rgb, u_textColor.a * texture2D(LK_Texture0, v_texCoord).a);
}
)";

// Draws only where the red channel is above zero, so glyph texels must carry some red too or they
// are discarded. The text colour is laid over the effect colour by the glyph's coverage: coverage
// 0 with red 0.7 gives the effect colour at 0.7 of its alpha.
const char* const labelOutlineFrag = R"(
#ifdef GL_ES
precision lowp float;
#endif

varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform vec4 u_effectColor;
uniform vec4 u_textColor;

void main()
{
    // The glyph's coverage is in alpha, the outline's in red.
    vec4 texel = texture2D(LK_Texture0, v_texCoord);
    float fontAlpha = texel.a;
    float outlineAlpha = texel.r;
    if (outlineAlpha > 0.0)
    {
        vec4 color = u_textColor * fontAlpha + u_effectColor * (1.0 - fontAlpha);
        gl_FragColor = v_fragmentColor * vec4(color.rgb, max(fontAlpha, outlineAlpha) * color.a);
    }
    else
    {
        discard;
    }
}
)";

// The colour comes from u_color only; the varying is not read.
const char* const colorFrag3D = R"(
#ifdef GL_ES
varying lowp vec4 DestinationColor;
#else
varying vec4 DestinationColor;
#endif
uniform vec4 u_color;

void main()
{
    gl_FragColor = u_color;
}
)";

// Reads TextureCoordOut, which the 3D vertex stages have already flipped vertically.
const char* const colorTextureFrag3D = R"(
#ifdef GL_ES
varying mediump vec2 TextureCoordOut;
#else
varying vec2 TextureCoordOut;
#endif
uniform vec4 u_color;

void main()
{
    gl_FragColor = texture2D(LK_Texture0, TextureCoordOut) * u_color;
}
)";

// The lit fragment stages share their declarations and the light sum; the
// textured one multiplies by the texture first.
namespace {

// combinedLight starts from the ambient colour with alpha 1 and adds a diffuse term per light, the
// clamped cosine between the renormalised normal and the direction to the light. Point and spot
// lights fade as 1 minus the squared distance times the range inverse, reaching zero at the range:
// range 10 at distance 5 gives 0.75. A spot light also scales by smoothstep between its outer and
// inner cone cosines, full inside the inner cone and zero outside the outer, so the outer cosine
// must be below the inner. The directional and spot direction uniforms point from the light, hence
// the negation.
const char* const litFragmentCommon = R"(
#define ANY_LIGHT ((MAX_DIRECTIONAL_LIGHT_NUM > 0) || (MAX_POINT_LIGHT_NUM > 0) || (MAX_SPOT_LIGHT_NUM > 0))

#if (MAX_DIRECTIONAL_LIGHT_NUM > 0)
uniform vec3 u_DirLightSourceColor[MAX_DIRECTIONAL_LIGHT_NUM];
uniform vec3 u_DirLightSourceDirection[MAX_DIRECTIONAL_LIGHT_NUM];
#endif
#if (MAX_POINT_LIGHT_NUM > 0)
uniform vec3 u_PointLightSourceColor[MAX_POINT_LIGHT_NUM];
uniform float u_PointLightSourceRangeInverse[MAX_POINT_LIGHT_NUM];
#endif
#if (MAX_SPOT_LIGHT_NUM > 0)
uniform vec3 u_SpotLightSourceColor[MAX_SPOT_LIGHT_NUM];
uniform vec3 u_SpotLightSourceDirection[MAX_SPOT_LIGHT_NUM];
uniform float u_SpotLightSourceInnerAngleCos[MAX_SPOT_LIGHT_NUM];
uniform float u_SpotLightSourceOuterAngleCos[MAX_SPOT_LIGHT_NUM];
uniform float u_SpotLightSourceRangeInverse[MAX_SPOT_LIGHT_NUM];
#endif
uniform vec3 u_AmbientLightSourceColor;
uniform vec4 u_color;

#ifdef GL_ES
varying mediump vec2 TextureCoordOut;
#if (MAX_POINT_LIGHT_NUM > 0)
varying mediump vec3 v_vertexToPointLightDirection[MAX_POINT_LIGHT_NUM];
#endif
#if (MAX_SPOT_LIGHT_NUM > 0)
varying mediump vec3 v_vertexToSpotLightDirection[MAX_SPOT_LIGHT_NUM];
#endif
#if ANY_LIGHT
varying mediump vec3 v_normal;
#endif
#else
varying vec2 TextureCoordOut;
#if (MAX_POINT_LIGHT_NUM > 0)
varying vec3 v_vertexToPointLightDirection[MAX_POINT_LIGHT_NUM];
#endif
#if (MAX_SPOT_LIGHT_NUM > 0)
varying vec3 v_vertexToSpotLightDirection[MAX_SPOT_LIGHT_NUM];
#endif
#if ANY_LIGHT
varying vec3 v_normal;
#endif
#endif

vec3 lightContribution(vec3 normal, vec3 toLight, vec3 lightColor, float attenuation)
{
    return lightColor * max(dot(normal, toLight), 0.0) * attenuation;
}

vec4 combinedLight()
{
    vec4 combined = vec4(u_AmbientLightSourceColor, 1.0);
#if ANY_LIGHT
    vec3 normal = normalize(v_normal);
#endif
#if (MAX_DIRECTIONAL_LIGHT_NUM > 0)
    for (int i = 0; i < MAX_DIRECTIONAL_LIGHT_NUM; ++i)
    {
        vec3 lightDirection = normalize(u_DirLightSourceDirection[i] * 2.0);
        combined.rgb += lightContribution(normal, -lightDirection, u_DirLightSourceColor[i], 1.0);
    }
#endif
#if (MAX_POINT_LIGHT_NUM > 0)
    for (int i = 0; i < MAX_POINT_LIGHT_NUM; ++i)
    {
        vec3 scaled = v_vertexToPointLightDirection[i] * u_PointLightSourceRangeInverse[i];
        float attenuation = clamp(1.0 - dot(scaled, scaled), 0.0, 1.0);
        combined.rgb += lightContribution(normal, normalize(v_vertexToPointLightDirection[i]),
                                          u_PointLightSourceColor[i], attenuation);
    }
#endif
#if (MAX_SPOT_LIGHT_NUM > 0)
    for (int i = 0; i < MAX_SPOT_LIGHT_NUM; ++i)
    {
        vec3 scaled = v_vertexToSpotLightDirection[i] * u_SpotLightSourceRangeInverse[i];
        float attenuation = clamp(1.0 - dot(scaled, scaled), 0.0, 1.0);
        vec3 toLight = normalize(v_vertexToSpotLightDirection[i]);
        vec3 spotDirection = normalize(u_SpotLightSourceDirection[i] * 2.0);
        float cornerCos = dot(spotDirection, -toLight);
        attenuation *= smoothstep(u_SpotLightSourceOuterAngleCos[i], u_SpotLightSourceInnerAngleCos[i], cornerCos);
        combined.rgb += lightContribution(normal, toLight, u_SpotLightSourceColor[i], attenuation);
    }
#endif
    return combined;
}
)";

// With lights, u_color times the summed light, whose alpha of 1 keeps u_color's alpha; without,
// u_color alone.
const std::string colorNormalFrag3DText = std::string(litFragmentCommon) + R"(
void main()
{
#if ANY_LIGHT
    gl_FragColor = u_color * combinedLight();
#else
    gl_FragColor = u_color;
#endif
}
)";

// The texel, tinted by u_color, then lit by the same sum.
const std::string colorNormalTextureFrag3DText = std::string(litFragmentCommon) + R"(
void main()
{
#if ANY_LIGHT
    gl_FragColor = texture2D(LK_Texture0, TextureCoordOut) * u_color * combinedLight();
#else
    gl_FragColor = texture2D(LK_Texture0, TextureCoordOut) * u_color;
#endif
}
)";

} // namespace

// Points into the strings defined above, which are built earlier in this file's dynamic
// initialisation; both pointers are set only then, so code running in another file's static
// initialiser cannot rely on them.
const char* const colorNormalFrag3D = colorNormalFrag3DText.c_str();
const char* const colorNormalTextureFrag3D = colorNormalTextureFrag3DText.c_str();

} // namespace shaders
} // namespace lark
