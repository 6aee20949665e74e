// The level data records and their resource handlers, and the drop tables.
#include "gamerecords/leveldata.h"

#include <cstring>
#include <new>

#include "corelib/random.h"
#include "corelib/sysprint.h"
#include "gamerecords/gamesettings.h"
#include "loading/resourcemanager/defaulttype.h"
#include "system/stringtable.h"

// Receives the fields of level, common and drop-table resources and keeps them in plain records
// that game code reads through Level. Level::InitClass creates the level record and registers two
// handlers with the resource manager, so it has to run before resources of these types can be
// taken in. For level and common data, a field id is looked up in a table that gives a value kind
// and a byte offset, and Store writes the value there. Drop tables are gathered in the handler
// first and copied into the level record when the resource ends. Random drop and ammunition
// choices then read those tables, which live and die with the level record.
Velmora::ResourceManager::Id LevelHandlerPrivate::m_sCommonDataID;
Velmora::ResourceManager::Id LevelHandlerPrivate::m_sLevelSpecificDataID;
Velmora::ResourceManager::Id DropItemTableHandlerPrivate::m_sDropItemTableID;

namespace {

// Owned here: made by InitClass, deleted by ShutdownClass. It is null before the first, after the
// second and when the allocation fails, so users of it test for null.
Level::LevelSpecificData* s_pLevelData = nullptr;
// Static storage, so unlike the level record it is always there and keeps its contents through
// Level::Reset.
Level::CommonData g_CommonData;
// Set once the handler has been registered and never cleared, which is how InitClass knows not to
// register it a second time. The drop table handler's pointer below works the same way.
LevelHandlerPrivate* s_pLevelHandler = nullptr;
DropItemTableHandlerPrivate* s_pDropItemTableHandler = nullptr;
// Turns an entry's object definition into a pickup type for GetRandomAmmo. While it is null,
// unresolved entries stay at -1 and take no part in the choice.
PickupTypeLookup s_pickupTypeLookup = nullptr;

constexpr int kDifficultyHardest = 3;
// Weight given to the weapon entry of both tables in a fresh level record, before a drop table
// resource replaces it.
constexpr float kDefaultWeaponWeight = 100.0f;

// The kind selects both the getter called on the field and the number of bytes Store writes, so it
// must agree with the type of the member at the offset. The compiler does not check this.
enum FieldKind : uint8_t {
  KIND_INT,
  KIND_FLOAT,
  KIND_NAMEID,
  KIND_TEXT,
  KIND_BYTE,
  KIND_ASSET,
  KIND_ASSET_SIZE,
  KIND_IGNORE
};

// Ties a field id to a place in a record. The offset counts from the start of the record the table
// belongs to, so level entries must not be used with the common data or the other way round.
struct FieldDef {
  uint32_t id;
  FieldKind kind;
  size_t offset;
};

// Field id, kind and place in the level data record.
constexpr FieldDef kLevelFields[] = {
    {0x6468A0A7, KIND_ASSET_SIZE, offsetof(Level::LevelSpecificData, m_blurMask)},      // "BlurMask"
    {0xA2DF4EBB, KIND_ASSET_SIZE, offsetof(Level::LevelSpecificData, m_bulletTracer)},  // "BulletTracer"
    {0x61A6DC07, KIND_ASSET, offsetof(Level::LevelSpecificData, m_alliedIcon)},         // "AlliedIcon"
    {0x2AF91E22, KIND_ASSET, offsetof(Level::LevelSpecificData, m_axisIcon)},           // "AxisIcon"
    {0x2DC786C8, KIND_ASSET_SIZE, offsetof(Level::LevelSpecificData, m_field6)},
    {0x4484B2E7, KIND_ASSET_SIZE, offsetof(Level::LevelSpecificData, m_field7)},
    {0xA4FABCF0, KIND_FLOAT, offsetof(Level::LevelSpecificData, m_skyBoxX)},
    {0xD3FD8C66, KIND_FLOAT, offsetof(Level::LevelSpecificData, m_skyBoxY)},
    {0x4AF4DDDC, KIND_FLOAT, offsetof(Level::LevelSpecificData, m_skyBoxZ)},
    {0xEC5767E1, KIND_FLOAT, offsetof(Level::LevelSpecificData, m_nearClip)},  // "NearClip"
    {0xD65B9428, KIND_FLOAT, offsetof(Level::LevelSpecificData, m_farClip)},   // "FarClip"
    {0x2BF2A520, KIND_INT, offsetof(Level::LevelSpecificData, m_fogEnabled)},  // "FogEnabled"
    {0x752F9A49, KIND_INT, offsetof(Level::LevelSpecificData, m_fogColorR)},   // "FogColor_R"
    {0x18F27EA2, KIND_INT, offsetof(Level::LevelSpecificData, m_fogColorG)},   // "FogColor_G"
    {0x68988A2D, KIND_INT, offsetof(Level::LevelSpecificData, m_fogColorB)},   // "FogColor_B"
    {0x7A459A7B, KIND_FLOAT, offsetof(Level::LevelSpecificData, m_fogStart)},  // "FogStart"
    {0x12A0CBB7, KIND_FLOAT, offsetof(Level::LevelSpecificData, m_fogEnd)},    // "FogEnd"
    {0xA421B6CD, KIND_FLOAT, offsetof(Level::LevelSpecificData, m_field19)},
    {0xD0E22450, KIND_FLOAT, offsetof(Level::LevelSpecificData, m_field20)},
    {0x97192EED, KIND_INT, offsetof(Level::LevelSpecificData, m_backgroundR)},  // "Background_R"
    {0xFAC4CA06, KIND_INT, offsetof(Level::LevelSpecificData, m_backgroundG)},  // "Background_G"
    {0x8AAE3E89, KIND_INT, offsetof(Level::LevelSpecificData, m_backgroundB)},  // "Background_B"
    {0xE68F15E9, KIND_ASSET, offsetof(Level::LevelSpecificData, m_field24)},
    {0x8EEEF1F3, KIND_TEXT, offsetof(Level::LevelSpecificData, m_field25)},
    {0x00956B83, KIND_ASSET, offsetof(Level::LevelSpecificData, m_characterTexture)},  // "CharacterTexture"
    {0x36497C1C, KIND_INT, offsetof(Level::LevelSpecificData, m_ambientR)},            // "Ambient_R"
    {0x5B9498F7, KIND_INT, offsetof(Level::LevelSpecificData, m_ambientG)},            // "Ambient_G"
    {0x2BFE6C78, KIND_INT, offsetof(Level::LevelSpecificData, m_ambientB)},            // "Ambient_B"
    {0x30D7921C, KIND_FLOAT, offsetof(Level::LevelSpecificData, m_field30)},
    {0x5699312A, KIND_FLOAT, offsetof(Level::LevelSpecificData, m_field31)},
    {0x219E01BC, KIND_FLOAT, offsetof(Level::LevelSpecificData, m_field32)},
    {0xB8975006, KIND_FLOAT, offsetof(Level::LevelSpecificData, m_field33)},
    {0xB64CD834, KIND_INT, offsetof(Level::LevelSpecificData, m_field34)},
    {0xDB913CDF, KIND_INT, offsetof(Level::LevelSpecificData, m_field35)},
    {0xABFBC850, KIND_INT, offsetof(Level::LevelSpecificData, m_field36)},
    {0x488B3DA3, KIND_FLOAT, offsetof(Level::LevelSpecificData, m_field37)},
    {0x54DF8F73, KIND_FLOAT, offsetof(Level::LevelSpecificData, m_field38)},
    {0x23D8BFE5, KIND_FLOAT, offsetof(Level::LevelSpecificData, m_field39)},
    {0xBAD1EE5F, KIND_FLOAT, offsetof(Level::LevelSpecificData, m_field40)},
    {0xB40A666D, KIND_INT, offsetof(Level::LevelSpecificData, m_field41)},
    {0xD9D78286, KIND_INT, offsetof(Level::LevelSpecificData, m_field42)},
    {0xA9BD7609, KIND_INT, offsetof(Level::LevelSpecificData, m_field43)},
    {0xD1695BA2, KIND_FLOAT, offsetof(Level::LevelSpecificData, m_field44)},
    {0x551DE544, KIND_FLOAT, offsetof(Level::LevelSpecificData, m_field45)},
    {0x221AD5D2, KIND_FLOAT, offsetof(Level::LevelSpecificData, m_field46)},
    {0xBB138468, KIND_FLOAT, offsetof(Level::LevelSpecificData, m_field47)},
    {0xB5C80C5A, KIND_INT, offsetof(Level::LevelSpecificData, m_field48)},
    {0xD815E8B1, KIND_INT, offsetof(Level::LevelSpecificData, m_field49)},
    {0xA87F1C3E, KIND_INT, offsetof(Level::LevelSpecificData, m_field50)},
    {0x10E78462, KIND_FLOAT, offsetof(Level::LevelSpecificData, m_field51)},
    {0x39EF6A7E, KIND_TEXT, offsetof(Level::LevelSpecificData, m_field52)},
    {0xE6E64B99, KIND_TEXT, offsetof(Level::LevelSpecificData, m_field53)},
    {0x9598F4C0, KIND_INT, offsetof(Level::LevelSpecificData, m_soldierCount)},
    {0xA6C3F6E2, KIND_INT, offsetof(Level::LevelSpecificData, m_field55)},
    {0x467AC5A9, KIND_INT, offsetof(Level::LevelSpecificData, m_field56)},
    {0x17D30CC9, KIND_INT, offsetof(Level::LevelSpecificData, m_field57)},
    {0x7C334984, KIND_FLOAT, offsetof(Level::LevelSpecificData, m_field58)},
    {0xBA4D4984, KIND_INT, offsetof(Level::LevelSpecificData, m_staticObjectCount)},  // "StaticObjectPoolSize"
    {0xF4D7725E, KIND_INT, offsetof(Level::LevelSpecificData, m_thrownObjectCount)},  // "ThrownObjectPoolSize"
    {0x2C6B51C2, KIND_INT, offsetof(Level::LevelSpecificData, m_avatarBodyCount)},
    {0x53DEF1AB, KIND_INT, offsetof(Level::LevelSpecificData, m_playerWeaponCount)},
    {0x86865C4C, KIND_INT, offsetof(Level::LevelSpecificData, m_field63)},
    {0xEB8895ED, KIND_FLOAT, offsetof(Level::LevelSpecificData, m_shadowAlpha)},  // "ShadowAlpha"
    {0x8CDD8F40, KIND_INT, offsetof(Level::LevelSpecificData, m_field66)},
    {0x20B65C98, KIND_INT, offsetof(Level::LevelSpecificData, m_field67)},
    {0x57585D78, KIND_INT, offsetof(Level::LevelSpecificData, m_field68)},
    {0xC6EBFCAA, KIND_INT, offsetof(Level::LevelSpecificData, m_field69)},
    {0xD099E036, KIND_INT, offsetof(Level::LevelSpecificData, m_field70)},
    {0x670A1270, KIND_INT, offsetof(Level::LevelSpecificData, m_field71)},
    {0xF6B9B3A2, KIND_INT, offsetof(Level::LevelSpecificData, m_field72)},
    {0xD8550838, KIND_INT, offsetof(Level::LevelSpecificData, m_field73)},
    {0x3206E516, KIND_INT, offsetof(Level::LevelSpecificData, m_field74)},
    {0xA3B544C4, KIND_INT, offsetof(Level::LevelSpecificData, m_field75)},
    {0xBF509434, KIND_INT, offsetof(Level::LevelSpecificData, m_field76)},
    {0x29BFDA50, KIND_NAMEID, offsetof(Level::LevelSpecificData, m_field77)},
    {0xB0B68BEA, KIND_NAMEID, offsetof(Level::LevelSpecificData, m_field78)},
    {0xC7B1BB7C, KIND_NAMEID, offsetof(Level::LevelSpecificData, m_field79)},
    {0x59D52EDF, KIND_NAMEID, offsetof(Level::LevelSpecificData, m_field80)},
    {0xF7F117F8, KIND_INT, offsetof(Level::LevelSpecificData, m_field81)},
    {0x6EF84642, KIND_INT, offsetof(Level::LevelSpecificData, m_field82)},
    {0x19FF76D4, KIND_INT, offsetof(Level::LevelSpecificData, m_field83)},
    {0x879BE377, KIND_INT, offsetof(Level::LevelSpecificData, m_field84)},
    {0xA20A771F, KIND_NAMEID, offsetof(Level::LevelSpecificData, m_field85)},
    {0x3B0326A5, KIND_NAMEID, offsetof(Level::LevelSpecificData, m_field86)},
    {0xE556C164, KIND_ASSET, offsetof(Level::LevelSpecificData, m_field87)},
    {0x3DDF3E43, KIND_ASSET, offsetof(Level::LevelSpecificData, m_field88)},
    {0x69E9F52A, KIND_ASSET, offsetof(Level::LevelSpecificData, m_star)},  // "Star"
    {0x41A155DC, KIND_ASSET, offsetof(Level::LevelSpecificData, m_field90)},
    {0xD06C1E70, KIND_ASSET, offsetof(Level::LevelSpecificData, m_field91)},
    {0xFBA8BEE7, KIND_ASSET, offsetof(Level::LevelSpecificData, m_field92)},
    {0x8CAF8E71, KIND_ASSET, offsetof(Level::LevelSpecificData, m_field93)},
    {0x31293F56, KIND_ASSET, offsetof(Level::LevelSpecificData, m_field94)},
    {0x462E0FC0, KIND_ASSET, offsetof(Level::LevelSpecificData, m_field95)},
    {0xD4DE0F99, KIND_ASSET, offsetof(Level::LevelSpecificData, m_field96)},
    {0x9E9DB564, KIND_ASSET, offsetof(Level::LevelSpecificData, m_field97)},
    {0x5E04A366, KIND_ASSET, offsetof(Level::LevelSpecificData, m_field98)},
    {0x590F2F46, KIND_ASSET, offsetof(Level::LevelSpecificData, m_field99)},
    {0x3C76B2AB, KIND_ASSET, offsetof(Level::LevelSpecificData, m_field99)},
    {0xF2E57339, KIND_ASSET, offsetof(Level::LevelSpecificData, m_field101)},
    {0x36F240F0, KIND_ASSET, offsetof(Level::LevelSpecificData, m_field102)},
    {0x40C6A0C2, KIND_ASSET, offsetof(Level::LevelSpecificData, m_field103)},
    {0xF3C6BBB0, KIND_INT, offsetof(Level::LevelSpecificData, m_numMeshParticleSystems)},
    {0x24812150, KIND_ASSET_SIZE, offsetof(Level::LevelSpecificData, m_propertyBlock)},
    {0x376E9DAA, KIND_ASSET_SIZE, offsetof(Level::LevelSpecificData, m_field106)},
    {0xC734EF5B, KIND_ASSET_SIZE, offsetof(Level::LevelSpecificData, m_propBspTree)},
    {0xB21ACA4F, KIND_ASSET_SIZE, offsetof(Level::LevelSpecificData, m_field108)},
    {0x84045AC1, KIND_ASSET_SIZE, offsetof(Level::LevelSpecificData, m_sharedCompartmentVisual)},
    {0x5E7E38C5, KIND_ASSET_SIZE, offsetof(Level::LevelSpecificData, m_sharedCompartmentCollision)},
    {0x5A162E87, KIND_ASSET_SIZE, offsetof(Level::LevelSpecificData, m_animationBank)},  // "AnimationBank"
    {0x12C8AABD, KIND_INT, offsetof(Level::LevelSpecificData, m_rigidRenderNodeCount)},
    {0x74656267, KIND_INT, offsetof(Level::LevelSpecificData, m_skinnedRenderNodeCount)},
    {0xBD8620FE, KIND_INT, offsetof(Level::LevelSpecificData, m_containerRenderNodeCount)},
    {0x165BFEAC, KIND_INT, offsetof(Level::LevelSpecificData, m_worldRenderNodeCount)},
    {0x7AF51EB6, KIND_INT, offsetof(Level::LevelSpecificData, m_field116)},
    {0xB854C8B0, KIND_INT, offsetof(Level::LevelSpecificData, m_stripPoolSize)},
    {0x8E6DC897, KIND_INT, offsetof(Level::LevelSpecificData, m_field118)},
    {0xB6160FD7, KIND_BYTE, offsetof(Level::LevelSpecificData, m_healthFlashR)},  // "Health_Flash_R"
    {0xDBCBEB3C, KIND_BYTE, offsetof(Level::LevelSpecificData, m_healthFlashG)},  // "Health_Flash_G"
    {0xABA11FB3, KIND_BYTE, offsetof(Level::LevelSpecificData, m_healthFlashB)},  // "Health_Flash_B"
    {0x32A84E09, KIND_BYTE, offsetof(Level::LevelSpecificData, m_healthFlashA)},  // "Health_Flash_A"
    {0x57DEFB48, KIND_INT, offsetof(Level::LevelSpecificData, m_field124)},
    {0xBB74BF19, KIND_INT, offsetof(Level::LevelSpecificData, m_field125)},
    {0xB88A15B2, KIND_INT, offsetof(Level::LevelSpecificData, m_rallyBloomR)},  // "Rally_Bloom_R"
    {0xD557F159, KIND_INT, offsetof(Level::LevelSpecificData, m_rallyBloomG)},  // "Rally_Bloom_G"
    {0xA53D05D6, KIND_INT, offsetof(Level::LevelSpecificData, m_rallyBloomB)},  // "Rally_Bloom_B"
    {0xF7E3FE89, KIND_INT, offsetof(Level::LevelSpecificData, m_field129)},
    {0x91838646, KIND_INT, offsetof(Level::LevelSpecificData, m_field130)},
    {0xE7CD828C, KIND_INT, offsetof(Level::LevelSpecificData, m_field131)},
    {0xB2CB1DFC, KIND_INT, offsetof(Level::LevelSpecificData, m_field132)},
    {0xA151A747, KIND_FLOAT, offsetof(Level::LevelSpecificData, m_field133)},
    {0xE7F260F4, KIND_INT, offsetof(Level::LevelSpecificData, m_field134)},
    {0x1AE45650, KIND_INT, offsetof(Level::LevelSpecificData, m_field135)},
    {0x8976C191, KIND_INT, offsetof(Level::LevelSpecificData, m_field136)},
    {0x80416257, KIND_INT, offsetof(Level::LevelSpecificData, m_rallyBlurR)},  // "Rally_Blur_R"
    {0xED9C86BC, KIND_INT, offsetof(Level::LevelSpecificData, m_rallyBlurG)},  // "Rally_Blur_G"
    {0x9DF67233, KIND_INT, offsetof(Level::LevelSpecificData, m_rallyBlurB)},  // "Rally_Blur_B"
    {0x0EB17C35, KIND_FLOAT, offsetof(Level::LevelSpecificData, m_field140)},
    {0xBFF6E5CB, KIND_FLOAT, offsetof(Level::LevelSpecificData, m_field141)},
    {0x66FC93D7, KIND_INT, offsetof(Level::LevelSpecificData, m_field142)},
    {0x73F59AF7, KIND_FLOAT, offsetof(Level::LevelSpecificData, m_rallyFOVAngle)},  // "Rally_FOV_Angle"
    {0xA36C4ADB, KIND_FLOAT, offsetof(Level::LevelSpecificData, m_field144)},
    {0x1192154E, KIND_FLOAT, offsetof(Level::LevelSpecificData, m_field145)},
    {0xD10156AE, KIND_FLOAT, offsetof(Level::LevelSpecificData, m_field146)},
    {0x51D6CF3A, KIND_FLOAT, offsetof(Level::LevelSpecificData, m_field147)},
    {0xFBF929F4, KIND_INT, offsetof(Level::LevelSpecificData, m_field148)},
    {0x9624CD1F, KIND_INT, offsetof(Level::LevelSpecificData, m_field149)},
    {0xE64E3990, KIND_INT, offsetof(Level::LevelSpecificData, m_field150)},
    {0x9A944E3F, KIND_INT, offsetof(Level::LevelSpecificData, m_field151)},
    {0xF749AAD4, KIND_INT, offsetof(Level::LevelSpecificData, m_field152)},
    {0x87235E5B, KIND_INT, offsetof(Level::LevelSpecificData, m_field153)},
    {0xAC82994A, KIND_INT, offsetof(Level::LevelSpecificData, m_field154)},
    {0xC15F7DA1, KIND_INT, offsetof(Level::LevelSpecificData, m_field155)},
    {0xB135892E, KIND_INT, offsetof(Level::LevelSpecificData, m_field156)},
    {0x50430B4F, KIND_INT, offsetof(Level::LevelSpecificData, m_field157)},
    {0x3D9EEFA4, KIND_INT, offsetof(Level::LevelSpecificData, m_field158)},
    {0x4DF41B2B, KIND_INT, offsetof(Level::LevelSpecificData, m_field159)},
    {0xF18BAC10, KIND_INT, offsetof(Level::LevelSpecificData, m_field160)},
    {0x9C5648FB, KIND_INT, offsetof(Level::LevelSpecificData, m_field161)},
    {0xEC3CBC74, KIND_INT, offsetof(Level::LevelSpecificData, m_field162)},
    {0x0738BBF1, KIND_INT, offsetof(Level::LevelSpecificData, m_field163)},
    {0x6AE55F1A, KIND_INT, offsetof(Level::LevelSpecificData, m_field164)},
    {0x1A8FAB95, KIND_INT, offsetof(Level::LevelSpecificData, m_field165)},
    {0x2C411B4E, KIND_INT, offsetof(Level::LevelSpecificData, m_grainIntensity)},  // "Grain_Intensity"
    {0xBDDD5497, KIND_INT, offsetof(Level::LevelSpecificData, m_grainSize)},       // "Grain_Size"
    {0x77ABB969, KIND_NAMEID, offsetof(Level::LevelSpecificData, m_soldierHeadParticle)},
    {0x0324B079, KIND_FLOAT, offsetof(Level::LevelSpecificData, m_field170)},
    {0x94B311C2, KIND_FLOAT, offsetof(Level::LevelSpecificData, m_field171)},
    {0x861475B8, KIND_FLOAT, offsetof(Level::LevelSpecificData, m_field172)},
    {0x72E4F717, KIND_FLOAT, offsetof(Level::LevelSpecificData, m_field173)},
    // Accepted and ignored.
    {0x82D02842, KIND_IGNORE, 0},
    {0x7FC3D294, KIND_IGNORE, 0},
};

// Handled apart from the field table because it may occur several times in one resource: each
// value takes the next slot, where a table entry has one fixed offset and a repeat would overwrite
// the earlier value.
constexpr uint32_t kCompartmentField = 0x49821E11;  // "Compartment"

// The ids fix which m_assets slot an asset lands in, whatever order the fields arrive in. Changing
// an index here changes what readers of that slot get.
constexpr FieldDef kCommonFields[] = {
    {0x6F9DF6F2, KIND_ASSET_SIZE, offsetof(Level::CommonData, m_assets[0])},
    {0x2BF5E4EB, KIND_ASSET_SIZE, offsetof(Level::CommonData, m_assets[1])},
    {0x8EE4B27B, KIND_ASSET_SIZE, offsetof(Level::CommonData, m_assets[2])},  // "CharacterShadow"
    {0x31C6F497, KIND_ASSET_SIZE, offsetof(Level::CommonData, m_assets[3])},
    {0x610198FF, KIND_ASSET_SIZE, offsetof(Level::CommonData, m_assets[4])},
    {0x26924DAC, KIND_INT, offsetof(Level::CommonData, m_value)},
    {0xD395A060, KIND_FLOAT, offsetof(Level::CommonData, m_scale)},
};

// Linear search that returns the first entry with the id, or null when there is none. The array
// size is deduced from the argument, so entries can be added to a table without keeping a count.
template <size_t N>
const FieldDef* FindField(const FieldDef (&table)[N], uint32_t id) {
  for (const FieldDef& def : table) {
    if (def.id == id) return &def;
  }
  return nullptr;
}

// Writes one field into a record at the entry's offset. The record comes in as bytes so that the
// same code serves both record types, and the values are copied with memcpy because the
// destination is only a byte address. Nothing checks the offset or the member's type; the tables
// have to be right.
void Store(uint8_t* record, const FieldDef& def, const Velmora::ResourceManager::Field& field) {
  uint8_t* to = record + def.offset;
  switch (def.kind) {
    case KIND_INT: {
      const int32_t v = field.GetInt32(0);
      std::memcpy(to, &v, sizeof v);
      break;
    }
    case KIND_FLOAT: {
      const float v = field.GetFloat32(0);
      std::memcpy(to, &v, sizeof v);
      break;
    }
    // The value is stored as the 32-bit CRC the field returns, not as text.
    case KIND_NAMEID: {
      const uint32_t v = field.GetCRC(0);
      std::memcpy(to, &v, sizeof v);
      break;
    }
    // Only the pointer is stored, not the characters, so the member can be read only as long as
    // the field's string storage stays in place.
    case KIND_TEXT: {
      const char* v = field.GetString();
      std::memcpy(to, &v, sizeof v);
      break;
    }
    // Keeps the low eight bits, so values belong in 0 to 255; 300 would be stored as 44. A
    // four-byte write here would run over the neighbouring members.
    case KIND_BYTE:
      *to = uint8_t(field.GetInt32(0));
      break;
    // Stores the bare pointer that FindAsset returns. The member must be a plain pointer, not an
    // AssetRef.
    case KIND_ASSET: {
      void* v = Loading::ResourceManager::DefaultType::FindAsset(field);
      std::memcpy(to, &v, sizeof v);
      break;
    }
    // Stores the pointer and the size together, so the member must be a whole AssetRef. Using this
    // kind on a plain pointer member would overwrite what follows it.
    case KIND_ASSET_SIZE: {
      AssetRef v;
      v.data = Loading::ResourceManager::DefaultType::FindAsset(field, &v.size);
      std::memcpy(to, &v, sizeof v);
      break;
    }
    // Writes nothing, so the entry's offset of 0 has no effect. Having the id in the table still
    // matters: without it ProcessField would report the field as unexpected.
    case KIND_IGNORE:
      break;
  }
}

// Brings both sides' tables to their state before loading: default entries, with the weapon weight
// then raised to 100.
void ClearDropTables(Level::LevelSpecificData& data) {
  for (DropItemTable& table : data.m_dropTables) {
    table = DropItemTable{};
    table.m_weights[DropItemTable::DROP_WEAPON] = kDefaultWeaponWeight;
  }
}

// The side's table: the allied table for "Allied", the axis table for "Axis"; null otherwise.
DropItemTable* TableOf(uint32_t side) {
  // The tables are part of the level record, so without a record there is no table for either
  // side. Callers have to handle null for this as well as for an unknown side.
  if (!s_pLevelData) return nullptr;
  if (side == DROPTABLE_AXIS) return &s_pLevelData->m_dropTables[0];
  if (side == DROPTABLE_ALLIED) return &s_pLevelData->m_dropTables[1];
  return nullptr;
}

}  // namespace

