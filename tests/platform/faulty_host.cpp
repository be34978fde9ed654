/*
 * Reads a fault plan from text and applies it to the calls passed to an inner host. The overridden
 * file operations ask CountOperation, which numbers the call, adds its kind to the trace and says
 * whether it is to fail. Most failures are raised before the inner host is asked, but a write may
 * first pass on part of its bytes, and a close discards the file. Count and trace belong to the
 * host object, so numbers run on across files until Exit reports them.
 */
#include "platform/faulty_host.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string>

#include "platform/numbered_error.h"

namespace vortella {
namespace {

// The stop check refuses a tail: "61" is read, while "61x", "0" and "-5" are not. A refused text
// may still have changed value.
bool ReadWhole(std::string_view text, int& value) {
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && stop == end && value > 0;
}

}  // namespace

FaultPlan ParseFaultPlan(std::string_view text) {
  FaultPlan plan;
  std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return plan;
  std::string_view index = text.substr(0, colon);
  std::string_view what = text.substr(colon + 1);
  // "3+:61" gives the index "3+", which becomes sticky and "3".
  if (!index.empty() && index.back() == '+') {
    plan.sticky = true;
    index.remove_suffix(1);
  }
  if (what == "kill") {
    plan.kill = true;
  } else if (what == "stop") {
    plan.stop = true;
  } else if (!ReadWhole(what, plan.number)) {
    // The plan may already hold sticky or a half-read number, so a fresh one is returned.
    return FaultPlan{};
  }
  if (!ReadWhole(index, plan.first)) return FaultPlan{};
  return plan;
}

std::optional<LocalTime> ParseMoment(std::string_view text) {
  LocalTime moment{};
  char tail = 0;
  const std::string copy(text);
  // The last %c catches text after the seconds: it would make seven conversions, not six. The copy
  // gives sscanf the closing NUL a string_view need not have.
  if (std::sscanf(copy.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &moment.year, &moment.month, &moment.day, &moment.hour,
                  &moment.minute, &moment.second, &tail) != 6) {
    return std::nullopt;
  }
  return moment;
}

bool FaultyHost::CountOperation(std::string_view kind) {
  ++count_;
  if (!trace_.empty()) trace_ += ',';
  trace_.append(kind);
  if (plan_.stop) {
    // The call returns once the process is continued, and the operation then goes ahead.
    if (count_ == plan_.first) ::raise(SIGSTOP);
    return false;
  }
  if (plan_.first == 0 || count_ < plan_.first) return false;
  if (count_ > plan_.first && !plan_.sticky) return false;
  if (plan_.kill) ::kill(::getpid(), SIGKILL);
  if (!failed_.empty()) failed_ += ',';
  failed_.append(kind);
  return true;
}

int FaultyHost::FailureErrno() const {
  switch (plan_.number) {
    case kDiskFull:
      return ENOSPC;
    case kDeviceIoError:
      return EIO;
    default:
      return EACCES;
  }
}

void FaultyHost::FailIfPlanned(std::string_view kind) {
  if (CountOperation(kind)) RaiseError(plan_.number);
}

HostFile FaultyHost::OpenFile(const std::string& full_path, FileAccess access, FinalLink link) {
  FailIfPlanned("open");
  return inner_.OpenFile(full_path, access, link);
}

std::size_t FaultyHost::ReadFile(HostFile file, char* buffer, std::size_t size) {
  FailIfPlanned("read");
  return inner_.ReadFile(file, buffer, size);
}

void FaultyHost::WriteFile(HostFile file, const char* bytes, std::size_t size) {
  // With 5 bytes on a full disk, 2 are written; with 1 byte, none.
  if (CountOperation("write")) {
    // A full disk takes part of the write.
    if (plan_.number == kDiskFull && size / 2 > 0) inner_.WriteFile(file, bytes, size / 2);
    RaiseError(plan_.number);
  }
  inner_.WriteFile(file, bytes, size);
}

std::uint64_t FaultyHost::FileSize(HostFile file) {
  FailIfPlanned("size");
  return inner_.FileSize(file);
}

void FaultyHost::SeekFile(HostFile file, std::uint64_t offset) {
  FailIfPlanned("seek");
  inner_.SeekFile(file, offset);
}

void FaultyHost::CloseFile(HostFile file) {
  if (CountOperation("close")) {
    inner_.DiscardFile(file);
    RaiseError(plan_.number);
  }
  inner_.CloseFile(file);
}

Placement FaultyHost::CloseReplacement(HostFile file, const std::string& held_path, bool through_held) {
  if (CountOperation("close")) {
    inner_.DiscardFile(file);
    RaiseError(plan_.number);
  }
  return inner_.CloseReplacement(file, held_path, through_held);
}

void FaultyHost::CommitWrites() {
  FailIfPlanned("commit");
  inner_.CommitWrites();
}

void FaultyHost::Exit(int code) {
  std::fprintf(stderr, "faulty-host operations=%d failed=%s trace=%s\n", count_,
               failed_.empty() ? "none" : failed_.c_str(), trace_.c_str());
  std::fflush(stderr);
  EndProcess(inner_, code);
}

}  // namespace vortella
