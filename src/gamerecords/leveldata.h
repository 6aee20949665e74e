#pragma once
// The level data records that a level's resource stream fills ("LevelSpecificDataType",
// "CommonDataType", "DropItemTableType"), read by the subsystems that set themselves up while
// the level loads. The host layout is our own; the field order follows the level data.

#include <cstddef>
#include <cstdint>

#include "gamerecords/level.h"
#include "loading/resourcemanager/resourcemanager.h"

// An asset's data in the asset table and its size.
struct AssetRef {
  void* data = nullptr;
  uint32_t size = 0;
};

// What a killed soldier of one side drops.
struct DropItemTable {
  enum Drop : int { DROP_NOTHING = 0, DROP_CANTEEN = 1, DROP_GRENADE = 2, DROP_WEAPON = 3, DROP_AMMO = 4 };
  struct AmmoEntry {
    uint32_t objectDef;  // name id of the object definition
    int32_t pickupType;  // -1 until first looked up
    float weight;
  };
  AmmoEntry m_ammo[5];
  float m_weights[5];  // nothing, canteen, grenade, weapon, ammunition (the entries' sum)
};

// Resource name ids of the two drop tables.
inline constexpr uint32_t DROPTABLE_AXIS = 0x253D29C4;    // "Axis"
inline constexpr uint32_t DROPTABLE_ALLIED = 0x4DA76091;  // "Allied"

struct Level::LevelSpecificData {
  static constexpr int kMaxCompartments = 4;

