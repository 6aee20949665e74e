/*
 * Runs the effect graphs attached to the mixer's effect buses. MIX_createFxglobals has to come
 * first, because it sets up the per-bus arrays that the mixer state points into. MIX_initreverb
 * then parses a big-endian definition, builds a graph of connected filter nodes, checks it and
 * links it to its bus. From then on the mixer's fxadd hook pulls each active bus's graphs from
 * their output heads back to their sources, which read the bus input, and adds the results to the
 * output mix. MIX_restorereverb removes one graph, and MIX_destroyFxglobals frees whatever is
 * left.
 */
#include "audiolib/mixfx.h"

#include <cstring>
#include <initializer_list>

#include "audiolib/sndmem.h"
#include "corelib/bytereader.h"
#include "corelib/sysprint.h"

namespace {

// 160 floats of 4 bytes make 640 bytes; a shorter slice uses only the front of the buffer.
constexpr int kBusInputBytes = MIX_SLICEFRAMES * int(sizeof(float));

// bytes is the whole file record, type and head bytes included; statebytes is what CreateModule
// allocates. The table is indexed by the type byte, so its order must follow the MIXFXMOD values.
struct ModuleSize {
  int bytes;
  int statebytes;
};

// Record and filter-state sizes by module type.
constexpr ModuleSize kModuleSizes[MIXFXMOD_TYPES] = {
    {4, int(sizeof(SRCSTATE))},   {8, int(sizeof(LPFRCSTATE))}, {4, int(sizeof(LPFSTATE))},
    {4, int(sizeof(HPFSTATE))},   {8, int(sizeof(BPFSTATE))},   {8, int(sizeof(RESONSTATE))},
    {4, int(sizeof(AMPLFSTATE))}, {8, int(sizeof(ECHOSTATE))},  {4, int(sizeof(MIXERSTATE))},
    {4, int(sizeof(SPLITSTATE))},
};

// mapchannel[structure channels - 1][output channels - 1][head - 1]: the output slot (channel + 1)
// a structure's head feeds on that output layout; 0 drops it.
constexpr uint8_t kMapChannel[6][6][6] = {
    {{1}, {1}, {1}, {1}, {1}, {1}},
    {{}, {1, 2}, {1, 3}, {1, 3}, {1, 4}, {1, 4}},
    {{}, {}, {1, 2, 3}, {1, 0, 3}, {2, 1, 4}, {2, 1, 4}},
    {{}, {}, {}, {1, 2, 3, 4}, {1, 3, 4, 5}, {1, 3, 4, 5}},
    {{}, {}, {}, {}, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}},
    {{}, {}, {}, {}, {}, {1, 2, 3, 4, 5, 6}},
};

// tablecopyto[structure channels - 1][output channels - 1][channel]: bit d set when output
// channel d also receives that channel's effect output.
constexpr uint8_t Bits(std::initializer_list<int> channels) {
  uint8_t m = 0;
  for (int c : channels) m = uint8_t(m | (1 << c));
  return m;
}
// A copy target has a higher index than its source channel, so one upward walk over the channels
// meets the source first. With two structure channels on four outputs, channel 0 also feeds 1 and
// channel 2 also feeds 3, which matches heads in slots 1 and 3 of kMapChannel.
constexpr uint8_t kCopyTo[6][6][6] = {
    {{}, {Bits({1})}, {Bits({1, 2})}, {Bits({1, 2, 3})}, {Bits({1, 2, 3, 4})}, {Bits({1, 2, 3, 4, 5})}},
    {{}, {}, {Bits({1})}, {Bits({1}), 0, Bits({3})}, {Bits({1, 2}), 0, 0, Bits({4})}, {Bits({1, 2}), 0, 0, Bits({4})}},
    {{}, {}, {}, {Bits({1}), 0, Bits({3})}, {0, Bits({2}), 0, Bits({4})}, {0, Bits({2}), 0, Bits({4})}},
    {{}, {}, {}, {}, {Bits({1})}, {Bits({1})}},
    {},
    {},
};

struct FxGlobals {
  bool created = false;
  BUSNODE_INSTANCE** busnodelist = nullptr;  // per bus, newest first
  // The single allocation behind busnodelist and the mixer's pwetbuf, stoppedvoiceaccwet and
  // wetbusactive; none of those four may be freed by itself.
  void* block = nullptr;
};
FxGlobals g_fx;

