// The action kinds of scripted gags. Each reads its parameters from its "Action" record once,
// when it is made, and acts on other subsystems when the gag reaches it.

#include "ai_script/gagactions.h"

#include <strings.h>

#include <algorithm>
#include <iterator>

#include "ai/gpsmanager.h"
#include "ai_script/bsmessage.h"
#include "ai_script/bsobject.h"
#include "ai_script/gagactor.h"
#include "ai_script/gagbuses_local.h"
#include "ai_script/scriptedgag.h"
#include "ai_script/triggerobject.h"
#include "corelib/crc32.h"
#include "corelib/random.h"
#include "corelib/sysprint.h"
#include "display/animlight.h"
#include "display/animlightmanager.h"
#include "display/camera.h"
#include "game_logic/game.h"
#include "game_logic/slowqrv.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/shippingcheats.h"
#include "gfx/bloomfilter.h"
#include "gfx/blurfilter.h"
#include "gfx/fader.h"
#include "gfx/motionblur.h"
#include "gfx/particlesystem.h"
#include "gfx/psmanager.h"
#include "input/inputmanager.h"
#include "object/meshactorinstance.h"
#include "object/soldierobject.h"
#include "player/player.h"
#include "player/playerarms.h"
#include "player/playerweaponobject.h"
#include "scene/scene.h"
#include "sound/soundaliasevent.h"
#include "sound/soundman.h"
#include "system/stringtable.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/hudmanager.h"
#include "userinterface/hudobject.h"
#include "userinterface/hudspecialtextobject.h"
#include "weapons/explosion.h"

namespace {

// Turns record times in seconds into frames at the NTSC field rate: 2 s gives 119.88 frames. The
// counts stay fractional, nothing rounds them.
constexpr float kFramesPerSecond = 59.94f;
// An alias that stands for "no sound".
constexpr uint32_t kNoSoundAlias = 0x7f9000cf;
// Carries dialogue lines and the sounds without the interface flag; flagged sounds go to
// kInterfaceBus instead.
constexpr uint32_t kGagSoundBus = 0xc519129b;
// Sent as a second event beside an interface sound. Its result is dropped, so a gag that waits
// does so for the main sound alone.
constexpr uint32_t kInterfaceClickAlias = 0x81e9a5be;
constexpr uint32_t kStartGagMessage = 0xe4e9f34f;
// The HUD element that blinks while an interface sound plays.
constexpr int kInterfaceHudObject = int(0x3defdf56);

// Field keys shared by several kinds.
constexpr int kGroupsKey = int(0xac016bc1);
// Names a sound, particle system or light on the actor. The action that starts it and the one that
// ends it must carry the same string here.
constexpr int kRegIdKey = int(0x962c25ef);
constexpr int kRedKey = int(0x90786e43), kGreenKey = int(0xe60b1c40), kBlueKey = int(0x0c8e5d1e);
constexpr int kAlphaKey = int(0xe671cb0b);
// ActionSlowQRV uses the three as in, hold and out; the screen flash reads only the first and the
// third.
constexpr int kTime1Key = int(0x6061019a), kTime2Key = int(0x5ec96c36), kTime3Key = int(0x6f1f0f1c);
constexpr int kGagNameKey = int(0xa4458b81);

const FlexProp& Prop(TriggerObject& t) { return t.GetFlexProp(); }
// Does no clamping, so a zero or negative time reaches the caller as it is; the wait actions test
// for that themselves.
float Frames(const FlexProp& p, int key) { return p.GetFloat(key) * kFramesPerSecond; }
uint32_t RegId(const FlexProp& p) { return Qel::CRC32::CalcString(p.GetString(kRegIdKey)); }
// Truncated toward zero; values past the int range saturate and NaN gives 0.
int Whole(float v) {
  // Floats of this size are 128 apart, so the next one up is 2^31 itself, which an int cannot hold
  // and whose cast would be undefined.
  constexpr float kLimit = 2147483520.0f;  // the largest float below 2^31
  // Only NaN differs from itself; it would pass through the clamp, so it is sorted out first. For
  // example -3.7 gives -3 and 1e10 gives 2147483520.
  return v == v ? int(std::clamp(v, -kLimit, kLimit)) : 0;
}
// Packs red into the top byte and alpha into the lowest. Only the low 8 bits of each value count,
// so 256 becomes 0, not 255. Red 255, green 128, blue 0 and alpha 128 give 0xff800080. The casts
// to unsigned keep the shift of red by 24 out of the sign bit.
uint32_t Colour(const FlexProp& p, uint32_t alpha) {
  return (uint32_t(p.GetInt(kRedKey) & 0xff) << 24) | (uint32_t(p.GetInt(kGreenKey) & 0xff) << 16) |
         (uint32_t(p.GetInt(kBlueKey) & 0xff) << 8) | (alpha & 0xff);
}

// The same colour as the fader takes it.
CColor FaderColour(const FlexProp& p, uint32_t alpha) {
  // Unpacking the packed value gives the fader the same masked channels; each uint8_t cast drops
  // the channels above its own.
  const uint32_t rgba = Colour(p, alpha);
  return CColor{uint8_t(rgba >> 24), uint8_t(rgba >> 16), uint8_t(rgba >> 8), uint8_t(rgba)};
}

// Hangs a created effect below the actor's scene node (at the attach point when one is
// given), or places it at the actor and adds it to the scene.
void PlaceEffect(IGagActor& actor, SceneNode& effect, uint32_t attachPoint) {
  // With attach point 0 this matrix is passed on just as its constructor leaves it.
  CMatrix local;
  if (SceneNode* node = actor.GetSceneNode()) {
    if (attachPoint != 0) node->GetAttachPointMatrix(attachPoint, local);
    // Being a child of the node, the effect goes on following the actor's position and
    // orientation.
    CScene::Attach(effect, *node, InheritFromParent::POSITION_AND_ORIENTATION, KeepTransform::USE_LOCAL, local);
    return;
  }
  // Without a node the effect takes the actor's matrix once and is not tied to the actor
  // afterwards; the attach point plays no part.
  actor.GetMatrix(local);
  effect.SetTMLocalToWorld(local);
  CScene::Add(effect);
}

// The player: the scene's first avatar, when it is a player.
Player* ScenePlayer() {
  // The count is checked before avatar 0 is asked for. An empty scene or an avatar that is no
  // player gives null, so callers must test the result.
  IAvatarContext* avatar = CScene::GetNumAvatars() > 0 ? CScene::GetAvatar(0) : nullptr;
  return avatar ? avatar->AsPlayer() : nullptr;
}

// Gives each kind a creation function of the same signature, so that all fit one table. The new
// object is kept nowhere here and belongs to the caller.
template <class T>
CScriptedGagAction* Make(TriggerObject& trigger) {
  return new T(trigger);
}

// Messages, one per id of the message list, to every group of the group list, from no one.
class ActionMessage : public CScriptedGagAction {
 public:
  explicit ActionMessage(TriggerObject& t)
      : m_groups(Prop(t).GetList(kGroupsKey)), m_messages(Prop(t).GetList(int(0x22747cc0))) {}
  // Leaving doContinue alone lets the gag run on to its next action. An action that has to wait
  // clears it and tells the actor what the next action waits for; clearing it without such a call
  // would leave the gag with nothing to resume it.
  void StartGagAction(IGagActor&, bool&) override {
    BSObject none;
    BSSendMessagesToGroups(none, m_messages, m_groups);
  }
  // The lists are not copied, only pointed to, so the property data behind them must outlive the
  // action. The same holds for the list and string pointers of the other kinds.
  const FlexPropList* m_groups;
  const FlexPropList* m_messages;
};

// Plays an alias from where the actor stands when the action starts. The sound is registered under
// the action's id, by which ActionStopSound can end it later.
class ActionPlaySound : public CScriptedGagAction {
 public:
  explicit ActionPlaySound(TriggerObject& t)
      : m_alias(uint32_t(Prop(t).GetInt(int(0xe16c6b94)))),
        m_wait(Prop(t).GetBool(int(0x15f9dacf))),
        m_regId(RegId(Prop(t))),
        m_interface(Prop(t).GetBool(int(0x6ccc854d))) {}

