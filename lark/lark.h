#pragma once

// The whole public engine in one include.

// core
#include "core/AutoreleasePool.h"
#include "core/BoxedObjectVisitor.h"
#include "core/Clonable.h"
#include "core/Component.h"
#include "core/Configuration.h"
#include "core/ConvertUtf.h"
#include "core/Data.h"
#include "core/Log.h"
#include "core/PoolManager.h"
#include "core/Ref.h"
#include "core/ScriptEngine.h"
#include "core/ScriptEngineManager.h"
#include "core/StringUtils.h"
#include "core/Value.h"
#include "core/__Double.h"
#include "core/__Integer.h"
#include "core/__String.h"