// A module of the chosen structure as the file gives it.
struct ModuleRecord {
  uint8_t type;
  // Counted from 1, with 0 for no head. A splitter packs two heads into the byte, one per nibble:
  // 0x21 names heads 1 and 2.
  uint8_t head;
  int16_t value[3];
};

struct Connection {
  // node1 produces and node2 consumes; both are zero-based indexes into Definition::module, while
  // the ports count from 1.
  uint32_t node1;
  uint32_t node2;
  uint8_t output;
  uint8_t input;
};

// The chosen structure: where its records start and what they hold.
struct Definition {
  MIXFXFILTHEADER header;
  int channels;  // of the chosen structure
  int modules;
  int connections;
  ModuleRecord* module;  // work arrays from the library heap
  Connection* connection;
};

bool Refuse(const char* why) {
  SysPrintMsg("MIXFX: effect definition refused: %s\n", why);
  return false;
}

bool ReadHeader(corelib::ByteReader& r, MIXFXFILTHEADER& h) {
  r.ReadBytes(h.id, 2);
  h.ver = r.U8();
  h.pad1 = r.U8();
  h.totalfilesize = r.U32BE();
  for (int32_t& n : h.numfiltersstruct) n = int32_t(r.U32BE());
  for (int32_t& n : h.numconnectsstruct) n = int32_t(r.U32BE());
  return r.Ok();
}

// The structure for `outputs` channels if it has modules, else the largest smaller one that has;
// 0 when none has.
int ChooseStructure(const MIXFXFILTHEADER& h, int outputs) {
  // Tests for nonzero, so a negative count is chosen too and is refused later by ReadDefinition.
  // With six outputs and modules only in structures 1 and 2, the result is 2.
  for (int s = outputs; s >= 1; --s) {
    if (h.numfiltersstruct[s - 1] != 0) return s;
  }
  return 0;
}

// Structures lie back to back and module records vary in length, so reaching a later structure
// means walking each record of the earlier ones.
bool SkipStructure(corelib::ByteReader& r, int32_t modules, int32_t connections) {
  if (modules < 0 || connections < 0) return Refuse("negative count");
  for (int32_t m = 0; m < modules; ++m) {
    const int bytes = MIXFX_modulebytes(r.U8());
    if (!r.Ok()) return Refuse("module past the end");
    if (bytes == 0) return Refuse("unknown module type");
    // The type byte has already been read, so a 4-byte record has 3 bytes left to skip.
    if (!r.Skip(size_t(bytes) - 1)) return Refuse("module past the end");
  }
  if (!r.Skip(size_t(connections) * MIXFX_CONNECTIONBYTES)) return Refuse("connection past the end");
  return true;
}

bool HeadFits(int head, int channels) { return head <= channels; }

bool ReadModule(corelib::ByteReader& r, int channels, ModuleRecord& m) {
  m.type = r.U8();
  m.head = r.U8();
  if (!r.Ok()) return Refuse("module past the end");
  const int bytes = MIXFX_modulebytes(m.type);
  if (bytes == 0) return Refuse("unknown module type");
  // After the type and head bytes the record holds 16-bit values: a 4-byte record has (4 - 2) / 2
  // = 1 and an 8-byte record has 3. Values the record lacks become 0.
  for (int i = 0; i < 3; ++i) m.value[i] = i < (bytes - 2) / 2 ? int16_t(r.U16BE()) : 0;
  if (!r.Ok()) return Refuse("module past the end");
  const bool fits = m.type == MIXFXMOD_SPLIT ? HeadFits(m.head & 15, channels) && HeadFits(m.head >> 4, channels)
                                             : HeadFits(m.head, channels);
  if (!fits) return Refuse("head beyond the structure's layout");
  return true;
}