  void StartGagAction(IGagActor& actor, bool& doContinue) override {
    // Returns with doContinue untouched, so the wait flag has no effect on a silent alias and the
    // gag moves on.
    if (m_alias == kNoSoundAlias) return;
    CVector3 position;
    actor.GetPosition(position);
    PositionSoundEmitter emitter;
    emitter.SetPosition(position);
    SoundAliasEvent event(m_alias, 1.0f, &emitter);
    // Comes before the registration, so the element blinks even if the actor then gives no
    // instance and no sound is sent.
    if (m_interface) BlinkInterfaceHud();
    RegistryInstance* instance = actor.PreRegisterSound(m_regId);
    if (!instance) return;
    // A sound that cannot start leaves the actor's list at once (handle 0).
    uint32_t handle = instance->SetupAndSendEvent(event, m_interface ? kInterfaceBus : kGagSoundBus);
    // The click does not depend on the handle: it is sent even when the main sound could not
    // start.
    if (m_interface) {
      SoundAliasEvent click(kInterfaceClickAlias, 1.0f, &emitter);
      click.SendEvent();
    }
    // Only a sound that started is waited for. With handle 0 there is no sound whose end could
    // resume the gag, so it carries on instead.
    if (m_wait && handle != 0) {
      doContinue = false;
      actor.NextActionWaitForSound(handle);
    }
  }

  static void BlinkInterfaceHud() {
    // The element belongs to the display being updated.
    CHeadsUpDisplay* hud = CHeadsUpDisplay::ms_pActiveHUD;
    HudObject* object = hud ? hud->GetHudManager().GetObject(kInterfaceHudObject) : nullptr;
    // With no active display, or none of that element on it, the sound still plays and only the
    // blink is left out.
    if (!object) return;
    object->SetVisibility(true);
    object->StartBlinkingFade(30.0f, 3);
  }

