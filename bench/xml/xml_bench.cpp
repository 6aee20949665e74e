// The game's XML reader next to bare expat on the same 1 MB game-data document: the reader adds
// the CRC of every element name, the walk of the game callback table and the handler stack. Both
// report bytes per second; the last line prints the reader's time as a ratio of expat's.

#include <benchmark/benchmark.h>
#include <expat.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "loading/xml/gameparser.h"
#include "loading/xml/xmlgamecallbacks.h"

namespace {

// Vehicles with nested parts and attributes, to about 1 MB.
const std::string& Document() {
  static const std::string text = [] {
    std::string xml = "<?xml version=\"1.0\"?>\n<Data>\n";
    for (int i = 0; xml.size() < (1u << 20); ++i) {
      xml += "  <Vehicle Name=\"Tank" + std::to_string(i) + "\" Speed=\"12.5\" Armour=\"300\">\n";
      xml += "    <Wheel Radius=\"0.45\" Mass=\"40\" Steer=\"1\"/>\n";
      xml += "    <Wheel Radius=\"0.45\" Mass=\"40\" Steer=\"0\"/>\n";
      xml += "    <Turret Yaw=\"180\" Pitch=\"25\"><Gun Ammo=\"Shell\" Rate=\"0.2\"/></Turret>\n";
      xml += "  </Vehicle>\n";
    }
    xml += "</Data>\n";
    return xml;
  }();
  return text;
}

// The vehicles' entry, as the game installs it, so every element is dispatched to its owner.
const Xml::GameCallback kVehicleEntry[] = {
    {0x24C51A9C, &Xml::VehicleHandler::ElementStart, &Xml::VehicleHandler::ElementEnd},
    {0, nullptr, nullptr},
};

bool ParseWithReader() {
  const std::string& xml = Document();
  Xml::SetGameCallbacks(kVehicleEntry);
  Xml::GameParser parser;
  return parser.ParseBuffer(xml.data(), int(xml.size()), Xml::PARSE_FINAL);
}

void XMLCALL NoStart(void* count, const char*, const char**) { ++*static_cast<long*>(count); }
void XMLCALL NoEnd(void*, const char*) {}

bool ParseWithExpat() {
  const std::string& xml = Document();
  XML_Parser parser = XML_ParserCreate(nullptr);
  long elements = 0;
  XML_SetUserData(parser, &elements);
  XML_SetElementHandler(parser, NoStart, NoEnd);
  const bool ok = XML_Parse(parser, xml.data(), int(xml.size()), 1) != XML_STATUS_ERROR;
  XML_ParserFree(parser);
  return ok && elements > 0;
}

void BM_GameParser(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ParseWithReader());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Document().size()));
}
BENCHMARK(BM_GameParser)->Unit(benchmark::kMillisecond);

void BM_BareExpat(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ParseWithExpat());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Document().size()));
}
BENCHMARK(BM_BareExpat)->Unit(benchmark::kMillisecond);

// Best of several timed passes, for the ratio line.
template <class F>
double BestSeconds(F&& f) {
  double best = 1e9;
  for (int pass = 0; pass < 20; ++pass) {
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(f());
    const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
    if (dt.count() < best) best = dt.count();
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  if (!ParseWithReader() || !ParseWithExpat()) {
    std::printf("FAILED: the document does not parse\n");
    return 1;
  }
  const double reader = BestSeconds(ParseWithReader);
  const double expat = BestSeconds(ParseWithExpat);
  const double mb = double(Document().size()) / 1e6;
  std::printf("game parser %.0f MB/s, bare expat %.0f MB/s, overhead ratio game parser/expat = %.2f\n", mb / reader,
              mb / expat, reader / expat);
  return 0;
}