bool ReadConnection(corelib::ByteReader& r, int modules, Connection& c) {
  c.node1 = r.U32BE();
  c.node2 = r.U32BE();
  c.output = r.U8();
  c.input = r.U8();
  // These two bytes complete a 12-byte record (4 + 4 + 1 + 1 + 2); the total has to agree with the
  // MIXFX_CONNECTIONBYTES step in SkipStructure.
  r.Skip(2);
  if (!r.Ok()) return Refuse("connection past the end");
  // The indexes are compared unsigned, so a value with the top bit set is refused instead of
  // turning into a negative index. A module connected to itself passes here and is left to
  // GraphIsSound.
  if (c.node1 >= uint32_t(modules) || c.node2 >= uint32_t(modules)) return Refuse("connection to no module");
  if (c.output < 1 || c.output > 2 || c.input < 1 || c.input > 2) return Refuse("connection port not 1 or 2");
  return true;
}

// connection points into the allocation that module owns, so it is cleared but not freed.
void FreeWork(Definition& d) {
  SNDMEMI_free(d.module);
  d.module = nullptr;
  d.connection = nullptr;
}

// Reads the header and the chosen structure's records into work arrays (freed by FreeWork).
bool ReadDefinition(const void* file, int size, int outputs, Definition& d) {
  // Starts from null pointers so that the caller can run FreeWork after any refusal, including one
  // that comes after the work arrays were allocated.
  d = Definition{};
  if (!file || size < MIXFX_HEADERBYTES) return Refuse("shorter than its header");
  corelib::ByteReader r(file, size_t(size));
  if (!ReadHeader(r, d.header)) return Refuse("shorter than its header");
  d.channels = ChooseStructure(d.header, outputs);
  if (d.channels == 0) return Refuse("no structure with modules up to the output channel count");
  for (int s = 1; s < d.channels; ++s) {
    if (!SkipStructure(r, d.header.numfiltersstruct[s - 1], d.header.numconnectsstruct[s - 1])) return false;
  }
  d.modules = d.header.numfiltersstruct[d.channels - 1];
  d.connections = d.header.numconnectsstruct[d.channels - 1];
  if (d.modules < 0 || d.modules > MIXFX_MAXMODULES) return Refuse("module count out of range");
  // Each module has at most two inputs, and an input takes one connection.
  if (d.connections < 0 || d.connections > 2 * d.modules) return Refuse("connection count out of range");
  const int bytes = d.modules * int(sizeof(ModuleRecord)) + d.connections * int(sizeof(Connection));
  auto* work = static_cast<uint8_t*>(SNDMEMI_allocz(bytes));
  if (!work) return Refuse("no heap to read it");
  d.module = reinterpret_cast<ModuleRecord*>(work);
  // ModuleRecord takes 8 bytes, so the connections start at a multiple of 8 and their 32-bit
  // fields stay aligned. A change to the size of ModuleRecord must keep that true.
  d.connection = reinterpret_cast<Connection*>(work + d.modules * sizeof(ModuleRecord));
  for (int m = 0; m < d.modules; ++m) {
    if (!ReadModule(r, d.channels, d.module[m])) return false;
  }
  for (int c = 0; c < d.connections; ++c) {
    if (!ReadConnection(r, d.modules, d.connection[c])) return false;
  }
  return true;
}

// Whether the consumer's filter pulls what hangs on this input: every filter but the source pulls
// its first input, only the mixer its second.
bool Pulls(const Definition& d, const Connection& c) {
  const int type = d.module[c.node2].type;
  if (c.input == 1) return type != MIXFXMOD_SOURCE;
  return type == MIXFXMOD_MIXER;
}

// Output channels whose heads are pulled each slice (the others receive copies).
uint8_t PulledChannels(const BUSNODE_INSTANCE& inst, int outputs) {
  // Has to walk the channels just as ProcessInstance does, or GraphIsSound would count the wrong
  // number of pulls. Two structure channels on four outputs with both heads set give channels 0
  // and 2, mask 5.
  uint8_t done = 0, pulled = 0;
  for (int c = 0; c < outputs; ++c) {
    if ((done >> c & 1) || !inst.phead[c + 1]) continue;
    pulled = uint8_t(pulled | (1 << c));
    done = uint8_t(done | (1 << c) | kCopyTo[inst.validstructoutputs - 1][outputs - 1][c]);
  }
  return done & pulled;
}

