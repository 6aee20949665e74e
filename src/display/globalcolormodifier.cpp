/*
 * Holds a global colour scale and offset, resets them to the neutral pair (scale 1, offset 0) and
 * registers their addresses by name with the dynamic loader, beside a light direction.
 */
#include "display/globalcolormodifier.h"

#include "gfxlib/dynamicloader.h"

// Until InitClass both hold (0, 0, 0, 1).
CNormColor GlobalColorModifier::scale = {0.0f, 0.0f, 0.0f, 1.0f};
CNormColor GlobalColorModifier::offset = {0.0f, 0.0f, 0.0f, 1.0f};
const CNormColor GlobalColorModifier::defaultScale = {1.0f, 1.0f, 1.0f, 1.0f};
const CNormColor GlobalColorModifier::defaultOffset = {0.0f, 0.0f, 0.0f, 0.0f};
float LocalLightDirection[3] = {1.0f, 0.0f, 0.0f};

void GlobalColorModifier::SetDefaults() {
  scale = defaultScale;
  offset = defaultOffset;
}

void GlobalColorModifier::InitClass() {
  // Comes first so that the starting black scale is gone before the names are registered.
  SetDefaults();
  QelGL::DynamicLoader::RegisterVar("GlobalColorScale", &scale);
  QelGL::DynamicLoader::RegisterVar("GlobalColorOffset", &offset);
  QelGL::DynamicLoader::RegisterVar("LocalLightDirection", LocalLightDirection);
}
