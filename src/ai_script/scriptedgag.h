#pragma once
// Scripted gags: short named sequences of actions that a level object plays. Every "Action"
// property record of the level becomes one action filed under its gag at the record's index;
// a gag actor runs the actions in index order, waiting where an action asks it to.

#include <cstdint>
#include <utility>
#include <vector>

class IGagActor;
class TriggerObject;

class CScriptedGagAction {
 public:
  static constexpr const char* STOPPED = "Stopped";
  static constexpr const char* RUNNING = "Running";

  virtual ~CScriptedGagAction() = default;
  // Acts at once; clears `doContinue` when the actor is told to go on later (or the gag was
  // stopped or replaced).
  virtual void StartGagAction(IGagActor& actor, bool& doContinue) = 0;

  // The action for the record's property class (CRC-32 of its name); null when no kind matches.
  static CScriptedGagAction* CreateGagAction(uint32_t classKey, TriggerObject& trigger);
  // A null action is ignored.
  static void DestroyGagAction(CScriptedGagAction* action);
  void StartAction(IGagActor& actor, bool& doContinue);

  const char* m_state = STOPPED;
};

class CScriptedGag {
 public:
  using Entry = std::pair<int, CScriptedGagAction*>;

  explicit CScriptedGag(uint32_t nameCrc) : m_nameCrc(nameCrc) {}
  ~CScriptedGag();
  CScriptedGag(const CScriptedGag&) = delete;
  CScriptedGag& operator=(const CScriptedGag&) = delete;

  static void InitGagActions();
  static void ShutdownGagActions();
  // Destroys every gag with its actions and empties the table.
  static void UnregisterAllGagActions();
  // Files the action (owned from here on) under the named gag, made on first sight of the name.
  static void RegisterGagAction(CScriptedGagAction* action, const char* gagName, int index);
  static bool IsValidGag(uint32_t nameCrc);
  // The gag filed under the name, or null.
  static CScriptedGag* FindGag(uint32_t nameCrc);
  // Hand the gag to the actor; an unknown name does nothing.
  static void StartGag(IGagActor& actor, const char* name, int index);
  static void StartGag(IGagActor& actor, uint32_t nameCrc, int index);

  // A second action at one index replaces the first.
  void RegisterAction(CScriptedGagAction* action, int index);
  // Makes this gag the actor's current one and runs from the action of exactly `index`; no
  // such action ends the gag at once. `index` is the actor's index.
  void StartAction(IGagActor& actor, int& index);
  // Runs from the first action after the one at `index` (the one that made the actor wait).
  void NextAction(IGagActor& actor, int& index);

  uint32_t GetNameCrc() const { return m_nameCrc; }
  const std::vector<Entry>& GetActions() const { return m_actions; }

 private:
  void RunFrom(IGagActor& actor, int& index, std::vector<Entry>::iterator it);

  std::vector<Entry> m_actions;  // sorted by index
  uint32_t m_nameCrc;
};

// The creation callback of "Action" property records: the action is made from the record's
// class and filed under the gag of text field 0x2b2fed0f at integer field 0xecea0cc7. A class
// that names no action kind files nothing.
void AICreateGagAction(TriggerObject* trigger);
