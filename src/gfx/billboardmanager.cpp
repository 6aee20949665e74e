/*
 * Loads billboard types from resources and places billboards, each shown by a particle system made
 * from its type. The type handler opens a definition for a resource, applies its fields through a
 * table of setters, and finishes it at the end of the resource. The manager looks a definition up
 * by id, builds a billboard in its list and sets its placement. Level objects with a
 * "BillboardObject" property reach it through a callback. InitClass must come before types can
 * load or billboards can be created, and Shutdown drops billboards first, then definitions.
 */
#include "gfx/billboardmanager.h"

#include <new>

#include "ai_script/propertycreationcallbackobject.h"
#include "ai_script/triggerobject.h"
#include "corelib/math_matrix.h"
#include "corelib/sysprint.h"
#include "display/alloclabel.h"
#include "gfx/procparticlesystem.h"
#include "gfx/psmanager.h"
#include "loading/resourcemanager/defaulttype.h"

// Null until InitClass. Shutdown empties the handler but keeps it, so a later InitClass finds it
// and does not register a second one.
CBillboardTypeHandler* CBillboardManager::spBillboardTypeHandler = nullptr;

namespace {

using Field = Velmora::ResourceManager::Field;
using Def = CBillboardDef;

// The file a "BillboardObject" names: its type is the CRC-32 of the base name.
constexpr uint32_t kBillboardFileKey = 0xCFB731D7;

int Int(const Field& f) { return f.GetInt32(0); }
float Flt(const Field& f) { return f.GetFloat32(0); }

// A field that sets part of a setter's arguments passes the definition's current values for the
// others, so the setter's rules see the whole value.

void SetTexture(Def& d, const Field& f) {
  d.SetTexture(f.GetCRC(0), Loading::ResourceManager::DefaultType::FindAsset(f));
}
void SetRenderType(Def& d, const Field& f) { d.SetRenderType(Int(f)); }
void SetAlpha(Def& d, const Field& f) { d.SetAlpha(Int(f), Int(f), Int(f)); }
void SetDisableFog(Def& d, const Field& f) { d.SetDisableFog(Int(f) != 0); }

// One channel of all four colours: start, start maximum, end, end maximum.
template <int kChannel>
void SetColorChannel(Def& d, const Field& f) {
  using Setter = void (CProcParticleDef::*)(int, int, int);
  using Channels = int32_t(CProcParticleDef::Values::*)[3];
  // Pairs each setter with the values it sets, so that one loop can change a single channel in the
  // four colours. ColorG = 128 turns a stored (255, 200, 255) into (255, 128, 255) and leaves red
  // and blue alone.
  const struct {
    Setter set;
    Channels channels;
  } colours[] = {{&Def::SetColorStart, &CProcParticleDef::Values::colorStart},
                 {&Def::SetColorStartMax, &CProcParticleDef::Values::colorStartMax},
                 {&Def::SetColorEnd, &CProcParticleDef::Values::colorEnd},
                 {&Def::SetColorEndMax, &CProcParticleDef::Values::colorEndMax}};
  for (const auto& colour : colours) {
    const int32_t* current = d.Get().*colour.channels;
    int rgb[3] = {current[0], current[1], current[2]};
    rgb[kChannel] = Int(f);
    (d.*colour.set)(rgb[0], rgb[1], rgb[2]);
  }
}

void SetSizeWidth(Def& d, const Field& f) {
  // The width goes into both the maximum and the minimum, while the heights keep what was set
  // before.
  d.SetSizeMax(Flt(f), d.Get().sizeMaxHeight);
  d.SetSizeMin(Flt(f), d.Get().sizeMinHeight);
}
void SetSizeHeight(Def& d, const Field& f) {
  d.SetSizeMax(d.Get().sizeMaxWidth, Flt(f));
  d.SetSizeMin(d.Get().sizeMinWidth, Flt(f));
}
void SetIndexUVType(Def& d, const Field& f) { d.SetIndexUVType(Int(f)); }
void SetHorizCount(Def& d, const Field& f) { d.SetHorizCount(Int(f)); }
void SetVertCount(Def& d, const Field& f) { d.SetVertCount(Int(f)); }
void SetUVAnimRate(Def& d, const Field& f) { d.SetUVAnimRate(Flt(f)); }
void SetAxisType(Def& d, const Field& f) {
  const CVector3& axis = d.GetAuthored().axis;
  d.SetAxisType(EAxisType(Int(f)), axis.x, axis.y, axis.z);
}
// The facing axis by number: 0 = x, 1 = y, 2 = z; any other number leaves it.
void SetAxis(Def& d, const Field& f) {
  static const CVector3 kAxes[] = {CVector3(1.0f, 0.0f, 0.0f), CVector3(0.0f, 1.0f, 0.0f), CVector3(0.0f, 0.0f, 1.0f)};
  // The unsigned cast lets one comparison reject negative numbers too: -1 becomes 0xFFFFFFFF.
  const uint32_t which = uint32_t(Int(f));
  if (which >= 3) return;
  d.SetAxisType(d.Get().axisType, kAxes[which].x, kAxes[which].y, kAxes[which].z);
}
template <int kIndex>
void SetClipFade(Def& d, const Field& f) {
  // The four values are ordered near clip, near fade, far clip, far fade; kIndex picks the one to
  // replace.
  const float* current = d.GetAuthored().clipFade;
  float args[4] = {current[0], current[1], current[2], current[3]};
  args[kIndex] = Flt(f);
  d.SetClipFade(args[0], args[1], args[2], args[3]);
}

// ProcessField searches this table by field id and takes the first match. A field with no entry
// here is ignored, so a new property needs a setter and a row.
constexpr CBillboardTypeHandler::FieldAction kFields[] = {
    {0x81728B86, SetTexture},          // TextureName
    {0x24842ADA, SetRenderType},       // RenderType
    {0x1121166E, SetAlpha},            // Alpha
    {0x897BD6F7, SetColorChannel<0>},  // ColorR
    {0xE4A6321C, SetColorChannel<1>},  // ColorG
    {0x94CCC693, SetColorChannel<2>},  // ColorB
    {0xDBA768BC, SetDisableFog},       // DisableFog
    {0xF9AA5E37, SetSizeWidth},        // SizeWidth
    {0xE654CD42, SetSizeHeight},       // SizeHeight
    {CBillboardTypeHandler::kFieldIndexUVType, SetIndexUVType},
    {CBillboardTypeHandler::kFieldHorizCount, SetHorizCount},
    {CBillboardTypeHandler::kFieldVertCount, SetVertCount},
    {CBillboardTypeHandler::kFieldUVAnimRate, SetUVAnimRate},
    {0xC3B360D0, SetAxisType},  // AxisType
    {CBillboardTypeHandler::kFieldAxis, SetAxis},
    {0xEC5767E1, SetClipFade<0>},  // NearClip
    {0x0B229E26, SetClipFade<1>},  // NearFade
    {0xD65B9428, SetClipFade<2>},  // FarClip
    {0x312E6DEF, SetClipFade<3>},  // FarFade
};

const PropertyCreationCallbackObject s_billboardObjectCallback("BillboardObject",
                                                               CBillboardManager::_HandleBillboardObjectProperty);

}  // namespace

