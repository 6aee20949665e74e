// Particle definitions: what a level's resource stream says of each particle effect. A procedural
// definition describes camera-facing textured quads (smoke, sparks, flashes, dust, blood, rain), a
// mesh definition small static meshes thrown about (debris, shell casings). A definition is
// read-only once loaded; every particle system made from it points to it.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>

#include "corelib/math_vector.h"

class CStaticMesh;
class CProcParticleDef;
class CMeshParticleDef;
namespace QelGL {
class TAR;
}

class CParticleDef {
 public:
  CParticleDef() = default;
  virtual ~CParticleDef() = default;
  CParticleDef(CParticleDef&&) = default;
  CParticleDef& operator=(CParticleDef&&) = default;

  // Builds what the definition draws with; true when it has something to draw.
  virtual bool Initialize() { return false; }
  virtual bool IsValid() { return true; }
  virtual unsigned Crc() const { return 0; }
  unsigned GetId() const { return Crc(); }
  virtual void SetId(unsigned /*id*/) {}
  virtual CProcParticleDef* AsProcDef() { return nullptr; }
  virtual const CProcParticleDef* AsProcDef() const { return nullptr; }
  virtual CMeshParticleDef* AsMeshDef() { return nullptr; }
  virtual const CMeshParticleDef* AsMeshDef() const { return nullptr; }

 protected:
  uint32_t m_id = 0;  // the CRC-32 of the resource's name (the object type)
};

// How a quad faces: the camera, or turned about an axis.
enum EAxisType : int32_t { AXIS_TYPE_0 = 0, AXIS_TYPE_1 = 1, AXIS_TYPE_2 = 2 };

class CProcParticleDef : public CParticleDef {
 public:
  // Every value a procedural definition holds, as its setters left it. Times of particles and
  // systems are in seconds, UV rates in ticks per frame, alphas on 0..128.
  struct Values {
    int32_t priority = 0;
    int32_t randomSeed = 0;  // 0: a new seed for each system
    uint32_t textureAssetId = 0;
    int32_t renderType = 0;
    int32_t binOrder = 0;
    int32_t alphaClip = 0;
    int32_t alphaStart = 0, alphaStartMax = 0, alphaEnd = 0;
    int32_t colorStart[3] = {}, colorStartMax[3] = {};  // low 8 bits used
    int32_t colorEnd[3] = {}, colorEndMax[3] = {};
    bool disableFog = false;
    int32_t emitDelay = 1;  // ticks between emissions; absent in a stream, still 1
    int32_t emitRate = 1;   // absent in a stream, still 1
    float partLifetime = 0.0f;
    float partLifetimeMinRatio = 1.0f;
    float sysLifetime = 0.0f;  // 0: eternal
    CVector3 locMin{0.0f, 0.0f, 0.0f}, locMax{0.0f, 0.0f, 0.0f};
    CVector3 accel{0.0f, 0.0f, 0.0f};
    CVector3 velMin{0.0f, 0.0f, 0.0f}, velMax{0.0f, 0.0f, 0.0f};
    float endScaleX = 0.0f, endScaleY = 0.0f;  // Y 0: X applies to both
    float sizeMinWidth = 0.0f, sizeMinHeight = 0.0f, sizeMaxWidth = 0.0f, sizeMaxHeight = 0.0f;
    float pivotOffsetX = 0.0f, pivotOffsetY = 0.0f;
    float rotOffsetMin = 0.0f, rotOffsetMax = 0.0f;  // radians
    float spinMin = 0.0f, spinMax = 0.0f;            // turns per second
    float spinEndRatio = 1.0f;
    float fadeInStop = 0.0f, fadeOutStart = 0.0f;
    float depthBias = 0.0f;
    bool orientEmitter = false;
    uint32_t nameId = 0;
    int32_t indexUVType = 0;
    int32_t horizCount = 1, vertCount = 1;
    float uvAnimRate = 0.000001f;
    float uvCycleLength = 0.000001f;  // rate x horizontal x vertical count
    EAxisType axisType = AXIS_TYPE_0;
    CVector3 axis{0.0f, 0.0f, 0.0f};
    float nearClip = 0.0f, nearFade = 0.0000001f, farClip = 0.0f, farFade = 0.0f;
    // Far beyond any level: no height fade unless the fields ask for one.
    float heightMinClip = std::bit_cast<float>(0xD368D53Eu);  // -1.00001e12
    float heightMinFade = std::bit_cast<float>(0xD368D4A5u);  // -1e12
    float heightMaxFade = std::bit_cast<float>(0x5368D4A5u);  // 1e12
    float heightMaxClip = std::bit_cast<float>(0x5368D53Eu);  // 1.00001e12
    int32_t trailLength = 0;
    float trailSpace = 1.0f;  // ticks
    float noiseFreq = 4.0f, noiseAmplitude = 0.0f, noiseAmplitudeOverLife = 0.0f;
    CVector3 accelEndRatio{1.0f, 1.0f, 1.0f};
    CVector3 velEndRatio{1.0f, 1.0f, 1.0f};
    bool worldAccel = false;
    bool stateBased = false;
    bool preRoll = false;
    float fogMultiplier = 1.0f;
  };

