#pragma once
// XML documents carried in a resource stream: received whole into one buffer and parsed with
// the game parser when their resource ends.

#include <cstdint>

#include "loading/resourcemanager/defaulttype.h"

namespace Loading::ResourceManager {

class FileTypeXML : public Velmora::ResourceManager::Handler {
 public:
  // Creates the singleton once; it registers "FileTypeXML".
  static void InitClass();
  static FileTypeXML* GetSingleton();

  // What parses a received document (the XML reader's Xml::BufferReader as one final piece;
  // set by the XML module when it starts).
  using DocumentReader = void (*)(const char* buffer, uint32_t size);
  static void SetDocumentReader(DocumentReader reader);

  void Notify(const Id& type, const NotifyParams& params) override;
  bool DoesAllocate() const override { return true; }
  void* Allocate(const Id& type, int id, int size) override;
  bool ProcessData(const Id&, int, const ProcessParams&) override { return true; }
  bool BeginResource(const Id&, int) override { return true; }
  void ProcessField(const Id&, int, const Field&) override {}
  // Parses the document received, then frees it.
  void EndResource(const Id& type, int id) override;

 private:
  FileTypeXML();
};

}  // namespace Loading::ResourceManager
