/*
 * Gives scripts read and write access to the colour of one placed object. Member lookup hands out
 * method objects from a table shared by all instances, and each native method then resolves the
 * value it was called on to a defined target before doing anything. The two transform methods walk
 * one member table, so reading and writing agree on names, channels and scales, while the two RGB
 * methods go through the target's procedural properties. The target is referenced from
 * construction until the object's pointers are destroyed.
 */
#include "uimovie/vyxscriptcolour_local.h"

#include <strings.h>

#include <cstdint>

#include "uimovie/nativehash.h"
#include "uimovie/stringpool.h"
#include "uimovie/vyxactioninterpreter.h"
#include "uimovie/vyxcih.h"
#include "uimovie/vyxgc.h"
#include "uimovie/vyxnativefunction_local.h"
#include "uimovie/vyxprimitives.h"

VyxNativeFunction* VyxScriptColour::psMethod_setRGB = nullptr;
VyxNativeFunction* VyxScriptColour::psMethod_getRGB = nullptr;
VyxNativeFunction* VyxScriptColour::psMethod_getTransform = nullptr;
VyxNativeFunction* VyxScriptColour::psMethod_setTransform = nullptr;

namespace {

struct ColourMethod {
  int name;  // constant string
  VyxMethodSlot slot;
};
// Member lookup and CleanNativeFunctions both walk this table, so a method added here is found and
// released without further code.
const ColourMethod kMethods[] = {
    {136 /* setRGB */, {&VyxScriptColour::psMethod_setRGB, VyxScriptColour::sMethod_setRGB}},
    {69 /* getRGB */, {&VyxScriptColour::psMethod_getRGB, VyxScriptColour::sMethod_getRGB}},
    {73 /* getTransform */, {&VyxScriptColour::psMethod_getTransform, VyxScriptColour::sMethod_getTransform}},
    {139 /* setTransform */, {&VyxScriptColour::psMethod_setTransform, VyxScriptColour::sMethod_setTransform}},
};

// Channels of the colour transform's multipliers and offsets.
constexpr int kAlpha = 0, kRed = 1, kGreen = 2, kBlue = 3;

// The members of a transform object, in the order getTransform gives them. Multipliers are in
// percent, offsets in 0-255 units; the transform keeps both as fractions.
struct TransformMember {
  int name;  // constant string
  bool offset;
  int channel;
};
constexpr TransformMember kTransformMembers[] = {
    {122 /* ra */, false, kRed},  {58 /* ga */, false, kGreen}, {37 /* ba */, false, kBlue},
    {29 /* aa */, false, kAlpha}, {124 /* rb */, true, kRed},   {59 /* gb */, true, kGreen},
    {38 /* bb */, true, kBlue},   {30 /* ab */, true, kAlpha},
};

constexpr float kPercent = 0.01f;
constexpr float kOneOver255 = 1.0f / 255.0f;

// Returns a reference, so the same mapping serves getTransform for reading and setTransform for
// writing: `ra` names multiply[1] and `rb` names add[1].
float& FieldOf(VyxCXForm& cxform, const TransformMember& member) {
  return member.offset ? cxform.add[member.channel] : cxform.multiply[member.channel];
}

bool IsColourTarget(const VyxValue* v) {
  if (!v || v->isUndefined()) return false;
  const uint32_t type = v->getVtblIndex();
  return type == kVyxTypeCIHSprite || type == kVyxTypeCIHTextField || type == kVyxTypeCIHMovie;
}

// The defined target of a Color called on as `self`, or null.
VyxCIH* TargetOf(VyxValue* self) {
  auto* colour = self && self->getVtblIndex() == kVyxTypeColour ? dynamic_cast<VyxScriptColour*>(self) : nullptr;
  VyxCIH* target = colour ? colour->getTarget() : nullptr;
  // Tested on each call, because a holder that was defined at construction may have become
  // undefined since.
  return target && !target->isUndefined() ? target : nullptr;
}

}  // namespace

VyxScriptColour::VyxScriptColour(VyxValue* candidate) : VyxObject(kVyxTypeColour, 8) {
  if (!IsColourTarget(candidate)) return;
  m_target = static_cast<VyxCIH*>(candidate);
  m_target->AddRef();
}

void VyxScriptColour::ReleaseTarget() {
  // The field is cleared before the release, so code run by that release finds no target and
  // cannot release it twice.
  VyxCIH* held = m_target;
  m_target = nullptr;
  if (held) held->Release();
}

