// The stored-list loader over any plain bulletin, on the in-memory host.
// Normal outcomes: the lines after the first two in slots 2 upward, as far
// as the slots go, with the count two below the lines read; or error 62 for
// a file of fewer than two lines. Nothing else, no file left open, and
// nothing read past the line of the last slot.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bulletin/store.h"
#include "caller/source.h"
#include "fuzz/line_model.h"
#include "platform/memory_host.h"
#include "platform/numbered_error.h"
#include "record/record.h"

namespace {

using namespace vortella;
using fuzz::Check;

constexpr std::size_t kStoredSlots = kListSlots - 2;  // slots 2 to 54

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  MemoryHost host;
  host.SetFile("C:\\OUT\\VORTELLA.ASC", bytes);
  Run run(host);
  run.run_stage = 1;
  run.settings.output_directory = "C:\\OUT\\";
  run.profile = ProfileFor(SourceMode::kSysInfo);
  std::vector<fuzz::ModelLine> lines = fuzz::ModelLines(bytes);
  try {
    LoadCallerList(run);
  } catch (const NumberedError& error) {
    Check(error.number == kInputPastEnd && lines.size() < 2);
    Check(run.run_stage == 2);
    return 0;
  }
  Check(lines.size() >= 2);
  Check(run.run_stage == 2);
  Check(host.OpenFileCount() == 0 && run.channels.open.empty());
  std::size_t stored = std::min(lines.size() - 2, kStoredSlots);
  Check(run.list.count == static_cast<int>(stored) - 1);
  // Through 512-byte buffers, no further than the line of the last slot.
  std::size_t reads = static_cast<std::size_t>(std::count_if(
      host.Operations().begin(), host.Operations().end(),
      [](const HostOperation& operation) { return operation.kind == HostOperationKind::kRead; }));
  Check(reads <= lines[stored + 1].end / kChannelBufferSize + 2);
  for (std::size_t slot = 0; slot < kListSlots; ++slot) {
    bool filled = slot >= 2 && slot < stored + 2;
    Check(run.list.slots[slot] == (filled ? lines[slot].text : std::string()));
  }
  return 0;
}