  CProcParticleDef();
  ~CProcParticleDef() override;
  CProcParticleDef(CProcParticleDef&&) noexcept;
  CProcParticleDef& operator=(CProcParticleDef&&) noexcept;

  // The texture object from the first image of the texture asset (under the allocation id
  // "ParticleDefInit"); false when the asset is absent or holds no whole image.
  bool Initialize() override;
  // True once the texture object is built: a definition without one draws nothing.
  bool IsValid() override { return m_pTexture != nullptr; }
  unsigned Crc() const override { return m_id; }
  void SetId(unsigned id) override { SetObjectType(int(id)); }
  CProcParticleDef* AsProcDef() override { return this; }
  const CProcParticleDef* AsProcDef() const override { return this; }
  unsigned ObjectType() const { return m_id; }
  void SetObjectType(int id) { m_id = uint32_t(id); }

  const Values& Get() const { return m_values; }
  // Null when the level has no asset of that id.
  const void* GetTextureData() const { return m_pTextureData; }
  QelGL::TAR* GetTexture() const { return m_pTexture.get(); }
  // The arguments of the setters that derive one value from another, as last given: a field
  // that sets one argument passes these for the others, so the fields of one setter give the
  // same definition in any order.
  struct Authored {
    CVector3 axis{0.0f, 0.0f, 0.0f};
    float clipFade[4] = {0.0f, 0.0000001f, 0.0f, 0.0f};  // near clip, near fade, far clip, far fade
    float heightClipFade[4] = {                          // min clip, min fade, max clip, max fade
                               std::bit_cast<float>(0xD368D53Eu), std::bit_cast<float>(0xD368D4A5u),
                               std::bit_cast<float>(0x5368D53Eu), std::bit_cast<float>(0x5368D4A5u)};
  };
  const Authored& GetAuthored() const { return m_authored; }
  // min = (min width, min height, 0), max likewise; end scale Y falls back to X when 0.
  void GetParticleSize(CVector3& min, CVector3& max, float& endScaleX, float& endScaleY) const;

  void SetPriority(int priority) { m_values.priority = priority; }
  void SetTexture(uint32_t assetId, const void* data);
  void SetNameId(uint32_t id) { m_values.nameId = id; }
  void SetRenderType(int type);
  void SetBinOrder(int order);
  void SetAlpha(int start, int startMax, int end);
  void SetColorStart(int r, int g, int b);
  void SetColorStartMax(int r, int g, int b);
  void SetColorEnd(int r, int g, int b);
  void SetColorEndMax(int r, int g, int b);
  void SetDisableFog(bool disable) { m_values.disableFog = disable; }
  void SetEmitDelay(int delay);
  void SetEmitRate(int rate);
  void SetPartLifetime(float life, float minRatio);
  void SetSysLifetime(float life);
  void SetLocMin(float x, float y, float z);
  void SetLocMax(float x, float y, float z);
  void SetAccel(float x, float y, float z) { m_values.accel = CVector3(x, y, z); }
  void SetVelMin(float x, float y, float z);
  void SetVelMax(float x, float y, float z);
  void SetSizeMin(float width, float height);
  void SetSizeMax(float width, float height);
  void SetEndScaleX(float scale);
  void SetEndScaleY(float scale);
  void SetSpinMin(float spin);
  void SetSpinMax(float spin);
  void SetRotOffsetMin(float angle);
  void SetRotOffsetMax(float angle);
  void SetPivotOffsetX(float offset) { m_values.pivotOffsetX = offset; }
  void SetPivotOffsetY(float offset) { m_values.pivotOffsetY = offset; }
  void SetFadeInStop(float stop);
  void SetFadeOutStart(float start);
  void SetDepthBias(float bias) { m_values.depthBias = bias; }
  void SetOrientEmitter(bool orient) { m_values.orientEmitter = orient; }
  void SetIndexUVType(int type);
  void SetHorizCount(int count);
  void SetVertCount(int count);
  void SetUVAnimRate(float rate);
  void SetAxisType(EAxisType type, float x, float y, float z);
  void SetClipFade(float nearClip, float nearFade, float farClip, float farFade);
  void SetHeightClipFade(float minClip, float minFade, float maxClip, float maxFade);
  void SetTrailLength(int length) { m_values.trailLength = length; }
  void SetTrailSpace(float space) { m_values.trailSpace = space; }
  void SetRandomSeed(int seed) { m_values.randomSeed = seed; }
  void SetAccelEndRatio(float x, float y, float z) { m_values.accelEndRatio = CVector3(x, y, z); }
  void SetVelEndRatio(float x, float y, float z) { m_values.velEndRatio = CVector3(x, y, z); }
  void SetWorldAccel(bool world);
  void SetStateBased(bool stateBased);
  void SetPreRoll(bool preRoll) { m_values.preRoll = preRoll; }
  void SetSpinEndRatio(float ratio) { m_values.spinEndRatio = ratio; }
  void SetNoise(float amplitude, float frequency, float amplitudeOverLife);
  void SetAlphaClip(int clip);
  void SetFogMultiplier(float multiplier);