  uint32_t m_alias;
  bool m_wait;
  uint32_t m_regId;
  bool m_interface;
};

class ActionWait : public CScriptedGagAction {
 public:
  explicit ActionWait(TriggerObject& t) : m_frames(Frames(Prop(t), int(0xe06b307a))) {}
  void StartGagAction(IGagActor& actor, bool& doContinue) override {
    // A zero or negative time schedules nothing and leaves the flag set, so the next action
    // follows at once. Half a second in the record is 29.97 frames here.
    if (m_frames <= 0.0f) return;
    doContinue = false;
    actor.NextActionDelayed(m_frames);
  }
  float m_frames;
};

class ActionWaitForMessage : public CScriptedGagAction {
 public:
  explicit ActionWaitForMessage(TriggerObject& t)
      : m_groups(Prop(t).GetList(kGroupsKey)), m_message(t.GetEnum(0x790009e3)) {}
  void StartGagAction(IGagActor& actor, bool& doContinue) override {
    // The gag stops here in every case. No time limit is handed over, so the actor has only the
    // message and the groups to go by.
    doContinue = false;
    actor.NextActionWaitForMessage(int(m_message), m_groups);
  }
  const FlexPropList* m_groups;
  uint32_t m_message;
};

class ActionDisplayPrompt : public CScriptedGagAction {
 public:
  explicit ActionDisplayPrompt(TriggerObject& t) : m_list(Prop(t).GetList(int(0x6543690e))) {}
  void StartGagAction(IGagActor&, bool&) override {}
  const FlexPropList* m_list;
};

class ActionReturn : public CScriptedGagAction {
 public:
  explicit ActionReturn(TriggerObject&) {}
  void StartGagAction(IGagActor& actor, bool& doContinue) override {
    // Cleared along with the stop, so that the caller does not run on into the actions after this
    // one.
    doContinue = false;
    actor.StopGag();
  }
};

// Asks the objects of the listed groups to start a gag, by message, while this gag carries on.
// ActionGotoScriptedGag instead makes its own actor switch gags and ends the current run.
class ActionStartScriptedGag : public CScriptedGagAction {
 public:
  explicit ActionStartScriptedGag(TriggerObject& t)
      : m_gagCrc(Qel::CRC32::CalcString(Prop(t).GetString(kGagNameKey))), m_groups(Prop(t).GetList(kGroupsKey)) {}
  void StartGagAction(IGagActor&, bool&) override {
    int count = m_groups ? m_groups->GetCount() : 0;
    // An empty or absent list sends nothing. The count also goes to the event's constructor and
    // bounds the loop that adds the targets, so the two must stay equal.
    if (count <= 0) return;
    // The last argument is the gag name's CRC carried in a pointer-sized slot, not an address. A
    // receiver must cast it back to an integer and must not dereference it.
    BSMessageEvent message(kStartGagMessage, count, nullptr, nullptr, nullptr,
                           reinterpret_cast<void*>(uintptr_t(m_gagCrc)));
    for (int i = 0; i < count; ++i) message.AddTargetBroadcastGroup(m_groups->Get(i));
    message.Send();
  }
  uint32_t m_gagCrc;
  const FlexPropList* m_groups;
};

class ActionGotoScriptedGag : public CScriptedGagAction {
 public:
  explicit ActionGotoScriptedGag(TriggerObject& t) : m_name(Prop(t).GetString(kGagNameKey)) {}
  void StartGagAction(IGagActor& actor, bool& doContinue) override {
    doContinue = false;
    // A record without a name yields an empty string, so StartGag is not handed a null pointer.
    actor.StartGag(m_name ? m_name : "", 0);
  }
  const char* m_name;
};

class ActionScreenFlash : public CScriptedGagAction {
 public:
  // Alpha is not taken from the record: it is fixed at 128, about half of the byte's range.
  // ActionFade reads its alpha instead.
  explicit ActionScreenFlash(TriggerObject& t)
      : m_colour(FaderColour(Prop(t), 128)), m_in(Frames(Prop(t), kTime1Key)), m_out(Frames(Prop(t), kTime3Key)) {}
  void StartGagAction(IGagActor&, bool&) override {
    CFader::Flash(m_colour, m_in, m_out, true, 0, CFader::MODE_NORMAL);
  }
  CColor m_colour;
  float m_in, m_out;
};

class ActionCreateMeshActor : public CScriptedGagAction {
 public:
  // Hashed once here, so starting the action needs no string work. Mesh, particle and light names
  // go through GetBaseNameCRC, while registry ids use the plain CRC-32 of the string; the two must
  // not be mixed.
  explicit ActionCreateMeshActor(TriggerObject& t) : m_mesh(GetBaseNameCRC(Prop(t).GetString(int(0x2b6e9740)))) {}
  void StartGagAction(IGagActor& actor, bool&) override {
    // An actor without a mesh actor is passed over silently.
    if (MeshActor::Instance* meshActor = actor.GetMeshActor()) meshActor->Link(m_mesh);
  }
  uint32_t m_mesh;
};

// Creates the effect, places it at the actor, then registers it under the id that
// ActionStopParticle uses to find it again.
class ActionCreateParticle : public CScriptedGagAction {
 public:
  explicit ActionCreateParticle(TriggerObject& t)
      : m_effect(GetBaseNameCRC(Prop(t).GetString(int(0xaf52fdb7)))),
        m_attachPoint(uint32_t(Prop(t).GetInt(int(0xdc5290af)))),
        m_regId(RegId(Prop(t))) {}
  void StartGagAction(IGagActor& actor, bool&) override {
    // On failure nothing is placed or registered, so a later stop action finds no effect from this
    // one under the id.
    IParticleSystem* particle = CPSManager::Create(m_effect, false);
    if (!particle) {
      SysPrintMsg("ActionCreateParticle: Could not create particle system %d", int(m_effect));
      return;
    }
    PlaceEffect(actor, *particle, m_attachPoint);
    actor.RegisterParticle(m_regId, *particle);
  }
  uint32_t m_effect, m_attachPoint, m_regId;
};

class ActionStopParticle : public CScriptedGagAction {
 public:
  explicit ActionStopParticle(TriggerObject& t) : m_regId(RegId(Prop(t))) {}
  void StartGagAction(IGagActor& actor, bool&) override {
    // Takes the effect off the actor's register before it is terminated, so the actor is not left
    // holding a finished effect. An id with nothing behind it is only logged.
    IParticleSystem* particle = actor.UnregisterParticle(m_regId);
    if (!particle) {
      SysPrintMsg("ScriptedGagActions: ERROR - Attempting to remove non-existent particle system\n");
      return;
    }
    particle->Terminate();
  }
  uint32_t m_regId;
};

class ActionFade : public CScriptedGagAction {
 public:
  explicit ActionFade(TriggerObject& t)
      : m_colour(FaderColour(Prop(t), uint32_t(Prop(t).GetInt(kAlphaKey)))),
        m_direction(Prop(t).GetInt(int(0x2cecf817))),
        m_frames(Frames(Prop(t), int(0x7f29e296))) {}
  void StartGagAction(IGagActor&, bool&) override {
    // 1 fades in and 0 fades out; any other value in the record does nothing.
    if (m_direction == 1)
      CFader::FadeIn(m_colour, m_frames, false, 0, CFader::MODE_NORMAL);
    else if (m_direction == 0)
      CFader::FadeOut(m_colour, m_frames, false, 0, CFader::MODE_NORMAL);
  }
  CColor m_colour;
  int m_direction;
  float m_frames;
};

class ActionSlowQRV : public CScriptedGagAction {
 public:
  explicit ActionSlowQRV(TriggerObject& t)
      : m_scale(Prop(t).GetFloat(int(0xe5f03eb3))),
        m_in(Frames(Prop(t), kTime1Key)),
        m_hold(Frames(Prop(t), kTime2Key)),
        m_out(Frames(Prop(t), kTime3Key)) {}
  // The three times are in frames, while the scale is passed as the record has it.
  void StartGagAction(IGagActor&, bool&) override { SlowQRV_Start(m_in, m_hold, m_out, m_scale, nullptr); }
  float m_scale, m_in, m_hold, m_out;
};

class ActionMotionBlur : public CScriptedGagAction {
 public:
  explicit ActionMotionBlur(TriggerObject& t)
      : m_strength(Prop(t).GetFloat(int(0x6b433a31))),
        m_time1(Frames(Prop(t), kTime1Key)),
        m_time2(Frames(Prop(t), kTime2Key)),
        m_time3(Frames(Prop(t), kTime3Key)) {}
  // The third time goes in before the second, unlike in ActionSlowQRV, which passes its three in
  // sequence. Check this order before changing either call.
  void StartGagAction(IGagActor&, bool&) override { MotionBlur::SetFrameBlur(m_strength, m_time1, m_time3, m_time2); }
  float m_strength, m_time1, m_time2, m_time3;
};

// Scripted bloom is the single player's: player 0's stack. With the enable flag the settings are
// pushed over the level's and popped again; without it they replace the level's base settings.
constexpr int kGagBloomPlayer = 0;

class ActionPushBloom : public CScriptedGagAction {
 public:
  explicit ActionPushBloom(TriggerObject& t)
      : m_enable(Prop(t).GetInt(int(0xbd78c7a3)) != 0),
        m_value(Prop(t).GetFloat(int(0x070c521f))),
        m_colour(FaderColour(Prop(t), uint32_t(Prop(t).GetInt(kAlphaKey)))),
        m_value2(Prop(t).GetFloat(int(0x5b2be317))),
        m_value3(Prop(t).GetFloat(int(0x43c1ea72))) {}
  void StartGagAction(IGagActor&, bool&) override {
    // Without a bloom filter the action has no effect. The float settings lose their fraction on
    // the way, so 2.9 is passed as 2.
    if (CBloomFilter* bloom = CBloomFilter::GetSingleton())
      bloom->Set(kGagBloomPlayer, Whole(m_value), m_colour, Whole(m_value2), Whole(m_value3), m_enable);
  }
  bool m_enable;
  float m_value;
  CColor m_colour;
  float m_value2, m_value3;
};

class ActionPopBloom : public CScriptedGagAction {
 public:
  // The value comes from the same field key as the last value of ActionPushBloom, so a matching
  // pair of records can carry the same number.
  explicit ActionPopBloom(TriggerObject& t)
      : m_enable(Prop(t).GetInt(int(0xbd78c7a3)) != 0), m_value(Prop(t).GetFloat(int(0x43c1ea72))) {}
  void StartGagAction(IGagActor&, bool&) override {
    CBloomFilter* bloom = CBloomFilter::GetSingleton();
    // Without the flag nothing is popped. That mirrors the push, which without its flag replaces
    // the base settings and leaves nothing on the stack to take off.
    if (bloom && m_enable) bloom->Pop(kGagBloomPlayer, Whole(m_value));
  }
  bool m_enable;
  float m_value;
};

class ActionExplosion : public CScriptedGagAction {
 public:
  explicit ActionExplosion(TriggerObject& t)
      : m_radius(Prop(t).GetFloat(int(0x3cd06b6c))),
        m_value(Prop(t).GetFloat(int(0x1664515a))),
        m_kind(Prop(t).GetInt(int(0xbd50b5ed))) {}
  void StartGagAction(IGagActor& actor, bool&) override {
    CVector3 position;
    // The place is read when the gag reaches the action, so an actor that has moved since its
    // creation explodes where it is now.
    actor.GetPosition(position);
    CExplosion::Activate(position, m_radius, m_value, m_kind);
  }
  float m_radius, m_value;
  int m_kind;
};

class ActionCameraShake : public CScriptedGagAction {
 public:
  // The time stays in seconds because the start needs it both ways, once as seconds and once as
  // frames.
  explicit ActionCameraShake(TriggerObject& t)
      : m_amplitude(Prop(t).GetFloat(int(0xa48e3ab0))),
        m_value(Prop(t).GetFloat(int(0x6b433a31))),
        m_time(Prop(t).GetFloat(int(0x7f29e296))) {}
  void StartGagAction(IGagActor&, bool&) override {
    // Only camera 0 shakes. The second value grows with the length of the shake: amplitude 0.5
    // over 2 s gives 1.0, with a duration of 119.88 frames.
    if (CCamera* camera = CScene::GetCamera(0))
      camera->StartCameraShake(
          CCameraShaker::CameraShakeInitalizer{m_value, m_amplitude * m_time, m_time * kFramesPerSecond}, nullptr);
  }
  float m_amplitude, m_value, m_time;
};

class ActionChangeGPSBehavior : public CScriptedGagAction {
 public:
  explicit ActionChangeGPSBehavior(TriggerObject& t)
      : m_squad(t.GetEnum(0xe2531fd0)), m_behaviour(t.GetEnum(0xc2ddc2e6)) {}
  void StartGagAction(IGagActor&, bool&) override {
    // An unknown squad is ignored. The cast takes the record's number unchecked, so it has to be a
    // value of GpsBehaviorEnum.
    if (Gps* squad = GpsManager::GetSquad(m_squad)) squad->SetBehavior(GpsBehaviorEnum(m_behaviour));
  }
  uint32_t m_squad, m_behaviour;
};

class ActionCreateAnimLight : public CScriptedGagAction {
 public:
  explicit ActionCreateAnimLight(TriggerObject& t)
      : m_light(GetBaseNameCRC(Prop(t).GetString(int(0x96184bcb)))),
        m_attachPoint(uint32_t(Prop(t).GetInt(int(0xdc5290af)))),
        m_regId(RegId(Prop(t))) {}
  void StartGagAction(IGagActor& actor, bool&) override {
    CMatrix matrix;
    actor.GetMatrix(matrix);
    // The manager wants a matrix at creation, so the light starts at the actor's. PlaceEffect then
    // gives it its final place, which may be an attach point.
    CAnimLight* light = CAnimLightManager::CreateAnimLight(m_light, matrix);
    if (!light) {
      SysPrintMsg("ActionCreateAnimLight: Could not create anim light %d", int(m_light));
      return;
    }
    PlaceEffect(actor, *light, m_attachPoint);
    // Done last, so only a light that exists and is placed can be found by ActionDestroyAnimLight.
    actor.RegisterAnimLight(m_regId, *light);
  }
  uint32_t m_light, m_attachPoint, m_regId;
};

class ActionDestroyAnimLight : public CScriptedGagAction {
 public:
  explicit ActionDestroyAnimLight(TriggerObject& t) : m_regId(RegId(Prop(t))) {}
  void StartGagAction(IGagActor& actor, bool&) override {
    CAnimLight* light = actor.UnregisterAnimLight(m_regId);
    if (!light) {
      SysPrintMsg("ScriptedGagActions: ERROR - Attempting to remove non-existent anim light\n");
      return;
    }
    // The light goes back to the manager that created it. It was unregistered first, so the actor
    // no longer hands out a light that is gone.
    CAnimLightManager::DestroyAnimLight(*light);
  }
  uint32_t m_regId;
};

class ActionStopSound : public CScriptedGagAction {
 public:
  explicit ActionStopSound(TriggerObject& t) : m_regId(RegId(Prop(t))) {}
  // The id matches sounds started by ActionPlaySound as well as lines from ActionPlayDialogue,
  // since both register under the same field.
  void StartGagAction(IGagActor& actor, bool&) override { actor.StopSound(m_regId); }
  uint32_t m_regId;
};

class ActionRandomWait : public CScriptedGagAction {
 public:
  explicit ActionRandomWait(TriggerObject& t)
      : m_min(Frames(Prop(t), int(0xeca06a44))), m_max(Frames(Prop(t), int(0x5586f135))) {}
  void StartGagAction(IGagActor& actor, bool& doContinue) override {
    // Drawn anew on each start, so a repeated gag waits differently each time. Limits of 1 s and 3
    // s give between 59.94 and 179.82 frames.
    float frames = MathFunRandomReal(m_min, m_max);
    if (frames <= 0.0f) return;
    doContinue = false;
    actor.NextActionDelayed(frames);
  }
  float m_min, m_max;
};

class ActionSendToSquad : public CScriptedGagAction {
 public:
  explicit ActionSendToSquad(TriggerObject& t)
      : m_groups(Prop(t).GetList(kGroupsKey)), m_squad(Qel::CRC32::CalcString(Prop(t).GetString(int(0xe2531fd0)))) {}
  void StartGagAction(IGagActor&, bool&) override {
    // One visitor, with the one event inside it, serves all groups. Nothing here filters
    // duplicates, so an object found in two groups is sent the event twice.
    ActionSendToSquad_Visitor visitor(m_squad);
    for (int i = 0; m_groups && i < m_groups->GetCount(); ++i)
      EventReceivers::IterateOnGroupObjects(m_groups->Get(i), visitor);
  }
  const FlexPropList* m_groups;
  uint32_t m_squad;
};

// A dialogue line spoken by the scene node that answers the actor's query.
class ActionPlayDialogue : public CScriptedGagAction {
 public:
  explicit ActionPlayDialogue(TriggerObject& t)
      : m_alias(uint32_t(Prop(t).GetInt(int(0xe16c6b94)))),
        m_wait(Prop(t).GetBool(int(0x15f9dacf))),
        m_regId(RegId(Prop(t))),
        m_speaker(t.GetEnum(0x64d20921)),
        m_list(Prop(t).GetList(int(0x78685a2b))),
        m_lip(Prop(t).GetBool(int(0x65b3fb76))),
        m_tracking(t.GetEnum(0x48980d64)) {}

