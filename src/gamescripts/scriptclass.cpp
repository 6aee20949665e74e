/*
 * Keeps the table of script classes and the helpers that the create callbacks and event actions
 * share. When an object is created, a class's callback asks IsScriptObjectInPlay, which looks the
 * key up with FindScriptClass, then builds the behaviour and gives it to FileScriptObject;
 * DestroyScriptObject undoes that later. While the level runs, actions read properties and names
 * through ScriptProps and ScriptObjectName, take events apart with GetEventSender and
 * GetEventData, and answer through SendMessages. The table is constant, so the lookups share no
 * changing state. GameScripts_ReferenceClasses stands apart from this path and ties the source
 * files of the classes to the program.
 */
#include "gamescripts/scriptclass.h"

#include <algorithm>

#include "ai_script/bsmessage.h"
#include "ai_script/propertycreationcallbackobject.h"
#include "game_logic/mputilities.h"
#include "gamerecords/gamesettings.h"
#include "gamescripts/areatriggeredeffect_local.h"
#include "gamescripts/astardisable_local.h"
#include "gamescripts/basictimer_local.h"
#include "gamescripts/basictrigger_local.h"
#include "gamescripts/bombsitestatemachine.h"
#include "gamescripts/commandicon_local.h"
#include "gamescripts/commandpost_local.h"
#include "gamescripts/counter_local.h"
#include "gamescripts/csatrigger_local.h"
#include "gamescripts/democharge_local.h"
#include "gamescripts/directdamagetrigger_local.h"
#include "gamescripts/dispatcher_local.h"
#include "gamescripts/endleveltrigger_local.h"
#include "gamescripts/eventstatetriggers_local.h"
#include "gamescripts/firstpersonscripts.h"
#include "gamescripts/gagtrigger_local.h"
#include "gamescripts/hudswap_local.h"
#include "gamescripts/meshemitter_local.h"
#include "gamescripts/missionobjective_local.h"
#include "gamescripts/mpstationtriggers.h"
#include "gamescripts/objectiveartilleryflag_local.h"
#include "gamescripts/objectivecatchme_local.h"
#include "gamescripts/objectivectf.h"
#include "gamescripts/objectivedeathmatch_local.h"
#include "gamescripts/objectiveelimination.h"
#include "gamescripts/objectiveface2face_local.h"
#include "gamescripts/objectivehill_local.h"
#include "gamescripts/objectivekoth_local.h"
#include "gamescripts/objectivestolenflag_local.h"
#include "gamescripts/particletriggers_local.h"
#include "gamescripts/playerweapontrigger_local.h"
#include "gamescripts/projectilegenerator.h"
#include "gamescripts/screeneffecttriggers_local.h"
#include "gamescripts/scriptids.h"
#include "gamescripts/slowqrv_local.h"
#include "gamescripts/soundtriggers_local.h"
#include "gamescripts/spawnnpc.h"
#include "gamescripts/tutorialtextobject_local.h"
#include "gamescripts/weaponpowerup_local.h"
#include "gamescripts/weathertriggers_local.h"