// A graph is usable when no pull can come back to where it started, and every source module is
// fetched at most once a slice: the bus input holds one slice, and a source pulled again would read
// past it. A splitter fetches once for every two pulls.
bool GraphIsSound(const Definition& d, const BUSNODE_INSTANCE& inst, int outputs) {
  constexpr int64_t kMany = int64_t(1) << 40;  // saturates: only "more than one" matters
  const int n = d.modules;
  // One block holds three arrays of n entries; the 64-bit counts come first so that they are
  // aligned.
  auto* work = static_cast<uint8_t*>(SNDMEMI_allocz(n * int(sizeof(int64_t) + 2 * sizeof(int))));
  if (!work) return Refuse("no heap to check it");
  auto* pulls = reinterpret_cast<int64_t*>(work);
  auto* consumers = reinterpret_cast<int*>(work + n * sizeof(int64_t));
  auto* order = consumers + n;
  std::memset(work, 0, size_t(n) * (sizeof(int64_t) + 2 * sizeof(int)));
  // Consumers first: a module is placed once every module pulling it is placed.
  for (int c = 0; c < d.connections; ++c) {
    if (Pulls(d, d.connection[c])) ++consumers[d.connection[c].node1];
  }
  int placed = 0;
  for (int m = 0; m < n; ++m) {
    if (consumers[m] == 0) order[placed++] = m;
  }
  for (int at = 0; at < placed; ++at) {
    for (int c = 0; c < d.connections; ++c) {
      const Connection& e = d.connection[c];
      // order doubles as the queue: modules appended here are visited later by the outer loop. The
      // decrement comes after the other two tests, so only a real pull by this consumer lowers the
      // count.
      if (int(e.node2) == order[at] && Pulls(d, e) && --consumers[e.node1] == 0) order[placed++] = int(e.node1);
    }
  }
  // Modules on a loop keep waiting for one another and never reach zero consumers, so they are
  // missing from order. This refuses a loop even if no head reaches it.
  bool sound = placed == n;
  if (!sound) Refuse("its connections form a loop");
  const uint8_t pulled = PulledChannels(inst, outputs);
  for (int c = 0; c < outputs && sound; ++c) {
    if (!(pulled >> c & 1)) continue;
    for (int m = 0; m < n; ++m) {
      // Counts one pull per pulled channel, so a node that is the head of two pulled channels
      // starts with 2.
      if (inst.pfilterlist[m] == inst.phead[c + 1]) ++pulls[m];
    }
  }
  for (int at = 0; at < placed && sound; ++at) {
    const int m = order[at];
    // Rounds up: 1 or 2 pulls of a splitter cost one fetch from its input, 3 pulls cost two. Other
    // modules fetch once per pull.
    const int64_t fetches = d.module[m].type == MIXFXMOD_SPLIT ? (pulls[m] + 1) / 2 : pulls[m];
    for (int c = 0; c < d.connections; ++c) {
      const Connection& e = d.connection[c];
      if (int(e.node2) != m || !Pulls(d, e)) continue;
      // Because consumers come first in order, pulls[m] is already final when it is passed on to
      // the producers.
      pulls[e.node1] += fetches;
      // Counts can double at each mixer along a chain, so without the cap a long chain could
      // overflow 64 bits.
      if (pulls[e.node1] > kMany) pulls[e.node1] = kMany;
    }
  }
  for (int m = 0; m < n && sound; ++m) {
    // A source with no pulls is accepted, and several sources may each be pulled once.
    if (d.module[m].type == MIXFXMOD_SOURCE && pulls[m] > 1) sound = Refuse("a source is pulled twice a slice");
  }
  SNDMEMI_free(work);
  return sound;
}