// May be set at any time, but entries that already have a pickup type keep it. Only entries still
// at -1 are passed to the new function.
void Level_SetPickupTypeLookup(PickupTypeLookup lookup) { s_pickupTypeLookup = lookup; }

// --- the records -----------------------------------------------------------------------------

void Level::InitClass() {
  // A second call leaves an existing record and its loaded data alone. With nothrow a failed
  // allocation leaves the pointer null instead of throwing, and the drop tables are only set up
  // when there is a record.
  if (!s_pLevelData) {
    s_pLevelData = new (std::nothrow) LevelSpecificData;
    if (s_pLevelData) ClearDropTables(*s_pLevelData);
  }
  // The handlers are made and registered once and live for the rest of the program.
  if (!s_pLevelHandler) {
    static LevelHandlerPrivate s_levelHandler;
    s_pLevelHandler = &s_levelHandler;
    // The ids must exist before the Register calls that pass them. ProcessField later compares
    // against the common data id to tell the two resource types apart, since one handler serves
    // both.
    LevelHandlerPrivate::m_sCommonDataID = Velmora::ResourceManager::CreateID("CommonDataType");
    LevelHandlerPrivate::m_sLevelSpecificDataID = Velmora::ResourceManager::CreateID("LevelSpecificDataType");
    Velmora::ResourceManager::Register(*s_pLevelHandler, LevelHandlerPrivate::m_sCommonDataID);
    Velmora::ResourceManager::Register(*s_pLevelHandler, LevelHandlerPrivate::m_sLevelSpecificDataID);
  }
  if (!s_pDropItemTableHandler) {
    static DropItemTableHandlerPrivate s_dropItemTableHandler;
    s_pDropItemTableHandler = &s_dropItemTableHandler;
    DropItemTableHandlerPrivate::m_sDropItemTableID = Velmora::ResourceManager::CreateID("DropItemTableType");
    Velmora::ResourceManager::Register(*s_pDropItemTableHandler, DropItemTableHandlerPrivate::m_sDropItemTableID);
  }
}

