/*
 * Holds three constant name tables that are looked up by position, so the order of the entries is
 * part of the data. The header has to come first: its extern declarations give these const arrays
 * external linkage, which they would otherwise lack.
 */
#include "sound/soundvocabulary_local.h"

// The header counts projectiles from 1, so the element is the number less one: projectile 1 is
// Bullet at element 0 and projectile 9 is Weapon at element 8.
const char* const s_pszProjectile[kNumProjectileNames] = {"Bullet", "Grenade", "Sword",  "Helmet", "Melee",
                                                          "Knife",  "Bayonet", "Shovel", "Weapon"};

// Counted from 1 as well: surface 14 is GlassSpiderweb at element 13. The empty strings hold the
// places of surfaces 18, 25 to 33, 36, 39 and 40; dropping one would shift every later name, so
// that GrassDry would no longer be surface 34. An entry left off the end would still compile, but
// it would become a null pointer and not an empty string.
const char* const s_pszSurface[kNumSurfaceNames] = {"MetalLight",
                                                    "Marble",
                                                    "MetalHeavy",
                                                    "WoodHollow",
                                                    "WoodSolid",
                                                    "Plaster",
                                                    "Concrete",
                                                    "Grass",
                                                    "Snow",
                                                    "DirtDry",
                                                    "SnowSlush",
                                                    "SandDry",
                                                    "Mud",
                                                    "GlassSpiderweb",
                                                    "Ice",
                                                    "GlassShatter",
                                                    "GlassShatterLarge",
                                                    "",
                                                    "GlassBullethole",
                                                    "Rubble",
                                                    "Cloth",
                                                    "Rug",
                                                    "WaterShallow",
                                                    "WaterDeep",
                                                    "",
                                                    "",
                                                    "",
                                                    "",
                                                    "",
                                                    "",
                                                    "",
                                                    "",
                                                    "",
                                                    "GrassDry",
                                                    "MetalGrate",
                                                    "",
                                                    "Rubber",
                                                    "Gravel",
                                                    "",
                                                    "",
                                                    "NoTag_Default",
                                                    "Flesh",
                                                    "Helmet"};

// Counted from 0, unlike the two tables above, so the number is the element itself; the markers
// give the first index of each group of ten. A name does not lead back to one number, since
// Thompson stands at both 15 and 16. Nor can an NPC_ name be reached by a fixed step from its
// plain one: NPC_Colt_45 follows Colt_45 directly, but NPC_MP40 is at 55 and MP40 at 52. New names
// therefore belong at the end, together with a larger count in the header.
const char* const s_pszGunType[kNumGunTypeNames] = {
    // 0
    "NPC_Model_14", "Spec9", "Colt_45", "NPC_Colt_45", "Welrod", "NPC_Welrod", "NPC_Luger", "NPC_Arisaka_38",
    "Springfield", "NPC_Springfield",
    // 10
    "M1_Garand", "NPC_M1_Garand", "NPC_Lee_Enfield", "Shotgun", "NPC_Shotgun", "Thompson", "Thompson", "NPC_Sten",
    "Sten_Silenced", "NPC_Sten_Silenced",
    // 20
    "Model_11", "NPC_Model_11", "Model_99", "NPC_Model_99", "BAR", "NPC_BAR", "Model_99_Gren", "NPC_Model_99_Gren",
    "Mk2_Frag_Gren", "NPC_Mk2_Frag_Gren",
    // 30
    "NPC_Mortar", "PTBoat_MG", "WC_MMG", "Model_11_MG", "Lewis_MG", "Howitzer", "AA_Gun", "Bazooka", "Mortar",
    "NPC_Model_11_MG",
    // 40
    "NPC_PTBoat_MG", "NPC_WC_MMG", "NPC_Lewis_MG", "NPC_Howitzer", "NPC_AA_Gun", "NPC_Bazooka", "Jpn_plane_MG", "Knife",
    "Shovel", "TankTurret",
    // 50
    "P90", "DesEagle", "MP40", "StickGrenadeThrow", "MG42", "NPC_MP40", "Bren", "Kar98", "Moisan", "Tokarev",
    // 60
    "PPSH", "Veh_T-34_Cannon", "Veh_T-34_MMG", "Webley", "Gewehr", "Gewehr_Sniper", "Enfield", "Enfield_Sniper",
    "Moisan_Sniper", "Sten",
    // 70
    "MP28", "Degtyarev", "StG44", "MG34", "Browning", "FragGrenadeThrow", "BazookaM9", "Panzerfaust60", "Boys", "Mills",
    // 80
    "Veh_HalfTrack_MMG", "Veh_King_Tiger_Cannon", "Veh_King_Tiger_MMG", "Veh_Matilda_Cannon", "Veh_Matilda_MMG",
    "Veh_Panzer_IV_Cannon", "Veh_Panzer_IV_MMG", "Veh_Sherman_M4_Cannon", "Veh_Sherman_M4_MMG", "Veh_Tiger_1_Cannon",
    // 90
    "Veh_Tiger_1_MMG", "MG42_B", "MG42_C"};