// Creates a module's filter and passes it the file's parameters; null when its state or delay
// line finds no heap.
SFILTERNODE* CreateModule(const ModuleRecord& m, int rate) {
  auto* state = static_cast<SFILTERNODE*>(SNDMEMI_allocz(kModuleSizes[m.type].statebytes));
  if (!state) return nullptr;
  std::memset(state, 0, size_t(kModuleSizes[m.type].statebytes));
  // The rate is scaled by 256 like the frequencies below, so 48000 becomes 12288000.
  // MIX_initreverb limits the rate so that this product fits an int.
  const int r = rate * 256;
  const int a = m.value[0], b = m.value[1], c = m.value[2];
  // The parameter order in p belongs to each filter and differs from the file's order. The rate
  // goes second, except for the band-pass, where it goes last.
  switch (m.type) {
    case MIXFXMOD_SOURCE:
      SFILTER_createSOURCE(reinterpret_cast<SRCSTATE*>(state));
      break;
    case MIXFXMOD_LOWRC: {  // pad, cutoff, gain
      const int p[3] = {b * 256, r, c};
      SFILTER_createLPFRC(reinterpret_cast<LPFRCSTATE*>(state));
      SFILTER_modifyLPFRC(reinterpret_cast<LPFRCSTATE*>(state), p);
      break;
    }
    case MIXFXMOD_LOWFIR: {
      const int p[2] = {a * 256, r};
      SFILTER_createLPFFIR8(reinterpret_cast<LPFSTATE*>(state));
      SFILTER_modifyLPFFIR8(reinterpret_cast<LPFSTATE*>(state), p);
      break;
    }
    case MIXFXMOD_HIGHFIR: {
      const int p[2] = {a * 256, r};
      SFILTER_createHPFFIR8(reinterpret_cast<HPFSTATE*>(state));
      SFILTER_modifyHPFFIR8(reinterpret_cast<HPFSTATE*>(state), p);
      break;
    }
    case MIXFXMOD_BANDFIR: {  // pad, low, high
      const int p[3] = {b * 256, c * 256, r};
      SFILTER_createBPFFIR8(reinterpret_cast<BPFSTATE*>(state));
      SFILTER_modifyBPFFIR8(reinterpret_cast<BPFSTATE*>(state), p);
      break;
    }
    case MIXFXMOD_RESON: {  // centre, bandwidth, gain
      const int p[4] = {a * 256, r, b * 256, c};
      SFILTER_createRESON(reinterpret_cast<RESONSTATE*>(state));
      SFILTER_modifyRESON(reinterpret_cast<RESONSTATE*>(state), p);
      break;
    }
    case MIXFXMOD_AMP: {
      const int p[1] = {a};
      SFILTER_createAMPLF(reinterpret_cast<AMPLFSTATE*>(state));
      SFILTER_modifyAMPLF(reinterpret_cast<AMPLFSTATE*>(state), p);
      break;
    }
    case MIXFXMOD_ECHO: {  // feedback, delay, pad
      auto* echo = reinterpret_cast<ECHOSTATE*>(state);
      const int p[3] = {a, r, b * 256};
      SFILTER_createECHO(echo);
      SFILTER_modifyECHO(echo, p);
      if (!echo->pdelaybuf) {
        SNDMEMI_free(state);
        return nullptr;
      }
      break;
    }
    case MIXFXMOD_MIXER:
      SFILTER_createMIX(reinterpret_cast<MIXERSTATE*>(state));
      break;
    // Only the splitter gets here, since ReadModule has already refused unknown types.
    default:
      SFILTER_createSPLIT(reinterpret_cast<SPLITSTATE*>(state));
      break;
  }
  return state;
}

// Slot 0 of phead stays unused. A three-channel structure on four outputs drops head 2, and on
// five outputs its head 1 goes to slot 2. If two modules name the same head, the later one wins.
void SetHead(BUSNODE_INSTANCE& inst, int head, int outputs, SFILTERNODE* node) {
  if (head == 0) return;
  const int slot = kMapChannel[inst.validstructoutputs - 1][outputs - 1][head - 1];
  if (slot != 0) inst.phead[slot] = node;
}

void FreeModules(BUSNODE_INSTANCE& inst) {
  if (!inst.pfilterlist) return;
  // Also cleans up after a BuildGraph that stopped halfway, whose remaining entries are still
  // null. restorefn has to run before the node is freed because it works on that node.
  for (int m = 0; m < inst.numfilters; ++m) {
    SFILTERNODE* node = inst.pfilterlist[m];
    if (!node) continue;
    if (node->restorefn) node->restorefn(node);
    SNDMEMI_free(node);
  }
  SNDMEMI_free(inst.pfilterlist);
  inst.pfilterlist = nullptr;
  // moduletypes lies in the same allocation as pfilterlist, so it is only cleared.
  inst.moduletypes = nullptr;
  inst.numfilters = 0;
  for (SFILTERNODE*& h : inst.phead) h = nullptr;
}

