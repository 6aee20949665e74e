#pragma once
// The level's reaction scripting: one scripting state per level in which the animation data's
// expressions (blend weights, operand choices) and state scripts run. Only the math library is
// open; the native query functions let a script read the character being animated (the current
// client), and every global a script does not define asks that client's GetValue.

#include <cstdint>

struct LuaScript;
struct lua_State;

namespace Dornal::Anim::Pose {
class ChoreographerClient;
}

// A new state for the level (the previous one, if any, is closed first).
void LUAInit();
// Closes the state; nothing is left of it. Safe without one.
void LUAShutdown();
// Null between levels.
lua_State* LUAGetState();

// The expression's value for the client. Compiled at its first evaluation in the level and kept by
// reference in the record; a record that fails to compile, or holds a precompiled chunk (refused,
// debug print), yields 0 from then on in that level. 0 without a state.
float LUAEvaluateExpr(Dornal::Anim::Pose::ChoreographerClient* client, LuaScript& script, const char* name);
// Runs the state script for the client and returns the choice it set with SetStateChoice; 0 when
// it sets none, fails (debug print), is a precompiled chunk (refused) or there is no state.
int LUAEvaluateState(Dornal::Anim::Pose::ChoreographerClient* client, const char* text, int length, const char* name);
