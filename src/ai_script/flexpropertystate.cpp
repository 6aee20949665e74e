/*
 * Finds a nested state's properties by asking up the parent chain.
 */
#include "ai_script/flexpropertystate.h"

FlexProp FlexPropertyState::GetFlexProp() const {
  const auto* parent = dynamic_cast<const FlexPropertyStateRoot*>(GetParent());
  return parent ? parent->GetFlexProp() : FlexProp();
}
