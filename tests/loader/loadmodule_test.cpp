// Loading the next program of the start chain: good headers hand over to the host program that
// stands for the file; bad headers, a file not on the disc and unknown names are refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "corelib/byteorder.h"
#include "loader/elfheader.h"
#include "loader/loader_host.h"
#include "loader/qrvloader.h"
#include "platform/dvd/dvd_host.h"
#include "platform/os/persistent.h"
#include "system/gc/discdrive.h"
#include "testing/tempdisc.h"
#include "writers/elf32.h"

namespace fs = std::filesystem;

namespace {

// What RecordExec saw last. SetUp clears only the count, so the program and arguments mean
// something only once the count is above 0.
std::string s_execProgram;
std::vector<std::string> s_execArgs;
int s_execCount = 0;

// Takes the place of starting a host program: it notes the request and reports success, so the
// test process carries on and LoadModule returns to the test.
bool RecordExec(const std::string& program, const std::vector<std::string>& args) {
  s_execProgram = program;
  s_execArgs = args;
  ++s_execCount;
  return true;
}

// Builds the well-formed file the refusal cases spoil. Both segments take more memory than they
// have file bytes (0x200 against 0x140, 0x1000 against 0x20), and the entry is the first byte of
// segment 0, so it lies just inside.
std::vector<uint8_t> GoodProgram() {
  tools::Elf32Program p;
  p.entry = 0x80006100;
  p.segments.push_back({0x80006100, 0x200, std::vector<uint8_t>(0x140, 0x60)});
  p.segments.push_back({0x80010000, 0x1000, std::vector<uint8_t>(0x20, 0x11)});
  return tools::WriteElf32(p);
}

void PatchBE32(std::vector<uint8_t>& f, size_t at, uint32_t v) { corelib::StoreBE<uint32_t>(f.data() + at, v); }
// File offset of a field in program header i, with 32 bytes to a header: Phdr(1, field) is
// ELF32_PHDRS + 32 + field.
size_t Phdr(int i, size_t field) { return tools::ELF32_PHDRS + i * 32 + field; }

// Gives each test a temporary disc, a mapped persistent block and no loader object, so that the
// first InstanceGc call in a test makes a new one.
class LoadModule : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_disc.Make("loadmodule"));
    // The block has to be mapped before a loader object is made, since making one reads and writes
    // its words. TearDown keeps the same rule by destroying the object before the block is
    // unmapped.
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    QrvLoaderHostDestroy();
    QrvLoaderHostSetExecHook(RecordExec);
    QrvLoaderHostSetHandOverArgs({"--disc", m_disc.Root().string()});
    s_execCount = 0;
  }
  void TearDown() override {
    QrvLoaderHostSetExecHook(nullptr);
    QrvLoaderHostDestroy();
    OSHostUnmapPersistent();
    m_disc.Remove();
  }
  // Writing comes before mounting, so the mounted disc holds the new file. A second call with the
  // same name puts the new bytes in the old one's place. A failed ASSERT leaves only this helper,
  // not the test that called it.
  void PutOnDisc(const char* name, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(m_disc.Write(name, bytes));
    ASSERT_TRUE(m_disc.Mount());
    DVDInit();
  }
  tools::TempDisc m_disc;
};

TEST_F(LoadModule, GoodHeadersHandOverToTheHostProgram) {
  PutOnDisc("QRV4RDVD.ELF", GoodProgram());
  QrvLoaderGc* loader = QrvLoaderGc::InstanceGc();
  EXPECT_TRUE(loader->LoadModule("QRV4RDVD.ELF"));
  ASSERT_EQ(s_execCount, 1);
  EXPECT_EQ(fs::path(s_execProgram).filename(), "qrv4rdvd");
  // These are exactly the arguments SetUp registered; the program's own name is not among them.
  EXPECT_EQ(s_execArgs, (std::vector<std::string>{"--disc", m_disc.Root().string()}));
  // The next program finds the returning flag.
  EXPECT_EQ(corelib::LoadBE<uint32_t>(g_pPersistent + QRV_PERSIST_RETURNING), QRV_RETURNING);
}

TEST_F(LoadModule, StartChainNames) {
  // Letter case and leading folders do not matter to the lookup. A name outside the start chain
  // gives an empty string, so a path such as "../../bin/sh" never becomes a host program.
  EXPECT_EQ(fs::path(QrvLoaderHostProgramFor("QRV4RDVD.ELF")).filename(), "qrv4rdvd");
  EXPECT_EQ(fs::path(QrvLoaderHostProgramFor("stubrdvd.elf")).filename(), "stubrdvd");
  EXPECT_EQ(fs::path(QrvLoaderHostProgramFor("/boot/StubRDVD.ELF")).filename(), "stubrdvd");
  EXPECT_EQ(QrvLoaderHostProgramFor("OTHER.ELF"), "");
  EXPECT_EQ(QrvLoaderHostProgramFor("../../bin/sh"), "");
}

