#pragma once
// Static meshes: rigid geometry of at most two graphics-library models, an opaque first model and
// a translucent second one drawn far to near. The data of a mesh is a StaticMesh record loaded
// in place with the level's object data; the first CStaticMesh over a record fixes it up (model
// objects linked with the level's precomputed relocation tables, material animations, attach
// nodes) and the last one to go releases the models. The relocation tables arrive in the level
// stream as a "FileTypeRelocationTable" resource, stored by this unit's resource handler.

#include <cstdint>
#include <vector>

#include "corelib/math_matrix.h"
#include "corelib/math_vector.h"
#include "corelib/memimage.h"
#include "display/drawcontext.h"
#include "display/rtcfile.h"
#include "gfx/materialanim.h"
#include "loading/resourcemanager/resourcemanager.h"

class AnimShape;
class CScreen;
namespace QelGL {
class Model;
}
namespace System::Registry {
class Section;
}

// The stored record (big-endian). Offsets count from the record's start (0 = none) until the
// fix-up turns them into addresses.
struct StaticMesh {
  struct Image {
    Ptr32<uint8_t> data;  // the model's object image
    be<uint32_t> size;
  };

  static constexpr uint32_t kHeaderSize = 0x50;
  static constexpr uint32_t kAttachNodeSize = 80;
  static constexpr uint32_t kMaterialAnimSize = 72;
  // Mesh flags.
  static constexpr uint32_t kRefractive = 1u << 0;
  static constexpr uint32_t kGlow = 1u << 1;
  static constexpr uint32_t kOwnerPrimaryBin = 1u << 2;
  static constexpr uint32_t kOwnerViewBin35 = 1u << 3;

  be<uint32_t> m_unread00;
  be<uint32_t> m_size;            // the record with everything it owns
  be<int32_t> m_instanceCount;    // 0 in the file; -1 once retired
  Ptr32<uint8_t> m_animShapes;    // u32 count, then four-character image names
  be<uint32_t> m_animShapesSize;  // 0: none
  Image m_images[2];
  Ptr32<QelGL::Model> m_models[2];  // set at fix-up
  // The loader handles of the console layout; on the host the handles are kept by the mesh
  // class, these words stay 0.
  be<uint32_t> m_loaderWords[2];
  be<int32_t> m_numAttachNodes;
  be<uint32_t> m_relocationKeys[2];
  be<uint32_t> m_unread40;
  Ptr32<uint8_t> m_materialAnims;  // u32 count n, then n offsets of 72-byte records
  be<uint32_t> m_flags;
  be<uint32_t> m_unread4C;
  // m_numAttachNodes records of 80 bytes follow: a matrix of 16 floats, the attach point's
  // name CRC, then 12 bytes.
  static constexpr uint32_t kAttachNodeIdOffset = 64;

  uint8_t* AttachNode(int32_t i) {
    return reinterpret_cast<uint8_t*>(this) + kHeaderSize + size_t(i) * kAttachNodeSize;
  }
  // The material animation table's count, 0 without a table.
  uint32_t NumMaterialAnims() const;
  uint8_t* MaterialAnimRecord(uint32_t i) const;
};
static_assert(sizeof(StaticMesh) == StaticMesh::kHeaderSize);

class CStaticMesh {
 public:
  // Stores relocation-table archives arriving in the level stream: each one goes to a block of
  // the virtual-memory heap, recorded in the handler's registry section while it arrives, and
  // becomes the archive the fix-ups link with.
  class FileTypeRelocationTable : public Velmora::ResourceManager::Handler {
   public:
    using Id = Velmora::ResourceManager::Id;
    using ProcessParams = Velmora::ResourceManager::ProcessParams;
    using Field = Velmora::ResourceManager::Field;
    static constexpr uint32_t kSectionId = 0x64490BC0;
    static constexpr uint32_t kSectionSize = 17;

    FileTypeRelocationTable();
    ~FileTypeRelocationTable() override;
    bool BeginResource(const Id& type, int id) override;
    // A block for the archive and its registry entry; false (debug print) when the registry
    // refuses the entry.
    bool BeginData(const Id& type, int id, int size) override;
    void* Allocate(const Id& type, int id, int size) override;
    // Copies the piece to its place in the block; false for a key without an entry or a piece
    // that does not lie inside its block.
    bool ProcessData(const Id& type, int id, const ProcessParams& params) override;
    void EndData(const Id& type, int id) override;
    void ProcessField(const Id& type, int id, const Field& field) override;
    // The block becomes the mesh class's relocation archive.
    void EndResource(const Id& type, int id) override;
    bool DoesAllocate() const override;
    // The slot after the base's (Notify stays the base's): the archive's release function
    // frees its block through it.
    virtual void Deallocate(void* p);

    System::Registry::Section* GetSection() const { return m_pSection; }

   private:
    System::Registry::Section* m_pSection = nullptr;
  };

