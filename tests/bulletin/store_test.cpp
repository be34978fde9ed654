// The stored-list loader on the in-memory host: a hand-made store longer
// than the slots is read as far as they go and no further.
#include "bulletin/store.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/memory_host.h"
#include "caller/source.h"
#include "record/record.h"

namespace vortella {
namespace {

// Builds a store of a heading, a blank line and 60 numbered entries, runs LoadCallerList on it,
// then checks the stage, the slots, the closed files and the sizes of the recorded reads.
std::string EntryLine(int number) {
  char line[40];
  std::snprintf(line, sizeof line, "03-13-1996 10:00:00 CALLER %02d", number);
  return line;
}

TEST(LoadCallerList, LongStoreFillsTheSlotsAndIsReadNoFurther) {
  std::string store = "\fVer 4.0  Last 50 CALLERS on BOARD\r\n \r\n";
  for (int number = 1; number <= 60; ++number) store += EntryLine(number) + "\r\n";
  // Offset where entry 54 begins, taken before the filler is added; the two-digit numbers make the
  // match unique.
  const std::size_t needed = store.find(EntryLine(54));
  store += std::string(100 * kChannelBufferSize, 'x');
  MemoryHost host;
  host.SetFile("C:\\OUT\\VORTELLA.ASC", store);
  vortella::Run run(host);
  run.run_stage = 1;
  run.settings.output_directory = "C:\\OUT\\";
  run.profile = ProfileFor(SourceMode::kSysInfo);

  LoadCallerList(run);

  EXPECT_EQ(run.run_stage, 2);
  EXPECT_EQ(run.list.count, 52);
  // Entries start at slot 2, so slot 2 holds caller 01.
  for (int slot = 2; slot < kListSlots; ++slot) EXPECT_EQ(run.list.slots[static_cast<std::size_t>(slot)], EntryLine(slot - 1)) << slot;
  EXPECT_EQ(host.OpenFileCount(), 0u);
  std::size_t read = 0;
  for (const HostOperation& operation : host.Operations()) {
    if (operation.kind == HostOperationKind::kRead) read += operation.size;
  }
  // Two buffers of slack allow for reading in blocks, while running on through the 100 buffers of
  // filler would exceed the limit.
  EXPECT_LE(read, needed + 2 * kChannelBufferSize);
}

}  // namespace
}  // namespace vortella
