/*
 * Fills the global tuning record from the properties of a level object whose script is named for
 * it. The callback object at the end hands BuildTuningVariables the level object, which reads most
 * settings through tables pairing a property key with a record member, and builds the class
 * properties' names from text. Values are then halved, clamped or replaced by defaults where the
 * record needs it. A level without such an object leaves the record as it was, which a separate
 * check reports.
 */
#include "player/playertuning.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ai_script/propertycreationcallbackobject.h"
#include "ai_script/triggerobject.h"
#include "corelib/crc32.h"
#include "corelib/sysprint.h"
#include "gamerecords/gamesettings.h"

// Shared by all levels: nothing here resets it, so values stay until the next tuning object
// overwrites them.
PlayerTuning g_playerTuning;

namespace {

using PT = PlayerTuning;
using ShellShock = PlayerTuning::ShellShock;
using ClassRecord = PlayerTuning::ClassRecord;

// The script name whose objects fill the record, and what may follow it.
constexpr char kScriptName[] = "PlayerTuning";
constexpr char kScriptNameEnd = '_';

// The keyed settings read with GetFloat, GetInt and GetBool, in record order.
struct FloatSetting {
  // The key finds the property and the member pointer says where the value goes, so a new float
  // setting needs only a member and a row in the table.
  uint32_t key;
  float PT::*member;
};
// Each row is looked up by its own key, so the order does not affect the result. A key paired with
// the wrong member of the same type would still compile.
constexpr FloatSetting kFloatSettings[] = {
    {0x6A6733EF, &PT::m_standingForwardSpeed},
    {0x1B424119, &PT::m_standingBackwardSpeed},
    {0x1DBAE33B, &PT::m_standingSidewaysSpeed},
    {0x00513ED6, &PT::m_jumpSpeed},
    {0xEC2DBB84, &PT::m_jumpDelay},
    {0x72F145A7, &PT::m_crouchedForwardSpeed},
    {0x635D1ECD, &PT::m_crouchedBackwardSpeed},
    {0x546B4158, &PT::m_crouchedSidewaysSpeed},
    {0x55FBD4B0, &PT::m_proneForwardSpeed},
    {0xE0A9919B, &PT::m_proneBackwardSpeed},
    {0x5CBBFC29, &PT::m_proneSidewaysSpeed},
    {0x239F5FD6, &PT::m_grenadeThrowChargeTime},
    {0x92FF583E, &PT::m_shortThrowStrength},
    {0x9DAA4D3C, &PT::m_grenadeKickAngle},
    {0x7AE40245, &PT::m_grenadeKickSpeed},
    {0xC8FE0D34, &PT::m_accuracyDrawDistance},
    {0x303F96FE, &PT::m_stickyPitchGain},
    {0x086C3408, &PT::m_stickyYawGain},
    {0xC76FDC50, &PT::m_spHealthRegenerationRate},
    {0xF1887970, &PT::m_spHealthRegenerateDelay},
    {0x0617C1C3, &PT::m_avatarArmMultiplier},
    {0xD2515952, &PT::m_avatarLegMultiplier},
    {0x40410913, &PT::m_avatarHeadMultiplier},
    {0x198795B2, &PT::m_avatarRestMultiplier},
    {PT::kKeyArmMultiplier, &PT::m_armDamageMultiplier},
    {PT::kKeyLegMultiplier, &PT::m_legDamageMultiplier},
    {PT::kKeyHeadMultiplier, &PT::m_headDamageMultiplier},
    {PT::kKeyTorsoMultiplier, &PT::m_torsoDamageMultiplier},
    {0x8D4B6DBD, &PT::m_fallingHeight1},
    {0x5A1ABFE0, &PT::m_fallingDamage1},
    {0x14423C07, &PT::m_fallingHeight2},
    {0xC313EE5A, &PT::m_fallingDamage2},
    {0x63450C91, &PT::m_fallingHeight3},
    {0xB414DECC, &PT::m_fallingDamage3},
    {0x4ED8A55C, &PT::m_medicHealRange},
    {0x11FF3083, &PT::m_medicViewWidth},
    {0x2AB0EFB9, &PT::m_medicViewHeight},
    {0x30464D65, &PT::m_reviveInvincibilityTime},
    {0xAAD8EEF1, &PT::m_rallyFallOffRate},
    {0x8AD63F6C, &PT::m_rallyDamageScale},
    {0x0D89B454, &PT::m_rallyHeadShotPoints},
    {0xCDAC75E5, &PT::m_rallyMeleeKillPoints},
    {0xAAA7D3AC, &PT::m_rallyKillPoints},
    {0xAF4B22CC, &PT::m_rallyDoubleKillPoints},
    {0x79954D6D, &PT::m_rallyTripleKillPoints},
    {0xA897A867, &PT::m_rallyQuadrupleKillPoints},
    {0x6F3A91BC, &PT::m_rallyPointsPerKillBeyondFour},
    {0xB26A854A, &PT::m_rallySecondaryObjectivePoints},
    {0x90FA121B, &PT::m_rallyTankKillPoints},
    {0x34516289, &PT::m_rallyNemesisPoints},
    {0x9F95C3DE, &PT::m_rallyHealAllyPoints},
};
// The position in this array is the difficulty, and must agree with m_spHealthMax, m_revives and
// kKeyHitBoxScale, which are read with the same index.
constexpr uint32_t kKeySPHealthMax[PT::kNumDifficulties] = {0x3A40A685, 0x79B215AA, 0x3D57D6B5, 0x5EC1F302};
constexpr uint32_t kKeyRevives[PT::kNumDifficulties] = {0x445D80D5, 0x1104B31E, 0x434AF0E5, 0xF29B1E0F};
constexpr uint32_t kKeyMedkitMax = 0x7EE553F9;
constexpr uint32_t kKeyRallyNoAmmoUsed = 0x41E04C58;

// The members of a shell-shock set with the keys of type 0 and type 1; one of the two member
// pointers is set.
struct ShellShockSetting {
  // Indexed by shell-shock type: key[0] fills m_shellShock[0] and key[1] fills m_shellShock[1],
  // both through the same member pointer.
  uint32_t key[2];
  float ShellShock::*f;
  int32_t ShellShock::*i;
};
// The reading loop tests only the float pointer and otherwise uses the integer one, so a row with
// both null would write through a null member pointer.
constexpr ShellShockSetting kShellShockSettings[] = {
    {{0x916DDAC9, 0xCD750AEF}, &ShellShock::m_duration, nullptr},
    {{0x2F17DA42, 0x8183BD05}, nullptr, &ShellShock::m_bloomIntensity},
    {{0xA9A0E6A3, 0xC6B89A73}, nullptr, &ShellShock::m_bloomMode},
    {{0xD5ED758D, 0xC882EE7E}, nullptr, &ShellShock::m_bloomFadeIn},
    {{0x96CC4CD4, 0xB26580E9}, nullptr, &ShellShock::m_bloomFadeOut},
    {{0x29252AC4, 0x6C28272C}, nullptr, &ShellShock::m_blurValue1},
    {{0xD17BF7A5, 0x7970C673}, nullptr, &ShellShock::m_blurValue2},
    {{0xC2E14D1E, 0x6AEA7CC8}, &ShellShock::m_blurRate, nullptr},
    {{0x84428AAD, 0x2C49BB7B}, nullptr, &ShellShock::m_blurValue3},
    {{0x3142D89B, 0xB7FE1233}, nullptr, &ShellShock::m_blurSwitch1},
    {{0x85EB7C27, 0x5D60EB37}, nullptr, &ShellShock::m_blurSwitch2},
    {{0x2517F2FE, 0xA3AB3856}, &ShellShock::m_blurTime, nullptr},
    {{0xB36B587D, 0x6BE0CF6D}, &ShellShock::m_fadeTime, nullptr},
    {{0x34D1B54F, 0xB26D7FE7}, &ShellShock::m_frameBlurAmount, nullptr},
    {{0x1FCC17F7, 0xFB3AE21E}, &ShellShock::m_frameBlurRampIn, nullptr},
    {{0xCA8D3B3C, 0x13BF9715}, &ShellShock::m_frameBlurRampOut, nullptr},
    {{0x8651B3E8, 0x6E47F3BC}, nullptr, &ShellShock::m_blurSwitch3},
    {{0x7BF30CE6, 0x669C9715}, &ShellShock::m_flashTime1, nullptr},
    {{0x4C02EA7D, 0x68AB2640}, &ShellShock::m_flashTime2, nullptr},
};

// A class record's properties, named "Class%s" and the suffix.
struct ClassFloat {
  const char* suffix;
  float ClassRecord::*member;
};
// These belong to the class as a whole, so their names carry no team: for a class named X the
// first is "ClassXHealthTotal".
constexpr ClassFloat kClassFloats[] = {
    {"HealthTotal", &ClassRecord::m_healthTotal},
    {"HealthRegenerationRate", &ClassRecord::m_healthRegenerationRate},
    {"HealthRegenerateDelay", &ClassRecord::m_healthRegenerateDelay},
    {"MoveSpeedFactor", &ClassRecord::m_moveSpeedFactor},
    {"MoveSpeedFactorCarryingFlag", &ClassRecord::m_moveSpeedFactorCarryingFlag},
};
// The position here is the slot in the weapon arrays, the same for both teams. Reordering the
// suffixes would move weapons to other slots without any error.
constexpr const char* kWeaponSuffixes[ClassRecord::kNumWeapons] = {"Weapon1",        "Weapon2", "WeaponUpgrade1",
                                                                   "WeaponUpgrade2", "Grenade", "GrenadeUpgrade"};
constexpr const char* kStartAmmoSuffixes[ClassRecord::kNumStartAmmo] = {"StartAmmoWeapon1", "StartAmmoWeapon2",
                                                                        "StartAmmoGrenade"};
constexpr const char* kTeams[2] = {"Allied", "Axis"};

// "Class" + class name + team (may be empty) + suffix.
const char* ClassPropertyName(char (&name)[128], const char* className, const char* team, const char* suffix) {
  // A class X on the Allied team gives "ClassXAlliedWeapon1" for the first weapon. A name longer
  // than 127 characters is cut and then looks up a different property. The result is the caller's
  // buffer, so it lasts only until the next call with it.
  std::snprintf(name, sizeof name, "Class%s%s%s", className, team, suffix);
  return name;
}

// A weapon name's CRC-32; 0 for no name.
uint32_t WeaponCrc(const char* name) { return name && name[0] ? Qel::CRC32::CalcString(name) : 0; }

// Needs m_name to be set already, since every property name is built from it.
void ReadClass(const FlexProp& props, int index) {
  ClassRecord& record = g_playerTuning.m_classes[index];
  const char* className = record.m_name;
  // One buffer serves all the names, because each is looked up before the next one is written.
  char name[128];
  for (const ClassFloat& f : kClassFloats)
    record.*f.member = props.GetFloat(ClassPropertyName(name, className, "", f.suffix));
  for (int team = 0; team < 2; ++team) {
    // Both teams go through the same loops; only the target arrays and the team part of the name
    // differ.
    uint32_t* weapons = team == 0 ? record.m_alliedWeapons : record.m_axisWeapons;
    int32_t* ammo = team == 0 ? record.m_alliedStartAmmo : record.m_axisStartAmmo;
    for (int w = 0; w < ClassRecord::kNumWeapons; ++w)
      weapons[w] = WeaponCrc(props.GetString(ClassPropertyName(name, className, kTeams[team], kWeaponSuffixes[w])));
    for (int a = 0; a < ClassRecord::kNumStartAmmo; ++a)
      ammo[a] = props.GetInt(ClassPropertyName(name, className, kTeams[team], kStartAmmoSuffixes[a]));
  }
}

// The stick response, unless a controller tuning resource has set it.
void ReadStickResponse(const FlexProp& props) {
  // Skips everything below, the speeds and the turn acceleration as well as the curves, so a
  // tuning object cannot replace part of a response set elsewhere.
  if (g_playerTuning.m_curvesValid != 0) return;
  g_playerTuning.m_aimingLeftRightSpeed = props.GetFloat(int(PT::kKeyAimingLeftRightSpeed));
  g_playerTuning.m_aimingUpDownSpeed = props.GetFloat(int(PT::kKeyAimingUpDownSpeed));
  // The three heights of each curve are collected first because BuildStickCurve takes them
  // together.
  float yaw[3], pitch[3];
  for (int i = 0; i < 3; ++i) {
    yaw[i] = props.GetFloat(int(PT::kKeyYawCurve[i]));
    pitch[i] = props.GetFloat(int(PT::kKeyPitchCurve[i]));
  }
  BuildStickCurve(g_playerTuning.m_yawCurve, yaw);
  BuildStickCurve(g_playerTuning.m_pitchCurve, pitch);
  // A factor at or below the least allowed one, such as 0 or a negative number, is replaced by the
  // default and not raised to the limit.
  const float factor = props.GetFloat(int(PT::kKeyTurnAccelerationFactor));
  g_playerTuning.m_turnAccelerationFactor =
      factor <= PT::kLeastTurnAccelerationFactor ? PT::kDefaultTurnAccelerationFactor : factor;
  g_playerTuning.m_turnAccelerationTime = props.GetFloat(int(PT::kKeyTurnAccelerationTime));
}

// A percentage as a fraction within [0.1, 1.0].
float Fraction(float percent) { return std::clamp(percent * 0.01f, 0.1f, 1.0f); }

bool IsTuningScript(const char* script) {
  // Takes off the terminator, which leaves 12. When the first 12 characters match, script[12]
  // exists, as a terminator at the earliest. "PlayerTuning" and "PlayerTuning_2" are accepted,
  // "PlayerTuning2" is not.
  const size_t length = sizeof kScriptName - 1;
  return script && std::strncmp(script, kScriptName, length) == 0 &&
         (script[length] == '\0' || script[length] == kScriptNameEnd);
}

}  // namespace

