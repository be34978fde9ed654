// The caller's name from any host file, in both modes, read by
// ReadHostRecord on the in-memory host: LASTUSER.BBS (36 bytes, trailing
// zero bytes dropped) and SYSINFO.BBS (40 bytes, the length byte at offset 4
// and the name field at 5). The first byte of the input says whether the
// file is missing; the rest is the file. Each name, and the first bytes of
// the file as a name, is listed as the slow model of the rule lists it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "caller/listable_name.h"
#include "caller/source.h"
#include "fuzz/line_model.h"
#include "fuzz/name_model.h"
#include "platform/memory_host.h"
#include "text/channels.h"

namespace {

using namespace vortella;
using fuzz::Check;

// The first size bytes of the file, zero-filled when it is shorter.
std::string RecordOf(std::string_view file, std::size_t size) {
  std::string record(file.substr(0, size));
  record.resize(size, '\0');
  return record;
}

std::string ReadRecordFrom(std::string_view file, bool missing, std::string_view path, std::size_t size) {
  MemoryHost host;
  host.AddDirectory("C:\\BBS");
  if (!missing) host.SetFile(path, file);
  Channels channels(host);
  std::string record = ReadHostRecord(channels, HostRecordAt(std::string(path), PathOrigin::kDosFile), size);
  Check(host.OpenFileCount() == 0 && channels.open.empty());
  // The host file is only read; a missing one is left behind empty.
  Check(host.HasFile(path) && host.FileBytes(path) == (missing ? std::string_view() : file));
  return record;
}

// The name as listed: the model's, no control byte left, never longer.
void CheckListable(std::string_view name) {
  std::string listed = ListableName(name);
  Check(listed == fuzz::ModelListableName(name));
  Check(listed.size() <= name.size());
  auto control = [](unsigned char byte) { return byte < 0x20 || byte == 0x7f; };
  Check(std::none_of(listed.begin(), listed.end(), control));
  Check(fuzz::FirstAtCode(listed) == std::string::npos);
}

void CheckLastUserName(const std::string& record) {
  Check(record.size() == 36);
  std::string name = LastUserName(record);
  Check(name.size() <= 36 && record.compare(0, name.size(), name) == 0);
  Check(name.empty() || name.back() != '\0');
  Check(std::all_of(record.begin() + static_cast<std::ptrdiff_t>(name.size()), record.end(),
                    [](char c) { return c == '\0'; }));
  CheckListable(name);
}

void CheckSysInfoName(const std::string& record) {
  Check(record.size() == 40);
  std::string name = SysInfoName(record);
  std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(record[4]), 35);
  Check(name == record.substr(5, length));
  CheckListable(name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  bool missing = (data[0] & 1) != 0;
  std::string_view file = missing ? std::string_view() : std::string_view(reinterpret_cast<const char*>(data + 1), size - 1);

  std::string last_user = ReadRecordFrom(file, missing, "C:\\BBS\\LASTUSER.BBS", 36);
  Check(last_user == RecordOf(file, 36));
  CheckLastUserName(last_user);

  std::string sys_info = ReadRecordFrom(file, missing, "C:\\BBS\\SYSINFO.BBS", 40);
  Check(sys_info == RecordOf(file, 40));
  CheckSysInfoName(sys_info);
  CheckListable(file.substr(0, 256));
  return 0;
}
