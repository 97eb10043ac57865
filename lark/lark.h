#pragma once

// The whole public engine in one include.

// core
#include "core/AffineTransform.h"
#include "core/AutoreleasePool.h"
#include "core/BlendFunc.h"
#include "core/Color3B.h"
#include "core/Color4B.h"
#include "core/Color4F.h"
#include "core/Log.h"
#include "core/Mat4.h"
#include "core/MathBase.h"
#include "core/PoolManager.h"
#include "core/Quaternion.h"
#include "core/Rect.h"
#include "core/Ref.h"
#include "core/ScriptEngine.h"
#include "core/ScriptEngineManager.h"
#include "core/Size.h"
#include "core/StringUtils.h"
#include "core/Vec2.h"
#include "core/Vec3.h"
#include "core/Vec4.h"
