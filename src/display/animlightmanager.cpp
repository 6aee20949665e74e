/*
 * Owns the animated lights of a level and the definitions they are built from. Property callbacks
 * turn trigger objects into definitions stored under a name CRC, and CreateAnimLight looks one up,
 * builds a light in a pool node and adds it to the list and the scene. Giving up a light takes two
 * steps: it leaves the scene and is marked at once, but its node is freed only when its Destroy
 * calls back here. Lights point into the definition map, so they must be gone before the map is
 * cleared.
 */
#include "display/animlightmanager.h"

#include <cstdio>
#include <new>

#include "ai_script/propertycreationcallbackobject.h"
#include "ai_script/triggerobject.h"
#include "corelib/crc32.h"
#include "corelib/sysprint.h"
#include "gamerecords/level.h"
#include "gamerecords/leveldata.h"
#include "scene/scene.h"

CAnimLightManager gAnimLightManager;

namespace {

// Without level data, or with a negative size, the pool is empty and CreateAnimLight returns null.
int PoolSizeFromLevel() {
  const Level::LevelSpecificData* data = Level::GetLevelData();
  const int size = data ? data->m_field116 : 0;
  if (size < 0) return 0;
  if (size > CAnimLightManager::MAX_NUM_ANIM_LIGHTS) {
    SysPrintMsg(
        "CAnimLightManager::Init: AnimLightPoolSize is greater than maximum allowed anim lights.  Clamping to "
        "MAX_NUM_ANIM_LIGHTS.\n");
    return CAnimLightManager::MAX_NUM_ANIM_LIGHTS;
  }
  return size;
}

float FloatField(const TriggerObject& t, const char* name) {
  return t.GetFlexProp().GetFloat(int(Qel::CRC32::CalcString(name)));
}

int IntField(const TriggerObject& t, const char* name) {
  return t.GetFlexProp().GetInt(int(Qel::CRC32::CalcString(name)));
}

uint32_t EnumField(const TriggerObject& t, const char* name) { return t.GetEnum(Qel::CRC32::CalcString(name)); }

// A null name is hashed as an empty one, so the CRC is never given a null pointer.
uint32_t NameCrc(const char* name) { return Qel::CRC32::CalcString(name ? name : ""); }

// Integer red, green and blue fields as a colour with alpha 0.
CColor4f ColorFields(const TriggerObject& t, const char* red, const char* green, const char* blue) {
  // The integers are converted but not scaled: a field of 255 becomes 255.0, not 1.0.
  return CColor4f{float(IntField(t, red)), float(IntField(t, green)), float(IntField(t, blue)), 0.0f};
}

// "Color<i>MultR" ... "Color<i>AddB".
CColor4f KeyColor(const TriggerObject& t, int key, const char* kind) {
  // The longest name, such as "Color4MultR", takes 12 bytes with its terminator, so 24 is ample
  // for the one-digit keys 0 to 4.
  char names[3][24];
  const char channels[3] = {'R', 'G', 'B'};
  for (int c = 0; c < 3; ++c) std::snprintf(names[c], sizeof names[c], "Color%d%s%c", key, kind, channels[c]);
  return ColorFields(t, names[0], names[1], names[2]);
}

CColor4f Scaled(const CColor4f& c, float s) { return CColor4f{c.r * s, c.g * s, c.b * s, c.a * s}; }

// A tuned light lights objects at 0.4 of the colour it gives world geometry.
constexpr float kTuningMultScale = 0.4f;
constexpr float kTuningFadeStart = 20.0f;
constexpr float kTuningFadeEnd = 30.0f;

// These objects are built during static initialisation and tie each property type name to the
// handler that reads it.
const PropertyCreationCallbackObject s_animLightDefCallback("AnimLightDef",
                                                            CAnimLightManager::_HandleAnimLightDefProperty);
const PropertyCreationCallbackObject s_dynamicLightTuningCallback("DynamicLightTuning",
                                                                  CAnimLightManager::_HandleDynamicLightTuningProperty);

}  // namespace

CAnimLightManager& CAnimLightManager::GetSingleton() { return gAnimLightManager; }

void CAnimLightManager::FreeNode::apply(dornal_std::internal::list_node_base* link) {
  // The cast requires the link to sit at the very start of Node. The light was built in the node's
  // raw storage, so its destructor is called by hand before the node returns to the pool.
  Node* node = reinterpret_cast<Node*>(link);
  node->light()->~CAnimLight();
  m_owner.m_pool.deallocate(node);
}

void CAnimLightManager::Init() {
  CAnimLightManager& m = gAnimLightManager;
  // A level that was never shut down leaves nothing behind.
  m.DestroyAll();
  m.m_defs.clear();
  // Resized only after DestroyAll has emptied the list, so no listed light still occupies a node
  // of the old pool.
  m.m_pool.set_size(uint32_t(PoolSizeFromLevel()));
}

// Lights already given up wait for the destructor queue, which has been emptied before a
// restart or a level end, so each light still listed is destroyed here.
void CAnimLightManager::DestroyAll() {
  FreeNode free(*this);
  dornal_std::internal::list_node_base* end = m_list.sentinel();
  for (dornal_std::internal::list_node_base* link = end->next; link != end;) {
    // Read before the erase, which frees the node that holds the link.
    dornal_std::internal::list_node_base* next = link->next;
    CAnimLight& light = *reinterpret_cast<Node*>(link)->light();
    CScene::Remove(light);
    // Lights already marked are passed over here and stay linked; the loop after this one then
    // erases whatever is left, always from the front.
    if (!light.m_markedForDestruction) m_list.do_erase(free, link);
    link = next;
  }
  while (m_list.size() > 0) m_list.do_erase(free, end->next);
}