bool BuildGraph(BUSNODE_INSTANCE& inst, const Definition& d, int rate, int outputs) {
  // One pointer and one type byte per module: with 8-byte pointers, 10 modules take 90 bytes and
  // the types start at offset 80. On failure the partly built instance is left for the caller to
  // free.
  const int bytes = d.modules * int(sizeof(SFILTERNODE*) + 1);
  inst.pfilterlist = static_cast<SFILTERNODE**>(SNDMEMI_allocz(bytes));
  if (!inst.pfilterlist) return Refuse("no heap for its modules");
  std::memset(inst.pfilterlist, 0, size_t(bytes));
  inst.moduletypes = reinterpret_cast<uint8_t*>(inst.pfilterlist + d.modules);
  // Set before any module exists, so that FreeModules visits the whole cleared list if a later
  // step fails.
  inst.numfilters = d.modules;
  inst.indexToSrcModule = -1;
  for (int m = 0; m < d.modules; ++m) {
    const ModuleRecord& rec = d.module[m];
    SFILTERNODE* node = CreateModule(rec, rate);
    if (!node) return Refuse("no heap for a module");
    inst.pfilterlist[m] = node;
    inst.moduletypes[m] = rec.type;
    if (rec.type == MIXFXMOD_SPLIT) {
      SetHead(inst, rec.head & 15, outputs, node);
      SetHead(inst, rec.head >> 4, outputs, node);
    } else {
      SetHead(inst, rec.head, outputs, node);
    }
    if (rec.type == MIXFXMOD_SOURCE && inst.indexToSrcModule < 0) inst.indexToSrcModule = m;
  }
  for (int c = 0; c < d.connections; ++c) {
    const Connection& e = d.connection[c];
    if (SFILTER_connect(inst.pfilterlist[e.node1], inst.pfilterlist[e.node2], e.output, e.input) != 0) {
      return Refuse("an input connected twice");
    }
  }
  // Checked last because counting the pulls needs the finished heads.
  return GraphIsSound(d, inst, outputs);
}

// Every source module reads the bus input (only the first would be fed otherwise, and the others
// would read nothing at all).
void FeedSources(BUSNODE_INSTANCE& inst, const float* input) {
  for (int m = 0; m < inst.numfilters; ++m) {
    SFILTERNODE* node = inst.pfilterlist[m];
    // Repeated for each slice so that each source starts again at the front of the bus input.
    if (inst.moduletypes[m] == MIXFXMOD_SOURCE) SFILTER_initSOURCE(reinterpret_cast<SRCSTATE*>(node), input);
  }
}

void AddAtLevel(BUSNODE_INSTANCE& inst, int channel, const float* src, float* dst, int frames) {
  float level = inst.outputLevelcur[channel];
  int i = 0;
  if (inst.outputLevelChanged) {
    const float from = level, to = inst.outputLevelnew[channel];
    // The last ramp frame lands exactly on the new level: from 1.0 to 0.5, frame 0 gets 0.96875
    // and frame 15 gets 0.5. The divisor 16 must stay equal to MIX_RAMPFRAMES.
    for (; i < frames && i < MIX_RAMPFRAMES; ++i) dst[i] += src[i] * (from + (to - from) * float(i + 1) / 16.0f);
    level = to;
  }
  for (; i < frames; ++i) dst[i] += src[i] * level;
}

void ProcessInstance(BUSNODE_INSTANCE& inst, const float* input, int frames) {
  SNDMIXSTATE& mix = MIXI_state();
  if (inst.numfilters == 0) return;
  FeedSources(inst, input);
  const int outputs = mix.mc.outputchannels;
  uint8_t done = 0;
  for (int c = 0; c < outputs; ++c) {
    SFILTERNODE* head = inst.phead[c + 1];
    if ((done >> c & 1) || !head) continue;
    const uint8_t copies = kCopyTo[inst.validstructoutputs - 1][outputs - 1][c];
    // Marked before the pull, so the copy channels are not visited by themselves even when the
    // head delivers nothing.
    done = uint8_t(done | (1 << c) | copies);
    float* got = mix.ptempbuf[1];
    if (head->filterfn(head, frames, mix.ptempbuf[0], got, c + 1) <= 0) continue;
    AddAtLevel(inst, c, got, mix.pmixbuf[c], frames);
    for (int d = 0; d < outputs; ++d) {
      // The copy reuses the samples already pulled but applies the target channel's own level.
      if (copies >> d & 1) AddAtLevel(inst, d, got, mix.pmixbuf[d], frames);
    }
  }
  // Settled only after all channels are mixed, because each AddAtLevel call in this slice still
  // needs the old level and the flag.
  if (inst.outputLevelChanged) {
    for (int c = 0; c < MIX_MAXOUTPUTS; ++c) inst.outputLevelcur[c] = inst.outputLevelnew[c];
    inst.outputLevelChanged = 0;
  }
}

