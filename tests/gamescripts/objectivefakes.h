#pragma once
// Recording stand-ins for what the multiplayer objectives do to the world (round end, narrator,
// scores, flag pick-ups, texts, compass beads and the objective timer), fake players that the
// objectives see through their proximity trackers, and a fixture that loads a level of placed
// objects around an objective.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "ai_script/proximitytracker.h"
#include "corelib/color.h"
#include "corelib/math_vector.h"
#include "gamescripts/objectivebase.h"
#include "scene/iavatarcontext.h"
#include "scene/scenenode.h"
#include "scriptlevel.h"
#include "writers/propertyblock.h"

namespace gamescripts_test::objectives {

// The ground under every point lies at this height.
inline constexpr float kGroundZ = -2.0f;
// The field that puts a placed object into map variation 0, the one the tests play.
inline constexpr uint32_t kVariationField = 0x642b7628;

struct RoundEnd {
  ETeam winner;
  int focusPlayer;
  float duration;
  bool freeze;
  bool won;
};
struct Narration {
  bool team;  // a team message, else a player message
  int msg;
  int who;  // the team or the player index
  bool operator==(const Narration&) const = default;
};
struct Pickup {
  CVector3 at;
  uint32_t objectKey;
  int powerupType;
};
struct Text {
  char audience;  // 'p' one player, 't' a team, 'a' everyone
  IAvatarContext* player;
  int team;
  uint32_t id;
  uint32_t argument;
};
struct Bead {
  uint32_t id;
  int kind;
  CVector3 at;
};
struct Flash {
  uint32_t id;
  float seconds;
  float period;
  CColor colour;
};

struct HillLine {
  int msg;
  int location;
  int team;
  bool operator==(const HillLine&) const = default;
};

struct Record {
  std::vector<RoundEnd> roundEnds;
  std::vector<Narration> narration;
  std::vector<std::pair<IAvatarContext*, int>> points;
  bool teamGame = true;
  int teamScores[2] = {0, 0};
  int playerScores[4] = {0, 0, 0, 0};
  std::vector<Pickup> pickups;
  std::vector<CStaticObject*> destroyed;
  std::vector<Text> texts;
  std::vector<Bead> beads;
  std::vector<Flash> flashes;
  std::vector<uint32_t> removedBeads;
  bool timerVisible = false;
  std::vector<float> timerTicks;
  ETeam timerColour = TEAM_NONE;
  std::vector<int> sounds;
  std::vector<HillLine> hillLines;
};

// The one record the installed services write to; cleared by Install.
Record& Rec();
void InstallRecordingServices();

class FakePlayer : public SceneNode, public IAvatarContext {
 public:
  FakePlayer(int index, int team, const CVector3& at);
  ~FakePlayer() override;

  float GetHealth() const override { return m_health; }
  float GetHealthMax() const override { return 100.0f; }
  bool SetHealth(float health) override;
  int GetPlayerIndex() const override { return m_index; }
  int GetTeamEnum() const override { return m_team; }
  // As a multiplayer player's node: the score index, not the team number.
  int GetTeam() const override { return m_team - 1; }
  bool CTFHasFlag() const override { return m_hasFlag; }
  void SetCTFHasFlag(bool has) override { m_hasFlag = has; }
  EPowerupType GetCTFFlagType() const override { return m_flagType; }
  void SetCTFFlagType(EPowerupType type) override { m_flagType = type; }
  void SetCTFDropZoneInfo(int zone, CVector3& position) override;
  SceneNode* GetSceneNode() override { return this; }
  CCamera* GetCamera() const override { return camera; }
  IAvatarContext* AsAvatarContext() override { return this; }
  const IAvatarContext* AsAvatarContext() const override { return this; }
  Player* AsPlayer() override { return nullptr; }
  const Player* AsPlayer() const override { return nullptr; }

  void MoveTo(const CVector3& at);
  ProximityTracker& Tracker() { return *m_tracker; }

  int dropZoneId = 0;
  CVector3 dropZone{0.0f, 0.0f, 0.0f};
  // The view the player looks through; null for none. Not owned.
  CCamera* camera = nullptr;

 private:
  int m_index;
  int m_team;
  float m_health = 100.0f;
  bool m_hasFlag = false;
  EPowerupType m_flagType = EPowerupType(0);
  std::unique_ptr<ProximityTracker> m_tracker;
};

class ObjectiveTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Loads the records; the objective is record 0.
  void Load(std::vector<tools::PropFieldRecord> records);
  IEventReceiver* Behaviour(int i) const { return m_level ? m_level->Behaviour(i) : nullptr; }
  template <class T>
  T* Objective() const {
    return dynamic_cast<T*>(Behaviour(0));
  }
  void LevelStart();
  // "Activate" or "Deactivate" from the trigger of record `zone` about the player.
  void Zone(uint32_t message, int zone, FakePlayer& player);
  // The same for any node that the tracker follows (a real player).
  void Zone(uint32_t message, int zone, ProximityTracker& tracker);
  // Frames of per-frame updates of the objective, `dt` frames each.
  void Run(int updates, float dt);
  void Unload() { m_level.reset(); }

  std::unique_ptr<ScriptLevel> m_level;
};

// A record placed in map variation 0.
tools::PropFieldRecord Placed(const char* name, const char* className, const CVector3& at = {0.0f, 0.0f, 0.0f});

}  // namespace gamescripts_test::objectives