// Clears the lights and definitions but keeps the pool at its size; Shutdown also gives up the
// pool.
void CAnimLightManager::Reset() {
  CAnimLightManager& m = gAnimLightManager;
  m.DestroyAll();
  m.m_defs.clear();
}

void CAnimLightManager::Shutdown() {
  Reset();
  gAnimLightManager.m_pool.set_size(0);
}

// The id is the CRC under which the definition was added, not the definition's own m_id. Returns
// null for an unknown id or a full pool, so callers must check the result.
CAnimLight* CAnimLightManager::CreateAnimLight(unsigned id, const CMatrix& localToWorld) {
  CAnimLightManager& m = gAnimLightManager;
  auto found = m.m_defs.find(id);
  if (found == m.m_defs.end()) return nullptr;
  if (m.m_pool.in_use() >= m.m_pool.capacity()) return nullptr;
  Node* node = static_cast<Node*>(m.m_pool.allocate());
  if (!node) return nullptr;
  // The light keeps a pointer to this map entry rather than a copy, so the entry must not move or
  // be erased while the light lives.
  CAnimLight* light = new (node->storage) CAnimLight(found->second);
  m.m_list.do_insert(m.m_list.sentinel(), &node->link);
  CScene::Add(*light, nullptr);
  light->SetTMLocalToWorld(localToWorld);
  return light;
}

// The light stays in the list and keeps its pool node after this call, so it still counts against
// the capacity until _FinalDestroyAnimLight runs.
void CAnimLightManager::DestroyAnimLight(CAnimLight& light) {
  CScene::Remove(light);
  light.MarkForDestruction(1);
}

// Searches by address through the whole list, so a light that was not created by the manager is
// found out rather than freed.
CAnimLightManager::Node* CAnimLightManager::FindNode(const CAnimLight& light) {
  dornal_std::internal::list_node_base* end = m_list.sentinel();
  for (dornal_std::internal::list_node_base* link = end->next; link != end; link = link->next)
    if (reinterpret_cast<Node*>(link)->light() == &light) return reinterpret_cast<Node*>(link);
  return nullptr;
}

void CAnimLightManager::_FinalDestroyAnimLight(CAnimLight& light) {
  Node* node = FindNode(light);
  if (!node) {
    SysPrintMsg("CAnimLightManager::_FinalDestroyAnimLight: the light is not one of the manager's\n");
    return;
  }
  FreeNode free(*this);
  // The light is destroyed here, so the caller's reference is dead afterwards.
  m_list.do_erase(free, &node->link);
}

void CAnimLightManager::_AddAnimLightDef(const CAnimLightDef& def, unsigned id) {
  gAnimLightManager.m_defs.emplace(id, def);
}

const CAnimLightDef* CAnimLightManager::FindAnimLightDef(unsigned id) const {
  auto found = m_defs.find(id);
  return found == m_defs.end() ? nullptr : &found->second;
}

void CAnimLightManager::_HandleAnimLightDefProperty(TriggerObject* trigger) {
  if (!trigger) return;
  const TriggerObject& t = *trigger;
  CColor4f mult[CAnimLightDef::kMaxColors], add[CAnimLightDef::kMaxColors];
  for (int i = 0; i < CAnimLightDef::kMaxColors; ++i) {
    mult[i] = KeyColor(t, i, "Mult");
    add[i] = KeyColor(t, i, "Add");
  }
  // The definition's m_id is left at 0; the CRC of the trigger's name serves as the map key
  // instead. The enum values are cast unchecked, and the light code leaves unknown types
  // unstepped.
  const CAnimLightDef def(CAnimLightDef::EType(EnumField(t, "Type")), 0, FloatField(t, "Radius"),
                          FloatField(t, "FadeStart"), FloatField(t, "FadeEnd"),
                          CAnimLightDef::EFunction(EnumField(t, "InterpolationFunction")),
                          FloatField(t, "FunctionTimeMin"), FloatField(t, "FunctionTimeMax"),
                          FloatField(t, "FunctionNoise"), IntField(t, "ActiveColorCount"), mult[0], add[0], mult[1],
                          add[1], mult[2], add[2], mult[3], add[3], mult[4], add[4]);
  _AddAnimLightDef(def, NameCrc(t.GetName()));
}

// Builds a one-shot with two keys that goes from the first colour to the second and then ends.
// LerpTime is both the shortest and the longest period, so the length is not random. A red of 100
// gives 100 for world geometry and 40 for objects.
void CAnimLightManager::_HandleDynamicLightTuningProperty(TriggerObject* trigger) {
  if (!trigger) return;
  const TriggerObject& t = *trigger;
  const float lerpTime = FloatField(t, "LerpTime");
  const CColor4f first = ColorFields(t, "Color1_red", "Color1_green", "Color1_blue");
  const CColor4f second = ColorFields(t, "Color2_red", "Color2_green", "Color2_blue");
  const CColor4f none = {};
  const CAnimLightDef def(CAnimLightDef::Once, 0, FloatField(t, "Radius"), kTuningFadeStart, kTuningFadeEnd,
                          CAnimLightDef::Linear, lerpTime, lerpTime, 0.0f, 2, Scaled(first, kTuningMultScale), first,
                          Scaled(second, kTuningMultScale), second, none, none, none, none, none, none);
  // The key comes from the "Name" property here, not from the trigger's own name as for
  // AnimLightDef.
  _AddAnimLightDef(def, NameCrc(t.GetFlexProp().GetString(int(Qel::CRC32::CalcString("Name")))));
}
