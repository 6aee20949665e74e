// The relocation-table resource: its archive arrives in pieces into a block of the virtual-memory
// heap, recorded in the handler's registry section, and becomes the archive the fix-ups link
// with; a level stream's meshes are fixed up with it and it goes after the fix-ups.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game_logic/levelload.h"
#include "loading/resourcemanager/streaminstance.h"
#include "meshfixture.h"
#include "system/registry.h"
#include "system/vmheap.h"
#include "testing/memorystreamfile.h"
#include "writers/resourcestream.h"

namespace {

using meshtest::CutModel;
using meshtest::MeshTest;
using meshtest::Placed;
using Id = Velmora::ResourceManager::Id;
using Params = Velmora::ResourceManager::ProcessParams;

// Runs the level load's fix-up phase of that name; false when there is none.
bool RunFixupPhase(const char* name) {
  for (const FixupCallback& phase : g_FixupCallbacks) {
    if (phase.m_name && std::strcmp(phase.m_name, name) == 0 && phase.m_function) {
      phase.m_function();
      return true;
    }
  }
  return false;
}

class RelocationTable : public MeshTest {
 protected:
  void SetUp() override {
    MeshTest::SetUp();
    ASSERT_NE(VirtualMemory::GetSingleton().GetMemClass(), 0u);
    m_handler = CStaticMesh::sFileTypeRelocationTableHandler;
    ASSERT_NE(m_handler, nullptr);
    ASSERT_NE(m_handler->GetSection(), nullptr);
  }
  CStaticMesh::FileTypeRelocationTable* m_handler = nullptr;
  const Id m_type{"FileTypeRelocationTable"};
};

TEST_F(RelocationTable, TheArchiveArrivesInPiecesAndBecomesTheMeshArchive) {
  const std::vector<uint8_t> archive = tools::WriteRtcArchive({{4, {1, 2, 3, 4, 5}}, {9, {6, 7}}});
  const int size = int(archive.size());
  const int key = 0x1234;
  EXPECT_TRUE(m_handler->BeginResource(m_type, key));
  EXPECT_FALSE(m_handler->DoesAllocate());
  ASSERT_TRUE(m_handler->BeginData(m_type, key, size));
  System::Registry::Entry* entry = m_handler->GetSection()->Find(uint32_t(key));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->value[0], m_type.GetValue());
  EXPECT_EQ(entry->value[2], uint32_t(size));
  EXPECT_GE(entry->value[1], VirtualMemory::kVirtualBase);

  // A refused entry: the key is taken while its data arrives.
  EXPECT_FALSE(m_handler->BeginData(m_type, key, 64));
  // Pieces that end past the block, or start before it, are refused; the block is untouched.
  const std::vector<uint8_t> junk(size + 8, 0xEE);
  EXPECT_FALSE(m_handler->ProcessData(m_type, key, Params{junk.data(), 8, size + 8, 0}));
  EXPECT_FALSE(m_handler->ProcessData(m_type, key, Params{junk.data(), 8, 4, 0}));
  EXPECT_FALSE(m_handler->ProcessData(m_type, key, Params{junk.data(), -1, 4, 0}));
  EXPECT_FALSE(m_handler->ProcessData(m_type, key + 1, Params{junk.data(), 4, 4, 0}));  // no entry

  const int half = size / 2;
  EXPECT_TRUE(m_handler->ProcessData(m_type, key, Params{archive.data(), half, half, size - half}));
  EXPECT_TRUE(m_handler->ProcessData(m_type, key, Params{archive.data() + half, size - half, size, 0}));
  m_handler->EndData(m_type, key);
  m_handler->EndResource(m_type, key);
  EXPECT_EQ(m_handler->GetSection()->Find(uint32_t(key)), nullptr);
  EXPECT_TRUE(CStaticMesh::sRTCFile.HasBuffer());

  CRtcFile::RelocationTable table;
  table.key = 4;
  ASSERT_TRUE(CStaticMesh::sRTCFile.GetRelocationTable(table));
  EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(table.data), static_cast<uint8_t*>(table.data) + table.size),
            (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  CStaticMesh::UnloadRelocationFile();
  EXPECT_FALSE(CStaticMesh::sRTCFile.HasBuffer());
  EXPECT_FALSE(CStaticMesh::sRTCFile.GetRelocationTable(table));
}

TEST_F(RelocationTable, ALevelStreamsMeshesAreFixedUpAndItsArchiveUnloadedAfterwards) {
  tools::StaticMeshDesc desc;
  desc.models[0] = CutModel(11);
  desc.models[1] = CutModel(12, 3.0f);
  const tools::WrittenStaticMesh written = tools::WriteStaticMesh(desc);
  ASSERT_EQ(written.relocation.size(), 2u);
  const std::vector<uint8_t> stream =
      tools::WriteResourceStream({tools::RelocationTableResource(0x51, tools::WriteRtcArchive(written.relocation))});

  MemoryStreamFile file(stream);
  Velmora::ResourceManager::StreamInstance* s = Velmora::ResourceManager::ProcessStream(file);
  for (int i = 0; i < 1000 && !Velmora::ResourceManager::IsComplete(*s); ++i) Velmora::ResourceManager::ReadStream(*s);
  ASSERT_TRUE(Velmora::ResourceManager::IsComplete(*s));
  EXPECT_FALSE(Velmora::ResourceManager::HasFailed(*s));
  Velmora::ResourceManager::Terminate(*s);
  ASSERT_TRUE(CStaticMesh::sRTCFile.HasBuffer());

  // Each model's image holds only its data sections: it links only with its relocation block.
  Placed record(written.record);
  {
    CStaticMesh mesh(record.record(), record.size());
    ASSERT_NE(mesh.GetModel(0), nullptr);
    ASSERT_NE(mesh.GetModel(1), nullptr);
    // The level load's own phase unloads the archive once the meshes are fixed up.
    ASSERT_TRUE(RunFixupPhase("Unload Relocation"));
    EXPECT_FALSE(CStaticMesh::sRTCFile.HasBuffer());
    // The models stay usable once the tables are gone.
    CStaticMesh second(record.record(), record.size());
    EXPECT_EQ(second.GetModel(1), mesh.GetModel(1));
    EXPECT_FLOAT_EQ(mesh.GetModel(1)->m_sphereRadius.get(), 3.0f);
  }
  EXPECT_EQ(meshtest::gModelsDestroyed, 2);

  // Without the archive a cut image cannot link: no model.
  Placed late(written.record);
  CStaticMesh orphan(late.record(), late.size());
  EXPECT_EQ(orphan.GetModel(0), nullptr);
}

}  // namespace
