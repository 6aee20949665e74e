#pragma once
// Dealing with a live grenade by hand: a soldier near one walks to the rig its danger spot carries
// and either picks it up and throws it back or kicks it away, shouting as it goes. A grenade that
// somebody else is already handling, and any demolition charge, is run from as the ordinary
// hot-spot reaction runs; a soldier just outside the edge braces.

#include <cstdint>

#include "ai/aiaction.h"
#include "ai/hotspottactic_local.h"
#include "scene/weakptr.h"

class CThrownBullet;
class HotSpotPoint;

namespace AI::Creative {

class GrenadeReactionsTactic : public HotSpotTactic {
 public:
  enum ReactionType : int { kThrowBack = 0, kKick = 1 };

  // Rig protocols of the grenade's rig (their names are not carried).
  static constexpr unsigned kProtocolPickup = 0x490eda03;
  static constexpr unsigned kProtocolThrowBack = 0x3b9f1cda;
  static constexpr unsigned kProtocolKick = 0x35fbf460;
  static constexpr unsigned kProtocolKickFollowUp = 0x83047c27;
  // "GRN": a soldier noticed a grenade.
  static constexpr int32_t kVoiceCallGrenade = 27;
  // What each approach adds to the grenade's fuse, seconds.
  static constexpr float kExtraFuseSeconds = 1.0f;
  static constexpr float kFramesPerSecond = 59.94f;

  static GrenadeReactionsTactic* GetInstance();
  int Eval(AI::IAIObject* agent) override;

  // Kick or throw back, even odds.
  static int GetReactionType();
  // A grenade's spot whose rig nobody holds, the grenade still within the rig's radius.
  static bool ShouldApproachGrenade(SoldierAI* soldier, const HotSpotPoint* spot);
  // Braces the soldier when it stands at most one unit outside the edge (distanceSquared from the
  // centre); false, with nothing queued, elsewhere.
  static bool IsInSafeBufferZone(SoldierAI* soldier, const HotSpotPoint* spot, float distanceSquared);
  // Pick the grenade up at the rig, then throw it (the throw lets go of the rig).
  static void ThrowGrenade(SoldierAI* soldier, IRigInstance* rig, CThrownBullet* grenade);
  // The kick and its follow-up (which lets go of the rig), the grenade sent off as the follow-up
  // starts.
  static void KickGrenade(SoldierAI* soldier, IRigInstance* rig, CThrownBullet* grenade);

 private:
  GrenadeReactionsTactic() : HotSpotTactic("Tactic:GrenadeReactionsTactic") {}
  // Walks to the grenade's rig and queues the reaction there; false when no walk fits.
  static bool Approach(AI::IAIObject* agent, SoldierAI* soldier, HotSpotPoint* spot, CThrownBullet* grenade,
                       float distance);
};

// The grenade flies off forward and upward from the soldier, a little differently each time.
void GiveGrenadeThrowVelocity(CThrownBullet& grenade, const CSoldierObject& soldier);

// The pick-up animation with the grenade in the left hand; when the animation ends the grenade is
// thrown. A grenade that went off meanwhile is left alone. A pick-up cut short (or a dying
// soldier's) drops the grenade where the hand held it.
class PickupGrenadeAction : public CStationaryAction {
 public:
  static constexpr unsigned kType = 0x50474141;  // PGAA
  static constexpr const char* kHandJoint = "JO_object_L";

  explicit PickupGrenadeAction(CThrownBullet* grenade);
  ~PickupGrenadeAction() override;
  unsigned GetType() override { return kType; }
  int IsBusy() override { return 1; }
  int Run(float frames, AI::IAIObject* agent) override;
  CThrownBullet* GetGrenade() const { return m_grenade.Get(); }

 private:
  // Hangs the grenade back in the world where the hand holds it now, at rest.
  void LetGo(CThrownBullet& grenade);

  // Forgotten as soon as it goes off.
  WeakPtr<CThrownBullet, WEAKPTR_MARKED_OR_DESTROYED> m_grenade;
  // From the frame it is put in the hand until it is thrown or dropped.
  bool m_holding = false;
};

// Sends the grenade off in the frame the follow-up kick starts; ends at once.
class KickGrenadeAction : public AIAction {
 public:
  static constexpr unsigned kType = 0x4b474141;  // KGAA

  explicit KickGrenadeAction(CThrownBullet* grenade);
  unsigned GetType() override { return kType; }
  int Run(float frames, AI::IAIObject* agent) override;
  CThrownBullet* GetGrenade() const { return m_grenade.Get(); }

 private:
  // Forgotten as soon as it goes off.
  WeakPtr<CThrownBullet, WEAKPTR_MARKED_OR_DESTROYED> m_grenade;
};

}  // namespace AI::Creative