namespace {

// Name, key, multiplayer only, style; the behaviour class in the comment.
constexpr ScriptClassInfo kScriptClasses[] = {
    {"AreaTriggeredEffect", 0x31fc0a5a, false, EScriptStyle::kLean},            // AreaTriggeredEffect
    {"BasicTrigger", 0xcdb7e17b, false, EScriptStyle::kLean},                   // BasicTrigger
    {"SwitchLevelTrigger", 0xa774be4c, false, EScriptStyle::kEventState},       // SwitchLevelTrigger
    {"DirectDamageTrigger", 0xb1a521df, false, EScriptStyle::kLean},            // DirectDamageTrigger
    {"BroadcastZone", 0x358ec95d, false, EScriptStyle::kEventState},            // BroadcastZone
    {"GagTrigger", 0x4660a155, false, EScriptStyle::kLean},                     // Gag::GagTrigger
    {"EffectsPackage", 0x65a22ce4, false, EScriptStyle::kLean},                 // Gag::EffectsPackage
    {"PlayerWeaponTrigger", 0x5e8cf10f, false, EScriptStyle::kEventState},      // PlayerWeaponTrigger
    {"AIComponentTest", 0x842442cd, false, EScriptStyle::kEventState},          // AIComponentTest
    {nullptr, 0x2e780b72, false, EScriptStyle::kLean},                          // SpawnNpc
    {"BombSiteTrigger", 0x5301fb45, true, EScriptStyle::kLean},                 // BombSiteStateMachine
    {"ObjectiveArtilleryFlag", 0x0b407c1f, true, EScriptStyle::kLean},          // CObjectiveArtilleryFlag
    {"ObjectiveCTF", 0xc1cdc185, true, EScriptStyle::kLean},                    // ObjectiveCTF
    {"ObjectiveKOTH", 0x9a2588ec, true, EScriptStyle::kLean},                   // CObjectiveKOTH
    {"ObjectiveStolenFlag", 0x634be2e9, true, EScriptStyle::kLean},             // ObjectiveStolenFlag
    {"ObjectiveCatchMe", 0x61972555, true, EScriptStyle::kLean},                // ObjectiveCatchMe
    {"MissionObjective", 0x0a644c06, false, EScriptStyle::kLean},               // MissionObjective
    {"ObjectiveHill", 0x9fcc457a, true, EScriptStyle::kLean},                   // CObjectiveHillMgr
    {"ObjectiveElimination", 0x8b1139cc, true, EScriptStyle::kLean},            // ObjectiveElimination
    {"ObjectiveBES", 0xfe0b6c49, true, EScriptStyle::kLean},                    // ObjectiveBES
    {"ObjectiveFace2Face", 0x22055f28, true, EScriptStyle::kLean},              // ObjectiveFace2Face
    {"ObjectiveTeamDeathmatch", 0xf6ac2d55, true, EScriptStyle::kLean},         // ObjectiveTeamDeathmatch
    {"ObjectiveDeathmatch", 0x2a5e9d83, true, EScriptStyle::kLean},             // ObjectiveDeathmatch
    {"IrradianceVolumeTrigger", 0x40b70819, false, EScriptStyle::kEventState},  // IrradianceVolumeTrigger
    {"Counter", 0x0e9fade4, false, EScriptStyle::kLean},                        // Counter
    {"BasicTimer", 0xed7fcebe, false, EScriptStyle::kLean},                     // BasicTimer
    {"Dispatcher", 0x4c80697c, false, EScriptStyle::kDynamic},                  // Dispatcher
    {"CommandPost", 0x4a72a63f, true, EScriptStyle::kLean},                     // CommandPost
    {"MPObject", 0xeaacee9b, true, EScriptStyle::kLean},                        // MPObject
    {"WeaponScript", 0xa49e450d, false, EScriptStyle::kLean},                   // WeaponScript
    {"GrenadeScript", 0x858ebbe8, false, EScriptStyle::kLean},                  // GrenadeScript
    {"InventoryScript", 0xc54cfb0e, false, EScriptStyle::kLean},                // InventoryScript
    {"MMGScript", 0x500f4f9a, false, EScriptStyle::kLean},                      // MMGScript
    {"MapScript", 0x9312a35f, false, EScriptStyle::kLean},                      // MapScript
    {"TankMainGunScript", 0x89b5775e, false, EScriptStyle::kLean},              // TankMainGunScript
    {"WeaponPowerup", 0x22917348, false, EScriptStyle::kLean},                  // WeaponPowerup
    {"DemoCharge", 0xb73a8280, false, EScriptStyle::kLean},                     // DemoCharge
    {nullptr, 0x2f157a14, false, EScriptStyle::kLean},                          // CommandIconScript
    {"HudSwap", 0x79305cdc, false, EScriptStyle::kLean},                        // HudSwap
    {"SlowQrv", 0xd4fc1036, false, EScriptStyle::kLean},                        // SlowQrv
    {"CSATrigger", 0x705582aa, false, EScriptStyle::kLean},                     // CSATrigger
    {"SoundVarietyAsyncTrigger", 0xc664e021, false, EScriptStyle::kLean},       // SoundVarietyAsyncTrigger
    {"SoundBusTrigger", 0x5ed50d83, false, EScriptStyle::kLean},                // SoundBusTrigger
    {"SoundOcclusionTrigger", 0x0133913f, false, EScriptStyle::kLean},          // SoundOcclusionTrigger
    {"SoundMusicTrigger", 0x01c7bd67, false, EScriptStyle::kLean},              // SoundMusicTrigger
    {"ProjGenerator", 0x653075a2, false, EScriptStyle::kLean},                  // ProjectileGenerator
    {"ProjTarget", 0x52c72fb8, false, EScriptStyle::kLean},                     // ProjectileTarget
    {"ExplosionObject", 0x8226d723, false, EScriptStyle::kLean},                // ExplosionObject
    {nullptr, 0x17d0180e, false, EScriptStyle::kLean},                          // AStarDisable
    {"CameraShaker", 0x1eea0d80, false, EScriptStyle::kLean},                   // CameraShaker
    {"SoundDefTrigger", 0xcb5000fa, false, EScriptStyle::kLean},                // SoundDefTrigger
    {"BloomTrigger", 0x5d21a6a2, false, EScriptStyle::kLean},                   // Bloom::BloomTrigger
    {"FogTrigger", 0x616011f9, false, EScriptStyle::kLean},                     // FogTrigger::FogTrigger
    {"AmbienceTrigger", 0x1f529134, false, EScriptStyle::kLean},                // AmbienceTrigger
    {"AsyncBankLoadTrigger", 0xe236819d, false, EScriptStyle::kLean},           // AsyncBankLoadTrigger
    {"FlashTrigger", 0x42fa126f, false, EScriptStyle::kLean},                   // FlashTrigger
    {"BlurTrigger", 0x32830cf4, false, EScriptStyle::kLean},                    // BlurTrigger
    {"ParticleCycle", 0xe10bbe11, false, EScriptStyle::kLean},                  // ParticleCycle
    {"EndLevelTrigger", 0x91140104, false, EScriptStyle::kLean},                // EndLevelTrigger
    {"SoundZoneTrigger", 0x54fc2a07, false, EScriptStyle::kLean},               // SoundZoneTrigger
    {"SpriteParticleSystem", 0xb29c5383, false, EScriptStyle::kLean},           // SpriteParticleSystem
    {"MultipleSpriteParticleSystem", 0x4d25ce32, false, EScriptStyle::kLean},   // MultipleSpriteParticleSystem
    {"DelayedMultipleSpriteParticleSystem", 0x2f6cee63, false,
     EScriptStyle::kLean},                                           // DelayedMultipleSpriteParticleSystem
    {"MeshEmitter", 0xacea45fd, false, EScriptStyle::kLean},         // MeshEmitter
    {"ClassPowerUpTrigger", 0x8be28683, true, EScriptStyle::kLean},  // ClassPowerUpTrigger
    {"BazookaTrigger", 0x05794b35, true, EScriptStyle::kLean},       // BazookaTrigger
    {"TerritoryTrigger", 0xaedf2abb, true, EScriptStyle::kLean},     // TerritoryTrigger
    {"WeatherExteriorTrigger", 0xf0ceb521, false,
     EScriptStyle::kLean},  // WeatherExteriorTrigger::WeatherExteriorTrigger
    {"WeatherInteriorTrigger", 0x2b4b6b1f, false,
     EScriptStyle::kLean},                                           // WeatherInteriorTrigger::WeatherInteriorTrigger
    {"RevivePoint", 0x57414b37, false, EScriptStyle::kLean},         // RevivePointScript
    {"TutorialTextObject", 0xc1627f57, false, EScriptStyle::kLean},  // TutorialTextObject
    {"ObjectiveBead", 0x421eaa05, false, EScriptStyle::kLean},       // ObjectiveBead
};
// Adding or removing a class means changing this number too, or the build stops. Only the count is
// checked: two entries with the same key would still compile, and FindScriptClass would return the
// earlier one. Three entries have a null name, so code that walks the table must test the name
// before printing it.
static_assert(std::size(kScriptClasses) == 72);

// Irradiance nodes are read by the lighting when the level loads; the object itself does nothing.
void CreateIrradianceNode(TriggerObject* /*trigger*/) {}
// Constructed during static initialisation, before any level is loaded. It pairs the node's name
// with a callback that has an empty body, so creating such a node leaves no behaviour behind.
const PropertyCreationCallbackObject s_irradianceNodeCallback("IrradianceNode", CreateIrradianceNode);

}  // namespace

