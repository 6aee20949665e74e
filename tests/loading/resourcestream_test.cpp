/*
 * Builds resource streams in memory, steps them through ResourceManager and compares the handler
 * calls that come out with those expected. A test registers a Recorder for a type name, has
 * WriteResourceStream make an image carrying that name's CRC, and calls ReadStream until
 * IsComplete, either itself or through RunStream or RunFile. The Recorder turns calls into lines
 * of text, and its public fields make it refuse or stall. HasFailed is read before Terminate,
 * after which the instance is not used again. Damaged images have one word changed, the tail cut
 * off or a type table that does not match the resources.
 */
#include "writers/resourcestream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "corelib/crc32.h"
#include "loading/resourcemanager/resourcemanager.h"
#include "testing/memorystreamfile.h"

namespace {

using Velmora::ResourceManager;
using Bytes = std::vector<uint8_t>;

// Streams carry a type as this number while handlers register by name, so it has to equal what
// ResourceManager::Id computes; the registration test compares the two.
uint32_t StreamCrc(const char* s) { return Qel::CRC32::CalcString(s); }

// Records every call as text; asset pieces are reassembled and checked as they come.
class Recorder : public ResourceManager::Handler {
 public:
  explicit Recorder(bool allocates) : m_allocates(allocates) {}

  bool BeginResource(const ResourceManager::Id& type, int id) override {
    Log("BeginResource", type, id);
    return !refuseResource;
  }
  bool BeginData(const ResourceManager::Id& type, int id, int size) override {
    Log("BeginData", type, id, std::to_string(size));
    // Counts down one refusal per call. With 3, the first three calls return false and the fourth
    // is accepted, which leaves four BeginData lines in the log.
    if (stallBeginData > 0) {
      --stallBeginData;
      return false;
    }
    // Only an accepted BeginData starts a new asset. The pieces counter is left alone, so it runs
    // on from one asset to the next.
    asset.clear();
    return true;
  }
  void* Allocate(const ResourceManager::Id& type, int id, int size) override {
    Log("Allocate", type, id, std::to_string(size));
    // The recorder owns the memory it hands out. The pointer holds until the next Allocate, which
    // may move the vector's storage, so one block serves one asset at a time.
    block.assign(size_t(size), 0);
    return block.data();
  }
  bool ProcessData(const ResourceManager::Id&, int, const ResourceManager::ProcessParams& p) override {
    ++pieces;
    maxPiece = std::max(maxPiece, p.size);
    EXPECT_GT(p.size, 0);
    // done already includes this piece, so done plus remaining is the size of the whole asset on
    // each call. While expectedTotal is 0 the sum is compared with itself and the check passes.
    EXPECT_EQ(p.done + p.remaining, int32_t(expectedTotal ? expectedTotal : p.done + p.remaining));
    if (m_allocates) {
      // The piece starts at done minus size: a 5-byte asset that comes in one piece has done 5 and
      // size 5, so offset 0. Data delivered from anywhere but the handler's own block fails here.
      EXPECT_EQ(p.data, block.data() + (p.done - p.size));
    }
    asset.insert(asset.end(), p.data, p.data + p.size);
    // With refuseDataAfter 1 the first piece is taken (1 > 1 is false) and the second refused (2 >
    // 1), after its bytes were added to asset. At -1 nothing is refused.
    return !(refuseDataAfter >= 0 && pieces > refuseDataAfter);
  }
  void EndData(const ResourceManager::Id& type, int id) override { Log("EndData", type, id); }
  void ProcessField(const ResourceManager::Id& type, int id, const ResourceManager::Field& f) override {
    std::string v;
    // std::to_string prints floats with six decimals, hence 1.500000 in the expected list, and an
    // array comes out as 1,2,3. Words are read as signed, which lets -9 print as it was written.
    switch (f.GetType()) {
      case tools::kStreamText:
        v = f.GetString();
        break;
      case tools::kStreamFloat:
        v = std::to_string(f.GetFloat32(0));
        break;
      default:
        for (uint32_t i = 0; i < f.GetCount(); ++i) v += (i ? "," : "") + std::to_string(f.GetInt32(i));
    }
    Log("Field", type, id, std::to_string(f.GetID()) + "=" + v);
  }
  void EndResource(const ResourceManager::Id& type, int id) override { Log("EndResource", type, id); }
  bool DoesAllocate() const override { return m_allocates; }
  void Notify(const ResourceManager::Id& type, const ResourceManager::NotifyParams& p) override {
    calls.push_back("Notify " + std::to_string(type.GetValue()) + " " + std::to_string(p.count) + " " +
                    std::to_string(p.size));
  }

