/*
 * Holds one document at a time in a buffer shared by the whole file: Allocate provides it and
 * EndResource passes it to the installed reader, then frees it. The reader must copy whatever it
 * wants to keep.
 */
#include "loading/resourcemanager/filetypexml.h"

#include <new>

#include "corelib/sysprint.h"
#include "system/alloc.h"

namespace Loading::ResourceManager {

namespace {
FileTypeXML* s_xmlType = nullptr;
FileTypeXML::DocumentReader s_reader = nullptr;
// The document being received.
char* s_buffer = nullptr;
uint32_t s_size = 0;
}  // namespace

FileTypeXML::FileTypeXML() { Velmora::ResourceManager::Register(*this, Id("FileTypeXML")); }

void FileTypeXML::InitClass() {
  if (!s_xmlType) s_xmlType = new (std::nothrow) FileTypeXML();
}

FileTypeXML* FileTypeXML::GetSingleton() { return s_xmlType; }

void FileTypeXML::SetDocumentReader(DocumentReader reader) { s_reader = reader; }

void FileTypeXML::Notify(const Id&, const NotifyParams& params) {
  SysPrintMsg("FileTypeXML::Notify() Number of ASO Files coming in: '%d' \n", params.count);
}

void* FileTypeXML::Allocate(const Id&, int, int size) {
  ZNK_free(s_buffer);  // a second document in one resource replaces the first
  s_buffer = static_cast<char*>(ZNK_allocalign("xmldata", uint32_t(size), 16, 0));
  // When the allocation fails, the size drops to 0 with the null buffer, and EndResource then
  // returns early.
  s_size = s_buffer ? uint32_t(size) : 0;
  return s_buffer;
}

void FileTypeXML::EndResource(const Id&, int) {
  if (!s_buffer) return;
  if (s_reader) {
    s_reader(s_buffer, s_size);
  } else {
    SysPrintMsg("FileTypeXML: a document arrived with no XML reader to parse it\n");
  }
  ZNK_free(s_buffer);
  // Must be cleared, since the next Allocate frees this pointer first and would otherwise free the
  // same block twice.
  s_buffer = nullptr;
  s_size = 0;
}

}  // namespace Loading::ResourceManager