  AssetRef m_blurMask;                            // 1: "BlurMask", the radial blur's mask (an image archive)
  AssetRef m_bulletTracer;                        // 2: bullet tracer texture (an image archive)
  void* m_alliedIcon = nullptr;                   // 3: allied team icon texture
  void* m_axisIcon = nullptr;                     // 4: axis team icon texture
  int32_t m_compartments[kMaxCompartments] = {};  // 5: each Compartment field appends one
  int32_t m_numCompartments = 0;
  AssetRef m_field6;                       // 6: sky box
  AssetRef m_field7;                       // 7: sky box
  float m_skyBoxX = 0.0f;                  // 8: sky box position
  float m_skyBoxY = 0.0f;                  // 9: sky box position
  float m_skyBoxZ = 0.0f;                  // 10: sky box position
  float m_nearClip = 0.0f;                 // 11: near plane
  float m_farClip = 0.0f;                  // 12: far plane of every scene camera
  int32_t m_fogEnabled = 0;                // 13: fog on/off
  int32_t m_fogColorR = 0;                 // 14: fog red (low byte)
  int32_t m_fogColorG = 0;                 // 15: fog green (low byte)
  int32_t m_fogColorB = 0;                 // 16: fog blue (low byte)
  float m_fogStart = 0.0f;                 // 17: fog start
  float m_fogEnd = 0.0f;                   // 18: fog end
  float m_field19 = 0.0f;                  // 19: fog percentage 1 (× 0.01)
  float m_field20 = 0.0f;                  // 20: fog percentage 2 (× 0.01)
  int32_t m_backgroundR = 0;               // 21: clear colour red (low byte)
  int32_t m_backgroundG = 0;               // 22: clear colour green (low byte)
  int32_t m_backgroundB = 0;               // 23: clear colour blue (low byte)
  void* m_field24 = nullptr;               // 24
  const char* m_field25 = nullptr;         // 25
  void* m_characterTexture = nullptr;      // 26
  int32_t m_ambientR = 0;                  // 27
  int32_t m_ambientG = 0;                  // 28
  int32_t m_ambientB = 0;                  // 29
  float m_field30 = 0.0f;                  // 30
  float m_field31 = 0.0f;                  // 31
  float m_field32 = 0.0f;                  // 32
  float m_field33 = 0.0f;                  // 33
  int32_t m_field34 = 0;                   // 34
  int32_t m_field35 = 0;                   // 35
  int32_t m_field36 = 0;                   // 36
  float m_field37 = 0.0f;                  // 37
  float m_field38 = 0.0f;                  // 38
  float m_field39 = 0.0f;                  // 39
  float m_field40 = 0.0f;                  // 40
  int32_t m_field41 = 0;                   // 41
  int32_t m_field42 = 0;                   // 42
  int32_t m_field43 = 0;                   // 43
  float m_field44 = 0.0f;                  // 44
  float m_field45 = 0.0f;                  // 45
  float m_field46 = 0.0f;                  // 46
  float m_field47 = 0.0f;                  // 47
  int32_t m_field48 = 0;                   // 48
  int32_t m_field49 = 0;                   // 49
  int32_t m_field50 = 0;                   // 50
  float m_field51 = 0.0f;                  // 51
  const char* m_field52 = nullptr;         // 52
  const char* m_field53 = nullptr;         // 53
  int32_t m_soldierCount = 0;              // 54: animated-object pools ("Soldiers")
  int32_t m_field55 = 0;                   // 55
  int32_t m_field56 = 0;                   // 56
  int32_t m_field57 = 0;                   // 57
  float m_field58 = 0.0f;                  // 58
  int32_t m_staticObjectCount = 0;         // 59: static-object pools ("StaticObjects")
  int32_t m_thrownObjectCount = 0;         // 60: static-object pools ("ThrownObjects")
  int32_t m_avatarBodyCount = 0;           // 61: animated-object pools ("AvatarBodies")
  int32_t m_playerWeaponCount = 0;         // 62: animated-object pools ("PlayerWeapons")
  int32_t m_field63 = 0;                   // 63: dump-object container
  float m_shadowAlpha = 0.0f;              // 64: character shadows
  uint8_t m_reserved65[4] = {};            // 65: not filled from the level data
  int32_t m_field66 = 0;                   // 66: character shadows
  int32_t m_field67 = 0;                   // 67
  int32_t m_field68 = 0;                   // 68
  int32_t m_field69 = 0;                   // 69
  int32_t m_field70 = 0;                   // 70
  int32_t m_field71 = 0;                   // 71
  int32_t m_field72 = 0;                   // 72
  int32_t m_field73 = 0;                   // 73
  int32_t m_field74 = 0;                   // 74
  int32_t m_field75 = 0;                   // 75
  int32_t m_field76 = 0;                   // 76
  uint32_t m_field77 = 0;                  // 77
  uint32_t m_field78 = 0;                  // 78
  uint32_t m_field79 = 0;                  // 79
  uint32_t m_field80 = 0;                  // 80
  int32_t m_field81 = 0;                   // 81
  int32_t m_field82 = 0;                   // 82
  int32_t m_field83 = 0;                   // 83
  int32_t m_field84 = 0;                   // 84
  uint32_t m_field85 = 0;                  // 85
  uint32_t m_field86 = 0;                  // 86
  void* m_field87 = nullptr;               // 87
  void* m_field88 = nullptr;               // 88
  void* m_star = nullptr;                  // 89
  void* m_field90 = nullptr;               // 90
  void* m_field91 = nullptr;               // 91
  void* m_field92 = nullptr;               // 92
  void* m_field93 = nullptr;               // 93
  void* m_field94 = nullptr;               // 94
  void* m_field95 = nullptr;               // 95
  void* m_field96 = nullptr;               // 96
  void* m_field97 = nullptr;               // 97
  void* m_field98 = nullptr;               // 98
  void* m_field99 = nullptr;               // 99
  uint8_t m_reserved100[4] = {};           // 100: not filled from the level data
  void* m_field101 = nullptr;              // 101
  void* m_field102 = nullptr;              // 102
  void* m_field103 = nullptr;              // 103
  int32_t m_numMeshParticleSystems = 0;    // 104: mesh particle systems
  AssetRef m_propertyBlock;                // 105: level property block
  AssetRef m_field106;                     // 106
  AssetRef m_propBspTree;                  // 107: prop BSP tree
  AssetRef m_field108;                     // 108: the navigation block, when separate from the property block
  AssetRef m_sharedCompartmentVisual;      // 109: shared compartment data, visual part
  AssetRef m_sharedCompartmentCollision;   // 110: shared compartment data, collision part
  AssetRef m_animationBank;                // 111: animation bank (read in the animation fix-up phase)
  int32_t m_rigidRenderNodeCount = 0;      // 112: render-node pool sizes
  int32_t m_skinnedRenderNodeCount = 0;    // 113: render-node pool sizes
  int32_t m_containerRenderNodeCount = 0;  // 114: render-node pool sizes
  int32_t m_worldRenderNodeCount = 0;      // 115: render-node pool sizes
  int32_t m_field116 = 0;                  // 116: animated-light count
  int32_t m_stripPoolSize = 0;             // 117: strip pool size
  int32_t m_field118 = 0;                  // 118
  uint8_t m_reserved119[16] = {};          // 119: not filled from the level data
  uint8_t m_healthFlashR = 0;              // 120: damage flash colour
  uint8_t m_healthFlashG = 0;              // 121: damage flash colour
  uint8_t m_healthFlashB = 0;              // 122: damage flash colour
  uint8_t m_healthFlashA = 255;            // 123: damage flash colour (default 255; the others 0)
  int32_t m_field124 = 0;                  // 124: rally mode
  int32_t m_field125 = 0;                  // 125: rally mode
  int32_t m_rallyBloomR = 0;               // 126: rally mode
  int32_t m_rallyBloomG = 0;               // 127: rally mode
  int32_t m_rallyBloomB = 0;               // 128: rally mode
  int32_t m_field129 = 0;                  // 129: rally mode
  int32_t m_field130 = 0;                  // 130: rally mode
  int32_t m_field131 = 0;                  // 131: rally mode
  int32_t m_field132 = 0;                  // 132: rally mode
  float m_field133 = 0.0f;                 // 133: rally mode
  int32_t m_field134 = 0;                  // 134: rally mode
  int32_t m_field135 = 0;                  // 135: rally mode
  int32_t m_field136 = 0;                  // 136: rally mode
  int32_t m_rallyBlurR = 0;                // 137: rally mode
  int32_t m_rallyBlurG = 0;                // 138: rally mode
  int32_t m_rallyBlurB = 0;                // 139: rally mode
  float m_field140 = 0.0f;                 // 140: rally mode
  float m_field141 = 0.0f;                 // 141: rally mode
  int32_t m_field142 = 0;                  // 142: rally mode
  float m_rallyFOVAngle = 0.0f;            // 143: rally mode
  float m_field144 = 0.0f;                 // 144: rally mode
  float m_field145 = 0.0f;                 // 145: rally mode
  float m_field146 = 0.0f;                 // 146: rally mode
  float m_field147 = 0.0f;                 // 147: rally mode
  int32_t m_field148 = 0;                  // 148: shell-shock mode
  int32_t m_field149 = 0;                  // 149: shell-shock mode
  int32_t m_field150 = 0;                  // 150: shell-shock mode
  int32_t m_field151 = 0;                  // 151: shell-shock mode
  int32_t m_field152 = 0;                  // 152: shell-shock mode
  int32_t m_field153 = 0;                  // 153: shell-shock mode
  int32_t m_field154 = 0;                  // 154: shell-shock mode
  int32_t m_field155 = 0;                  // 155: shell-shock mode
  int32_t m_field156 = 0;                  // 156: shell-shock mode
  int32_t m_field157 = 0;                  // 157: shell-shock mode
  int32_t m_field158 = 0;                  // 158: shell-shock mode
  int32_t m_field159 = 0;                  // 159: shell-shock mode
  int32_t m_field160 = 0;                  // 160: shell-shock mode
  int32_t m_field161 = 0;                  // 161: shell-shock mode
  int32_t m_field162 = 0;                  // 162: shell-shock mode
  int32_t m_field163 = 0;                  // 163: shell-shock mode
  int32_t m_field164 = 0;                  // 164: shell-shock mode
  int32_t m_field165 = 0;                  // 165: shell-shock mode
  int32_t m_grainIntensity = 0;            // 166: film grain
  int32_t m_grainSize = 0;                 // 167: film grain
  uint32_t m_soldierHeadParticle = 0;      // 168: particle definition puffed at soldiers' heads (0 = none)
  DropItemTable m_dropTables[2] = {};      // 169: axis, then allied
  float m_field170 = 0.0f;                 // 170: bullet filter of the player
  float m_field171 = 0.0f;                 // 171: bullet filter of the player
  float m_field172 = 0.0f;                 // 172: bullet filter of the player
  float m_field173 = 0.0f;                 // 173: bullet filter of the player
};