  void StartGagAction(IGagActor& actor, bool& doContinue) override {
    if (m_alias == kNoSoundAlias) return;
    IEventReceiver* receiver = actor.GetEventReceiver();
    if (!receiver) return;
    DialogueQueryEvent query(m_speaker, m_list);
    // The receiver answers by filling in the event, which lives on this stack frame, so the answer
    // has to be there when the call returns. Without one no line is spoken and the gag moves on.
    receiver->HandleEventOrMessage(query);
    SceneNode* speaker = query.m_pAnswer;
    if (!speaker) return;
    // May be null: a speaker that is no soldier still speaks, but gets no jaw or head movement.
    CSoldierObject* soldier = speaker->AsSoldierObject();
    SceneNodeSoundEmitter emitter;
    // Ties the sound to the speaker's node, where ActionPlaySound uses a fixed position.
    emitter.SetSceneNode(speaker);
    SoundAliasEvent event(m_alias, 1.0f, &emitter);
    // Both steps must come before the event is sent: the jaw starts from zero and the event
    // already carries its vocal mark.
    if (m_lip) {
      if (soldier) soldier->GetAnimationController().SetJawValue(0.0f);
      event.m_isVocal = 1;
    }
    RegistryInstance* instance = actor.PreRegisterSound(m_regId);
    // A missing instance counts as handle 0 and does not end the action, so the soldier can still
    // turn to the player below.
    uint32_t handle = instance ? instance->SetupAndSendEvent(event, kGagSoundBus) : 0;
    if (m_wait && handle != 0) {
      doContinue = false;
      actor.NextActionWaitForSound(handle);
    }
    if (m_tracking != 0 && soldier) LookAtPlayer(*soldier);
  }

