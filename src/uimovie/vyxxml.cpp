/*
 * Answers script reads, writes and calls on XML objects by passing them to the host node behind
 * each wrapper. A read finds the name in one index shared by nodes and documents, and its number
 * selects a method object, a new wrapper or a converted text or number. Method calls arrive at
 * static functions that recover the node from `self` by its type, so an absent node gives an empty
 * answer. Node and attributes objects borrow their node, while a document owns the one the factory
 * made and deletes it in PreDestroy.
 */
#include "uimovie/vyxxml_local.h"

#include <strings.h>

#include "uimovie/memberindex_local.h"
#include "uimovie/vyxactioninterpreter.h"
#include "uimovie/vyxarray_local.h"
#include "uimovie/vyxnativefunction_local.h"
#include "uimovie/vyxprimitives.h"
#include "uimovie/vyxstring_local.h"

// Read at each document's construction, so installing a factory later does not give existing
// documents a node.
IVyxXmlImpl* gpVyxXmlImpl = nullptr;

VyxNativeFunction* VyxXmlNode::psMethod_appendChild = nullptr;
VyxNativeFunction* VyxXmlNode::psMethod_cloneNode = nullptr;
VyxNativeFunction* VyxXmlNode::psMethod_hasChildNodes = nullptr;
VyxNativeFunction* VyxXmlNode::psMethod_insertBefore = nullptr;
VyxNativeFunction* VyxXmlNode::psMethod_removeNode = nullptr;
VyxNativeFunction* VyxXmlNode::psMethod_toString = nullptr;
VyxNativeFunction* VyxXml::psMethod_getBytesTotal = nullptr;
VyxNativeFunction* VyxXml::psMethod_getBytesLoaded = nullptr;
VyxNativeFunction* VyxXml::psMethod_load = nullptr;
VyxNativeFunction* VyxXml::psMethod_parseXml = nullptr;