struct Level::CommonData {
  // 0x6F9DF6F2 (the loading screen's font), 0x2BF5E4EB (the film grain's image archive),
  // "CharacterShadow", 0x31C6F497, 0x610198FF.
  AssetRef m_assets[5] = {};
  int32_t m_value = 25;  // 0x26924DAC; also the "RecycledThrownObjects" pool count
  float m_scale = 1.0f;  // 0xD395A060
};

// The handler of "CommonDataType" and "LevelSpecificDataType".
class LevelHandlerPrivate : public Velmora::ResourceManager::Handler {
 public:
  static Velmora::ResourceManager::Id m_sCommonDataID;
  static Velmora::ResourceManager::Id m_sLevelSpecificDataID;

  bool BeginResource(const Velmora::ResourceManager::Id& type, int id) override;
  // Unknown field ids are ignored with a debug print.
  void ProcessField(const Velmora::ResourceManager::Id& type, int id,
                    const Velmora::ResourceManager::Field& field) override;
  void EndResource(const Velmora::ResourceManager::Id& type, int id) override;

 private:
  int32_t m_compartmentIndex = 0;
};

// The handler of "DropItemTableType": fills one table and stores it as the side its resource
// names.
class DropItemTableHandlerPrivate : public Velmora::ResourceManager::Handler {
 public:
  static Velmora::ResourceManager::Id m_sDropItemTableID;

  bool BeginResource(const Velmora::ResourceManager::Id& type, int id) override;
  void ProcessField(const Velmora::ResourceManager::Id& type, int id,
                    const Velmora::ResourceManager::Field& field) override;
  void EndResource(const Velmora::ResourceManager::Id& type, int id) override;
  void Notify(const Velmora::ResourceManager::Id&, const Velmora::ResourceManager::NotifyParams&) override {}

 private:
  DropItemTable m_table = {};
};

// How the drop tables learn an ammunition entry's pickup type from its object definition; the
// static-object factory sets it. Without it every pickup type stays unknown (-1).
using PickupTypeLookup = int32_t (*)(uint32_t objectDef);
void Level_SetPickupTypeLookup(PickupTypeLookup lookup);