  static void LookAtPlayer(CSoldierObject& soldier) {
    Player* player = ScenePlayer();
    if (!player) return;
    CVector3 target;
    // The player's place is sampled once. The soldier looks at that point, and this action does
    // not update it when the player walks on.
    player->GetTargetableObject()->GetGroundLocation(target);
    soldier.SetHeadTrackingTarget(target);
    // Switched on only after the target is set, so the head does not turn toward an older one
    // first.
    soldier.SetHeadTracking(true);
  }

  uint32_t m_alias;
  bool m_wait;
  uint32_t m_regId;
  uint32_t m_speaker;
  const FlexPropList* m_list;
  bool m_lip;
  uint32_t m_tracking;
};

// Ends a single-player level after a delay, with the message, the level end and the fade all timed
// by the same number of seconds.
class ActionEndTheLevel : public CScriptedGagAction {
 public:
  static constexpr int32_t kCompleteText = int32_t(0x91416f5e);
  static constexpr int32_t kFailedText = int32_t(0x705da7e1);

  explicit ActionEndTheLevel(TriggerObject& t)
      : m_success(Prop(t).GetBool(int(0xbf0639c6))), m_seconds(Delay(Prop(t).GetFloat(int(0xab11f11e)))) {}

  // No delay means five seconds; a delay is at most a minute.
  static float Delay(float seconds) {
    // Examples: 0 and -3 give 5, 90 gives 60, and 0.05 is raised to 0.1 by the clamp below.
    if (seconds <= 0.0f) seconds = 5.0f;
    if (seconds > 60.0f) seconds = 60.0f;
    return std::clamp(seconds, 0.1f, 60.0f);
  }