TEST_F(LoadModule, RefusesWhatItCannotFollow) {
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> spoil;
  };
  // Each entry breaks a good file in one respect. Some values would pass a check done in 32 bits:
  // a table at 0xfffffff0 with two headers (64 bytes) would seem to end at 0x30, and segment 1 at
  // 0xfffff800 with 0x1000 bytes of memory would seem to end at 0x800.
  const Case cases[] = {
      {"not ELF", [](auto& f) { f[1] = 'X'; }},
      {"64-bit", [](auto& f) { f[4] = 2; }},
      {"little-endian", [](auto& f) { f[5] = 1; }},
      {"a relocatable file", [](auto& f) { corelib::StoreBE<uint16_t>(f.data() + tools::ELF32_TYPE, 1); }},
      {"a shared object", [](auto& f) { corelib::StoreBE<uint16_t>(f.data() + tools::ELF32_TYPE, 3); }},
      {"another processor", [](auto& f) { corelib::StoreBE<uint16_t>(f.data() + tools::ELF32_MACHINE, 62); }},
      {"no processor", [](auto& f) { corelib::StoreBE<uint16_t>(f.data() + tools::ELF32_MACHINE, 0); }},
      {"program headers of 40 bytes",
       [](auto& f) { corelib::StoreBE<uint16_t>(f.data() + tools::ELF32_PHENTSIZE, 40); }},
      {"program headers of 0 bytes", [](auto& f) { corelib::StoreBE<uint16_t>(f.data() + tools::ELF32_PHENTSIZE, 0); }},
      {"no program headers", [](auto& f) { corelib::StoreBE<uint16_t>(f.data() + tools::ELF32_PHNUM, 0); }},
      {"table past the header buffer",
       [](auto& f) {
         // The table starts at 4064, so its first header ends exactly at 4096 and the second would
         // end at 4128, 32 bytes past the buffer.
         PatchBE32(f, tools::ELF32_PHOFF, 4096 - 32);
         corelib::StoreBE<uint16_t>(f.data() + tools::ELF32_PHNUM, 2);
       }},
      {"table offset huge", [](auto& f) { PatchBE32(f, tools::ELF32_PHOFF, 0xfffffff0); }},
      {"count past the buffer", [](auto& f) { corelib::StoreBE<uint16_t>(f.data() + tools::ELF32_PHNUM, 0xffff); }},
      {"segment outside the file", [](auto& f) { PatchBE32(f, Phdr(1, tools::ELF32_P_OFFSET), 0xffffff00); }},
      {"segment running past the file",
       [](auto& f) {
         // Segment 1 has only 0x20 bytes of data in the file, so 0x800 runs past the end. The
         // memory size is set to the same 0x800, which keeps the rule that file bytes may not
         // exceed memory and leaves the file's end as the reason.
         PatchBE32(f, Phdr(1, tools::ELF32_P_FILESZ), 0x800);
         PatchBE32(f, Phdr(1, tools::ELF32_P_MEMSZ), 0x800);
       }},
      {"file bytes over memory size", [](auto& f) { PatchBE32(f, Phdr(0, tools::ELF32_P_MEMSZ), 0x100); }},
      {"segment past the address space", [](auto& f) { PatchBE32(f, Phdr(1, tools::ELF32_P_VADDR), 0xfffff800); }},
      {"entry outside the segments", [](auto& f) { PatchBE32(f, tools::ELF32_ENTRY, 0x80000000); }},
      {"file shorter than a header", [](auto& f) { f.resize(40); }},
      {"header only", [](auto& f) { f.resize(0x34); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from a fresh good file, so no damage carries over from the case before.
    std::vector<uint8_t> file = GoodProgram();
    c.spoil(file);
    PutOnDisc("QRV4RDVD.ELF", file);
    // The flag is zeroed just before the attempt, so a zero afterwards shows that a refused load
    // does not leave the block marked as returning.
    corelib::StoreBE<uint32_t>(g_pPersistent + QRV_PERSIST_RETURNING, 0);
    EXPECT_FALSE(QrvLoaderGc::InstanceGc()->LoadModule("QRV4RDVD.ELF"));
    // The count is not reset between cases, so one wrong hand-over also fails every case after it.
    EXPECT_EQ(s_execCount, 0);
    EXPECT_EQ(corelib::LoadBE<uint32_t>(g_pPersistent + QRV_PERSIST_RETURNING), 0u);
  }
}

TEST_F(LoadModule, RefusesFilesNotOnTheDiscAndOtherPrograms) {
  PutOnDisc("OTHER.ELF", GoodProgram());
  // Two different refusals: the first name belongs to the start chain but is not on the disc,
  // while the second is on the disc with good headers but has no host program.
  EXPECT_FALSE(QrvLoaderGc::InstanceGc()->LoadModule("QRV4RDVD.ELF"));
  EXPECT_FALSE(QrvLoaderGc::InstanceGc()->LoadModule("OTHER.ELF"));
  EXPECT_EQ(s_execCount, 0);
}

// A folder in the program's place stays a folder: the attempt ends at once, naming why. Only a
// drive that waits for a person (cover open, no or wrong disc) keeps the loader waiting.
TEST_F(LoadModule, EndsWhenTheProgramFileCannotBeOpened) {
  PutOnDisc("OTHER.ELF", GoodProgram());
  fs::create_directories(m_disc.Root() / "QRV4RDVD.ELF");
  ASSERT_TRUE(m_disc.Mount());
  EXPECT_FALSE(QrvLoaderGc::InstanceGc()->LoadModule("QRV4RDVD.ELF"));
  EXPECT_STREQ(QrvLoaderHostRefusal(), "it cannot be opened as a file");
  EXPECT_EQ(s_execCount, 0);

  // Being static, the counter can be used by a lambda without captures. It outlives the test, so
  // it is set to 0 again for a repeated run.
  static int waits = 0;
  waits = 0;
  DiscDriveSetWaitHook([](DiscDriveState state) {
    EXPECT_EQ(state, DISCDRIVE_COVER_OPEN);
    // The third wait closes the cover. Without this the drive would stay open and the loader would
    // go on waiting.
    if (++waits == 3) DVDHostSetDriveState(DVD_STATE_END);  // the cover is closed again
  });
  DVDHostSetDriveState(DVD_STATE_COVER_OPEN);
  EXPECT_FALSE(QrvLoaderGc::InstanceGc()->LoadModule("QRV4RDVD.ELF"));
  // The hook and the drive state belong to the whole process, so both are put back for the tests
  // that follow.
  DiscDriveSetWaitHook(nullptr);
  DVDHostSetDriveState(DVD_STATE_END);
  // The loader waited while the cover was open, then went on by itself and met the same folder, so
  // the refusal is the one given before.
  EXPECT_EQ(waits, 3);
  EXPECT_STREQ(QrvLoaderHostRefusal(), "it cannot be opened as a file");
}

// The start chain writes executables for the console's processor with 32-byte program headers;
// each other value of those fields is refused for its own reason.
TEST(ElfReadProgram, RefusesAnotherKindOfFile) {
  const struct {
    size_t field;
    uint16_t value;
    const char* why;
  } cases[] = {
      {tools::ELF32_TYPE, 1, "not an executable"},
      {tools::ELF32_MACHINE, 62, "not a program for the console's processor"},
      {tools::ELF32_PHENTSIZE, 56, "program headers not of 32 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<uint8_t> file = GoodProgram();
    // Only this one field differs from a good file, so the reason reported must belong to it.
    corelib::StoreBE<uint16_t>(file.data() + c.field, c.value);
    ElfProgram p;
    const char* why = nullptr;
    EXPECT_FALSE(ElfReadProgram(file, static_cast<uint32_t>(file.size()), p, &why));
    EXPECT_STREQ(why, c.why);
  }
}

TEST(ElfReadProgram, ReadsTheSegments) {
  const std::vector<uint8_t> file = GoodProgram();
  ElfProgram p;
  const char* why = nullptr;
  ASSERT_TRUE(ElfReadProgram(file, static_cast<uint32_t>(file.size()), p, &why)) << why;
  EXPECT_EQ(p.entry, 0x80006100u);
  ASSERT_EQ(p.count, 2u);
  EXPECT_EQ(p.segments[0].offset, 4096u);
  EXPECT_EQ(p.segments[0].filesz, 0x140u);
  // The data of segment 1 follows the 0x140 file bytes of segment 0, not its 0x200 bytes of
  // memory: 4096 + 320 = 4416.
  EXPECT_EQ(p.segments[1].offset, 4096u + 0x140u);
  EXPECT_EQ(p.segments[1].vaddr, 0x80010000u);
  EXPECT_EQ(p.segments[1].memsz, 0x1000u);
}

}  // namespace
