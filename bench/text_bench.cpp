// Microbenchmarks of the text services and the bulletin step, over the same
// board as the whole-run comparison: a 50-entry stored list, list length 50.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "caller/source.h"
#include "platform/memory_host.h"
#include "record/endings.h"
#include "record/record.h"
#include "run/output_steps.h"
#include "text/channels.h"
#include "text/conversions.h"
#include "text/numbers.h"

namespace {

using vortella::MemoryHost;
using vortella::ProcessExit;

constexpr std::string_view kFooter = "\nPress (ENTER)  * By Tolv Brasker, BBS - 555-555-0142 Fido - 1:234/567\x01";
constexpr const char* kStorePath = "C:\\BBS\\BULLETIN\\VORTELLA.ASC";

std::string StoredEntry(int i) {
  char entry[64];
  std::snprintf(entry, sizeof entry, "03-14-1996 %02d:%02d:%02d CALLER NUMBER %02d", i / 3, i % 60, (i * 7) % 60, i);
  return entry;
}

// The plain bulletin a run with list length 50 leaves: 50 entries, newest
// first, between the two header and the two footer lines.
std::string StoredList() {
  std::string bytes = "\fVer 4.0  Last 50 CALLERS on THE EXAMPLE BOARD\r\n \r\n";
  for (int i = 50; i >= 1; --i) bytes.append(StoredEntry(i)).append("\r\n");
  bytes.append("\r").append(kFooter).append("\r\n");
  return bytes;
}

void BM_NumberValue(benchmark::State& state, std::string_view text) {
  for (auto _ : state) benchmark::DoNotOptimize(vortella::NumberValue(text));
}
BENCHMARK_CAPTURE(BM_NumberValue, list_length, std::string_view("50"));
BENCHMARK_CAPTURE(BM_NumberValue, colour_digit, std::string_view("4"));
BENCHMARK_CAPTURE(BM_NumberValue, fraction, std::string_view("10.5"));
BENCHMARK_CAPTURE(BM_NumberValue, exponent, std::string_view("-1.25E+07"));
BENCHMARK_CAPTURE(BM_NumberValue, hex, std::string_view("&HFF"));
BENCHMARK_CAPTURE(BM_NumberValue, blanks_and_text, std::string_view("   20 names"));

void BM_NumberText(benchmark::State& state, float value) {
  for (auto _ : state) benchmark::DoNotOptimize(vortella::NumberText(value));
}
BENCHMARK_CAPTURE(BM_NumberText, list_length, 50.0f);
BENCHMARK_CAPTURE(BM_NumberText, colour_code, 34.0f);
BENCHMARK_CAPTURE(BM_NumberText, fraction, 10.5f);
BENCHMARK_CAPTURE(BM_NumberText, negative, -2.0f);
BENCHMARK_CAPTURE(BM_NumberText, seven_digits, 1234567.0f);
BENCHMARK_CAPTURE(BM_NumberText, exponent_form, 1.0e20f);
BENCHMARK_CAPTURE(BM_NumberText, small_fraction, 0.001f);

// Opens the stored list, reads every line to the end, closes it: the
// reading half of loading the caller list.
void BM_ReadLineStoredList(benchmark::State& state) {
  MemoryHost host;
  host.KeepNoRecords();
  const std::string stored = StoredList();
  host.SetFile(kStorePath, stored);
  vortella::Channels channels(host);
  std::size_t lines = 0;
  for (auto _ : state) {
    vortella::OpenChannel(channels, 1, vortella::ChannelMode::kInput, kStorePath);
    while (!vortella::AtEnd(channels, 1)) {
      benchmark::DoNotOptimize(vortella::ReadLine(channels, 1));
      ++lines;
    }
    vortella::CloseChannel(channels, 1);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stored.size()));
  state.counters["lines"] = static_cast<double>(lines) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ReadLineStoredList);

// The bulletin steps of a recorded run: the new entry with its console
// echo and both bulletins of 50 entries, up to and including FinishRun
// (closing both files and the count that ends every run).
void BM_WriteBulletins(benchmark::State& state) {
  MemoryHost host;
  host.KeepNoRecords();
  host.AddDirectory("C:\\BBS\\BULLETIN");
  vortella::Run run(host);
  run.settings.output_directory = "C:\\BBS\\BULLETIN\\";
  run.settings.system_name = "THE EXAMPLE BOARD";
  run.settings.colour_codes = {"31", "34", "36"};
  run.settings.list_length = 50;
  run.profile = vortella::ProfileFor(vortella::SourceMode::kSysInfo);
  run.caller_name = "NEW CALLER";
  for (int i = 50; i >= 1; --i) run.list.slots[static_cast<std::size_t>(52 - i)] = StoredEntry(i);
  run.list.count = 51;
  for (auto _ : state) {
    vortella::OpenChannel(run.channels, vortella::kConsoleChannel, vortella::ChannelMode::kOutput, "CONS:");
    try {
      // The run's own steps, in its order, from the new entry on.
      bool taking = false;
      for (const vortella::OutputStepEntry& entry : vortella::kOutputSteps) {
        taking = taking || entry.step == vortella::OutputStep::kNewEntry;
        if (taking) entry.take(run);
      }
      vortella::FinishRun(run);
    } catch (const ProcessExit&) {
    }
  }
  std::size_t written = host.FileBytes("C:\\BBS\\BULLETIN\\VORTELLA.ASC").size() +
                        host.FileBytes("C:\\BBS\\BULLETIN\\VORTELLA.ANS").size();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * written));
}
BENCHMARK(BM_WriteBulletins);

}  // namespace

BENCHMARK_MAIN();
