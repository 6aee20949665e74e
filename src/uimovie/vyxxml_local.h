#pragma once
// The XML script classes. The runtime neither parses nor stores XML: a document (VyxXml, type 33)
// and every node (VyxXmlNode, type 32) wrap a node of an implementation that the host installs
// behind IVyxXmlNode, reached through the factory gpVyxXmlImpl, and forward every member to it.
// This game installs none, so documents have no node and every member gives its empty answer
// ("null" texts, undefined, false or 0). Nothing assigned to a node, a document or an attributes
// object lands in its member table.

#include "uimovie/vyxobject_local.h"

class VyxNativeFunction;

// One attribute of a node: the walk ends at a pair whose name or value is null.
struct VyxXmlAttribute {
  const char* name;
  const char* value;
};

// A node of the host's XML implementation (a document is a node too). Texts are owned by the
// implementation; the attribute and child walks are cursors kept per node. The operations keep
// this order; the ones without a use here answer nothing.
class IVyxXmlNode {
 public:
  virtual ~IVyxXmlNode() = default;
  virtual void Unused2() {}
  virtual VyxXmlAttribute GetFirstAttribute() { return {nullptr, nullptr}; }
  virtual VyxXmlAttribute GetNextAttribute() { return {nullptr, nullptr}; }
  virtual void SetAttribute(const char*, const char*) {}
  virtual IVyxXmlNode* GetFirstChildInList() { return nullptr; }
  virtual IVyxXmlNode* GetNextChildInList() { return nullptr; }
  virtual void Unused8() {}
  virtual IVyxXmlNode* GetFirstChild() { return nullptr; }
  virtual int HasChildNodes() { return 0; }
  virtual void Unused11() {}
  virtual IVyxXmlNode* GetLastChild() { return nullptr; }
  virtual IVyxXmlNode* GetNextSibling() { return nullptr; }
  virtual const char* GetNodeName() { return nullptr; }
  virtual void SetNodeName(const char*) {}
  virtual int GetNodeType() { return 0; }
  virtual const char* GetNodeValue() { return nullptr; }
  virtual void SetNodeValue(const char*) {}
  virtual IVyxXmlNode* GetParentNode() { return nullptr; }
  virtual IVyxXmlNode* GetPreviousSibling() { return nullptr; }
  virtual void Unused21() {}
  virtual const char* GetXmlText() { return nullptr; }
  virtual const char* GetContentType() { return nullptr; }
  virtual void Unused24() {}
  virtual void Unused25() {}
  virtual void Unused26() {}
  virtual const char* GetDocTypeDecl() { return nullptr; }
  virtual void Unused28() {}
  virtual int GetBytesTotal() { return 0; }
  virtual int GetBytesLoaded() { return 0; }
  virtual void Unused31() {}
  virtual int GetIgnoreWhite() { return 0; }
  virtual void Load(const char*) {}
  virtual int GetLoaded() { return 0; }
  virtual void ParseXml(const char*) {}
  virtual void Unused36() {}
  virtual void Unused37() {}
  virtual int GetStatus() { return 0; }
};

// The host's factory of documents.
class IVyxXmlImpl {
 public:
  virtual ~IVyxXmlImpl() = default;
  // A new document (owned by the caller) from `text` (null for an empty one); null when refused.
  virtual IVyxXmlNode* CreateDocument(const char* text, int flags) = 0;
};

// Null unless the host installs an implementation; this game leaves it null.
extern IVyxXmlImpl* gpVyxXmlImpl;

class VyxXmlNode : public VyxObject {
 public:
  // A wrapper that borrows `node` (null for none).
  explicit VyxXmlNode(IVyxXmlNode* node, VyxVirtualFunctionTable_Indices type = kVyxTypeXmlNode)
      : VyxObject(type, 8), m_node(node) {}

  VyxValue* objectMemberLookup(VyxValue* self, const QelStringC* name) override;
  // Always taken: only nodeName and nodeValue (any letter case) of a plain node reach the node.
  int objectMemberSet(VyxValue* self, const QelStringC* name, VyxValue* value) override;
  void PreDestroy() override { m_node = nullptr; }

  IVyxXmlNode* getNode() const { return m_node; }

  static void CleanNativeFunctions();
  // appendChild, cloneNode, insertBefore and removeNode do nothing.
  static VyxValue* sMethod_appendChild(VyxValue* self, int argCount);
  static VyxValue* sMethod_cloneNode(VyxValue* self, int argCount);
  static VyxValue* sMethod_hasChildNodes(VyxValue* self, int argCount);
  static VyxValue* sMethod_insertBefore(VyxValue* self, int argCount);
  static VyxValue* sMethod_removeNode(VyxValue* self, int argCount);
  // Undefined for a document.
  static VyxValue* sMethod_toString(VyxValue* self, int argCount);

  static VyxNativeFunction* psMethod_appendChild;
  static VyxNativeFunction* psMethod_cloneNode;
  static VyxNativeFunction* psMethod_hasChildNodes;
  static VyxNativeFunction* psMethod_insertBefore;
  static VyxNativeFunction* psMethod_removeNode;
  static VyxNativeFunction* psMethod_toString;

 protected:
  IVyxXmlNode* m_node;
  uint32_t m_reserved = 0;
};

class VyxXml final : public VyxXmlNode {
 public:
  // Asks the factory for a document from the text of `argument` when it is a defined string or
  // String object, else from nothing; no document without a factory.
  explicit VyxXml(VyxValue* argument);
  ~VyxXml() override;

  // The node members first, then the document's own.
  VyxValue* objectMemberLookup(VyxValue* self, const QelStringC* name) override;
  // Destroys the document.
  void PreDestroy() override;

  static void CleanNativeFunctions();
  static VyxValue* sMethod_getBytesTotal(VyxValue* self, int argCount);
  static VyxValue* sMethod_getBytesLoaded(VyxValue* self, int argCount);
  static VyxValue* sMethod_load(VyxValue* self, int argCount);
  static VyxValue* sMethod_parseXml(VyxValue* self, int argCount);

  static VyxNativeFunction* psMethod_getBytesTotal;
  static VyxNativeFunction* psMethod_getBytesLoaded;
  static VyxNativeFunction* psMethod_load;
  static VyxNativeFunction* psMethod_parseXml;
};

// The attributes object of a node: reading it shows the attributes it was made with; assigning a
// text sets the node's attribute.
class VyxXmlAttributes final : public VyxObject {
 public:
  explicit VyxXmlAttributes(IVyxXmlNode* node) : VyxObject(kVyxTypeXmlAttributes, 8), m_node(node) {}

  int objectMemberSet(VyxValue* self, const QelStringC* name, VyxValue* value) override;
  void PreDestroy() override { m_node = nullptr; }

 private:
  IVyxXmlNode* m_node;
};

struct XmlMemberIndex {
  static const struct VyxMemberIndexEntry* in_word_set(const char* name, unsigned int length);
};
