#pragma once
// VyxScriptColour: the Color object (type 26). It holds one placed sprite, text field or loaded
// movie as its target and reads and changes that target's colour transform: setRGB and getRGB
// through the target's procedural red, green and blue offsets, setTransform and getTransform on
// the transform itself (multipliers in percent, offsets in 0-255 units). Without a target every
// method gives undefined and changes nothing.

#include "uimovie/vyxobject_local.h"

class VyxCIH;
class VyxNativeFunction;

class VyxScriptColour final : public VyxObject {
 public:
  // Keeps `candidate` as target, with a reference, only when it is a defined sprite (13), text
  // field (15) or loaded-movie (18) holder; any other value (or null) leaves no target.
  explicit VyxScriptColour(VyxValue* candidate);

  // setRGB, getRGB, getTransform and setTransform in any letter case; null for other names.
  VyxValue* objectMemberLookup(VyxValue* self, const QelStringC* name) override;
  // Releases the target (its reference is held until here).
  void DestroyGCPointers() override;
  void RegisterReferences() override;

  VyxCIH* getTarget() const { return m_target; }

  // Releases the method objects (the value system's shutdown).
  static void CleanNativeFunctions();

  // Offsets from 0xRRGGBB, multipliers 0, the target then under script control; nothing without
  // an argument.
  static VyxValue* sMethod_setRGB(VyxValue* self, int argCount);
  // (red << 16) | (green << 8) | blue of the procedural offsets, as an Integer.
  static VyxValue* sMethod_getRGB(VyxValue* self, int argCount);
  // A new Object with ra, ga, ba, aa (percent) and rb, gb, bb, ab (0-255); undefined with any
  // argument.
  static VyxValue* sMethod_getTransform(VyxValue* self, int argCount);
  // Takes the members of that form present on a plain Object's own table.
  static VyxValue* sMethod_setTransform(VyxValue* self, int argCount);

  static VyxNativeFunction* psMethod_setRGB;
  static VyxNativeFunction* psMethod_getRGB;
  static VyxNativeFunction* psMethod_getTransform;
  static VyxNativeFunction* psMethod_setTransform;

 private:
  void ReleaseTarget();

  VyxCIH* m_target = nullptr;
};
