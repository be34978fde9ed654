// Any bytes as each of the four drop files, read by ReadDropLines on the
// in-memory host and held against a model of the drop-file line rules that
// sees the whole file at once: the same lines, as many as the format needs;
// no block read past the one that ends the last of them; the file only read;
// the name the same as from the whole file, and as the format's rules give
// it from the model's fields; the name at most 36 bytes, never with a line
// end or a Ctrl-Z, never starting with a blank; a name changed by the code
// page conversion made of one byte per UTF-8 character, ASCII kept; the
// name listed as the slow model of the listing rule lists it. The
// first line, as a file name, is known as the drop file the model of the
// names gives, or as none.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "caller/drop_lines.h"
#include "caller/listable_name.h"
#include "caller/source.h"
#include "fuzz/line_model.h"
#include "fuzz/name_model.h"
#include "platform/memory_host.h"
#include "text/channels.h"
#include "text/code_page.h"

namespace {

using namespace vortella;
using fuzz::Check;

constexpr std::size_t kBlock = 512;
constexpr std::size_t kLongestLine = 32767;

// The drop-file lines of the whole file, and where the data ends and where
// each line's line end does (the CR of a CR LF; the LF after it is not
// needed).
struct ModelDrop {
  std::vector<std::string> lines;
  std::vector<std::size_t> line_ends;  // offset just past each line end
  std::size_t data_end = 0;            // the first Ctrl-Z, or the size
};

ModelDrop ModelOf(std::string_view bytes) {
  ModelDrop model;
  model.data_end = std::min(bytes.find('\x1a'), bytes.size());
  std::string_view data = bytes.substr(0, model.data_end);
  std::size_t start = 0;
  while (start < data.size()) {
    std::size_t end = data.find_first_of("\r\n", start);
    std::string_view line = data.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    model.lines.emplace_back(line.substr(0, kLongestLine));
    if (end == std::string_view::npos) break;
    model.line_ends.push_back(end + 1);
    start = end + 1;
    if (data[end] == '\r' && start < data.size() && data[start] == '\n') ++start;
  }
  return model;
}

std::string ModelField(const ModelDrop& model, std::size_t number) {
  if (number > model.lines.size()) return std::string();
  std::string_view field = model.lines[number - 1];
  while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
  while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
  return std::string(field);
}

std::string ModelName(const std::string& field) {
  std::string name = CodePage437FromUtf8(field);
  return name.substr(0, 36);
}

std::string FirstOf(const ModelDrop& model, std::size_t preferred, std::size_t otherwise) {
  std::string field = ModelField(model, preferred);
  return ModelName(field.empty() ? ModelField(model, otherwise) : field);
}

// DOOR.SYS: line 36 is no name when it is a comment; when it is what is
// left of the first 8 bytes of line 10 once their trailing blanks go, and
// line 10 has a 9th byte that is no blank; or when it is line 35 and line 10
// is not empty.
std::string DoorSysModelName(const ModelDrop& model) {
  std::string alias = ModelField(model, 36);
  std::string full_name = ModelField(model, 10);
  std::string chat_handle = full_name.substr(0, 8);
  while (!chat_handle.empty() && chat_handle.back() == ' ') chat_handle.pop_back();
  bool cut_in_a_word = full_name.size() > 8 && full_name[8] != ' ';
  bool same_as_35 = alias == ModelField(model, 35) && !full_name.empty();
  bool no_alias = alias.empty() || alias[0] == ';' || (cut_in_a_word && alias == chat_handle) || same_as_35;
  return ModelName(no_alias ? full_name : alias);
}

// DORINFOx.DEF: line 7 and line 8 with a blank between, or whichever is
// not empty, a line 8 of ";" or "NLN" counting as empty; one of them when
// both are the same.
std::string DorInfoModelName(const ModelDrop& model) {
  std::string first = ModelField(model, 7);
  std::string last = ModelField(model, 8);
  if (last == ";" || last == "NLN") last.clear();
  if (first == last) return ModelName(first);
  return ModelName(first.empty() || last.empty() ? first + last : first + " " + last);
}

// The name each format's rules give from the model's fields.
std::string ModelCallerName(std::string_view format, const ModelDrop& model) {
  if (format == "DOOR32.SYS") return FirstOf(model, 7, 6);
  if (format == "DOOR.SYS") return DoorSysModelName(model);
  if (format == "CHAIN.TXT") return FirstOf(model, 2, 3);
  return DorInfoModelName(model);
}

// The format a file name is known as, in any letter case of ASCII letters;
// empty for none. DORINFO, then one or more characters or none, then .DEF,
// is DORINFOx.DEF.
std::string ModelFormatOf(std::string_view file_name) {
  std::string upper;
  for (char c : file_name) upper += c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
  if (upper == "DOOR32.SYS" || upper == "DOOR.SYS" || upper == "CHAIN.TXT") return upper;
  if (upper.size() >= 11 && upper.substr(0, 7) == "DORINFO" && upper.substr(upper.size() - 4) == ".DEF") {
    return "DORINFO*.DEF";
  }
  return std::string();
}

void CheckFileName(std::string_view file_name) {
  const DropFormat* format = FindDropFormat(file_name);
  Check((format == nullptr ? std::string() : std::string(format->file_name)) == ModelFormatOf(file_name));
}

void CheckConversion(const std::string& text) {
  std::string converted = CodePage437FromUtf8(text);
  if (converted == text) return;
  std::size_t at = 0;
  for (unsigned char byte : text) {
    if ((byte & 0xC0u) == 0x80u) continue;  // a continuation byte
    Check(at < converted.size());
    unsigned char out = static_cast<unsigned char>(converted[at++]);
    Check(byte < 0x80 ? out == byte : (out >= 0x80 || out == '?'));
  }
  Check(at == converted.size());
}

void CheckFormat(std::string_view file_name, std::string_view bytes, const ModelDrop& model) {
  const DropFormat* format = FindDropFormat(file_name);
  Check(format != nullptr);
  MemoryHost host;
  const std::string path = "C:\\NODE1\\" + std::string(file_name);
  host.SetFile(path, bytes);
  Channels channels(host);

  DropLines drop = ReadDropLines(channels, path, format->lines);

  std::vector<std::string> wanted(model.lines.begin(),
                                  model.lines.begin() + static_cast<std::ptrdiff_t>(std::min(model.lines.size(), format->lines)));
  Check(drop.lines == wanted);
  std::size_t needed_end = model.line_ends.size() >= format->lines ? model.line_ends[format->lines - 1]
                                                                    : std::min(model.data_end + 1, bytes.size());
  std::size_t reads = 0;
  for (const HostOperation& operation : host.Operations()) {
    if (operation.kind != HostOperationKind::kRead) continue;
    Check(operation.size == kBlock);
    ++reads;
  }
  Check(reads <= (needed_end + kBlock - 1) / kBlock + 1);
  Check(host.OpenFileCount() == 0 && channels.open.empty());
  Check(host.FileBytes(path) == bytes);

  std::string name = format->name_of(drop);
  Check(name == format->name_of(SplitDropLines(bytes)));
  Check(name == ModelCallerName(format->file_name, model));
  Check(name.size() <= kLongestCallerName);
  Check(name.find_first_of("\r\n\x1a") == std::string::npos);
  Check(name.empty() || name.front() != ' ');
  Check(ListableName(name) == fuzz::ModelListableName(name));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ModelDrop model = ModelOf(bytes);
  for (std::string_view file_name : {"DOOR32.SYS", "DOOR.SYS", "DORINFO1.DEF", "CHAIN.TXT"}) {
    CheckFormat(file_name, bytes, model);
  }
  if (!model.lines.empty()) CheckFileName(model.lines.front());
  for (const std::string& line : model.lines) CheckConversion(line);
  return 0;
}