 private:
  void UpdateUVCycle();

  Values m_values;
  Authored m_authored;
  const void* m_pTextureData = nullptr;  // the shape archive in the level's asset table
  std::unique_ptr<QelGL::TAR> m_pTexture;
};

class CMeshParticleDef : public CParticleDef {
 public:
  // Times in seconds, angles in degrees (rates per second), colours on 0..255.
  struct Values {
    int32_t priority = 0;
    uint32_t meshAssetId = 0;
    uint32_t maxParticles = 0;
    float systemLife = 0.0f, systemLifeVariance = 0.0f;
    float particleLife = 0.001f, particleLifeVariance = 0.0f;  // absent in a stream, still above 0
    float emitDelay = 0.001f;                                  // absent in a stream, still above 0
    float emitRate = 0.0f;
    CVector3 startPos{0.0f, 0.0f, 0.0f};
    CVector3 startBox{0.0f, 0.0f, 0.0f};  // half extents: width (x), depth (y), height (z)
    CVector3 startDir{0.0f, 0.0f, 0.0f};
    float startDirVariance = 0.0f;
    float startSpeed = 0.0f, startSpeedVariance = 0.0f;
    CVector3 accel{0.0f, 0.0f, 0.0f};
    float drag = 0.0f;
    // start, start variance, delta, delta variance
    float yaw[4] = {}, pitch[4] = {}, roll[4] = {};
    float startScale = 0.0f, startScaleVariance = 0.0f, endScale = 0.0f, endScaleVariance = 0.0f;
    float startColor[4] = {}, endColor[4] = {};
    uint32_t nameId = 0;
  };

  CMeshParticleDef();
  ~CMeshParticleDef() override;
  CMeshParticleDef(CMeshParticleDef&&) noexcept;
  CMeshParticleDef& operator=(CMeshParticleDef&&) noexcept;

  // The static mesh over the mesh asset (one without models when the asset is absent); false.
  bool Initialize() override;
  unsigned Crc() const override { return m_id; }
  void SetId(unsigned id) override { SetObjectType(int(id)); }
  CMeshParticleDef* AsMeshDef() override { return this; }
  const CMeshParticleDef* AsMeshDef() const override { return this; }
  unsigned ObjectType() const { return m_id; }
  void SetObjectType(int id) { m_id = uint32_t(id); }

  const Values& Get() const { return m_values; }
  const void* GetMeshData() const { return m_pMeshData; }
  CStaticMesh* GetStaticMesh() const { return m_pMesh.get(); }

  void SetPriority(int priority) { m_values.priority = priority; }
  void SetMaxParticles(uint32_t count) { m_values.maxParticles = count; }
  void SetMesh(uint32_t assetId, void* data, uint32_t size);
  void SetNameId(uint32_t id) { m_values.nameId = id; }
  void SetSystemLife(float life, float variance);
  void SetParticleLife(float life, float variance);
  void SetEmission(float delay, float rate);
  void SetStartPos(float x, float y, float z) { m_values.startPos = CVector3(x, y, z); }
  void SetStartBox(float width, float height, float depth);
  void SetStartDir(float x, float y, float z, float variance);
  void SetStartSpeed(float speed, float variance);
  void SetAccel(float x, float y, float z, float drag);
  void SetYaw(float start, float startVariance, float delta, float deltaVariance);
  void SetPitch(float start, float startVariance, float delta, float deltaVariance);
  void SetRoll(float start, float startVariance, float delta, float deltaVariance);
  void SetScale(float start, float startVariance, float end, float endVariance);
  void SetStartColor(float r, float g, float b, float a);
  void SetEndColor(float r, float g, float b, float a);

 private:
  Values m_values;
  void* m_pMeshData = nullptr;  // the static-mesh record in the level's asset table
  uint32_t m_meshSize = 0;
  std::unique_ptr<CStaticMesh> m_pMesh;
};