void ProcessBuses(int frames) {
  SNDMIXSTATE& mix = MIXI_state();
  // MIX_destroyFxglobals leaves fxadd pointing here, so this test keeps a later call away from the
  // arrays it has freed.
  if (!g_fx.created) return;
  for (int b = 0; b < mix.numbuses; ++b) {
    float* input = mix.pwetbuf[b];
    if (!mix.wetbusactive[b] || !input) continue;
    for (BUSNODE_INSTANCE* inst = g_fx.busnodelist[b]; inst; inst = inst->next) ProcessInstance(*inst, input, frames);
    // Cleared only after the last instance, as all instances on the bus read the same input;
    // without it this slice's sound would be heard again in the next.
    std::memset(input, 0, size_t(frames) * sizeof(float));
  }
}

bool ValidBus(int bus) { return g_fx.created && bus >= 0 && bus < MIXI_state().numbuses; }

void FreeInstance(BUSNODE_INSTANCE* inst) {
  FreeModules(*inst);
  SNDMEMI_free(inst);
}

// Drops the bus's input buffer once it holds no instance.
void RetireBusIfEmpty(int bus) {
  SNDMIXSTATE& mix = MIXI_state();
  if (g_fx.busnodelist[bus]) return;
  mix.wetbusactive[bus] = 0;
  SNDMEMI_free(mix.pwetbuf[bus]);
  mix.pwetbuf[bus] = nullptr;
}

}  // namespace

// The 0 for an unknown type is what the readers use to refuse a record before its type indexes
// kModuleSizes.
int MIXFX_modulebytes(int type) { return type >= 0 && type < MIXFXMOD_TYPES ? kModuleSizes[type].bytes : 0; }

bool MIX_createFxglobals() {
  SNDMIXSTATE& mix = MIXI_state();
  const int buses = mix.numbuses;
  // The arrays are laid out from the widest element to the narrowest to keep them aligned. Four
  // buses with 8-byte pointers take 84 bytes, with offsets 0, 32, 64 and 80. numbuses must be set
  // before this and stay unchanged until MIX_destroyFxglobals.
  const int bytes = buses * int(2 * sizeof(void*) + sizeof(float) + sizeof(uint8_t));
  auto* block = static_cast<uint8_t*>(SNDMEMI_allocz(bytes < 16 ? 16 : bytes));
  if (!block) return false;
  std::memset(block, 0, size_t(bytes));
  g_fx.block = block;
  mix.pwetbuf = reinterpret_cast<float**>(block);
  g_fx.busnodelist = reinterpret_cast<BUSNODE_INSTANCE**>(block + buses * sizeof(void*));
  mix.stoppedvoiceaccwet = reinterpret_cast<float*>(block + 2 * buses * sizeof(void*));
  mix.wetbusactive = block + buses * (2 * sizeof(void*) + sizeof(float));
  g_fx.created = true;
  return true;
}

void MIX_destroyFxglobals() {
  if (!g_fx.created) return;
  SNDMIXSTATE& mix = MIXI_state();
  for (int b = 0; b < mix.numbuses; ++b) {
    while (BUSNODE_INSTANCE* inst = g_fx.busnodelist[b]) {
      g_fx.busnodelist[b] = inst->next;
      FreeInstance(inst);
    }
    // Must come before the block is freed, because the pointer to the bus input is stored in that
    // block.
    RetireBusIfEmpty(b);
  }
  SNDMEMI_free(g_fx.block);
  g_fx = FxGlobals{};
  mix.pwetbuf = nullptr;
  mix.stoppedvoiceaccwet = nullptr;
  mix.wetbusactive = nullptr;
}