// The span looks straight into the constant table, so it stays valid for the whole run and there
// is nothing to free. The entries come in table order, which is not sorted by key.
std::span<const ScriptClassInfo> GetScriptClasses() { return kScriptClasses; }

// Searches the table from the front, at most 72 comparisons. For 0xd4fc1036 it returns the
// "SlowQrv" entry; for 0x2e780b72 it returns an entry whose name is null. The pointer refers to
// the constant table and may be kept.
const ScriptClassInfo* FindScriptClass(uint32_t key) {
  auto it = std::find_if(std::begin(kScriptClasses), std::end(kScriptClasses),
                         [key](const ScriptClassInfo& info) { return info.key == key; });
  // The end test has to come before the dereference, since an unknown key leaves the iterator one
  // past the last entry. Taking the address of the element turns the iterator into a plain
  // pointer.
  return it == std::end(kScriptClasses) ? nullptr : &*it;
}

// Used by both life manager templates before they build anything. It is not asked on destruction,
// so an object that was left out at creation still passes through DestroyScriptObject.
bool IsScriptObjectInPlay(const BSObject& object, uint32_t classKey) {
  const ScriptClassInfo* info = FindScriptClass(classKey);
  // A key without an entry counts as in play, because nothing marks it as multiplayer only. A new
  // multiplayer class must therefore be in the table with its flag set, or its objects are created
  // in every map variation. For "SlowQrv" the flag is false and the answer is true at once; for
  // "ObjectiveCTF" it is true and the map variation decides.
  if (!info || !info->multiplayerOnly) return true;
  // The variation is read from the game settings at the moment of the call, so the answer holds
  // for the settings in force when the object is created.
  return MPUtilities::IsObjectInMapVariation(object.m_pTrigger, g_GameSettings.GetMapVariation());
}

