/*
 * Runs smart-object statements given as text. Each Action files itself in g_sobActions when
 * constructed; the table stays sorted by name id, so lookups are binary searches. ExecuteStatement
 * cuts a copy of the statement into tokens, finds the action by the CRC-32 of the first one,
 * checks the argument count and passes the raw texts on. The ActionArgumentTo readers turn such
 * texts into values, following '@' references into the trigger's properties.
 */
#include "smart_object/action_local.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ai_script/flexprop.h"
#include "ai_script/triggerobject.h"
#include "corelib/crc32.h"

namespace SmartObject {

namespace {

bool ByNameId(const std::pair<uint32_t, Action*>& entry, uint32_t id) { return entry.first < id; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsArgumentDelimiter(char c) { return IsBlank(c) || c == ','; }

// The next token of `text` (cut in place), or null; `text` moves past it.
template <class Delimiter>
char* NextToken(char*& text, Delimiter isDelimiter) {
  while (*text && isDelimiter(*text)) ++text;
  if (!*text) return nullptr;
  char* start = text;
  while (*text && !isDelimiter(*text)) ++text;
  // A run of delimiters counts as one, so "a, b" gives a and b with no empty token between them.
  // At the end of the text the cursor stays on the terminator, and the next call returns null.
  if (*text) *text++ = '\0';
  return start;
}

const FlexProp* PropertiesOf(const TriggerObject* trigger) { return trigger ? &trigger->GetFlexProp() : nullptr; }

}  // namespace

Action::Action(uint32_t nameId) : m_nameId(nameId) {
  auto it = std::lower_bound(g_sobActions.begin(), g_sobActions.end(), nameId, ByNameId);
  if (it != g_sobActions.end() && it->first == nameId)
    it->second = this;
  else
    g_sobActions.insert(it, {nameId, this});
}

Action::~Action() {
  auto it = std::lower_bound(g_sobActions.begin(), g_sobActions.end(), m_nameId, ByNameId);
  // The pointer is compared too, so an action that was replaced under its id does not remove its
  // successor.
  if (it != g_sobActions.end() && it->first == m_nameId && it->second == this) g_sobActions.erase(it);
}

Action* Action::FindByNameCrc(uint32_t id) {
  auto it = std::lower_bound(g_sobActions.begin(), g_sobActions.end(), id, ByNameId);
  return (it != g_sobActions.end() && it->first == id) ? it->second : nullptr;
}

int Action::ExecuteStatement(Instance& instance, const char* statement) {
  if (!statement) return -1;
  char buffer[kMaxStatementLength + 1];
  // NextToken writes into the text, so it works on a copy; strncpy adds no terminator to a text of
  // 511 characters or more, hence the next line.
  std::strncpy(buffer, statement, kMaxStatementLength);
  buffer[kMaxStatementLength] = '\0';

  char* cursor = buffer;
  const char* name = NextToken(cursor, IsBlank);
  if (!name) return -1;
  Action* action = FindByNameCrc(Qel::CRC32::CalcString(name));
  if (!action) return -1;

  // The texts point into the local buffer, so they last only until this call returns.
  const char* args[kMaxArguments] = {};
  int n = 0;
  while (n < kMaxArguments) {
    const char* token = NextToken(cursor, IsArgumentDelimiter);
    if (!token) break;
    args[n++] = token;
  }
  if (n < action->GetMinNumArguments() || n > action->GetMaxNumArguments()) return -1;
  action->Execute(instance, args);
  return 0;
}

// A plain argument comes back as the same pointer, not a copy, so it lives no longer than the
// caller's text.
const char* ActionArgumentToString(const char* arg, const TriggerObject* trigger) {
  if (!arg) return "";
  if (!IsPropertyReference(arg)) return arg;
  const FlexProp* props = PropertiesOf(trigger);
  const char* text = props ? props->GetString(arg + 1) : nullptr;
  return text ? text : "";
}

float ActionArgumentToFloat(const char* arg, const TriggerObject* trigger) {
  if (!arg) return 0.0f;
  if (!IsPropertyReference(arg)) return float(std::atof(arg));
  const FlexProp* props = PropertiesOf(trigger);
  return props ? props->GetFloat(arg + 1) : 0.0f;
}

int ActionArgumentToInt(const char* arg, const TriggerObject* trigger) {
  if (!arg) return 0;
  if (!IsPropertyReference(arg)) return std::atoi(arg);
  const FlexProp* props = PropertiesOf(trigger);
  return props ? props->GetInt(arg + 1) : 0;
}

const FlexPropList* ActionArgumentToList(const char* arg, const TriggerObject* trigger) {
  if (!IsPropertyReference(arg) || !trigger) return nullptr;
  return trigger->GetList(arg + 1);
}

uint32_t RegistryNameId(const char* name) { return (name && name[0]) ? Qel::CRC32::CalcString(name) : 0; }

}  // namespace SmartObject
