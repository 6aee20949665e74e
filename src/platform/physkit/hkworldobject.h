// What a world holds: world objects with a collidable and a list of integer-keyed properties.
// The program ties kit objects to its own through the properties.
#pragma once

#include "platform/physkit/hkcollidable.h"

namespace physkit {
struct ObjectImpl;
}

class hkWorld;

// A property value: an integer or an address.
class hkPropertyValue {
 public:
  hkPropertyValue() = default;
  explicit hkPropertyValue(hkUint32 value) : m_data(value) {}
  explicit hkPropertyValue(const void* ptr) : m_data(reinterpret_cast<uintptr_t>(ptr)) {}
  void setInt(hkUint32 value) { m_data = value; }
  void setPtr(const void* ptr) { m_data = reinterpret_cast<uintptr_t>(ptr); }
  hkUint32 getInt() const { return static_cast<hkUint32>(m_data); }
  void* getPtr() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(m_data)); }

 private:
  uint64_t m_data = 0;
};

enum hkWorldObjectType { HK_WORLD_OBJECT_RIGID_BODY = 0, HK_WORLD_OBJECT_PHANTOM = 1 };

class hkWorldObject : public hkReferencedObject {
 public:
  hkWorldObjectType getWorldObjectType() const { return m_objectType; }
  const hkCollidable* getCollidable() const { return &m_collidable; }
  hkCollidable* getCollidableRw() { return &m_collidable; }
  // The world the object was added to; null when in none.
  hkWorld* getWorld() const { return m_world; }

  // Adding a key that is present replaces its value.
  void addProperty(hkUint32 key, hkPropertyValue value);
  // Returns the removed value; an absent key gives 0 and changes nothing.
  hkPropertyValue removeProperty(hkUint32 key);
  bool hasProperty(hkUint32 key) const;
  // An absent key gives 0.
  hkPropertyValue getProperty(hkUint32 key) const;

  // A word of the program's, kept with the object.
  hkUlong getUserData() const { return m_userData; }
  void setUserData(hkUlong data) { m_userData = data; }

  // The simulation's object; for use inside this layer only.
  physkit::ObjectImpl* getImpl() const { return m_impl; }
  void setWorld(hkWorld* world) { m_world = world; }

 protected:
  hkWorldObject(hkWorldObjectType type, const hkShape* shape);
  ~hkWorldObject() override;
  // Takes a reference on the new shape and drops the one on the old.
  void replaceShape(const hkShape* shape);

  physkit::ObjectImpl* m_impl = nullptr;

 private:
  struct Property {
    hkUint32 m_key;
    hkPropertyValue m_value;
  };

  hkWorldObjectType m_objectType;
  hkCollidable m_collidable;
  hkWorld* m_world = nullptr;
  hkArray<Property> m_properties;
  hkUlong m_userData = 0;
};
