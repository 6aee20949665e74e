// The XML classes: without an implementation every member gives its empty answer; with a fake
// node tree installed through the factory, the members forward to the nodes.

#include "uimovie/vyxxml_local.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "nativecall.h"
#include "scriptrun.h"

namespace {

using vyxtest::CallDescribed;
using vyxtest::MemberDescribed;

// A node of the fake tree: children and attributes with their walk cursors.
struct FakeNode : IVyxXmlNode {
  std::string name, value, text;
  std::vector<FakeNode*> children;
  std::vector<std::pair<const char*, const char*>> attributes;
  // The attribute and child walks keep separate positions, so one can run inside the other.
  // Starting a walk again sets its own position back to 0.
  size_t childCursor = 0, attributeCursor = 0;
  std::vector<std::string> calls;
  // Points to a flag outside the node, because the node's own fields cannot be read once it has
  // been deleted.
  bool* destroyed = nullptr;

  ~FakeNode() override {
    if (destroyed) *destroyed = true;
  }
  // Hands out the pair at the cursor and steps on; past the end it gives two null pointers, which
  // a caller takes as the end of the walk.
  VyxXmlAttribute Attribute() {
    if (attributeCursor >= attributes.size()) return {nullptr, nullptr};
    const auto& [n, v] = attributes[attributeCursor++];
    return {n, v};
  }
  VyxXmlAttribute GetFirstAttribute() override {
    attributeCursor = 0;
    return Attribute();
  }
  VyxXmlAttribute GetNextAttribute() override { return Attribute(); }
  void SetAttribute(const char* n, const char* v) override { calls.push_back(std::string("attr ") + n + "=" + v); }
  IVyxXmlNode* Child() { return childCursor < children.size() ? children[childCursor++] : nullptr; }
  IVyxXmlNode* GetFirstChildInList() override {
    childCursor = 0;
    return Child();
  }
  IVyxXmlNode* GetNextChildInList() override { return Child(); }
  // Looks at the first child without moving the cursor, so a walk in progress is not disturbed.
  IVyxXmlNode* GetFirstChild() override { return children.empty() ? nullptr : children.front(); }
  int HasChildNodes() override { return children.empty() ? 0 : 1; }
  // An empty name is reported as null, which the wrapper shows as "s:null"; the value and the text
  // are returned as they are, even when empty.
  const char* GetNodeName() override { return name.empty() ? nullptr : name.c_str(); }
  void SetNodeName(const char* n) override { name = n; }
  int GetNodeType() override { return 1; }
  const char* GetNodeValue() override { return value.c_str(); }
  void SetNodeValue(const char* v) override { value = v; }
  const char* GetXmlText() override { return text.c_str(); }
  int GetBytesTotal() override { return 321; }
  int GetLoaded() override { return 1; }
  void Load(const char* url) override { calls.push_back(std::string("load ") + url); }
};

// Factory that notes each text it is asked to parse and hands out the prepared node once. After
// that `next` is null, so a second document would get no node unless the test sets another.
struct FakeImpl : IVyxXmlImpl {
  FakeNode* next = nullptr;  // the document handed out next
  std::vector<std::string> texts;
  IVyxXmlNode* CreateDocument(const char* text, int) override {
    // A std::string cannot be built from a null pointer, so a missing text is noted under a
    // visible name.
    texts.push_back(text ? text : "(null)");
    FakeNode* made = next;
    next = nullptr;
    return made;
  }
};

// Fixture with a root movie at level 0 for scripts to store in, and a list of values whose
// references are given back at the end. Without a factory installed by the test, it exercises the
// classes' empty answers.
class XmlTest : public vyxtest::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    m_root = MakeHolder(kVyxTypeCIHMovie);
    vyxtest::SetLevel(0, m_root);
  }
  void TearDown() override {
    for (VyxValue* v : m_held) v->Release();
    m_held.clear();
    // A test's factory lives on that test's stack, so the pointer is cleared before the base class
    // shuts down.
    gpVyxXmlImpl = nullptr;
    ScriptTest::TearDown();
  }
  // Adds a reference so that a Drain inside the test does not free the value, and notes it for the
  // release in TearDown.
  template <class T>
  T* Held(T* value) {
    value->AddRef();
    m_held.push_back(value);
    return value;
  }

  VyxCIH* m_root = nullptr;
  std::vector<VyxValue*> m_held;
};

