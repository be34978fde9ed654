// The configuration reader over any VORTELLA.CFG, in a run on the in-memory
// host. Normal outcomes: settings that keep their guarantees, read without
// going further into the file than the list-length line; a check's message
// and the end of the run (MemoryHost::Exit throws ProcessExit); or one of the
// numbered errors the file can cause (5, 6, 13, 62).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/numbered_error.h"
#include "fuzz/line_model.h"
#include "platform/memory_host.h"
#include "config/config.h"
#include "record/endings.h"
#include "record/record.h"

namespace {

using namespace vortella;
using fuzz::Check;

bool IsCheckMessage(const std::string& output) {
  return output == "ERROR!  Max Sysop's names are 5\r\n" ||
         output ==
             "INVALID COLOR!  1 TO 7 ARE VALID\r\n"
             "ex. 123 is valid  ex. 129 is invalid because of the 9\r\n" ||
         output == "Number of names for the list must be between 1 and 50\r\n";
}

bool EndsInBackslash(const std::string& directory) { return !directory.empty() && directory.back() == '\\'; }

void CheckSettings(const Settings& settings) {
  Check(settings.sysop_count >= 0 && settings.sysop_count <= kMaxSysops);
  Check(EndsInBackslash(settings.bbs_directory) && EndsInBackslash(settings.output_directory));
  for (const std::string& code : settings.colour_codes) Check(code.size() == 2 && code >= "31" && code <= "37");
  Check(settings.list_length >= 1 && settings.list_length <= 50);
}

// Lines are read through 512-byte buffers: a reader that stops after the
// list-length line has filled at most the buffers up to that line's end and
// one more (to look for the LF after a CR that ends a buffer).
void CheckReadNoFurther(const MemoryHost& host, std::size_t last_line_end) {
  std::size_t reads = 0;
  for (const HostOperation& operation : host.Operations()) {
    if (operation.kind == HostOperationKind::kRead) ++reads;
  }
  Check(reads <= last_line_end / kChannelBufferSize + 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  MemoryHost host;
  host.SetFile("C:\\VORTELLA.CFG", bytes);
  Run run(host);
  OpenChannel(run.channels, 1, ChannelMode::kInput, "VORTELLA.CFG");
  run.run_stage = 1;
  try {
    ReadConfiguration(run);
  } catch (const NumberedError& error) {
    Check(error.number == kIllegalFunctionCall || error.number == kOverflow || error.number == kTypeMismatch ||
          error.number == kInputPastEnd);
    return 0;
  } catch (const ProcessExit& exit) {
    Check(exit.code == kRefusalStatus);
    Check(IsCheckMessage(host.Output()));
    Check(host.OpenFileCount() == 0);
    return 0;
  }
  CheckSettings(run.settings);
  std::vector<fuzz::ModelLine> lines = fuzz::ModelLines(bytes);
  std::size_t used = static_cast<std::size_t>(run.settings.sysop_count) + 6;
  Check(lines.size() >= used);
  CheckReadNoFurther(host, lines[used - 1].end);
  CloseChannel(run.channels, 1);
  return 0;
}