  // The record's models are made from the images with the relocation archive; registers the
  // relocation handler.
  static void InitClass(CScreen* screen);
  static void RegisterAllTextures() {}
  // Level end: forgets the records' animated shapes.
  static void UnRegisterAllTextures();
  // Frees the relocation archive (after the level's fix-ups).
  static void UnloadRelocationFile();
  static void DeallocateRelocationData(void* data);
  // The draw command's work: data {mesh, computation index, -, model index}.
  static void DrawMesh(CDrawContext& context, void** data);

  static CRtcFile sRTCFile;
  static void* sRelocationData;
  static FileTypeRelocationTable* sFileTypeRelocationTableHandler;

  CStaticMesh() = default;
  // `blockSize`: bytes of the block holding the record, from the record's start.
  CStaticMesh(void* data, uint32_t blockSize) { Init(data, blockSize); }
  virtual ~CStaticMesh();
  CStaticMesh(const CStaticMesh&) = delete;
  CStaticMesh& operator=(const CStaticMesh&) = delete;

  // Binds the instance to the record, fixing the record up when it is the first. A record that
  // fails its checks, or one already retired, gets no models (debug print); the instance then
  // draws nothing.
  void Init(void* data, uint32_t blockSize);
  virtual void Update(float ticks);
  virtual void SetFrame(int) {}
  // Files the models' draw commands when the mesh is in view: the first model into the opaque
  // bin (or the glow or translucent bin by its flags), the second sorted by distance.
  virtual void Draw(const CMatrix& matrix, CDrawContext& context, int lod, unsigned flags, ERenderBins opaque,
                    ERenderBins translucent, ERenderBins glow);
  virtual void EnableLighting(bool enable) { m_bLighting = enable ? 1 : 0; }
  virtual void EnableIrradianceLighting(bool enable) { m_bIrradianceLighting = enable ? 1 : 0; }
  virtual void EnableFogging(bool enable) { m_bFogging = enable ? 1 : 0; }
  virtual bool IsLightingEnabled() const { return m_bLighting != 0; }
  virtual bool IsIrradianceLightingEnabled() const { return m_bIrradianceLighting != 0; }
  virtual bool IsFoggingEnabled() const { return m_bFogging != 0; }
  virtual int GetNumMeshes() const { return 1; }

  // Draws one model at the current command's matrix; `model` null takes the record's model of
  // data[3]'s index.
  void DrawMeshEx(CDrawContext& context, void** data, QelGL::Model* model);
  void StepMaterialAnimation(unsigned i);
  void UpdateMaterialAnimMatrices();
  void RebindAnimatedTextures();
  // The first present model's sphere centre (model space); nothing written without models.
  void GetCenter(CVector3& centre) const;
  // Half the extents of the models' combined box along each axis.
  void GetBasis(CVector3& right, CVector3& front, CVector3& up) const;
  bool _IsVisible(CDrawContext& context, const CMatrix& matrix) const;
  // The matrix (model space) of the first attach node named by the CRC, and that node's index
  // when `nodeIndex` is given; false, with both unchanged, when there is none or the instance
  // holds no checked record.
  bool FindAttachPoint(uint32_t nameCrc, CMatrix& out, int32_t* nodeIndex = nullptr) const;

  StaticMesh* GetData() const { return m_pData; }
  void* GetMeshData() const { return m_pData; }
  QelGL::Model* GetModel(int i) const;
  uint32_t GetFlags() const;
  void SetTranslucent(bool on) { m_bTranslucent = on ? 1 : 0; }
  bool IsTranslucent() const { return m_bTranslucent != 0; }
  int32_t GetLastComputationIndex(int model) const { return m_lastComputationIndex[model ? 1 : 0]; }
  const std::vector<MaterialAnimState>& GetMaterialAnimStates() const { return m_materialAnimStates; }
  // The matrix variables bound to the record's material animation i, or null.
  const std::vector<void*>* GetMaterialAnimVariables(uint32_t i) const;
  std::vector<AnimShape>* GetAnimatedShapes() const { return m_pAnimShapes; }

 private:
  void InitFixup();
  void InitAnimatedTextures();
  void InitMaterialAnimStates();
  void LoadModel(int i);
  void BindMaterialAnims();
  // The instance stops counting in its record; the last one retires it.
  void Release();
  void Retire();

  StaticMesh* m_pData = nullptr;
  int32_t m_bLighting = 1;
  int32_t m_bIrradianceLighting = 1;
  int32_t m_bFogging = 1;
  int32_t m_bTranslucent = 0;
  std::vector<AnimShape>* m_pAnimShapes = nullptr;
  int32_t m_lastComputationIndex[2] = {-1, -1};
  float m_sphereRadius[2] = {0.0f, 0.0f};
  CVector3 m_sphereCentre[2] = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
  std::vector<MaterialAnimState> m_materialAnimStates;
  bool m_bCounted = false;  // this instance counts in the record's instance count
};