TEST_F(XmlTest, WithoutAnImplementationEveryMemberIsEmpty) {
  // "doc" is pushed first and stays under the constructor's arguments, so once NewObject has put
  // the new XML object on top, SetVariable finds both name and value. The script then assigns
  // onLoad and copies what it reads back into "mine".
  RunFrame(Load(R"(Push "doc", "<a/>", 1, "XML"
NewObject
SetVariable
PushStringGetVar "doc"
Push "onLoad", 5
SetMember
Push "mine"
PushStringGetVar "doc"
PushStringGetMember "onLoad"
SetVariable
)"),
           m_root);
  VyxValue* doc = Member(m_root, "doc");
  ASSERT_EQ(doc->getVtblIndex(), uint32_t(kVyxTypeXml));
  EXPECT_TRUE(Member(m_root, "mine")->isUndefined()) << "nothing assigned lands in the member table";
  struct Case {
    const char* member;
    const char* expected;
  };
  // The table keeps three kinds of emptiness apart: the string "null", the undefined value, and no
  // value at all. "NodeName" gives none while "nodeName" answers, so reading is strict about
  // letter case.
  for (const Case& c : {Case{"nodeName", "s:null"}, Case{"nodeValue", "s:null"}, Case{"nodeType", "(none)"},
                        Case{"childNodes", "(none)"}, Case{"firstChild", "(none)"}, Case{"contentType", "s:null"},
                        Case{"docTypeDecl", "s:null"}, Case{"loaded", "undefined"}, Case{"ignoreWhite", "undefined"},
                        Case{"status", "undefined"}, Case{"createElement", "(none)"}, Case{"NodeName", "(none)"}}) {
    EXPECT_EQ(MemberDescribed(doc, c.member), c.expected) << c.member;
  }
  EXPECT_EQ(MemberDescribed(doc, "attributes"), "[object]");
  EXPECT_EQ(CallDescribed(doc, "getBytesTotal"), "i:0");
  EXPECT_EQ(CallDescribed(doc, "load", {vyxtest::Str("a.xml")}), "undefined");
  EXPECT_EQ(CallDescribed(doc, "hasChildNodes"), "b:false");
  EXPECT_EQ(CallDescribed(doc, "toString"), "undefined");
  // A node wrapper without node.
  VyxXmlNode* node = Held(new VyxXmlNode(nullptr));
  // A wrapper without a node answers undefined here, where the document above gave no value at
  // all.
  EXPECT_EQ(MemberDescribed(node, "childNodes"), "undefined");
  EXPECT_EQ(MemberDescribed(node, "nodeType"), "undefined");
  EXPECT_EQ(CallDescribed(node, "toString"), "s:null");
  // The method objects sit in static pointers that outlive the instances, so the clean-up has to
  // null them.
  VyxXmlNode::CleanNativeFunctions();
  VyxXml::CleanNativeFunctions();
  EXPECT_EQ(VyxXmlNode::psMethod_toString, nullptr);
  EXPECT_EQ(VyxXml::psMethod_load, nullptr);
}