  void StartGagAction(IGagActor&, bool&) override {
    if (g_GameSettings.IsMultiplayer()) return;
    if (Player* player = ScenePlayer()) {
      // The outcome is already fixed, so without this the player could still be killed while the
      // delay runs.
      player->SetInvincibility(true, 0.0f, 0.0f);
      const char* text = m_success ? System::StringTable::FindWithDefault(kCompleteText, "zzzMission Complete!")
                                   : System::StringTable::FindWithDefault(kFailedText, "zzzMission Failed!");
      if (hud::HudSpecialTextObject* special = player->GetHudSpecialTextObject())
        special->SetDisplayMsg(text, nullptr, 0, m_seconds, hud::ICON_NONE, nullptr);
    }
    // Outside the player check on purpose of order: the level ends and the screen fades even when
    // the scene has no player to show the text to.
    Game::s_Game.GetGameFlow().StartDelayedEndLevel(m_success, m_seconds);
    // Lasts as long as the delay, so the screen reaches black as the level ends: 5 s is 299.7
    // frames.
    CFader::FadeOut(CFader::BLACK, m_seconds * kFramesPerSecond, false, 0, CFader::MODE_NORMAL);
  }

  bool m_success;
  float m_seconds;
};

// Hangs the player below the first scene node of that name.
class ActionAttachPlayer : public CScriptedGagAction {
 public:
  explicit ActionAttachPlayer(TriggerObject& t)
      : m_name(Prop(t).GetString(int(0xe842b76e))), m_attachPoint(uint32_t(Prop(t).GetInt(int(0xdc5290af)))) {}

  static SceneNode* FindNode(const char* name) {
    for (CSceneTreeNodeIter it; !it.IsDone(); ++it) {
      const char* nodeName = (*it)->GetName();
      // Upper and lower case are the same here. Unnamed nodes are skipped first because strcasecmp
      // must not get a null pointer, and the first match in tree order wins.
      if (nodeName && strcasecmp(nodeName, name) == 0) return *it;
    }
    return nullptr;
  }

  void StartGagAction(IGagActor&, bool&) override {
    Player* player = ScenePlayer();
    if (!player) {
      SysPrintMsg("ActionAttachPlayer: No Player in scene.\n");
      return;
    }
    // Both the comparison and the log message below need a real string, so a missing name becomes
    // an empty one.
    const char* name = m_name ? m_name : "";
    SceneNode* target = FindNode(name);
    if (!target) {
      SysPrintMsg("ActionAttachPlayer: Could not find SOB '%s' to attach to.\n", name);
      return;
    }
    player->Attach(*target, InheritFromParent::POSITION_AND_ORIENTATION, m_attachPoint);
    // Set only once a target was found and the player attached. ActionDetachPlayer reverses
    // exactly these flags, so a change here needs the same change there.
    player->Enable(IAvatarContext::kControlAttached | IAvatarContext::kControlLocked);
    player->Disable(IAvatarContext::kControlMove);
  }

