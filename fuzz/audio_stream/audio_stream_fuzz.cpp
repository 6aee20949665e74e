// Random chunk sequences through a stream channel: the input is cut into chunks (well-formed
// headers and data chunks from our writer, or raw bodies under the stream's tags), queued from
// memory, and served while the audio clock runs, so the header and data parsers, the packet player
// and the release of every chunk see them. Every read must stay inside its chunk.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audiolib/sndstrm.h"
#include "audiolib/sndsys.h"
#include "fuzz_seeds.h"
#include "platform/ax/ax_host.h"
#include "writers/aststream.h"

namespace {

std::vector<int16_t> Ramp(size_t frames, int seed) {
  std::vector<int16_t> s(frames);
  for (size_t i = 0; i < frames; ++i) s[i] = int16_t(int(i) * 37 + seed * 1000);
  return s;
}

// Kind of chunk from the first byte of each piece.
std::vector<uint8_t> Chunks(const uint8_t* data, size_t size) {
  tools::AstWriter w;
  size_t i = 0;
  while (i + 3 <= size) {
    const int kind = data[i] % 6;
    const size_t length = (size_t(data[i + 1]) | size_t(data[i + 2]) << 8) % 1500;
    i += 3;
    const size_t n = length < size - i ? length : size - i;
    const std::vector<uint8_t> body(data + i, data + i + n);
    i += n;
    const int channels = 1 + int(length % 3);
    switch (kind) {
      case 0:
        w.Header(tools::AstPcmPatch(8000 + int(length) * 16, channels, int(length) * 4, (length & 1) ? 0x004 : 0));
        break;
      case 1:
        w.Chunk(tools::kAstHeaderTag, body);
        break;
      case 2: {
        std::vector<std::vector<int16_t>> pcm;
        for (int c = 0; c < channels; ++c) pcm.push_back(Ramp(length / 3 + 1, c));
        w.Pcm(pcm);
        break;
      }
      case 3:
        w.Chunk(tools::kAstDataTag, body);
        break;
      case 4:
        w.Chunk(0x6F656456, body);
        break;
      default:  // an odd length writes the plain end chunk other authoring tools write
        w.End((length & 1) ? tools::EndChunk::kPlain : tools::EndChunk::kMarked);
        break;
    }
  }
  w.End();
  return w.Bytes();
}

// One piece of the input: the kind byte and the 16-bit length, then `body`. Kinds that make their
// chunk from the length alone still take that many bytes, so the body pads them.
void Piece(std::vector<uint8_t>& out, uint8_t kind, uint16_t length, const std::vector<uint8_t>& body = {}) {
  out.push_back(kind);
  out.push_back(uint8_t(length));
  out.push_back(uint8_t(length >> 8));
  std::vector<uint8_t> padded(body);
  if (kind == 0 || kind == 2) padded.resize(length, 0);
  out.insert(out.end(), padded.begin(), padded.end());
}

void RawPiece(std::vector<uint8_t>& out, uint8_t kind, const std::vector<uint8_t>& body) {
  Piece(out, kind, uint16_t(body.size()), body);
}

// A data chunk's payload as the writer makes it, without the chunk header.
std::vector<uint8_t> PcmPayload(const std::vector<std::vector<int16_t>>& samples) {
  tools::AstWriter w;
  w.Pcm(samples).End();
  return std::vector<uint8_t>(w.Bytes().begin() + 8, w.Bytes().end() - 8);
}

}  // namespace

// Seeds: a mono request of made chunks, a stereo request of the writer's header and data
// payloads under their tags, two requests of different channel counts with a foreign chunk, and
// two requests closed by plain end chunks.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  std::vector<uint8_t> mono;
  Piece(mono, 0, 90);
  Piece(mono, 2, 90);
  Piece(mono, 2, 90);
  Piece(mono, 5, 0);
  fuzzseeds::Write(folder, "mono", mono);

  std::vector<uint8_t> stereo;
  RawPiece(stereo, 1, tools::AstPcmPatch(22050, 2, 600));
  RawPiece(stereo, 3, PcmPayload({Ramp(300, 0), Ramp(300, 1)}));
  RawPiece(stereo, 3, PcmPayload({Ramp(300, 2), Ramp(300, 3)}));
  Piece(stereo, 5, 0);
  fuzzseeds::Write(folder, "stereo", stereo);

  std::vector<uint8_t> requests;
  Piece(requests, 0, 91);
  Piece(requests, 2, 91);
  Piece(requests, 5, 0);
  Piece(requests, 0, 92);
  RawPiece(requests, 4, {1, 2, 3, 4});
  Piece(requests, 2, 92);
  Piece(requests, 5, 0);
  fuzzseeds::Write(folder, "requests", requests);

  std::vector<uint8_t> plain;
  Piece(plain, 0, 90);
  Piece(plain, 2, 90);
  Piece(plain, 5, 1);
  Piece(plain, 0, 60);
  Piece(plain, 2, 60);
  Piece(plain, 5, 1);
  fuzzseeds::Write(folder, "plain_end", plain);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<uint8_t> heap(512 * 1024);
  static std::vector<uint8_t> block;
  static int h = [] {
    Snd::System::SetVoices(Snd::DEVICE_HARDWARE, 48);
    Snd::System::SetVoices(Snd::DEVICE_MAIN, 8);
    Snd::Memory::SetHeap(Snd::DEVICE_MAIN, heap.data(), int(heap.size()));
    if (Snd::System::Init(0x90400) != Snd::RESULT_OK) return -1;
    SNDPLAYOPTS po;
    SNDplaysetdef(&po);
    block.resize(size_t(SNDSTRM_overhead(4, 16)) + 128 * 1024);
    return SNDSTRM_create(&po, 4, 16, block.data(), int(block.size()));
  }();
  fuzzseeds::RequireSetUp(h >= 0, "audio_stream");
  const std::vector<uint8_t> bytes = Chunks(data, size);
  SNDSTRM_queuemem(h, 0, bytes.data(), 0, int(bytes.size()));
  SNDSTRM_queuemem(h, -1, bytes.data(), 0, int(bytes.size()));
  for (int f = 0; f < 24; ++f) {
    SNDSYS_service();
    AXHostRunFrames(1);
    if (f == 12) {
      SNDSTREAMSTATUS st;
      SNDSTRM_status(h, &st);
      SNDSTRM_modifyhold(st.currentrequest, 0);
      // The request got past its header: parsed or playing.
      SNDREQUESTSTATUS request{3, 0, 0, 0};
      SNDSTRM_requeststatus(st.currentrequest, &request);
      if (request.state == 1 || request.state == 2) fuzzseeds::PassedFirstCheck();
    }
  }
  SNDSTRM_purge(h);
  return 0;
}