void* MIX_initreverb(int outputrate, int bus, const void* file, int size) {
  if (!ValidBus(bus)) {
    SysPrintMsg("MIXFX: no effect bus %d\n", bus);
    return nullptr;
  }
  // 0x7FFFFF is the largest rate whose product with 256 still fits a signed 32-bit int; 0x800000
  // would give 2^31.
  if (outputrate <= 0 || outputrate > 0x7FFFFF) {
    SysPrintMsg("MIXFX: output rate %d out of range\n", outputrate);
    return nullptr;
  }
  SNDMIXSTATE& mix = MIXI_state();
  const int outputs = mix.mc.outputchannels;
  Definition d;
  if (!ReadDefinition(file, size, outputs, d)) {
    FreeWork(d);
    return nullptr;
  }
  // Remembers whether this call created the buffer, so that a failure frees it only then and
  // leaves the input of instances already on the bus alone.
  const bool newbuffer = mix.pwetbuf[bus] == nullptr;
  if (newbuffer) mix.pwetbuf[bus] = static_cast<float*>(SNDMEMI_allocz(kBusInputBytes));
  auto* inst =
      mix.pwetbuf[bus] ? static_cast<BUSNODE_INSTANCE*>(SNDMEMI_allocz(int(sizeof(BUSNODE_INSTANCE)))) : nullptr;
  if (inst) {
    std::memset(static_cast<void*>(inst), 0, sizeof(BUSNODE_INSTANCE));
    inst->headerInfo = d.header;
    inst->validstructoutputs = inst->lastoutputchannels = d.channels;
  }
  if (!inst || !BuildGraph(*inst, d, outputrate, outputs)) {
    if (!inst) SysPrintMsg("MIXFX: no heap for an effect on bus %d\n", bus);
    if (inst) FreeInstance(inst);
    if (newbuffer) {
      SNDMEMI_free(mix.pwetbuf[bus]);
      mix.pwetbuf[bus] = nullptr;
    }
    FreeWork(d);
    return nullptr;
  }
  FreeWork(d);
  std::memset(mix.pwetbuf[bus], 0, kBusInputBytes);
  for (int c = 0; c < MIX_MAXOUTPUTS; ++c) inst->outputLevelcur[c] = inst->outputLevelnew[c] = 1.0f;
  inst->outputLevelChanged = 0;
  // Linked only once the graph is complete and checked, so ProcessBuses does not meet a half-built
  // one. The returned pointer is the handle for MIX_restorereverb; the bus list keeps ownership.
  inst->next = g_fx.busnodelist[bus];
  g_fx.busnodelist[bus] = inst;
  mix.fxadd = ProcessBuses;
  mix.wetbusactive[bus] = 1;
  return inst;
}

void* MIX_restorereverb(int bus, void* instance) {
  if (!ValidBus(bus) || !instance) return nullptr;
  // Walks the links themselves, so removing the first instance needs no special case. The handle
  // is only compared, not dereferenced, until it is found in the list.
  BUSNODE_INSTANCE** link = &g_fx.busnodelist[bus];
  while (*link && *link != instance) link = &(*link)->next;
  if (!*link) return nullptr;  // not installed here: nothing to remove
  BUSNODE_INSTANCE* inst = *link;
  *link = inst->next;
  FreeInstance(inst);
  SNDMIXSTATE& mix = MIXI_state();
  // Instances that stay on the bus keep using this buffer and start again from silence. It must be
  // cleared before RetireBusIfEmpty, which may free it.
  if (mix.pwetbuf[bus]) std::memset(mix.pwetbuf[bus], 0, kBusInputBytes);
  RetireBusIfEmpty(bus);
  return nullptr;
}

bool MIX_anybusinstance() {
  if (!g_fx.created) return false;
  for (int b = 0; b < MIXI_state().numbuses; ++b) {
    if (g_fx.busnodelist[b]) return true;
  }
  return false;
}

// Returns the newest instance, with older ones reached through next; null for an invalid bus as
// well as an empty one.
const BUSNODE_INSTANCE* MIX_businstances(int bus) { return ValidBus(bus) ? g_fx.busnodelist[bus] : nullptr; }