// Frees the level data record; the handlers stay registered (see InitClass).
void Level::ShutdownClass() {
  // Deleting null does nothing, so calling this twice or before InitClass is harmless. Clearing
  // the pointer afterwards is what lets InitClass allocate again and makes the drop functions fall
  // back to their results without a table.
  delete s_pLevelData;
  s_pLevelData = nullptr;
}

// Replaces the level record with a new one, which also returns the drop tables to their defaults.
// Pointers obtained earlier from GetLevelData are invalid after this and must be fetched again.
// The common data and the registered handlers are not touched.
void Level::Reset() {
  ShutdownClass();
  InitClass();
}

// Can be null, and the result is valid only until the next ShutdownClass or Reset.
Level::LevelSpecificData* Level::GetLevelData() { return s_pLevelData; }
// Never null; the same address is returned for the whole run.
Level::CommonData* Level::GetCommonData() { return &g_CommonData; }

// --- drop tables -----------------------------------------------------------------------------

int Level::GetWeightedDropObject(uint32_t side) {
  const DropItemTable* table = TableOf(side);
  if (!table) return 0;
  float sum = 0.0f;
  for (float w : table->m_weights) sum += w;
  const float r = MathFunRandomReal(0.0f, sum);
  float running = 0.0f;
  for (int i = 0; i < 5; ++i) {
    running += table->m_weights[i];
    if (running >= r) {
      // The swap is made after the draw, so on this difficulty the canteen's share goes to
      // dropping nothing and the chances of the other entries stay as they were.
      if (i == DropItemTable::DROP_CANTEEN && g_GameSettings.GetDifficulty() == kDifficultyHardest)
        return DropItemTable::DROP_NOTHING;
      return i;
    }
  }
  // Reached only when no running total gets up to the drawn number; the result is then the same as
  // without a table.
  return 0;
}

