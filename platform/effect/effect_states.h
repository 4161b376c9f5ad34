// The render and sampler states a pass or a sampler_state block may assign, with the names
// of their values, as effect files spell them (case-insensitive).
#pragma once

#include <string_view>

#include "d3d9.h"

namespace platform {

enum class StateTarget { Render, Sampler };

struct StateInfo;

// The state of that name for the target, or null when there is none.
const StateInfo* findState(StateTarget target, std::string_view name);
DWORD stateType(const StateInfo& state);
// The value of a word (a value name of the state's kind, TRUE / FALSE where the state is a
// switch, or a decimal or hexadecimal integer); false when the word means nothing here.
bool stateValue(const StateInfo& state, std::string_view word, DWORD* value);

}  // namespace platform