void BuildStickCurve(IControlContext::CBezierCurve& curve, const float (&y)[3]) {
  // The horizontal positions are fixed and tuning supplies only the three inner heights. With the
  // ends held at (0, 0) and (1, 1), no setting can move the response at rest or at full
  // deflection.
  curve.Initialize(CVector2(0.0f, 0.0f), CVector2(0.4f, y[0]), CVector2(0.7f, y[1]), CVector2(0.99f, y[2]),
                   CVector2(1.0f, 1.0f));
}

void BuildTuningVariables(TriggerObject* object) {
  if (!object) return;
  const FlexProp& props = object->GetFlexProp();
  PlayerTuning& t = g_playerTuning;
  for (const FloatSetting& s : kFloatSettings) t.*s.member = props.GetFloat(int(s.key));
  // Exactly two local players in a multiplayer game select the other key; any other count uses the
  // ordinary one.
  const bool twoLocalPlayers = g_GameSettings.IsMultiplayer() && g_GameSettings.GetNumPlayers() == 2;
  // The record holds half of the property's value: 80 is stored as 40.
  t.m_defaultFov = 0.5f * props.GetFloat(int(twoLocalPlayers ? PT::kKeyDefaultFovTwoPlayers : PT::kKeyDefaultFov));
  ReadStickResponse(props);

  // All the names are set before the first ReadClass, which would otherwise build its property
  // names from an unset one.
  for (int c = 0; c < PT::kNumClasses; ++c) t.m_classes[c].m_name = PT::kClassNames[c];
  for (int c = 0; c < PT::kNumClasses; ++c) ReadClass(props, c);

  for (int d = 0; d < PT::kNumDifficulties; ++d) {
    t.m_spHealthMax[d] = props.GetFloat(int(kKeySPHealthMax[d]));
    t.m_revives[d] = props.GetInt(int(kKeyRevives[d]));
    // Each row of keys is in the order head, torso, arm, leg; the four reads below depend on it.
    const uint32_t* keys = PT::kKeyHitBoxScale[d];
    PT::HitBoxScale& scale = t.m_hitBoxScale[d];
    scale.m_head = props.GetFloat(int(keys[0]));
    scale.m_torso = props.GetFloat(int(keys[1]));
    scale.m_arm = props.GetFloat(int(keys[2]));
    scale.m_leg = props.GetFloat(int(keys[3]));
  }
  t.m_medkitMax = props.GetInt(int(kKeyMedkitMax));
  t.m_rallyNoAmmoUsed = props.GetBool(int(kKeyRallyNoAmmoUsed));
  // The same table is run through twice, once for each type, with the type choosing both the key
  // and the set that is written.
  for (int type = 0; type < 2; ++type) {
    for (const ShellShockSetting& s : kShellShockSettings) {
      if (s.f)
        t.m_shellShock[type].*s.f = props.GetFloat(int(s.key[type]));
      else
        t.m_shellShock[type].*s.i = props.GetInt(int(s.key[type]));
    }
  }
  // Given as a percentage and stored as a fraction: 50 becomes 0.5, while 5 is raised to 0.1 and
  // 250 is cut to 1.0. Neither value can therefore be switched off by setting it to 0.
  t.m_medkitHealFraction = Fraction(props.GetFloat(int(PT::kKeyMedkitHealFraction)));
  t.m_soldierDropChance = Fraction(props.GetFloat(int(PT::kKeySoldierDropChance)));
}

bool LevelHasPlayerTuningObject() {
  for (int i = 0; i < GetNumTriggers(); ++i) {
    const TriggerObject* t = GetTrigger(i);
    // Null entries in the trigger list are passed over, and the first match ends the search.
    if (t && IsTuningScript(t->GetScript())) return true;
  }
  return false;
}

void WarnWithoutPlayerTuningObject() {
  // This only reports; the record is not touched. It reads the level's trigger list, so it tells
  // nothing useful until that list has been filled.
  if (!LevelHasPlayerTuningObject())
    SysPrintMsg(
        "PlayerTuning: WARNING: the level has no \"PlayerTuning\" object; the player keeps the tuning "
        "it had (single-player maximum health 0 unless an earlier level set it)\n");
}

// The tuning object is data only: read by its class name, never made a behaviour object.
const PropertyCreationCallbackObject s_PlayerTuningVariables(kScriptName, BuildTuningVariables);
