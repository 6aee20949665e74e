// The game's XML reader next to bare expat on the same 1 MB game-data document: the reader adds
// the CRC of every element name, the walk of the game callback table and the handler stack. Both
// report bytes per second; the last line prints the reader's time as a ratio of expat's.
// A second pair does the same for the sample disc's four single-player HUD files, read by the
// game parser into a view's heads-up display (objects, links and art built) and by bare expat.

#include <benchmark/benchmark.h>
#include <expat.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "loading/xml/gameparser.h"
#include "loading/xml/xmlgamecallbacks.h"
#include "userinterface/headsupdisplay.h"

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

bool ExpatParses(const std::string& xml) {
  XML_Parser parser = XML_ParserCreate(nullptr);
  long elements = 0;
  XML_SetUserData(parser, &elements);
  XML_SetElementHandler(parser, NoStart, NoEnd);
  const bool ok = XML_Parse(parser, xml.data(), int(xml.size()), 1) != XML_STATUS_ERROR;
  XML_ParserFree(parser);
  return ok && elements > 0;
}

bool ParseWithExpat() { return ExpatParses(Document()); }

// ---- The HUD files of a single-player view.

// The art files, then the layout files, in the order a view reads them.
const std::vector<std::string>& HudFiles() {
  static const std::vector<std::string> files = [] {
    std::vector<std::string> texts;
    for (const char* name : {"shared/hudart2.xml", "SP/hudart2.xml", "shared/hud2.xml", "SP/hud2.xml"}) {
      std::ifstream in(std::string(SAMPLE_HUD_DIR "/") + name);
      std::ostringstream text;
      text << in.rdbuf();
      texts.push_back(text.str());
    }
    return texts;
  }();
  return files;
}

int64_t HudBytes() {
  int64_t bytes = 0;
  for (const std::string& text : HudFiles()) bytes += int64_t(text.size());
  return bytes;
}

// The HUD's entry, as the game installs it.
const Xml::GameCallback kHudEntry[] = {
    {0x37B529F2, &Xml::HudHandler::ElementStart, &Xml::HudHandler::ElementEnd},
    {0, nullptr, nullptr},
};

CHeadsUpDisplay& HudDisplay() {
  static CHeadsUpDisplay display;
  return display;
}

// What the layout pair built goes before the program ends.
void ReleaseHud() {
  CHeadsUpDisplay::ClearSprites();
  HudDisplay().GetHudManager().ClearObjects();
}

// Everything a first Initialize of the level builds: the art registry and the view's objects.
bool BuildHudWithReader() {
  CHeadsUpDisplay& display = HudDisplay();
  ReleaseHud();
  CHeadsUpDisplay::ms_pActiveHUD = &display;
  Xml::HudHandler::m_getHUDType = 0;
  Xml::SetGameCallbacks(kHudEntry);
  bool ok = true;
  for (const std::string& text : HudFiles()) {
    Xml::GameParser parser;
    ok = parser.ParseBuffer(text.data(), int(text.size()), Xml::PARSE_FINAL) && ok;
  }
  return ok && display.GetHudManager().GetNumObjects() > 0;
}

bool ParseHudWithExpat() {
  bool ok = true;
  for (const std::string& text : HudFiles()) ok = ExpatParses(text) && ok;
  return ok;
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

void BM_HudLayoutIntoAView(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(BuildHudWithReader());
  state.SetBytesProcessed(int64_t(state.iterations()) * HudBytes());
}
BENCHMARK(BM_HudLayoutIntoAView)->Unit(benchmark::kMicrosecond);

void BM_HudLayoutBareExpat(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ParseHudWithExpat());
  state.SetBytesProcessed(int64_t(state.iterations()) * HudBytes());
}
BENCHMARK(BM_HudLayoutBareExpat)->Unit(benchmark::kMicrosecond);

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

  if (!ParseWithReader() || !ParseWithExpat() || !BuildHudWithReader() || !ParseHudWithExpat()) {
    std::printf("FAILED: a document does not parse\n");
    ReleaseHud();
    return 1;
  }
  const double reader = BestSeconds(ParseWithReader);
  const double expat = BestSeconds(ParseWithExpat);
  const double mb = double(Document().size()) / 1e6;
  std::printf("game parser %.0f MB/s, bare expat %.0f MB/s, overhead ratio game parser/expat = %.2f\n", mb / reader,
              mb / expat, reader / expat);
  const double hud = BestSeconds(BuildHudWithReader);
  const double hudExpat = BestSeconds(ParseHudWithExpat);
  std::printf("HUD files into a view %.1f us, bare expat %.1f us, overhead ratio layout reader/expat = %.2f\n",
              hud * 1e6, hudExpat * 1e6, hud / hudExpat);
  ReleaseHud();
  return 0;
}