  const char* m_name;
  uint32_t m_attachPoint;
};

class ActionLockPlayer : public CScriptedGagAction {
 public:
  // Serves twice: as the record field that is read and as the script event sent to the weapon. The
  // other constant is only an event.
  static constexpr int kWeaponUp = int(0xcc55d6ad);
  static constexpr int kWeaponDown = int(0xa94b2940);

  explicit ActionLockPlayer(TriggerObject& t)
      : m_lock(Prop(t).GetBool(int(0x27bd3430))),
        m_weapon(Prop(t).GetBool(kWeaponUp)),
        m_standUp(Prop(t).GetBool(int(0xb85e069f))) {}

  void StartGagAction(IGagActor&, bool&) override {
    Player* player = ScenePlayer();
    if (!player) {
      SysPrintMsg("ActionLockPlayer: No Player in scene.\n");
      return;
    }
    if (m_lock)
      player->Enable(IAvatarContext::kControlLocked);
    else
      player->Disable(IAvatarContext::kControlLocked);
    // The weapon event depends on its own flag, not on the lock, so a record can lock the player
    // and still send either event. It is sent on each start, even if nothing changes.
    if (PlayerWeaponObject* weapon = player->GetCurrentPlayerWeapon())
      weapon->TriggerScriptEvent(m_weapon ? kWeaponUp : kWeaponDown, nullptr);
    else
      SysPrintMsg("ActionLockPlayer: No Player Weapon Found...\n");
    PlayerArms* arms = player->GetArms();
    if (m_standUp && arms) arms->PlaySpineAnimation("Spine_ReviveToStand", 2, 0, 0.15f);
  }

