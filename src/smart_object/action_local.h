#pragma once
// The smart-object action language: one statement per line of a transition's action text, an
// action name followed by up to 11 arguments. Names select one of the action objects filed by
// the CRC-32 of their names; arguments beginning with '@' are property references, read from
// the properties of the level object that placed the instance.

#include <cstdint>
#include <utility>
#include <vector>

class TriggerObject;
struct FlexPropList;

namespace SmartObject {

class Instance;

class Action {
 public:
  static constexpr int kMaxArguments = 11;
  // Longer statements are cut.
  static constexpr int kMaxStatementLength = 511;

  // Files the action in the table at its sorted place; an action already filed under the id
  // is replaced by this one.
  explicit Action(uint32_t nameId);
  // Leaves the table when it is the one filed under its id.
  virtual ~Action();
  Action(const Action&) = delete;
  Action& operator=(const Action&) = delete;

  // `args` holds kMaxArguments texts: the statement's arguments, then nulls.
  virtual void Execute(Instance& instance, const char* const* args) = 0;
  virtual int GetMaxNumArguments() const = 0;
  virtual int GetMinNumArguments() const = 0;

  uint32_t GetNameId() const { return m_nameId; }

  // The action filed under the id, or null.
  static Action* FindByNameCrc(uint32_t id);
  // Runs the statement: 0 when an action ran; -1 for an empty statement, an unknown name or
  // an argument count outside the action's range (nothing runs then).
  static int ExecuteStatement(Instance& instance, const char* statement);

 private:
  uint32_t m_nameId;
};

// The action table: {name id, action} pairs sorted by name id, one per name.
using ActionTable = std::vector<std::pair<uint32_t, Action*>>;
extern ActionTable g_sobActions;

// Argument readers. Property references read the trigger's properties; with no trigger (an
// instance without a spawner) they read as absent: "", 0, 0.0 and no list.
const char* ActionArgumentToString(const char* arg, const TriggerObject* trigger);
float ActionArgumentToFloat(const char* arg, const TriggerObject* trigger);
int ActionArgumentToInt(const char* arg, const TriggerObject* trigger);
// Null for anything that is not a property reference.
const FlexPropList* ActionArgumentToList(const char* arg, const TriggerObject* trigger);
// True for a property reference ('@' followed by the property name).
inline bool IsPropertyReference(const char* arg) { return arg && arg[0] == '@'; }
// The registry id of a name: its CRC-32, 0 for the empty text (not registered).
uint32_t RegistryNameId(const char* name);

}  // namespace SmartObject