  void Log(const char* what, const ResourceManager::Id& type, int id, const std::string& extra = "") {
    calls.push_back(std::string(what) + " " + std::to_string(type.GetValue()) + " " + std::to_string(id) +
                    (extra.empty() ? "" : " " + extra));
  }

  std::vector<std::string> calls;
  Bytes block, asset;
  int pieces = 0;
  int32_t maxPiece = 0;
  int32_t expectedTotal = 0;
  bool refuseResource = false;
  int stallBeginData = 0;
  int refuseDataAfter = -1;

 private:
  bool m_allocates;
};

// Runs a stream to its end; false when it needs more than `limit` steps.
bool RunStream(const Bytes& image, int busyPolls = 0, bool* failed = nullptr) {
  MemoryStreamFile file(image, busyPolls);
  ResourceManager::StreamInstance* s = ResourceManager::ProcessStream(file);
  int steps = 0;
  while (!ResourceManager::IsComplete(*s) && ++steps < 1000000) ResourceManager::ReadStream(*s);
  if (failed) *failed = ResourceManager::HasFailed(*s);
  // Both answers are taken before Terminate, which in turn has to run while the file in this frame
  // still exists. A failed stream is complete too, so true does not mean success.
  const bool done = ResourceManager::IsComplete(*s);
  ResourceManager::Terminate(*s);
  return done;
}

std::string S(uint32_t v) { return std::to_string(v); }
std::string S(const char* type) { return std::to_string(StreamCrc(type)); }

TEST(ResourceStream, HandlerSeesTheCallsInStreamOrder) {
  Recorder h(false);
  ResourceManager::Register(h, ResourceManager::Id("TestOrderType"));
  const uint32_t t = StreamCrc("TestOrderType");
  const uint32_t words[] = {1, 2, 3};
  const Bytes five = {1, 2, 3, 4, 5};
  // One type for three resources gives a single table entry with count 3. Resource 100 mixes the
  // field kinds, 101 has no fields and 102 has an asset without bytes, so the calls for the empty
  // cases are pinned as well.
  const Bytes image = tools::WriteResourceStream({
      {100,
       t,
       {tools::TextField(1, "hello"), tools::CRCField(2, 77), tools::WordsField(3, tools::kStreamCRCArray, words),
        tools::FloatField(4, 1.5f), tools::AssetField(5, five), tools::IntField(6, -9)}},
      {101, t, {}},
      {102, t, {tools::AssetField(7, {})}},
  });
  MemoryStreamFile file(image);
  ResourceManager::StreamInstance* s = ResourceManager::ProcessStream(file);
  for (int i = 0; i < 1000 && !ResourceManager::IsComplete(*s); ++i) ResourceManager::ReadStream(*s);
  EXPECT_TRUE(ResourceManager::IsComplete(*s));
  EXPECT_FALSE(ResourceManager::HasFailed(*s));
  EXPECT_EQ(ResourceManager::GetBytesRemaining(*s), 0);
  ResourceManager::Terminate(*s);
  const std::string T = S(t);
  const std::vector<std::string> expected = {
      "Notify " + T + " 3 -1",       "BeginResource " + T + " 100", "Field " + T + " 100 1=hello",
      "Field " + T + " 100 2=77",    "Field " + T + " 100 3=1,2,3", "Field " + T + " 100 4=1.500000",
      "BeginData " + T + " 100 5",   "EndData " + T + " 100",
      "Field " + T + " 100 6=-9",  // read at the multiple of 4 after the 5 asset bytes
      "EndResource " + T + " 100",   "BeginResource " + T + " 101", "EndResource " + T + " 101",
      "BeginResource " + T + " 102",
      "BeginData " + T + " 102 0",  // no ProcessData for an empty asset
      "EndData " + T + " 102",       "EndResource " + T + " 102",
  };
  EXPECT_EQ(h.calls, expected);
  EXPECT_EQ(h.pieces, 1);
}

TEST(ResourceStream, AssetsAreReassembledAcrossPieces) {
  for (bool allocates : {false, true}) {
    for (size_t size : {size_t(0), size_t(5), size_t(100000)}) {
      SCOPED_TRACE(testing::Message() << (allocates ? "allocating" : "non-allocating") << ", size " << size);
      Recorder h(allocates);
      const std::string name = "TestAssetType" + std::to_string(allocates) + "_" + std::to_string(size);
      ResourceManager::Register(h, ResourceManager::Id(name.c_str()));
      Bytes data(size);
      // i * 13 alone repeats after 256 bytes; i / 256 shifts each block by one, so byte 0 is 0 and
      // byte 256 is 1. A piece put 256 bytes off therefore shows up in the comparison.
      for (size_t i = 0; i < size; ++i) data[i] = uint8_t(i * 13 + i / 256);
      h.expectedTotal = int32_t(size);
      const Bytes image =
          tools::WriteResourceStream({{1,
                                       StreamCrc(name.c_str()),
                                       {tools::TextField(9, "a"), tools::AssetField(5, data), tools::IntField(6, 3)}}});
      ASSERT_TRUE(RunStream(image, 2));
      EXPECT_EQ(h.asset, data);
      if (allocates) {
        EXPECT_EQ(h.block, data);
      }
      EXPECT_LE(h.maxPiece, 32768);
      // Three pieces of 32768 bytes hold only 98304, so 100000 bytes need at least a fourth.
      if (size == 100000) {
        EXPECT_GE(h.pieces, 4);
      }
      EXPECT_EQ(h.calls.back(), "EndResource " + S(name.c_str()) + " 1");
      EXPECT_EQ(h.calls[h.calls.size() - 2], "Field " + S(name.c_str()) + " 1 6=3");
    }
  }
}

TEST(ResourceStream, RegistrationAndTheDefaultHandler) {
  Recorder first(false), second(false), fallback(false);
  EXPECT_TRUE(ResourceManager::Register(first, ResourceManager::Id("TestFontType")));
  EXPECT_FALSE(ResourceManager::Register(second, ResourceManager::Id("TestFontType")));  // refused
  EXPECT_TRUE(ResourceManager::Register(first, ResourceManager::Id("TestFontType")));    // already its own
  ResourceManager::RegisterDefault(fallback);
  EXPECT_EQ(ResourceManager::CreateID("TestFontType").GetValue(), StreamCrc("TestFontType"));
  EXPECT_EQ(ResourceManager::InternalId().GetValue(), StreamCrc("none"));
  // Resource 1 has a registered type and must reach first alone; nobody registered 0x12345678, so
  // resource 2 falls to the default handler.
  const Bytes image =
      tools::WriteResourceStream({{1, StreamCrc("TestFontType"), {}}, {2, 0x12345678, {tools::IntField(1, 5)}}});
  ASSERT_TRUE(RunStream(image));
  EXPECT_EQ(first.calls.size(), 3u);
  EXPECT_TRUE(second.calls.empty());
  const std::vector<std::string> expected = {
      "Notify " + S(0x12345678) + " 1 -1", "BeginResource " + S(0x12345678) + " 2", "Field " + S(0x12345678) + " 2 1=5",
      "EndResource " + S(0x12345678) + " 2"};
  EXPECT_EQ(fallback.calls, expected);
}

TEST(ResourceStream, AHandlerThatGoesAwayTakesItsRegistrationsWithIt) {
  const ResourceManager::Id type("TestGoneType");
  const ResourceManager::Id* found = nullptr;
  {
    // Registered both for its type and as the default, so the lookup after the closing brace must
    // find neither: a pointer left behind would lead into a destroyed object.
    Recorder gone(false);
    ASSERT_TRUE(ResourceManager::Register(gone, type));
    ResourceManager::RegisterDefault(gone);
    EXPECT_EQ(ResourceManager::FindHandler(type.GetValue(), found), &gone);
  }
  EXPECT_EQ(ResourceManager::FindHandler(type.GetValue(), found), nullptr);  // neither its own nor the default
  Recorder next(false);
  EXPECT_TRUE(ResourceManager::Register(next, type));
  ResourceManager::Unregister(next);
  EXPECT_EQ(ResourceManager::FindHandler(type.GetValue(), found), nullptr);
}

TEST(ResourceStream, CountsOfZeroCompleteAfterTheTable) {
  Recorder h(false);
  ResourceManager::Register(h, ResourceManager::Id("TestEmptyType"));
  // The same type stands in the table twice. Each entry is announced on its own, not added up, and
  // with no resources to read the stream is complete once both are handled.
  const Bytes image =
      tools::WriteResourceStream({{StreamCrc("TestEmptyType"), 0}, {StreamCrc("TestEmptyType"), 0}}, {});
  ASSERT_TRUE(RunStream(image));
  EXPECT_EQ(h.calls, (std::vector<std::string>{"Notify " + S("TestEmptyType") + " 0 -1",
                                               "Notify " + S("TestEmptyType") + " 0 -1"}));
}

TEST(ResourceStream, RefusalsSkipWhatTheHandlerDoesNotWant) {
  Recorder h(false);
  ResourceManager::Register(h, ResourceManager::Id("TestRefuseType"));
  const uint32_t t = StreamCrc("TestRefuseType");
  // 100001 is one more than a multiple of 4, so the field behind the asset starts after three
  // padding bytes, and skipping the asset has to pass those too.
  const Bytes big(100001, 0xAB);
  const Bytes image = tools::WriteResourceStream({
      {1, t, {tools::AssetField(5, big), tools::IntField(6, 1)}},
      {2, t, {tools::AssetField(5, big), tools::IntField(6, 2)}},
  });
  // A refused resource is skipped whole.
  h.refuseResource = true;
  ASSERT_TRUE(RunStream(image));
  EXPECT_EQ(h.calls.size(), 3u);  // Notify and two BeginResource
  // A refused piece loses the rest of its asset, not the later fields.
  Recorder r(false);
  ResourceManager::Register(r, ResourceManager::Id("TestRefuseData"));
  r.refuseDataAfter = 1;
  r.stallBeginData = 3;  // the stream waits while BeginData refuses
  const Bytes image2 = tools::WriteResourceStream({
      {1, StreamCrc("TestRefuseData"), {tools::AssetField(5, big), tools::IntField(6, 1)}},
  });
  ASSERT_TRUE(RunStream(image2));
  const std::string T = S("TestRefuseData");
  // Three stalled BeginData calls and the accepted fourth, then no EndData, because the refusal
  // cut the asset short. Field 6 and EndResource still come.
  const std::vector<std::string> expected = {"Notify " + T + " 1 -1",        "BeginResource " + T + " 1",
                                             "BeginData " + T + " 1 100001", "BeginData " + T + " 1 100001",
                                             "BeginData " + T + " 1 100001", "BeginData " + T + " 1 100001",
                                             "Field " + T + " 1 6=1",        "EndResource " + T + " 1"};
  EXPECT_EQ(r.calls, expected);
  EXPECT_EQ(r.pieces, 2);
}

TEST(ResourceStream, DeviceReadsAreAlignedAndFailuresEndTheStream) {
  Recorder h(true);
  ResourceManager::Register(h, ResourceManager::Id("TestReadType"));
  Bytes data(70000, 7);
  const Bytes image = tools::WriteResourceStream(
      {{1, StreamCrc("TestReadType"), {tools::TextField(1, std::string(3000, 'x')), tools::AssetField(2, data)}},
       {2, StreamCrc("TestReadType"), {}}});
  MemoryStreamFile file(image);
  ResourceManager::StreamInstance* s = ResourceManager::ProcessStream(file);
  while (!ResourceManager::IsComplete(*s)) {
    ResourceManager::ReadStream(*s);
    // The handler hands out its own block, and a std::vector of bytes promises no 128-byte
    // alignment, so the destination has to be aligned without help from the handler.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(file.LastDest()) % 128, 0u);
    EXPECT_EQ(file.LastLength() % 128, 0u);
    EXPECT_LE(file.LastLength(), 32768u);
  }
  EXPECT_FALSE(ResourceManager::HasFailed(*s));
  // The text and the asset alone make 73000 bytes. Two reads of at most 32768 reach only 65536, so
  // a third is needed.
  EXPECT_GE(file.Reads(), 3u);
  ResourceManager::Terminate(*s);
  // A failed read: the stream completes as failed and no handler call follows.
  Recorder f(false);
  ResourceManager::Register(f, ResourceManager::Id("TestFailType"));
  const Bytes image2 = tools::WriteResourceStream({{1, StreamCrc("TestFailType"), {tools::AssetField(2, data)}}});
  MemoryStreamFile file2(image2);
  file2.FailAfter(1);
  ResourceManager::StreamInstance* s2 = ResourceManager::ProcessStream(file2);
  for (int i = 0; i < 1000 && !ResourceManager::IsComplete(*s2); ++i) ResourceManager::ReadStream(*s2);
  EXPECT_TRUE(ResourceManager::IsComplete(*s2));
  EXPECT_TRUE(ResourceManager::HasFailed(*s2));
  const size_t calls = f.calls.size();
  ResourceManager::ReadStream(*s2);
  EXPECT_EQ(f.calls.size(), calls);
  ResourceManager::Terminate(*s2);
}

TEST(ResourceStream, MalformedStreamsAreRefusedCleanly) {
  Recorder h(true);
  ResourceManager::Register(h, ResourceManager::Id("TestBadType"));
  const uint32_t t = StreamCrc("TestBadType");
  const Bytes five = {1, 2, 3, 4, 5};
  const Bytes good = tools::WriteResourceStream(
      {{1, t, {tools::TextField(1, "abc"), tools::AssetField(2, five), tools::IntField(3, 4)}}, {2, t, {}}});
  // Every cut of the stream ends it, failed, without reading outside the data.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    SCOPED_TRACE(cut);
    bool failed = false;
    ASSERT_TRUE(RunStream(Bytes(good.begin(), good.begin() + cut), 0, &failed));
    EXPECT_TRUE(failed);
  }
  // Works on a copy, so each case differs from good in one word. The highest byte goes first:
  // 40000 is 0x9C40 and is stored as 00 00 9C 40.
  auto patched = [&](size_t at, uint32_t v) {
    Bytes b = good;
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i));
    return b;
  };
  // A 24-byte header and one 8-byte table entry, shared by both resources, put the first resource
  // at byte 32. The entry's count is its second word, at 28.
  const size_t resource = 24 + 8;
  // The resource header takes 20 bytes, so the text field starts at 52 and has its size word at
  // 60. Its 12-byte header and the 4 bytes of abc with the NUL put the asset field at 68 and that
  // field's size word at 76. 0xFFFFFFF0 there would be -16 as an int.
  const size_t field = resource + 20;
  const struct {
    const char* name;
    Bytes image;
  } kBad[] = {
      {"resource smaller than its header", patched(resource + 8, 12)},
      {"field larger than the buffer", patched(field + 8, 40000)},
      {"text without a NUL", patched(field + 8, 2)},
      {"type count out of range", patched(24 + 4, 0x80000000)},
      {"asset size out of range", patched(field + 16 + 8, 0xFFFFFFF0)},
  };
  for (const auto& c : kBad) {
    SCOPED_TRACE(c.name);
    h.calls.clear();
    bool failed = false;
    ASSERT_TRUE(RunStream(c.image, 0, &failed));
    if (std::string(c.name) == "text without a NUL") {
      // Two bytes of value, no NUL among them: the text reads as empty; the stream is then
      // out of step and fails.
      ASSERT_GE(h.calls.size(), 3u);
      // Calls 0 and 1 are Notify and BeginResource. The text has to read as empty rather than run
      // on to a NUL beyond its two bytes.
      EXPECT_EQ(h.calls[2], "Field " + S(t) + " 1 1=");
    } else {
      EXPECT_TRUE(failed);
    }
  }
}