// Chooses between two pickup types by their weights in the side's ammunition entries. With 30 for
// typeA and 10 for typeB the draw runs from 0 to 40: 20 gives typeA, 35 gives typeB. A type with
// no entry counts as weight 0, and without a level record typeA is returned.
uint32_t Level::GetRandomAmmo(uint32_t side, uint32_t typeA, uint32_t typeB) {
  // Every side other than allied uses the axis table here, whereas TableOf alone would give null
  // for an unknown one.
  DropItemTable* table = side == DROPTABLE_ALLIED ? TableOf(DROPTABLE_ALLIED) : TableOf(DROPTABLE_AXIS);
  if (!table) return typeA;
  float weightA = 0.0f;
  float weightB = 0.0f;
  for (DropItemTable::AmmoEntry& entry : table->m_ammo) {
    // The pickup type is looked up on first use and kept in the entry, which is why the table is
    // not const here. An entry the lookup answers with -1 is skipped below and tried again on the
    // next call.
    if (entry.pickupType == -1 && s_pickupTypeLookup) entry.pickupType = s_pickupTypeLookup(entry.objectDef);
    if (entry.pickupType == -1) continue;
    // The weight is assigned, not added, so when several entries have the same pickup type the
    // last one counts. Both tests are made, so one entry can serve typeA and typeB when they are
    // equal.
    if (uint32_t(entry.pickupType) == typeA) weightA = entry.weight;
    if (uint32_t(entry.pickupType) == typeB) weightB = entry.weight;
  }
  return weightA < MathFunRandomReal(0.0f, weightA + weightB) ? typeB : typeA;
}

