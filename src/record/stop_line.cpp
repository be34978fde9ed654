#include "record/stop_line.h"

#include "record/error_log.h"

namespace vortella {
namespace {

constexpr std::string_view kProgramPrefix = "vortella: ";

// Bytes from the board's files or the system as a log shows them: a
// control byte (and, where high is false, every byte beyond ASCII, which
// in a DOS file is code page 437, not the log's UTF-8) as \xNN, so that
// the line stays one line of text.
std::string Printable(std::string_view bytes, bool high) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 0x20 && byte < 0x7f) || (high && byte >= 0x80)) {
      shown += c;
    } else {
      shown.append("\\x").append(1, kHex[byte >> 4]).append(1, kHex[byte & 0xf]);
    }
  }
  return shown;
}

}  // namespace

std::string FileDescription(Host& host, std::string_view dos_path, std::string_view host_path) {
  std::string text = Printable(dos_path, false);
  if (host_path.empty()) return text;
  std::string shown = Printable(host.ShownPath(std::string(host_path)), true);
  return text.empty() ? shown : text + " (" + shown + ")";
}

std::string ErrorDescription(Host& host, const NumberedError& error) {
  std::string text = "ERROR # " + std::to_string(error.number);
  if (std::string file = FileDescription(host, error.dos_path, error.host_path); !file.empty()) {
    text.append(": ").append(file);
  }
  if (!error.action.empty()) text.append(": ").append(error.action);
  const std::string said =
      error.system_error != 0 ? host.SystemErrorText(error.system_error) : std::string(ErrorTextFor(error.number));
  return text.append(": ").append(Printable(said, true));
}

std::string RefusalDescription(Host& host, std::string_view dos_path, std::string_view host_path, int line,
                               std::initializer_list<std::string_view> message) {
  std::string place = FileDescription(host, dos_path, host_path);
  if (line > 0) place.append(place.empty() ? "" : ": ").append("line ").append(std::to_string(line));
  std::string said;
  for (std::string_view part : message) said.append(said.empty() ? "" : "; ").append(Printable(part, false));
  return place.empty() ? said : place + ": " + said;
}

void WriteStopLine(Run& run) {
  Host& host = run.host;
  std::string line;
  if (run.stop.number != 0) {
    line = ErrorDescription(host, run.stop);
    if (run.unreported.number != 0) {
      line.append("; not logged, for ").append(ErrorDescription(host, run.unreported));
    }
  } else if (!run.refusal.empty()) {
    line = run.refusal;
  }
  if (run.stop.number == 0 && run.channels.console_failed) {
    NumberedError console = run.channels.console_error;
    console.action = "standard output cannot be written";
    if (!line.empty()) line.append("; ");
    line.append(ErrorDescription(host, console));
  }
  if (line.empty()) return;
  host.ReleaseLock();
  host.WriteErrorLine(std::string(kProgramPrefix) + line);
}

}  // namespace vortella
