// Holds only what the AI's managers and controllers that are not built yet need: each of their
// calls is noted here by name, so that the order their callers keep can be seen.
#pragma once

#include <string>
#include <vector>

namespace AI::CallLog {

void Record(const char* call);
// The calls noted since the last Clear, oldest first.
const std::vector<std::string>& Calls();
void Clear();

}  // namespace AI::CallLog