// ---- Definitions.

CBillboardDef::CBillboardDef() {
  // One group in the life of the system (59 ticks, the whole part of the screen's rate), of one
  // particle that neither moves, turns, grows nor fades.
  SetEmitDelay(int(CParticleSystem::kTicksPerSecond));
  SetEmitRate(1);
  SetPartLifetime(1.0f, 1.0f);
  SetSysLifetime(0.0f);
  SetLocMin(0.0f, 0.0f, 0.0f);
  SetLocMax(0.0f, 0.0f, 0.0f);
  SetAccel(0.0f, 0.0f, 0.0f);
  SetVelMin(0.0f, 0.0f, 0.0f);
  SetVelMax(0.0f, 0.0f, 0.0f);
  SetEndScaleX(1.0f);
  SetEndScaleY(1.0f);
  SetSpinMin(0.0f);
  SetSpinMax(0.0f);
  SetFadeInStop(0.0f);
  SetFadeOutStart(0.0f);
  SetDepthBias(0.0f);
  SetPivotOffsetX(0.0f);
  SetPivotOffsetY(0.0f);
  SetRotOffsetMin(0.0f);
  SetRotOffsetMax(0.0f);
  SetOrientEmitter(false);
}

std::span<const CBillboardTypeHandler::FieldAction> CBillboardTypeHandler::Fields() { return kFields; }

// Registers this object by reference, so it has to stay alive while the resource manager may call
// it.
CBillboardTypeHandler::CBillboardTypeHandler() { Velmora::ResourceManager::Register(*this, Id("BillboardType")); }

bool CBillboardTypeHandler::BeginResource(const Id& /*type*/, int id) {
  m_pCurrent = nullptr;
  // An id that is already present keeps its first definition. m_pCurrent then stays null, which
  // makes ProcessField and EndResource skip the duplicate.
  auto [it, added] = m_defs.try_emplace(uint32_t(id));
  if (!added) {
    SysPrintMsg("CBillboardTypeHandler: billboard type 0x%08x is already loaded\n", uint32_t(id));
    return false;
  }
  m_pCurrent = &it->second;
  return true;
}

void CBillboardTypeHandler::ProcessField(const Id& /*type*/, int /*id*/, const Field& field) {
  if (!m_pCurrent) return;
  const uint32_t fieldId = field.GetID();
  for (const FieldAction& action : kFields) {
    if (action.id == fieldId) {
      action.apply(*m_pCurrent, field);
      return;
    }
  }
}