TEST_F(XmlTest, MembersForwardToTheInstalledNodes) {
  FakeImpl impl;
  gpVyxXmlImpl = &impl;
  // The document is on the heap because the XML object deletes it. The child and the leaf are on
  // the stack, which holds only as long as the wrappers do not delete their nodes.
  auto* document = new FakeNode();
  bool destroyed = false;
  document->destroyed = &destroyed;
  FakeNode child, leaf;
  child.name = "item";
  child.text = "<item/>";
  child.children = {&leaf};
  child.attributes = {{"id", "7"}, {"skip", nullptr}, {"late", "x"}};
  document->children = {&child};
  document->text = "<doc/>";
  // Must be set before the VyxXml is made, since its constructor already asks the factory for the
  // document.
  impl.next = document;

  VyxXml* doc = Held(new VyxXml(vyxtest::Str("<doc/>")));
  EXPECT_EQ(impl.texts, std::vector<std::string>{"<doc/>"});
  EXPECT_EQ(MemberDescribed(doc, "loaded"), "b:true");
  EXPECT_EQ(CallDescribed(doc, "getBytesTotal"), "i:321");
  CallDescribed(doc, "load", {vyxtest::Str("menu.xml")});
  // A number is no address to load: the call is dropped, and the log below holds just the first
  // one.
  CallDescribed(doc, "load", {vyxtest::Int(3)});
  EXPECT_EQ(document->calls, std::vector<std::string>{"load menu.xml"});
  // On a document, hasChildNodes and toString answer as if there were nothing.
  EXPECT_EQ(CallDescribed(doc, "hasChildNodes"), "b:false");
  EXPECT_EQ(CallDescribed(doc, "toString"), "undefined");

  const QelStringC childNodes("childNodes");
  VyxValue* children = doc->objectMemberLookup(doc, &childNodes);
  ASSERT_EQ(children->getVtblIndex(), uint32_t(kVyxTypeArray));
  // Keeps the array, and with it the wrapper in `item`, alive until the release near the end.
  children->AddRef();
  ASSERT_EQ(static_cast<VyxArray*>(children)->getLength(), 1);
  auto* item = static_cast<VyxXmlNode*>(static_cast<VyxArray*>(children)->get(0));
  EXPECT_EQ(item->getNode(), &child);
  EXPECT_EQ(MemberDescribed(item, "nodeName"), "s:item");
  EXPECT_EQ(MemberDescribed(item, "nodeType"), "i:1");
  EXPECT_EQ(CallDescribed(item, "hasChildNodes"), "b:true");
  EXPECT_EQ(CallDescribed(item, "toString"), "s:<item/>");
  // A node without children has an empty array of them.
  auto* leafWrapper = Held(new VyxXmlNode(&leaf));
  EXPECT_EQ(MemberDescribed(leafWrapper, "childNodes"), "[]");
  EXPECT_EQ(MemberDescribed(leafWrapper, "nodeName"), "s:null");

  // The attribute walk ends at the pair without value: "late" is never shown.
  const QelStringC attributesName("attributes");
  // The object is filled by walking the node's attributes: "id" is stored, then the null value of
  // "skip" ends the walk.
  VyxValue* attributes = item->objectMemberLookup(item, &attributesName);
  attributes->AddRef();
  EXPECT_EQ(vyxtest::Described(Member(attributes, "id")), "s:7");
  EXPECT_EQ(Member(attributes, "late"), nullptr);
  const QelStringC color("color");
  // A string set here is forwarded to the node. The number after it also returns 1 but reaches
  // nothing, and neither is kept in the object's own member table.
  EXPECT_EQ(attributes->objectMemberSet(attributes, &color, vyxtest::Str("red")), 1);
  EXPECT_EQ(attributes->objectMemberSet(attributes, &color, vyxtest::Int(1)), 1);
  EXPECT_EQ(child.calls, std::vector<std::string>{"attr color=red"});
  EXPECT_EQ(Member(attributes, "color"), nullptr);

  // NodeName in any letter case sets the name; a number is discarded; the document takes none.
  const QelStringC upper("NODENAME");
  // Writing ignores letter case although reading does not, as the lookup of the same spelling
  // further down shows.
  EXPECT_EQ(item->objectMemberSet(item, &upper, vyxtest::Str("entry")), 1);
  EXPECT_EQ(child.name, "entry");
  EXPECT_EQ(item->objectMemberSet(item, &upper, vyxtest::Int(4)), 1);
  EXPECT_EQ(child.name, "entry");
  EXPECT_EQ(MemberDescribed(item, "NODENAME"), "(none)");
  const QelStringC nodeName("nodeName");
  // The set reports 1 on a document too, so the return value does not tell whether a name was
  // stored.
  EXPECT_EQ(doc->objectMemberSet(doc, &nodeName, vyxtest::Str("root")), 1);
  EXPECT_EQ(document->name, "");

  attributes->Release();
  children->Release();
  VyxActionInterpreter::Drain();
  // Called directly because the fixture still holds a reference to the object, and the flag must
  // be read while this test's variables exist.
  doc->PreDestroy();
  EXPECT_TRUE(destroyed) << "the document goes with its XML object";
}

}  // namespace