namespace {

// Node members take 1 to 16 and document members start at 100. The node lookup turns away numbers
// above kToString, so a new node member has to be placed before it.
enum XmlMember : int {
  kAppendChild = 1,
  kAttributes,
  kChildNodes,
  kCloneNode,
  kFirstChild,
  kHasChildNodes,
  kInsertBefore,
  kLastChild,
  kNextSibling,
  kNodeName,
  kNodeType,
  kNodeValue,
  kParentNode,
  kPreviousSibling,
  kRemoveNode,
  kToString,
  kContentType = 100,
  kCreateElement,
  kCreateTextNode,
  kDocTypeDecl,
  kGetBytesTotal,
  kGetBytesLoaded,
  kIgnoreWhite,
  kLoad,
  kLoaded,
  kParseXml,
  kSend,
  kSendAndLoad,
  kStatus,
};

constexpr VyxMemberIndexEntry kXmlMembers[] = {
    {"appendChild", kAppendChild},
    {"attributes", kAttributes},
    {"childNodes", kChildNodes},
    {"cloneNode", kCloneNode},
    {"firstChild", kFirstChild},
    {"hasChildNodes", kHasChildNodes},
    {"insertBefore", kInsertBefore},
    {"lastChild", kLastChild},
    {"nextSibling", kNextSibling},
    {"nodeName", kNodeName},
    {"nodeType", kNodeType},
    {"nodeValue", kNodeValue},
    {"parentNode", kParentNode},
    {"previousSibling", kPreviousSibling},
    {"removeNode", kRemoveNode},
    {"toString", kToString},
    {"contentType", kContentType},
    {"createElement", kCreateElement},
    {"createTextNode", kCreateTextNode},
    {"docTypeDecl", kDocTypeDecl},
    {"getBytesTotal", kGetBytesTotal},
    {"getBytesLoaded", kGetBytesLoaded},
    {"ignoreWhite", kIgnoreWhite},
    {"load", kLoad},
    {"loaded", kLoaded},
    {"parseXml", kParseXml},
    {"send", kSend},
    {"sendAndLoad", kSendAndLoad},
    {"status", kStatus},
};
constexpr VyxMemberIndex sXmlMembers(kXmlMembers);

// objectMemberLookup picks these by position, 0 to 5, so a changed order here needs the same
// change in its switch.
const VyxMethodSlot kNodeMethods[] = {
    {&VyxXmlNode::psMethod_appendChild, VyxXmlNode::sMethod_appendChild},
    {&VyxXmlNode::psMethod_cloneNode, VyxXmlNode::sMethod_cloneNode},
    {&VyxXmlNode::psMethod_hasChildNodes, VyxXmlNode::sMethod_hasChildNodes},
    {&VyxXmlNode::psMethod_insertBefore, VyxXmlNode::sMethod_insertBefore},
    {&VyxXmlNode::psMethod_removeNode, VyxXmlNode::sMethod_removeNode},
    {&VyxXmlNode::psMethod_toString, VyxXmlNode::sMethod_toString},
};
// Picked by position too, 0 to 3, in the document's lookup.
const VyxMethodSlot kDocumentMethods[] = {
    {&VyxXml::psMethod_getBytesTotal, VyxXml::sMethod_getBytesTotal},
    {&VyxXml::psMethod_getBytesLoaded, VyxXml::sMethod_getBytesLoaded},
    {&VyxXml::psMethod_load, VyxXml::sMethod_load},
    {&VyxXml::psMethod_parseXml, VyxXml::sMethod_parseXml},
};

// The type has to match exactly: a document does not pass as kVyxTypeXmlNode, although its class
// derives from the node class.
bool IsDefinedOfType(const VyxValue* v, uint32_t type) { return v && !v->isUndefined() && v->getVtblIndex() == type; }

bool IsText(const VyxValue* v) {
  return IsDefinedOfType(v, kVyxTypeString) || IsDefinedOfType(v, kVyxTypeStringObject);
}

QelStringC TextOf(const VyxValue* v) {
  QelStringC text;
  v->toString(text);
  return text;
}

// The implementation's text as a new String; "null" for none.
VyxValue* TextValue(const char* text) { return VyxString::Create(QelStringC(text ? text : "null")); }

// Each call makes a new wrapper, so reading firstChild twice gives two objects for the same node.
VyxValue* Wrapped(IVyxXmlNode* node) { return node ? new VyxXmlNode(node) : gpUndefinedValue; }

// The node behind a wrapper of the given type called on as `self`, or null.
IVyxXmlNode* NodeOf(VyxValue* self, uint32_t type) {
  // The cast relies on callers asking only for the node or the document type, both of which are
  // VyxXmlNode objects.
  return IsDefinedOfType(self, type) ? static_cast<VyxXmlNode*>(self)->getNode() : nullptr;
}

// Without a node the result is an empty attributes object, not undefined.
VyxValue* Attributes(IVyxXmlNode* node) {
  auto* made = new VyxXmlAttributes(node);
  if (!node) return made;
  // The cursor belongs to the node, so nothing in the loop may start another attribute walk on it.
  // A null value ends the walk just as a null name does.
  for (VyxXmlAttribute a = node->GetFirstAttribute(); a.name && a.value; a = node->GetNextAttribute()) {
    const QelStringC name(a.name);
    made->m_hash.Set(&name, TextValue(a.value));
  }
  return made;
}

// Builds a new array on each read, with the children at 0, 1, 2 and so on in walk order; a node
// without children gives an empty array.
VyxValue* ChildNodes(IVyxXmlNode* node) {
  if (!node) return gpUndefinedValue;
  auto* children = new VyxArray();
  int32_t index = 0;
  // An array refuses entries from its index limit on: a walk that never ends stops there.
  for (IVyxXmlNode* child = node->GetFirstChildInList(); child; child = node->GetNextChildInList()) {
    if (!children->set(index++, new VyxXmlNode(child))) break;
  }
  return children;
}

}  // namespace

const VyxMemberIndexEntry* XmlMemberIndex::in_word_set(const char* name, unsigned int length) {
  return sXmlMembers.in_word_set(name, length);
}