// Gives the object definition id of ammunition entry i, 0 to 4. An index past the end, an unknown
// side or a missing level record gives 0; the index is unsigned, so one upper bound check is
// enough.
uint32_t Level::GetAmmoCRC(uint32_t side, uint32_t i) {
  const DropItemTable* table = TableOf(side);
  return table && i < 5 ? table->m_ammo[i].objectDef : 0;
}

// --- handlers --------------------------------------------------------------------------------

bool LevelHandlerPrivate::BeginResource(const Velmora::ResourceManager::Id&, int) { return true; }

// Called with one field at a time. The type selects the record and its field table: the common id
// goes to the common data, and any other type is treated as level data. A field that finds no
// entry, or level data arriving while there is no record, falls through to the message at the end.
void LevelHandlerPrivate::ProcessField(const Velmora::ResourceManager::Id& type, int,
                                       const Velmora::ResourceManager::Field& field) {
  const uint32_t id = field.GetID();
  if (type == m_sCommonDataID) {
    if (const FieldDef* def = FindField(kCommonFields, id)) {
      Store(reinterpret_cast<uint8_t*>(&g_CommonData), *def, field);
      return;
    }
  } else if (Level::LevelSpecificData* data = Level::GetLevelData()) {
    if (id == kCompartmentField) {
      // The record holds four; further values are dropped.
      if (m_compartmentIndex < Level::LevelSpecificData::kMaxCompartments) {
        // The handler's index gives the next free slot and the record's count follows it. Two
        // values 7 and 9 go to slots 0 and 1 and leave the count at 2.
        data->m_compartments[m_compartmentIndex++] = field.GetInt32(0);
        data->m_numCompartments = m_compartmentIndex;
      } else {
        SysPrintMsg("LevelHandlerPrivate::ProcessField() - more than %d Compartment values, ignored\n",
                    Level::LevelSpecificData::kMaxCompartments);
      }
      return;
    }
    if (const FieldDef* def = FindField(kLevelFields, id)) {
      Store(reinterpret_cast<uint8_t*>(data), *def, field);
      return;
    }
  }
  // The field id is also tried as a string table key to make the message readable. Find may return
  // null, which must not reach the %s, so an empty string stands in.
  const char* name = System::StringTable::Find(int32_t(id));
  SysPrintMsg("LevelHandlerPrivate::ProcessField() - Unexpected field 0x%08x (%s)\n", id, name ? name : "");
}

