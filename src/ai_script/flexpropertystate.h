#pragma once
// Handler states of level objects reach their object's properties: a root state holds the
// object's FlexProp, a nested state asks its parent.

#include "ai_script/flexprop.h"
#include "statemachine/esmstate.h"

class FlexPropertyStateRoot : public ESM::CState {
 public:
  explicit FlexPropertyStateRoot(const FlexProp& prop = FlexProp()) : m_prop(prop) {}
  virtual FlexProp GetFlexProp() const { return m_prop; }
  void SetFlexProp(const FlexProp& prop) { m_prop = prop; }

 private:
  FlexProp m_prop;
};

class FlexPropertyState : public FlexPropertyStateRoot {
 public:
  // The parent's properties; a null handle without a parent.
  FlexProp GetFlexProp() const override;
};