VyxValue* VyxScriptColour::objectMemberLookup(VyxValue*, const QelStringC* name) {
  if (!name) return nullptr;
  for (const ColourMethod& m : kMethods) {
    if (strcasecmp(name->c_str(), StringPool::saConstant[m.name].c_str()) == 0) {
      return m.slot.Get();
    }
  }
  return nullptr;
}

void VyxScriptColour::DestroyGCPointers() {
  ReleaseTarget();
  VyxObject::DestroyGCPointers();
}

void VyxScriptColour::RegisterReferences() {
  VyxObject::RegisterReferences();
  VyxGC::MarkValue(m_target);
}

void VyxScriptColour::CleanNativeFunctions() {
  for (const ColourMethod& m : kMethods) m.slot.Release();
}

VyxValue* VyxScriptColour::sMethod_setRGB(VyxValue* self, int argCount) {
  VyxCIH* target = TargetOf(self);
  if (!target || argCount < 1) return gpUndefinedValue;
  const int32_t rgb = VyxNativeArgument(0, argCount)->toInteger();
  // 0xFF8000 splits into 255, 128 and 0; bits above the lowest 24 are masked away.
  target->setProceduralProperty(kVyxPropRed, float((rgb >> 16) & 255), false);
  target->setProceduralProperty(kVyxPropGreen, float((rgb >> 8) & 255), false);
  // The last store puts the target under script control: seeking keeps what scripts made.
  target->setProceduralProperty(kVyxPropBlue, float(rgb & 255), true);
  VyxCXForm& cxform = target->getCXForm();
  // With these multipliers at 0 the object's own colours drop out and only the offsets remain.
  // Alpha is not touched, so its transparency stays as it was.
  cxform.multiply[kRed] = cxform.multiply[kGreen] = cxform.multiply[kBlue] = 0.0f;
  return gpUndefinedValue;
}

VyxValue* VyxScriptColour::sMethod_getRGB(VyxValue* self, int) {
  VyxCIH* target = TargetOf(self);
  if (!target) return gpUndefinedValue;
  target->setupProceduralProperty();
  const int32_t r = VyxFloatToInt32(target->getProceduralProperty(kVyxPropRed));
  const int32_t g = VyxFloatToInt32(target->getProceduralProperty(kVyxPropGreen));
  // Parts of 255, 128 and 0 combine to 0xFF8000, which is 16744448.
  const int32_t b = VyxFloatToInt32(target->getProceduralProperty(kVyxPropBlue));
  // Combined without masking, as the parts stand.
  return VyxInteger::Create(int32_t(uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b)));
}

VyxValue* VyxScriptColour::sMethod_getTransform(VyxValue* self, int argCount) {
  VyxCIH* target = TargetOf(self);
  if (!target || argCount > 0) return gpUndefinedValue;
  auto* made = new VyxObject();
  VyxCXForm& cxform = target->getCXForm();
  for (const TransformMember& member : kTransformMembers) {
    // A multiplier of 0.5 comes out as 50 and an offset of 1.0 as 255. The result is an Integer,
    // so a fraction of a unit is not kept.
    const float scaled = FieldOf(cxform, member) * (member.offset ? 255.0f : 100.0f);
    made->m_hash.Set(&StringPool::saConstant[member.name], VyxInteger::Create(VyxFloatToInt32(scaled)));
  }
  return made;
}

VyxValue* VyxScriptColour::sMethod_setTransform(VyxValue* self, int argCount) {
  VyxCIH* target = TargetOf(self);
  VyxValue* given = VyxNativeArgument(0, argCount);
  // The argument count is tested before `given` is examined. The type must be exactly
  // kVyxTypeObject, so a Color passed as the argument is refused.
  if (!target || argCount < 1 || given->isUndefined() || given->getVtblIndex() != kVyxTypeObject) {
    return gpUndefinedValue;
  }
  VyxNativeHash* members = given->GetNativeHashVirtual();
  VyxCXForm& cxform = target->getCXForm();
  for (const TransformMember& member : kTransformMembers) {
    const VyxValue* value = members->Lookup(&StringPool::saConstant[member.name]);
    // An absent member leaves its channel alone, so an object holding just `aa` changes nothing
    // but the alpha multiplier.
    if (!value) continue;
    // 50 for `ra` stores 0.5 and 255 for `rb` stores 1.0. Nothing is clamped: 200 percent stores
    // 2.0.
    FieldOf(cxform, member) = float(value->toInteger()) * (member.offset ? kOneOver255 : kPercent);
  }
  return gpUndefinedValue;
}