// Starts the next resource at slot 0 again. Without this a second level's compartments would be
// put after the first one's, or dropped once the four slots were used. The count in the record is
// left for readers.
void LevelHandlerPrivate::EndResource(const Velmora::ResourceManager::Id&, int) { m_compartmentIndex = 0; }

namespace {

// DropItemTableType fields: the five entries' object definitions and weights, then the four
// drop weights.
struct DropFieldDef {
  // Compared with the id of the incoming field; the other two members say where in the handler's
  // table its value goes.
  uint32_t id;
  int entry;   // 0-4 an ammunition entry, -1 a drop weight
  int weight;  // entry: 0 object definition, 1 weight; drop weight: its index
};
// For example, {0xAC7C4B7A, 0, 1} sets the weight of ammunition entry 0, while an entry of -1 uses
// the last number as an index into m_weights. There is no field for DROP_AMMO, because EndResource
// works that weight out from the entries.
constexpr DropFieldDef kDropFields[] = {
    {0x26E24565, 0, 0},
    {0xAC7C4B7A, 0, 1},  // AmmoPercent1
    {0xBFEB14DF, 1, 0},
    {0x35751AC0, 1, 1},  // AmmoPercent2
    {0xC8EC2449, 2, 0},
    {0x42722A56, 2, 1},  // AmmoPercent3
    {0x5688B1EA, 3, 0},
    {0xDC16BFF5, 3, 1},  // AmmoPercent4
    {0x218F817C, 4, 0},
    {0xAB118F63, 4, 1},                             // AmmoPercent5
    {0xEF5BA3DE, -1, DropItemTable::DROP_NOTHING},  // NothingPercent
    {0x67A2E9DC, -1, DropItemTable::DROP_CANTEEN},  // CanteenPercent
    {0x09F23CFD, -1, DropItemTable::DROP_GRENADE},  // GrenadePercent
    {0xD9B33AF4, -1, DropItemTable::DROP_WEAPON},   // WeaponPercent
};

}  // namespace