// Null means the name is not a node member, while undefined means a known member that has nothing
// to show. The document's lookup goes on to its own members in both cases.
VyxValue* VyxXmlNode::objectMemberLookup(VyxValue* self, const QelStringC* name) {
  if (!self || !name) return nullptr;
  const VyxMemberIndexEntry* entry = XmlMemberIndex::in_word_set(name->c_str(), name->GetLength());
  // A document name is found in the shared index as well: "load" has number 107, above 16, and is
  // refused here.
  if (!entry || entry->number > kToString) return nullptr;
  IVyxXmlNode* n = m_node;
  switch (entry->number) {
    case kAppendChild:
      return kNodeMethods[0].Get();
    case kCloneNode:
      return kNodeMethods[1].Get();
    case kHasChildNodes:
      return kNodeMethods[2].Get();
    case kInsertBefore:
      return kNodeMethods[3].Get();
    case kRemoveNode:
      return kNodeMethods[4].Get();
    case kToString:
      return kNodeMethods[5].Get();
    case kAttributes:
      return Attributes(n);
    case kChildNodes:
      return ChildNodes(n);
    case kFirstChild:
      return n ? Wrapped(n->GetFirstChild()) : gpUndefinedValue;
    case kLastChild:
      return n ? Wrapped(n->GetLastChild()) : gpUndefinedValue;
    case kNextSibling:
      return n ? Wrapped(n->GetNextSibling()) : gpUndefinedValue;
    case kPreviousSibling:
      return n ? Wrapped(n->GetPreviousSibling()) : gpUndefinedValue;
    case kParentNode:
      return n ? Wrapped(n->GetParentNode()) : gpUndefinedValue;
    case kNodeName:
      // The name and value of an absent node read as the text "null", unlike the undefined of the
      // neighbouring members.
      return TextValue(n ? n->GetNodeName() : nullptr);
    case kNodeValue:
      return TextValue(n ? n->GetNodeValue() : nullptr);
    case kNodeType:
      return n ? VyxInteger::Create(n->GetNodeType()) : gpUndefinedValue;
    default:
      return nullptr;
  }
}

// Documents inherit this method, but the exact type test makes their assignments end here without
// effect.
int VyxXmlNode::objectMemberSet(VyxValue* self, const QelStringC* name, VyxValue* value) {
  if (!name || !IsDefinedOfType(self, kVyxTypeXmlNode) || !IsText(value) || !m_node) return 1;
  // The text is a temporary that is gone after the call, so the implementation has to copy what it
  // keeps.
  if (strcasecmp(name->c_str(), "NodeName") == 0) m_node->SetNodeName(TextOf(value).c_str());
  if (strcasecmp(name->c_str(), "NodeValue") == 0) m_node->SetNodeValue(TextOf(value).c_str());
  return 1;
}

// Documents hand out these methods too but release only their own four, so both cleaners are
// needed.
void VyxXmlNode::CleanNativeFunctions() {
  for (const VyxMethodSlot& m : kNodeMethods) m.Release();
}

VyxValue* VyxXmlNode::sMethod_appendChild(VyxValue*, int) { return gpUndefinedValue; }
VyxValue* VyxXmlNode::sMethod_cloneNode(VyxValue*, int) { return gpUndefinedValue; }
VyxValue* VyxXmlNode::sMethod_insertBefore(VyxValue*, int) { return gpUndefinedValue; }
VyxValue* VyxXmlNode::sMethod_removeNode(VyxValue*, int) { return gpUndefinedValue; }

// Gives false for a document as well, since NodeOf accepts only the plain node type here.
VyxValue* VyxXmlNode::sMethod_hasChildNodes(VyxValue* self, int) {
  IVyxXmlNode* n = NodeOf(self, kVyxTypeXmlNode);
  return VyxBoolean::Create(n && n->HasChildNodes() != 0 ? 1 : 0);
}

VyxValue* VyxXmlNode::sMethod_toString(VyxValue* self, int) {
  // Tested apart from the node so that a wrong type gives undefined, while a node wrapper without
  // a node gives the text "null".
  if (!IsDefinedOfType(self, kVyxTypeXmlNode)) return gpUndefinedValue;
  IVyxXmlNode* n = NodeOf(self, kVyxTypeXmlNode);
  return TextValue(n ? n->GetXmlText() : nullptr);
}

VyxXml::VyxXml(VyxValue* argument) : VyxXmlNode(nullptr, kVyxTypeXml) {
  if (!gpVyxXmlImpl) return;
  // Kept in a local so that the pointer passed to CreateDocument stays valid during the call.
  const QelStringC text = IsText(argument) ? TextOf(argument) : QelStringC();
  m_node = gpVyxXmlImpl->CreateDocument(IsText(argument) ? text.c_str() : nullptr, 0);
}

