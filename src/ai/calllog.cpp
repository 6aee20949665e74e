// Holds only what the AI's managers and controllers that are not built yet need.
#include "ai/calllog_local.h"

namespace AI::CallLog {

namespace {

// The running game notes calls every frame: only the latest are kept, so the log never grows
// past this.
constexpr size_t kMaxCalls = 1024;

std::vector<std::string>& Log() {
  static std::vector<std::string> calls;
  return calls;
}

}  // namespace

void Record(const char* call) {
  std::vector<std::string>& calls = Log();
  if (calls.size() >= kMaxCalls) calls.erase(calls.begin());
  calls.emplace_back(call);
}

const std::vector<std::string>& Calls() { return Log(); }
void Clear() { Log().clear(); }

}  // namespace AI::CallLog