// Note the two objects: `from` is the one handed over as the origin of the send, while `sender` is
// only carried along and may be a different object. Swapping them would compile wherever both are
// at hand as pointers and references, so check the order at each call.
bool SendMessages(const FlexPropList* messages, BSObject* sender, void* data, BSObject& from) {
  // A null list and an empty list are treated alike, so a caller can pass on the result of a
  // property lookup without testing it first.
  if (!messages || messages->GetCount() <= 0) return false;
  // The count is read again on each pass and the ids are taken from the list one by one, so the
  // list must stay alive until the loop ends. Three ids give three separate sends with the same
  // sender and data.
  for (int i = 0; i < messages->GetCount(); ++i)
    BSSendMessageToList(messages->Get(i), from, sender, data, ScriptKey::kGroup);
  // True says that there were ids to send. It does not say that any object received them.
  return true;
}

// Returns by value, so a caller that keeps a reference must bind it to a named constant or hold
// the object itself, as SlowQrv::Start does.
FlexProp ScriptProps(const BSObject* object) {
  // The tests run from left to right, so the trigger is looked at only when there is an object.
  // Both failures end in a default FlexProp, which spares the callers a separate null case.
  return object && object->m_pTrigger ? object->m_pTrigger->GetFlexProp() : FlexProp();
}

// Never returns null, so the result can go straight into a "%s" of a print call.
const char* ScriptObjectName(const BSObject* object) {
  // There are three ways to end up without a name: no object, no trigger, or a trigger whose
  // GetName gives null. All of them become the same null here and the empty string below.
  const char* name = object && object->m_pTrigger ? object->m_pTrigger->GetName() : nullptr;
  return name ? name : "";
}

// Callers must be ready for null, both for plain events and for messages that were sent without an
// object. AmbienceTrigger::PlayerEnter passes the result on to find out whether a player came in.
BSObject* GetEventSender(const IEvent& event) {
  // Messages are tested first and their answer is final: if m_pFrom is null the function returns
  // null and does not go on to the simple event test.
  if (const BSMessageEvent* message = event.AsBSMessageEvent()) return message->m_pFrom;
  // The pointer form of dynamic_cast gives null for another event type instead of throwing, so
  // other events fall through to the last line.
  if (const auto* simple = dynamic_cast<const BSSimpleEvent*>(&event)) return simple->m_pOther;
  return nullptr;
}

