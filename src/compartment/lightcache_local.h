#pragma once
// The compartments' light cache: up to four lights chosen per compartment and frame, kept in
// one of 26 slots that the materials read through "Compartment::Lights".

#include <cstdint>

#include "compartment/cptimage.h"
#include "corelib/math_vector.h"

class CCompartment;

// A light as the compartments see it.
struct CompartmentLight {
  CVector3 m_position;
  float m_radius;
  CVector3 m_colour;  // 0..255 per component
  uint32_t m_priority;
};

// 255 above 255, 0 below 0, else the value.
float Clamp0to255(float v);

class CLightCache {
 public:
  static constexpr int kNumSlots = 26;

  // The materials read a block where "Compartment::Lights" points: light k is the eight floats
  // at 32 x k bytes from the block's start, so the records come first and the count after them.
  class CLightBlock {
   public:
    static constexpr int kMaxLights = 16;
    struct Light {
      float r, g, b;  // 0..255
      float radius;
      CVector3 position;
      float w;  // 1.0, not read
    };
    static_assert(sizeof(Light) == 32);
    void Reset() { m_count = 0; }
    int GetNumLights() const { return m_count; }
    // Appends a light; a full block keeps its lights.
    void AddLight(const CVector3& colour, const CVector3& position, float radius);
    const Light& Get(int i) const { return m_lights[i]; }

   private:
    Light m_lights[kMaxLights] = {};
    int m_count = 0;
  };

  struct Slot {
    CLightBlock m_block;
    const CCompartment* m_pOwner = nullptr;
  };

  static void Reset();
  // The slot of this compartment for the frame: its own when it has one, else the next free
  // one (the first call of a new frame frees them all). Null when all 26 are taken this frame:
  // that compartment draws without cached lights.
  static CLightBlock* SlotFor(const CCompartment* owner, int frame);
  static const Slot* FindSlot(const CCompartment* owner);

  static CLightBlock ms_CompartmentLights;
  static Slot ms_slots[kNumSlots];
  static int ms_iCurrSlot;
  static int ms_iLastSlot;
  static int ms_iCurrFrame;
};

// True when the light's sphere reaches the box (squared distance in the box's axes).
bool IntersectNode(const CptBox& box, const CompartmentLight& light);

// Chooses up to four of the lights for a compartment whose root box is given; returns how many
// and writes their indices in the order of their places.
int ChooseCompartmentLights(const CompartmentLight* lights, int count, const CptBox& box, int chosen[4]);
