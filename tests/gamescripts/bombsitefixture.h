#pragma once
// Bomb sites loaded from placed records with recording stand-ins for the HUD, sounds and the
// explosion, avatars that hold the context action through the input manager, and the teams'
// objectives managers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamescripts/bombsitestatemachine.h"
#include "mpavatarfake.h"

namespace gamescripts_test::objectives {

inline constexpr uint32_t kBsMessageGroup = 0x5001;
inline constexpr uint32_t kBsParticleGroup = 0x5002;
inline constexpr uint32_t kBsAirStrikeGroup = 0x5003;
inline constexpr float kBsSecond = 59.94f;

struct BsRecord {
  std::vector<std::pair<ETeam, float>> teamTicks;
  std::vector<std::pair<int, float>> airTicks;
  std::vector<int> airColours;
  struct Animation {
    IAvatarContext* player;
    ETeam team;
    int airStrike;
  };
  std::vector<Animation> animations;
  int stopwatchShown = 0;
  int stopwatchHidden = 0;
  std::vector<int> generalNarration;
  std::vector<uint32_t> sounds;
  std::vector<uint32_t> stoppedSounds;
  struct Blast {
    CVector3 at;
    float radius;
    float strength;
    SceneNode* source;
  };
  std::vector<Blast> blasts;
};

BsRecord& BsRec();

// A site record: times in seconds; its message, particle and air-strike lists name the three
// groups above.
tools::PropFieldRecord BsSite(const char* name, int bomberTeam, float plantSeconds, float fuseSeconds, bool bombRun,
                              const CVector3& at = {0.0f, 0.0f, 0.0f});

class BombSiteTest : public ObjectiveTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  BombSiteStateMachine* Site(int record) const { return dynamic_cast<BombSiteStateMachine*>(Behaviour(record)); }
  // "LevelStart" to every site of the level.
  void StartSites();
  void Enter(int record, MpAvatar& avatar);
  void Exit(int record, MpAvatar& avatar);
  static void Hold(const MpAvatar& avatar, bool held);
  // Frames of per-frame updates of every site.
  void Frames(int n, float dt = 1.0f);
  // Frames until the site leaves the state (at most `limit`); the number taken.
  int FramesWhileIn(int record, const BombSiteState& state, int limit);
  static bool Offered(const MpAvatar& avatar, const char* text);
  static bool OfferedAny(const MpAvatar& avatar) { return !avatar.offered.empty(); }
  void AddAvatars(std::vector<MpAvatar*> avatars);

  std::vector<int> m_sites;
};

}  // namespace gamescripts_test::objectives
