#include "record/stop_line.h"

#include "platform/numbered_error.h"
#include "record/error_log.h"

namespace vortella {
namespace {

constexpr std::string_view kProgramPrefix = "vortella: ";

// The length of the UTF-8 character that starts at the byte, or 0 where
// none does: an overlong form, a surrogate, one past U+10FFFF or one cut
// short is none; nor is a C1 control (U+0080 to U+009F), which a terminal
// may act on as it acts on ESC, or take for a line end (NEL).
std::size_t Utf8Length(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
  const unsigned lead = byte(0);
  const std::size_t length = lead < 0xc2 ? 0 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : lead < 0xf5 ? 4 : 0;
  if (length == 0 || at + length > bytes.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0) != 0x80) return 0;
  }
  // The second byte's range where the lead alone does not settle it.
  const unsigned second = byte(1);
  if (lead == 0xc2 && second < 0xa0) return 0;
  if ((lead == 0xe0 && second < 0xa0) || (lead == 0xed && second >= 0xa0)) return 0;
  if ((lead == 0xf0 && second < 0x90) || (lead == 0xf4 && second >= 0x90)) return 0;
  return length;
}

}  // namespace

std::string Printable(std::string_view bytes, bool utf8) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  for (std::size_t at = 0; at < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte >= 0x20 && byte < 0x7f) {
      shown += bytes[at++];
    } else if (std::size_t length = utf8 ? Utf8Length(bytes, at) : 0; length > 0) {
      shown.append(bytes.substr(at, length));
      at += length;
    } else {
      shown.append("\\x").append(1, kHex[byte >> 4]).append(1, kHex[byte & 0xf]);
      ++at;
    }
  }
  return shown;
}

namespace {

// "ERROR # 75: FILE (HOST PATH): what was being done: the system's text",
// each part that the error holds; the error's own message where the system
// said nothing.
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

}  // namespace

std::string FileDescription(Host& host, std::string_view dos_path, std::string_view host_path) {
  std::string text = Printable(dos_path, false);
  if (host_path.empty()) return text;
  std::string shown = Printable(host.ShownPath(std::string(host_path)), true);
  // A path the host names as the run does (C:\BBS\TXT on Windows) is told once.
  return text.empty() || text == shown ? shown : text + " (" + shown + ")";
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
      line.append("; reporting it met ").append(ErrorDescription(host, run.unreported));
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
