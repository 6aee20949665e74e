/*
 * Gathers the parts of one animation graph while its resource streams in, then hands them to the
 * installed loader. BeginResource clears what the previous graph left, ProcessData and
 * ProcessField may then fill in data and name, and EndResource passes them on together. Block
 * storage and table growth are inherited from DefaultType.
 */
#include "loading/resourcemanager/filetypeanimationgraph.h"

#include <cstring>
#include <new>

#include "corelib/sysprint.h"

namespace Loading::ResourceManager {

namespace {
FileTypeAnimationGraph* s_animationGraphType = nullptr;
FileTypeAnimationGraph::GraphLoader s_loader = nullptr;
}  // namespace

FileTypeAnimationGraph::FileTypeAnimationGraph() {
  Velmora::ResourceManager::Register(*this, Id("FileTypeAnimationGraph"));
}

void FileTypeAnimationGraph::InitClass() {
  if (!s_animationGraphType) s_animationGraphType = new (std::nothrow) FileTypeAnimationGraph();
}

FileTypeAnimationGraph* FileTypeAnimationGraph::GetSingleton() { return s_animationGraphType; }

void FileTypeAnimationGraph::SetGraphLoader(GraphLoader loader) { s_loader = loader; }

void FileTypeAnimationGraph::Notify(const Id&, const NotifyParams& params) { AddToCount(params.count); }

bool FileTypeAnimationGraph::BeginResource(const Id&, int) {
  m_data = nullptr;
  m_size = 0;
  m_fileName[0] = '\0';
  return true;
}

bool FileTypeAnimationGraph::ProcessData(const Id& type, int id, const ProcessParams& params) {
  DefaultType::ProcessData(type, id, params);
  // Only the first piece sets the pointer, which must stay the start of the data. Done plus
  // remaining is the whole size: 4,096 and 6,144 give 10,240.
  if (!m_data) {
    m_data = params.data;
    m_size = uint32_t(params.done + params.remaining);
  }
  return true;
}

void FileTypeAnimationGraph::ProcessField(const Id& type, int id, const Field& field) {
  static const uint32_t s_filename = Velmora::ResourceManager::CreateID("Filename").GetValue();
  DefaultType::ProcessField(type, id, field);
  if (field.GetID() != s_filename) return;
  // strncpy writes no terminator when the name has 255 or more characters, so the last byte is set
  // by hand and longer names are cut.
  std::strncpy(m_fileName, field.GetString(), kFileNameSize - 1);
  m_fileName[kFileNameSize - 1] = '\0';
}

void FileTypeAnimationGraph::EndResource(const Id&, int) {
  if (!m_data) return;
  if (s_loader) {
    s_loader(m_data, m_size, m_fileName);
  } else {
    SysPrintMsg("FileTypeAnimationGraph: graph '%s' arrived with no animation system to load it\n", m_fileName);
  }
}

}  // namespace Loading::ResourceManager