// Removes the const of the event's pointer for callers that need to work on the payload. The
// pointer carries no type, so the caller has to know from the event id what it refers to.
void* GetEventData(const IEvent& event) { return const_cast<void*>(event.GetData()); }

// Takes over the behaviour, whatever the outcome. After this call the caller must not use its
// pointer, since a refused behaviour has already been deleted. The object must have its
// StateMachines; the life manager templates test for that before they get here.
void FileScriptObject(BSObject& object, IEventReceiver* behaviour) {
  const char* name = object.m_pStateMachines->GetGameClassName();
  // The templates allocate with std::nothrow, so running out of memory arrives here as null
  // instead of as an exception. Handling it in this one place lets them pass on the result of the
  // allocation directly.
  if (!behaviour) {
    SysPrintMsg("%s: no memory for its behaviour object\n", name);
    return;
  }
  // When the reference is accepted the behaviour lives on until DestroyScriptObject. When it is
  // refused nobody else holds it, so it would leak without the delete.
  if (!object.m_pStateMachines->AddStateMachineRef(*behaviour)) delete behaviour;
}

// Deleting null does nothing, so this also covers an object that never got a behaviour, for
// example a multiplayer-only one outside the map variation. Only index 0 is deleted. The object's
// StateMachines must exist, which the callers test first.
void DestroyScriptObject(BSObject& object) { delete object.m_pStateMachines->GetStateMachine(0); }

// The base class is initialised before m_pBSObject, so the properties have to be read through the
// parameter and not through the member. A null object or trigger gives the root an empty set of
// properties.
EventStateScript::EventStateScript(BSObject* object)
    : FlexPropertyStateRoot(object && object->m_pTrigger ? object->m_pTrigger->GetFlexProp() : FlexProp()),
      m_pBSObject(object) {}

// The class records are static objects that register themselves, and a linker may leave out a
// library member that nothing refers to. Calling one function from each class source file creates
// that reference. A new class file needs its own term here as well as an entry in the table.
int GameScripts_ReferenceClasses() {
  // Each term is the number of classes its file reports: SlowQrv_ReferenceClass adds 1 and
  // SoundTriggers_ReferenceClasses adds up to 8. C++ leaves the order in which the operands are
  // evaluated open, so none of these functions may depend on another having run.
  return BasicTrigger_ReferenceClass() + Counter_ReferenceClass() + BasicTimer_ReferenceClass() +
         Dispatcher_ReferenceClass() + FirstPersonScripts_ReferenceClasses() + ParticleTriggers_ReferenceClasses() +
         MeshEmitter_ReferenceClass() + WeatherTriggers_ReferenceClasses() + ProjectileGenerator_ReferenceClasses() +
         AStarDisable_ReferenceClass() + GagTrigger_ReferenceClasses() + SoundTriggers_ReferenceClasses() +
         ScreenEffectTriggers_ReferenceClasses() + AreaTriggeredEffect_ReferenceClass() +
         DirectDamageTrigger_ReferenceClass() + SpawnNpc_ReferenceClass() + WeaponPowerup_ReferenceClass() +
         HudSwap_ReferenceClass() + SlowQrv_ReferenceClass() + CommandIcon_ReferenceClass() +
         CSATrigger_ReferenceClass() + ObjectiveCTF_ReferenceClass() + ObjectiveStolenFlag_ReferenceClass() +
         CObjectiveArtilleryFlag_ReferenceClass() + ObjectiveCatchMe_ReferenceClass() +
         MissionObjective_ReferenceClasses() + EndLevelTrigger_ReferenceClass() +
         ObjectiveDeathmatch_ReferenceClasses() + ObjectiveElimination_ReferenceClass() +
         ObjectiveFace2Face_ReferenceClasses() + BombSiteTrigger_ReferenceClass() + CObjectiveKOTH_ReferenceClass() +
         CObjectiveHillMgr_ReferenceClass() + MPStationTriggers_ReferenceClasses() + CommandPost_ReferenceClasses() +
         EventStateTriggers_ReferenceClasses() + TutorialTextObject_ReferenceClasses() +
         PlayerWeaponTrigger_ReferenceClass() + DemoCharge_ReferenceClass();
}