// Deletes the document if PreDestroy has not run yet; after an earlier run m_node is null and
// nothing happens.
VyxXml::~VyxXml() { VyxXml::PreDestroy(); }

void VyxXml::PreDestroy() {
  // The member is cleared before the delete, so the wrapper never holds a pointer to a document
  // being destroyed.
  IVyxXmlNode* document = m_node;
  m_node = nullptr;
  delete document;
}

VyxValue* VyxXml::objectMemberLookup(VyxValue* self, const QelStringC* name) {
  if (!self || !name) return nullptr;
  VyxValue* asNode = VyxXmlNode::objectMemberLookup(self, name);
  // An undefined node answer falls through: firstChild of a childless document is found again
  // below as number 5, matches no case and ends as null.
  if (asNode && !asNode->isUndefined()) return asNode;
  const VyxMemberIndexEntry* entry = XmlMemberIndex::in_word_set(name->c_str(), name->GetLength());
  if (!entry) return nullptr;
  IVyxXmlNode* d = m_node;
  switch (entry->number) {
    case kGetBytesTotal:
      return kDocumentMethods[0].Get();
    case kGetBytesLoaded:
      return kDocumentMethods[1].Get();
    case kLoad:
      return kDocumentMethods[2].Get();
    case kParseXml:
      return kDocumentMethods[3].Get();
    case kContentType:
      return TextValue(d ? d->GetContentType() : nullptr);
    case kDocTypeDecl:
      return TextValue(d ? d->GetDocTypeDecl() : nullptr);
    case kIgnoreWhite:
      return d ? VyxBoolean::Create(d->GetIgnoreWhite() != 0 ? 1 : 0) : gpUndefinedValue;
    case kLoaded:
      return d ? VyxBoolean::Create(d->GetLoaded() != 0 ? 1 : 0) : gpUndefinedValue;
    case kStatus:
      return d ? VyxInteger::Create(d->GetStatus()) : gpUndefinedValue;
    default:  // createElement, createTextNode, send, sendAndLoad; node members left undefined
      return nullptr;
  }
}

void VyxXml::CleanNativeFunctions() {
  for (const VyxMethodSlot& m : kDocumentMethods) m.Release();
}

VyxValue* VyxXml::sMethod_getBytesTotal(VyxValue* self, int) {
  IVyxXmlNode* d = NodeOf(self, kVyxTypeXml);
  return VyxInteger::Create(d ? d->GetBytesTotal() : 0);
}

VyxValue* VyxXml::sMethod_getBytesLoaded(VyxValue* self, int) {
  IVyxXmlNode* d = NodeOf(self, kVyxTypeXml);
  return VyxInteger::Create(d ? d->GetBytesLoaded() : 0);
}

// The script gets undefined whatever happens; the outcome can be read from the loaded and status
// members. A missing or non-text argument leaves the document alone.
VyxValue* VyxXml::sMethod_load(VyxValue* self, int argCount) {
  IVyxXmlNode* d = NodeOf(self, kVyxTypeXml);
  VyxValue* url = VyxNativeArgument(0, argCount);
  if (d && IsText(url)) d->Load(TextOf(url).c_str());
  return gpUndefinedValue;
}

VyxValue* VyxXml::sMethod_parseXml(VyxValue* self, int argCount) {
  IVyxXmlNode* d = NodeOf(self, kVyxTypeXml);
  VyxValue* text = VyxNativeArgument(0, argCount);
  if (d && IsText(text)) d->ParseXml(TextOf(text).c_str());
  return gpUndefinedValue;
}

// Any name is passed on, with no fixed list as for nodes. This object's own entries stay as they
// were, so the new value shows only in an attributes object read afterwards.
int VyxXmlAttributes::objectMemberSet(VyxValue* self, const QelStringC* name, VyxValue* value) {
  if (name && IsDefinedOfType(self, kVyxTypeXmlAttributes) && IsText(value) && m_node) {
    m_node->SetAttribute(name->c_str(), TextOf(value).c_str());
  }
  return 1;
}
