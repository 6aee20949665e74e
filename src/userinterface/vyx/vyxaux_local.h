#pragma once
// What the platform layer's files share inside the module.

#include <cstddef>
#include <cstdint>

#include "userinterface/vyx/vyxauxqelglvant.h"

// With the movie record: its rendering units linked from the ".o" member, its sample bank and
// sound table from ".asf" and ".asf_lut".
void VyxAuxLoadGeometry(VyxAuxLayerInfo* record);
void VyxAuxReleaseGeometry(VyxAuxLayerInfo* record);
void VyxAuxLoadSoundBank(VyxAuxLayerInfo* record);
void VyxAuxReleaseSoundBank(VyxAuxLayerInfo* record);

// The value of a name read as a decimal number: its leading digits; -1 without any, or when
// they pass `limit`.
int VyxAuxDecimalName(const char* name, int limit);

// Sets the shared colour variables the UI models read.
void VyxAuxSetSharedColour(const float modulator[4], const float translate[4]);

// Depth test `method` and depth writes on in every changeable render state of a unit.
void VyxAuxSetDepthMethod(void* unit, int method);
