// Holds only what the AI's managers and controllers that are not built yet need.
#include "ai/calllog.h"

namespace AI::CallLog {

namespace {
std::vector<std::string>& Log() {
  static std::vector<std::string> calls;
  return calls;
}
}  // namespace

void Record(const char* call) { Log().emplace_back(call); }
const std::vector<std::string>& Calls() { return Log(); }
void Clear() { Log().clear(); }

}  // namespace AI::CallLog
