/*
 * Finds a creative tactic's instance from the CRC of its class name and creates the one manager
 * that offers the lookup. InitClass has to succeed before GetSingleton gives anything but null;
 * Startup, Reset and Shutdown only record the call and report success. The file also defines the
 * class records of two level objects.
 */
#include "ai/creativemanager_local.h"

#include <new>

#include "ai/animationactiontrigger_local.h"
#include "ai/calllog_local.h"
#include "ai/creativerigpoint_local.h"
#include "ai/deathfromabovetactic_local.h"
#include "ai/fixedfireidletactic_local.h"
#include "ai/grenadereactionstactic_local.h"
#include "ai/locomotionicstactic_local.h"
#include "ai/lowresambientics_local.h"
#include "ai/persueplayertactic_local.h"
#include "ai/standandfireicstactic_local.h"
#include "ai/stayonmmgtactic_local.h"
#include "ai_script/bsobject.h"

namespace AI::Creative {

Manager* g_AICreativeManager = nullptr;

namespace {

// Gives each row the same function type: a pointer to a function returning a derived tactic does
// not convert to one returning ITactic*, so the conversion is made inside.
template <class Tactic>
ITactic* InstanceOf() {
  return Tactic::GetInstance();
}

// Keyed by the CRC-32 of the class name.
struct CreativeTactic {
  uint32_t nameCrc;
  ITactic* (*getInstance)();
};

// The scan is linear, so the ascending order is not required; of two equal CRCs the first would
// win.
constexpr CreativeTactic kCreativeTactics[] = {
    {0x08fc78a2, InstanceOf<GrenadeReactionsTactic>},
    {0x2bd0f147, InstanceOf<StandAndFireICSTactic>},
    {0x5a559637, InstanceOf<DistanceBasedLocomotionICSTactic>},
    {0x61473b43, InstanceOf<LowResolutionAmbientICS>},
    {0x6ea7c44c, InstanceOf<StayOnMMGTactic>},
    {0x88478de2, InstanceOf<PersuePlayerTactic>},
    {0xb8d84aa0, InstanceOf<LocomotionICSTactic>},
    {0xd14d00f0, InstanceOf<FixedFireIdleTactic>},
    {0xd3d23358, InstanceOf<DeathFromAboveTactic>},
};

}  // namespace

ITactic* ManagerPrivate::GetTactic(uint32_t nameCrc) {
  for (const CreativeTactic& tactic : kCreativeTactics) {
    if (tactic.nameCrc == nameCrc) return tactic.getInstance();
  }
  return nullptr;
}

bool Manager::InitClass() {
  CallLog::Record("Creative::Manager::InitClass");
  // A repeated call keeps the existing manager. A failed allocation gives null and so false, not
  // an exception.
  if (!g_AICreativeManager) g_AICreativeManager = new (std::nothrow) ManagerPrivate;
  return g_AICreativeManager != nullptr;
}

bool Manager::Startup() {
  CallLog::Record("Creative::Manager::Startup");
  return true;
}

bool Manager::Reset() {
  CallLog::Record("Creative::Manager::Reset");
  return true;
}

// The manager stays allocated, so GetSingleton still returns it afterwards.
bool Manager::Shutdown() {
  CallLog::Record("Creative::Manager::Shutdown");
  return true;
}

Manager* Manager::GetSingleton() { return g_AICreativeManager; }

}  // namespace AI::Creative

// The creative level-object classes are filed here, beside the manager that the AI's class set-up
// always brings in, so that no level meets them unregistered.
namespace AI::RuntimeRig {
// Nothing here refers to these two objects by name: constructing them is their whole use, so they
// must stay.
const BSObjectClassInfo g_CreativeRigPointFactory(kCreativeRigPointClass, CreativeRigPointCreator,
                                                  BSObject::TYPE_STATE_MACHINES);
}  // namespace AI::RuntimeRig

const BSObjectClassInfo g_AnimationActionTriggerFactory(kAnimationActionTriggerClass, AnimationActionTriggerCreator,
                                                        BSObject::TYPE_STATE_MACHINES);