// Clears the handler's own table so that fields missing from this resource do not keep values from
// the one before. The weapon default of 100 is not applied here.
bool DropItemTableHandlerPrivate::BeginResource(const Velmora::ResourceManager::Id&, int) {
  m_table = DropItemTable{};
  return true;
}

// Gathers the values in the handler's table, not in the level record, because the side is only
// looked at in EndResource. Fields may come in any order, and an id that is not in the list is
// passed over without a message.
void DropItemTableHandlerPrivate::ProcessField(const Velmora::ResourceManager::Id&, int,
                                               const Velmora::ResourceManager::Field& field) {
  const uint32_t id = field.GetID();
  for (const DropFieldDef& def : kDropFields) {
    if (def.id != id) continue;
    if (def.entry < 0)
      m_table.m_weights[def.weight] = field.GetFloat32(0);
    else if (def.weight == 0)
      m_table.m_ammo[def.entry].objectDef = field.GetCRC(0);
    else
      m_table.m_ammo[def.entry].weight = field.GetFloat32(0);
    return;
  }
}

// Copies the finished table to the side named by the resource's id. If the id is neither side, or
// there is no level record, the values are dropped, so InitClass must come before loading and a
// later Reset discards what was loaded.
void DropItemTableHandlerPrivate::EndResource(const Velmora::ResourceManager::Id&, int id) {
  DropItemTable* table = TableOf(uint32_t(id));
  if (!table) return;
  for (int i = 0; i < 4; ++i) table->m_weights[i] = m_table.m_weights[i];
  // Set to zero first because the loop below adds to it, and the table may still hold the sum from
  // an earlier resource.
  table->m_weights[DropItemTable::DROP_AMMO] = 0.0f;
  for (int i = 0; i < 5; ++i) {
    // The pickup type goes back to -1 so that GetRandomAmmo looks it up afresh for the new object
    // definition instead of using the type of the old one.
    table->m_ammo[i] = {m_table.m_ammo[i].objectDef, -1, m_table.m_ammo[i].weight};
    // The chance of dropping ammunition at all is the sum of its entries: weights 10, 20, 0, 0 and
    // 30 give 60. GetWeightedDropObject uses that sum, and GetRandomAmmo uses the single weights
    // to choose the kind.
    table->m_weights[DropItemTable::DROP_AMMO] += m_table.m_ammo[i].weight;
  }
}