void CBillboardTypeHandler::EndResource(const Id& /*type*/, int id) {
  if (!m_pCurrent) return;
  m_pCurrent->SetId(unsigned(id));
  // Runs once the resource's fields have been applied. Clearing the pointer afterwards keeps stray
  // fields from changing a finished definition.
  m_pCurrent->Initialize();
  m_pCurrent = nullptr;
}

CBillboardDef* CBillboardTypeHandler::FindDef(unsigned id) {
  auto found = m_defs.find(id);
  return found == m_defs.end() ? nullptr : &found->second;
}

void CBillboardTypeHandler::ClearDefs() {
  // Points into m_defs, so it is dropped before the definitions are.
  m_pCurrent = nullptr;
  m_defs.clear();
}

// ---- Billboards.

CBillboard::~CBillboard() {
  // The test covers a billboard whose Init got no system. Otherwise the system is marked for
  // destruction, not deleted here.
  if (IParticleSystem* system = m_system.Get()) system->MarkForDestruction(1);
  m_system.Reset();
}

bool CBillboard::Init(CBillboardDef& def) {
  IParticleSystem* system = CPSManager::Create(def.GetProcParticleDef(), true);
  m_system.Set(system);
  if (!system) return false;
  // Ageing is frozen on procedural systems; a system of another kind is left as it is and still
  // counts as success.
  if (CParticleSystem* procedural = system->AsProceduralParticleSystem()) procedural->SetFreezeAge(true);
  return true;
}

// ---- The manager.

CBillboardManager& CBillboardManager::GetSingleton() {
  // Built in static storage and never destroyed: at program exit the particle pool may be gone
  // before it, and a billboard's destructor would give up its system there.
  alignas(CBillboardManager) static unsigned char s_storage[sizeof(CBillboardManager)];
  static CBillboardManager* const s_manager = ::new (s_storage) CBillboardManager;
  return *s_manager;
}

CBillboardTypeHandler* CBillboardManager::GetHandler() { return spBillboardTypeHandler; }

void CBillboardManager::InitClass() {
  if (spBillboardTypeHandler) return;
  display::ScopedAllocLabel label("gfx/billboard");
  spBillboardTypeHandler = new CBillboardTypeHandler;
}

void CBillboardManager::Init() {
  GetSingleton().m_billboards.clear();
  // Set after the old billboards are gone, so the pool does not change size under live ones.
  GetSingleton().m_pool.set_size(kMaxBillboards);
}

// Removes the placed billboards but keeps the pool size and the loaded types, so new ones can be
// created straight away.
void CBillboardManager::Reset() { GetSingleton().m_billboards.clear(); }

void CBillboardManager::Shutdown() {
  GetSingleton().m_billboards.clear();
  GetSingleton().m_pool.set_size(0);
  if (spBillboardTypeHandler) spBillboardTypeHandler->ClearDefs();
}

CBillboard* CBillboardManager::CreateBillboard(unsigned defId, const CMatrix& placement) {
  CBillboardDef* def = spBillboardTypeHandler ? spBillboardTypeHandler->FindDef(defId) : nullptr;
  if (!def) return nullptr;
  // A type without its texture would make a system that binds none.
  if (!def->IsValid()) {
    SysPrintMsg("CBillboardManager::CreateBillboard: billboard type 0x%08x has no texture\n", defId);
    return nullptr;
  }
  CBillboard* billboard = m_billboards.emplace_back();
  if (!billboard) return nullptr;
  if (!billboard->Init(*def)) {
    // Takes the failed billboard out of the list again, so the list keeps just those that have a
    // system.
    m_billboards.erase(*billboard);
    return nullptr;
  }
  // Done after Init succeeds. The returned pointer belongs to the manager's list and ends with
  // DestroyBillboard, Init, Reset or Shutdown.
  billboard->GetSceneNode()->SetTMLocalToWorld(placement);
  return billboard;
}

void CBillboardManager::DestroyBillboard(CBillboard& billboard) {
  // Erasing runs the destructor, which gives up the particle system, so a billboard outside the
  // list is reported and left alone.
  if (!m_billboards.contains(billboard)) {
    SysPrintMsg("CBillboardManager::DestroyBillboard: not a live billboard\n");
    return;
  }
  m_billboards.erase(billboard);
}

void CBillboardManager::_HandleBillboardObjectProperty(TriggerObject* trigger) {
  if (!trigger) return;
  // The CRC of the file's base name is the id under which BeginResource stored the type. If that
  // type is not loaded, CreateBillboard returns null and nothing is placed.
  const uint32_t type = GetBaseNameCRC(trigger->GetFlexProp().GetString(int(kBillboardFileKey)));
  CMatrix placement;
  trigger->GetMatrix(placement);
  // The result is not kept, as the manager holds the billboard until its list is cleared.
  GetSingleton().CreateBillboard(type, placement);
}
