#pragma once
// Custom collision definitions: the boxes, spheres, capsules and convex hulls, placed in an
// object's frame and tagged with impact effects, that make up the collision of a static object
// whose shape is not one plain primitive. They arrive in the level's resource stream as five
// resource types and live until the level shuts down; the collision instances build their
// rigid bodies from them by definition name.

#include <cstdint>
#include <memory>
#include <vector>

#include "corelib/math_quaternion.h"
#include "corelib/math_vector.h"
#include "loading/resourcemanager/resourcemanager.h"

struct CustomCollisionDefinition;

class CustomCollisionResouceHandler : public Velmora::ResourceManager::Handler {
 public:
  using Id = Velmora::ResourceManager::Id;
  using Field = Velmora::ResourceManager::Field;

  struct ShapeBase {
    virtual ~ShapeBase() = default;
    uint32_t m_definitionNameCrc = 0;
    uint32_t m_tag = 0;
    uint32_t m_impactParticle = 0;
    uint32_t m_impactSound = 0;
    uint32_t m_impactDecal = 0;
    CVector3 m_position{0.0f, 0.0f, 0.0f};
    // All zero until a rotation field arrives.
    CQuaternion m_rotation{0.0f, 0.0f, 0.0f, 0.0f};
  };
  struct BoxShape : ShapeBase {
    float m_width = 0.0f;
    float m_height = 0.0f;
    float m_length = 0.0f;
  };
  struct SphereShape : ShapeBase {
    float m_radius = 0.0f;
  };
  struct CapsuleShape : ShapeBase {
    float m_radius = 0.0f;
    float m_length = 0.0f;  // overall, caps included
  };
  struct ConvexHullShape : ShapeBase {
    // The counts the stream announced; entries past them are dropped.
    int32_t m_vertexRoom = 0;
    int32_t m_planeRoom = 0;
    std::vector<CVector4> m_vertices;  // (x, y, z, 0)
    std::vector<CVector4> m_planes;    // (a, b, c, -d)
  };

  enum Kind : int { KIND_DEFINITION, KIND_BOX, KIND_SPHERE, KIND_CAPSULE, KIND_CONVEX_HULL, KIND_COUNT };

  // Registers itself for the five resource types.
  CustomCollisionResouceHandler();
  ~CustomCollisionResouceHandler() override;

  bool BeginResource(const Id& type, int id) override;
  void ProcessField(const Id& type, int id, const Field& field) override;
  void EndResource(const Id& type, int id) override;
  void Notify(const Id& type, const Velmora::ResourceManager::NotifyParams& params) override;

  // The first ended definition with that name, or null.
  CustomCollisionDefinition* GetDefinitionByNameCrc(uint32_t crc) const;
  // Drops every table.
  void Reset();

 private:
  // One resource type's records. Records sit behind pointers so that the definitions' shape
  // lists stay valid however the table grows.
  template <class Record>
  struct Table {
    int32_t room = 0;  // the count announced by Notify
    std::vector<std::unique_ptr<Record>> records;
  };

  bool Append(Kind kind);
  ShapeBase* LastShape(Kind kind) const;
  bool ProcessShapeField(Kind kind, ShapeBase& shape, const Field& field);
  void ProcessDefinitionField(CustomCollisionDefinition& definition, const Field& field);
  void LinkShape(Kind kind, ShapeBase& shape);

  std::unique_ptr<Table<CustomCollisionDefinition>> m_definitions;
  std::unique_ptr<Table<ShapeBase>> m_shapes[KIND_COUNT];  // [KIND_BOX..KIND_CONVEX_HULL]
};

// A list of shapes of one kind; its room is set by the definition's count field, shapes past it
// are dropped.
struct CustomCollisionShapeList {
  int32_t room = 0;
  std::vector<CustomCollisionResouceHandler::ShapeBase*> shapes;
  int32_t GetCount() const { return int32_t(shapes.size()); }
};

struct CustomCollisionDefinition {
  uint32_t m_nameCrc = 0;  // set when its resource ends
  bool m_ended = false;    // only ended definitions are found by name
  CustomCollisionShapeList m_boxes;
  CustomCollisionShapeList m_spheres;
  CustomCollisionShapeList m_capsules;
  CustomCollisionShapeList m_convexHulls;
};

// Surface sound names (by CRC) to surface sound numbers.
struct CrcToEnumLookup {
  struct Entry {
    uint32_t crc;
    int32_t value;
  };
  static constexpr int s_numEntries = 29;
  static Entry s_soundEntries[s_numEntries];
  static int ComparisonFunc(const void* a, const void* b);
  // The number for a name CRC; 0 when it is none of the rows.
  static int32_t Find(uint32_t crc);
};

extern CustomCollisionResouceHandler* g_pCustomCollisionResourceHandler;

namespace Physics::StaticObject {

class CollisionDefinition {
 public:
  // Creates the one handler unless it exists.
  static void InitClass();
  // Empties the handler's tables.
  static void Shutdown();
};

}  // namespace Physics::StaticObject
