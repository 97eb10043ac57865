#pragma once

// The whole public engine in one include.

// core
#include "core/AutoreleasePool.h"
#include "core/Log.h"
#include "core/Map.h"
#include "core/PoolManager.h"
#include "core/Ref.h"
#include "core/RefArray.h"
#include "core/Scheduler.h"
#include "core/ScriptEngine.h"
#include "core/ScriptEngineManager.h"
#include "core/StringUtils.h"
#include "core/Timer.h"
#include "core/TimerTargetCallback.h"
#include "core/TimerTargetSelector.h"
#include "core/Vector.h"