// Type-table counts that add up to more resources than the stream can hold (each needs its
// header) end the stream before a handler sums them: two counts near the int limit would
// overflow an int total.
TEST(ResourceStream, CountsBeyondTheStreamAreRefusedBeforeAnyHandlerSumsThem) {
  Recorder h(true);
  ResourceManager::Register(h, ResourceManager::Id("TestCountType"));
  const uint32_t t = StreamCrc("TestCountType");
  const std::vector<tools::StreamResource> one = {{1, t, {tools::IntField(3, 4)}}};
  const struct {
    const char* name;
    std::vector<tools::StreamType> types;
  } kCases[] = {
      {"one count beyond the stream", {{t, 0x7FFFFFFF}}},
      {"two counts whose sum overflows an int", {{t, 1}, {t, 0x7FFFFFFF}}},
      {"the sum just beyond the stream", {{t, 1}, {t, 3}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    h.calls.clear();
    bool failed = false;
    ASSERT_TRUE(RunStream(tools::WriteResourceStream(c.types, one), 0, &failed));
    EXPECT_TRUE(failed);
    for (const std::string& call : h.calls) EXPECT_EQ(call.find("BeginResource"), std::string::npos) << call;
  }
  // Covers the last case, as each turn clears the log: the count of 1 is announced, and the 3 is
  // refused before its Notify.
  EXPECT_EQ(h.calls.size(), 1u) << "only the first count was announced";
}

}  // namespace

namespace {

// A file that cannot tell its length, as one read through the file system.
class SizelessFile : public MemoryStreamFile {
 public:
  using MemoryStreamFile::MemoryStreamFile;
  uint64_t Size() const override { return kUnknownSize; }
};

// The header's size word as a crafted stream sets it.
Bytes WithSizeWord(Bytes image, uint32_t size) {
  // The size word is bytes 8 to 11 of the header, highest byte first, so the image must have at
  // least 12 bytes. The by-value parameter keeps the caller's image as it was.
  for (int i = 0; i < 4; ++i) image[8 + i] = uint8_t(size >> (24 - 8 * i));
  return image;
}

// Takes the file from the caller, where RunStream makes its own, so a test can choose the kind of
// file. Returns false if 1000 steps do not end the stream.
bool RunFile(StreamFile& file, bool* failed) {
  ResourceManager::StreamInstance* s = ResourceManager::ProcessStream(file);
  for (int i = 0; i < 1000 && !ResourceManager::IsComplete(*s); ++i) ResourceManager::ReadStream(*s);
  *failed = ResourceManager::HasFailed(*s);
  const bool done = ResourceManager::IsComplete(*s);
  ResourceManager::Terminate(*s);
  return done;
}

// A size word claiming far more than the file holds lets no handler be told a count that the
// file's own bytes could not hold (handlers make arrays of the count), whether the file tells
// its length or the first read finds the end; a stream whose counts fit is read as before.
TEST(ResourceStream, CountsAreBoundByTheFileNotByTheSizeWord) {
  Recorder h(false);
  ResourceManager::Register(h, ResourceManager::Id("TestRoomType"));
  const uint32_t t = StreamCrc("TestRoomType");
  const std::vector<tools::StreamResource> two = {{1, t, {tools::IntField(3, 4)}}, {2, t, {}}};
  const struct {
    const char* name;
    uint32_t count;
    bool fits;
  } kCases[] = {
      {"a huge count", 0x00FFFFFF, false},
      {"one more than the two the file holds room for", 3, false},
      {"the two it holds", 2, true},
  };
  for (const auto& c : kCases) {
    for (bool tellsSize : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (tellsSize ? ", size told" : ", size found by the read"));
      h.calls.clear();
      const Bytes image = WithSizeWord(tools::WriteResourceStream({{t, c.count}}, two), 0xFFFFFFFF);
      MemoryStreamFile told(image);
      SizelessFile sizeless(image);
      bool failed = false;
      ASSERT_TRUE(RunFile(tellsSize ? static_cast<StreamFile&>(told) : sizeless, &failed));
      if (c.fits) {
        EXPECT_FALSE(failed);
        ASSERT_FALSE(h.calls.empty());
        EXPECT_EQ(h.calls.front(), "Notify " + S(t) + " 2 -1");
        EXPECT_EQ(h.calls.back(), "EndResource " + S(t) + " 2");
      } else {
        EXPECT_TRUE(failed);
        // The message is evaluated only when the check fails, so front is not called on an empty
        // list.
        EXPECT_TRUE(h.calls.empty()) << h.calls.front();
      }
    }
  }
}

}  // namespace