  bool m_lock, m_weapon, m_standUp;
};

class ActionKillPlayer : public CScriptedGagAction {
 public:
  explicit ActionKillPlayer(TriggerObject& t) : m_noRevive(Prop(t).GetBool(int(0x3bf57880))) {}
  void StartGagAction(IGagActor&, bool&) override {
    Player* player = ScenePlayer();
    if (!player) {
      SysPrintMsg("ActionKillPlayer: No Player in scene.\n");
      return;
    }
    // The revives must be gone before the damage lands, so that the death finds none left. Without
    // the flag their number stays as it is.
    if (m_noRevive) player->GetReviveManager().SetRevives(0);
    player->ModifyHealth(-1000.0f);
  }
  bool m_noRevive;
};

class ActionDetachPlayer : public CScriptedGagAction {
 public:
  explicit ActionDetachPlayer(TriggerObject&) {}
  void StartGagAction(IGagActor&, bool&) override {
    Player* player = ScenePlayer();
    if (!player) {
      SysPrintMsg("ActionDetachPlayer: No Player in scene.\n");
      return;
    }
    SceneNode* parent = player->GetParent();
    // A player directly below the scene root counts as not attached. The controls are then left
    // alone, so a lock set by ActionLockPlayer stays in force.
    if (!parent || parent == CScene::GetRoot()) {
      SysPrintMsg("ActionDetachPlayer: Player was not attached to anything.\n");
      return;
    }
    player->Detach();
    // Also lifts a lock that ActionLockPlayer set, because both actions use the same locked flag.
    player->Disable(IAvatarContext::kControlAttached | IAvatarContext::kControlLocked);
    player->Enable(IAvatarContext::kControlMove);
  }
};

class ActionControllerRumble : public CScriptedGagAction {
 public:
  // The time stays in seconds, unlike most effect times here, and only the low byte of the motor
  // number is kept.
  explicit ActionControllerRumble(TriggerObject& t)
      : m_strength(Prop(t).GetFloat(int(0x6b433a31))),
        m_seconds(Prop(t).GetFloat(int(0x7f29e296))),
        m_motor(Prop(t).GetInt(int(0x2cecf817)) & 0xff) {}
  void StartGagAction(IGagActor&, bool&) override {
    if (Player* player = ScenePlayer())
      g_inputMgr.SetFeedback(player->GetPlayerIndex(), 0, m_motor, m_strength, m_seconds);
  }
  float m_strength, m_seconds;
  int m_motor;
};

// Shows the view from a static camera of the level (non-zero), or gives the view back (zero).
class ActionStaticCamera : public CScriptedGagAction {
 public:
  explicit ActionStaticCamera(TriggerObject& t) : m_camera(Prop(t).GetInt(int(0x695de26c))) {}
  void StartGagAction(IGagActor&, bool&) override {
    Player* player = ScenePlayer();
    // A dead player is passed over in both directions, so the view is not given back by this
    // action either.
    if (!player || player->GetHealth() <= 0.0f) return;
    const bool on = m_camera != 0;
    // These two resets happen only on the way in; giving the view back does not restore them.
    if (on) {
      MotionBlur::StopFrameBlur();
      player->GetRallyModeManager().SetState(0);
    }
    // Follows the switch both ways, so the filters held back for the static view are released
    // again when the record asks for camera 0.
    if (CBloomFilter* bloom = CBloomFilter::GetSingleton()) bloom->SetSuppressed(player->GetPlayerIndex(), on);
    if (CBlurFilter* blur = CBlurFilter::GetSingleton()) blur->SetSuppressed(player->GetPlayerIndex(), on);
    // Zero in the record means no camera, and the player is told so with -1.
    player->SetStaticCameraInUse(on, on ? m_camera : -1);
  }
  int m_camera;
};

class ActionPlayerInvincible : public CScriptedGagAction {
 public:
  // The fraction is a percentage in the record: 25 becomes 0.25. The time is turned into frames.
  explicit ActionPlayerInvincible(TriggerObject& t)
      : m_on(Prop(t).GetBool(int(0x7414fa07))),
        m_frames(Frames(Prop(t), int(0xcfa6377b))),
        m_fraction(Prop(t).GetFloat(int(0x285dcc07)) * 0.01f) {}
  void StartGagAction(IGagActor&, bool&) override {
    // The invincibility cheat keeps the player invincible whatever the level asks.
    if (g_cheats.m_switch[CShippingCheats::kGodActive] != 0) return;
    Player* player = ScenePlayer();
    if (!player) return;
    // Switching off passes zeros, so the record's time and fraction matter only when switching on.
    if (m_on)
      player->SetInvincibility(true, m_frames, m_fraction);
    else
      player->SetInvincibility(false, 0.0f, 0.0f);
  }
  bool m_on;
  float m_frames, m_fraction;
};

class ActionPlayerShellShock : public CScriptedGagAction {
 public:
  explicit ActionPlayerShellShock(TriggerObject& t) : m_type(t.GetEnum(0xbe0cf2bc)) {}
  void StartGagAction(IGagActor&, bool&) override {
    if (Player* player = ScenePlayer()) player->ActivateShellShock(m_type);
  }
  uint32_t m_type;
};

using CreateFn = CScriptedGagAction* (*)(TriggerObject&);

// Pairs a class name as the level data spells it with the function that makes that kind.
struct CreationRow {
  const char* name;
  CreateFn create;
};

// Row order is the lookup order.
const CreationRow kCreationRows[] = {
    {"Action_Message", Make<ActionMessage>},
    {"Action_PlaySound", Make<ActionPlaySound>},
    {"Action_PlayDialogue", Make<ActionPlayDialogue>},
    {"Action_Wait", Make<ActionWait>},
    {"Action_WaitForMessage", Make<ActionWaitForMessage>},
    {"Action_DisplayPrompt", Make<ActionDisplayPrompt>},
    {"Action_Return", Make<ActionReturn>},
    {"Action_StartScriptedGag", Make<ActionStartScriptedGag>},
    {"Action_GotoScriptedGag", Make<ActionGotoScriptedGag>},
    {"Action_ScreenFlash", Make<ActionScreenFlash>},
    {"Action_EndTheLevel", Make<ActionEndTheLevel>},
    {"Action_CreateMeshActor", Make<ActionCreateMeshActor>},
    {"Action_CreateParticle", Make<ActionCreateParticle>},
    {"Action_StopParticle", Make<ActionStopParticle>},
    {"Action_AttachPlayer", Make<ActionAttachPlayer>},
    {"Action_LockPlayer", Make<ActionLockPlayer>},
    {"Action_KillPlayer", Make<ActionKillPlayer>},
    {"Action_DetachPlayer", Make<ActionDetachPlayer>},
    {"Action_PushBloom", Make<ActionPushBloom>},
    {"Action_PopBloom", Make<ActionPopBloom>},
    {"Action_GoToScriptedGag", Make<ActionGotoScriptedGag>},
    {"Action_Explosion", Make<ActionExplosion>},
    {"Action_Fade", Make<ActionFade>},
    {"Action_CameraShake", Make<ActionCameraShake>},
    {"Action_ControllerRumble", Make<ActionControllerRumble>},
    {"Action_MotionBlur", Make<ActionMotionBlur>},
    {"Action_SlowQRV", Make<ActionSlowQRV>},
    {"Action_ChangeGPSBehavior", Make<ActionChangeGPSBehavior>},
    {"Action_CreateAnimLight", Make<ActionCreateAnimLight>},
    {"Action_DestroyAnimLight", Make<ActionDestroyAnimLight>},
    {"Action_StopSound", Make<ActionStopSound>},
    {"Action_StaticCamera", Make<ActionStaticCamera>},
    {"Action_RandomWait", Make<ActionRandomWait>},
    {"Action_PlayerInvincible", Make<ActionPlayerInvincible>},
    {"Action_SendToSquad", Make<ActionSendToSquad>},
    {"Action_PlayerShellShock", Make<ActionPlayerShellShock>},
};
// Fails the build when a row is added or lost without this number being changed. There are 36 rows
// for 35 kinds, as ActionGotoScriptedGag is listed under two spellings.
static_assert(std::size(kCreationRows) == 36);

struct CreationEntry {
  uint32_t key;
  CreateFn create;
};

// The creation table keyed by the CRC-32 of each row's class name, made on first use.
const CreationEntry* CreationMap() {
  // Lives for the whole program and has one entry per row, so the returned pointer stays valid and
  // callers use the row count as its length.
  static CreationEntry map[std::size(kCreationRows)];
  static bool made = false;
  // The plain flag has no lock, so the first call must not be made from two threads at once.
  if (!made) {
    // Keeps the index of each row, which carries the row order over to the lookup.
    for (size_t i = 0; i < std::size(kCreationRows); ++i)
      map[i] = {Qel::CRC32::CalcString(kCreationRows[i].name), kCreationRows[i].create};
    made = true;
  }
  return map;
}

}  // namespace

// Passes the event to the object's state machines; objects without them are skipped.
void ActionSendToSquad_Visitor::Visit(BSObject* object) {
  if (object && object->m_pStateMachines) object->m_pStateMachines->HandleEventOrMessage(m_event);
}

// Scans the table from the top, and the first equal key wins. The key must be the CRC-32 of the
// class name. The constructor reads the record straight away, so the trigger's properties must be
// in place before this call. The caller owns the result.
CScriptedGagAction* CScriptedGagAction::CreateGagAction(uint32_t classKey, TriggerObject& trigger) {
  const CreationEntry* map = CreationMap();
  for (size_t i = 0; i < std::size(kCreationRows); ++i)
    if (map[i].key == classKey) return map[i].create(trigger);
  // An unknown class gives null, so callers must test for it before using the action.
  return nullptr;
}
