// Text channels over the in-memory host: line reading, item writing, the
// 512-byte buffers, append positioning, closing and the error numbers.
#include "text/channels.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/drive_tree.h"
#include "platform/numbered_error.h"
#include "errors/raised_error.h"
#include "platform/memory_host.h"

namespace vortella {
namespace {

using namespace std::string_view_literals;
using e2e::Escaped;
using e2e::SameBytes;

// Both paths lie in the root of C:, so a test can open them without calling AddDirectory first. A
// path in a directory that was never added, such as C:\NONE\OUT.TXT, raises kPathNotFound instead.
constexpr std::string_view kIn = "C:\\IN.TXT";
constexpr std::string_view kOut = "C:\\OUT.TXT";

// The sizes come back in the order of the host calls, so a test can compare the whole sequence at
// once. For reads the size is the number of bytes asked for, not the number delivered: the last
// read of a 1300-byte file counts as 512 although only 276 bytes are left.
std::vector<std::size_t> SizesOf(const MemoryHost& host, HostOperationKind kind) {
  std::vector<std::size_t> sizes;
  for (const HostOperation& operation : host.Operations()) {
    if (operation.kind == kind) sizes.push_back(operation.size);
  }
  return sizes;
}

// Lines in hexadecimal, "41 42; then (empty)", for readable failures.
std::string HexLines(const std::vector<std::string>& lines) {
  // An empty list shows as "none" so that a failure tells it apart from a list holding one empty
  // line, which shows as "(empty)".
  if (lines.empty()) return "none";
  std::string shown;
  for (const std::string& line : lines) {
    if (!shown.empty()) shown += "; then ";
    if (line.empty()) shown += "(empty)";
    for (std::size_t i = 0; i < line.size(); ++i) {
      // Two digits and the closing zero fit with one byte to spare. The cast to unsigned char
      // below matters where char is signed: byte E4 would otherwise be widened to FFFFFFE4 and cut
      // to "FFF".
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(line[i]));
      shown += i == 0 ? "" : " ";
      shown += hex;
    }
  }
  return shown;
}

// Each test gets a fresh fixture, so no files, open numbers or recorded operations carry over from
// another test. host must stay declared before channels, because channels is built on it and
// members are constructed in the order of their declaration and destroyed in reverse.
class ChannelTest : public ::testing::Test {
 protected:
  MemoryHost host;
  Channels channels{host};
};

// ---- ReadLine and AtEnd -----------------------------------------------------

struct ReadCase {
  // A view with an explicit length, so a row may hold zero bytes. Such rows need the sv suffix,
  // since a plain literal would be measured only up to its first zero.
  std::string_view bytes;
  std::vector<std::string> lines;
};

// The lines of a file read with AtEnd before every ReadLine; afterwards
// ReadLine must raise 62 and AtEnd stay true.
std::vector<std::string> LinesUntilAtEnd(std::string_view bytes) {
  MemoryHost host;
  Channels channels(host);
  host.SetFile(kIn, bytes);
  OpenChannel(channels, 1, ChannelMode::kInput, kIn);
  // Each line uses up at least one byte of the file, so a correct reader never returns more lines
  // than there are bytes. The size check in the loop turns an AtEnd that stays false into a failed
  // comparison instead of an endless loop.
  std::vector<std::string> lines;
  while (!AtEnd(channels, 1) && lines.size() <= bytes.size()) lines.push_back(ReadLine(channels, 1));
  // Reading past the end must not change the state: the error comes first, and AtEnd is asked
  // again after it.
  EXPECT_EQ(RaisedError([&] { ReadLine(channels, 1); }), kInputPastEnd);
  EXPECT_TRUE(AtEnd(channels, 1));
  return lines;
}

// The lines of a file read by ReadLine alone until it raises 62.
std::vector<std::string> LinesUntilPastEnd(std::string_view bytes) {
  MemoryHost host;
  Channels channels(host);
  host.SetFile(kIn, bytes);
  OpenChannel(channels, 1, ChannelMode::kInput, kIn);
  std::vector<std::string> lines;
  // The error is the normal way out of this loop. Another error number is reported as a failure
  // but ends the loop too, and the size check at the bottom stops a ReadLine that never raises.
  for (;;) {
    try {
      lines.push_back(ReadLine(channels, 1));
    } catch (const NumberedError& error) {
      EXPECT_EQ(error.number, kInputPastEnd);
      break;
    }
    if (lines.size() > bytes.size()) break;
  }
  return lines;
}

// The bytes of a file and the lines read from it until AtEnd is true.
const ReadCase kLineCases[] = {
    {"AB\r\nCD\r\n"sv, {"AB", "CD"}},
    {"AB\rCD"sv, {"AB", "CD"}},
    {"AB\r\r\n"sv, {"AB", ""}},
    {"AB\nCD\r\n"sv, {"AB\nCD"}},
    {"AB\n\rCD\r\n"sv, {"AB\n\rCD"}},
    {"\r\nAB\n\r\x01\r\n"sv, {"", "AB\n\r\x01"}},
    {"A\0B\r\n"sv, {"AB"}},
    {"AB\r\n\x1a"
     "CD\r\n"sv,
     {"AB"}},
    {"AB"sv, {"AB"}},
    {""sv, {}},
};

// The rows fix these rules. A CR ends a line and an LF right after it is swallowed, so "AB\r\r\n"
// gives "AB" and an empty line. An LF without a CR before it is data, and a CR right after such an
// LF is data too, so "AB\n\rCD" stays one line. Zero bytes are dropped, a Ctrl-Z ends the file
// whatever follows it, and a last line without a CR still counts.
TEST(ChannelReadLine, SplitsLinesByTheLineRules) {
  for (const ReadCase& row : kLineCases) {
    SCOPED_TRACE("file \"" + Escaped(row.bytes) + "\"");
    EXPECT_EQ(HexLines(LinesUntilAtEnd(row.bytes)), HexLines(row.lines));
    // The second reader never calls AtEnd, which shows that ReadLine finds the end by itself and
    // does not depend on a look ahead made by AtEnd.
    EXPECT_EQ(HexLines(LinesUntilPastEnd(row.bytes)), HexLines(row.lines));
  }
}

// The same rows placed across the end of the first 512-byte buffer at every
// offset, so that each of their bytes is once the last one of a buffer.
TEST(ChannelReadLine, SplitsLinesAcrossABufferEnd) {
  for (const ReadCase& row : kLineCases) {
    // The upper bound is included on purpose. With before_end equal to the row's size the file
    // ends exactly with the buffer, and its end can only be found by another host read.
    for (std::size_t before_end = 0; before_end <= row.bytes.size(); ++before_end) {
      SCOPED_TRACE("file \"" + Escaped(row.bytes) + "\" starting " + std::to_string(before_end) +
                   " bytes before the end of a buffer");
      // The 2 is for the CR LF added below. For before_end 3 the first line has 512 - 3 - 2 = 507
      // bytes, so the row starts at offset 509 and its third byte is the last one of the buffer.
      std::string first_line(kChannelBufferSize - before_end - 2, 'x');
      std::vector<std::string> lines = LinesUntilAtEnd(first_line + "\r\n" + std::string(row.bytes));
      // This has to stop the test, because front and erase below are undefined on an empty vector.
      ASSERT_FALSE(lines.empty());
      EXPECT_TRUE(SameBytes(first_line, lines.front()));
      lines.erase(lines.begin());
      EXPECT_EQ(HexLines(lines), HexLines(row.lines));
    }
  }
}

// AtEnd has to look past the line end just read: the Ctrl-Z is still in the file, yet no further
// line can come, so a loop that asks AtEnd first must stop here and not get an extra empty line.
TEST_F(ChannelTest, AtEndIsTrueRightAfterTheLastLineBeforeACtrlZ) {
  host.SetFile(kIn, "AB\r\n\x1a");
  OpenChannel(channels, 1, ChannelMode::kInput, kIn);
  EXPECT_FALSE(AtEnd(channels, 1));
  // Asked twice, because AtEnd may look ahead but must not consume anything; the "A" has to be
  // there still for the ReadLine that follows.
  EXPECT_FALSE(AtEnd(channels, 1));
  EXPECT_EQ(ReadLine(channels, 1), "AB");
  EXPECT_TRUE(AtEnd(channels, 1));
  EXPECT_EQ(RaisedError([&] { ReadLine(channels, 1); }), kInputPastEnd);
  EXPECT_TRUE(AtEnd(channels, 1));
}

// A line is kept up to the longest text (32767 bytes, its first ones); the
// rest of it is read past and the next line comes back unharmed.
TEST(ChannelReadLine, KeepsLongLinesUpToTheLongestText) {
  // 300 bytes fit in one buffer, 32767 is exactly the limit, 32768 loses a single byte, and the
  // two longest lines leave many buffers to be read past.
  for (std::size_t length : {300u, 32767u, 32768u, 40000u, 100000u}) {
    SCOPED_TRACE("a line of " + std::to_string(length) + " bytes");
    std::string line;
    // The pattern makes lost or repeated buffers visible. Letters advance by 7 within a run of 26
    // and each run is shifted by one: offset 0 gives A, offset 1 gives H, offset 26 gives B. It
    // repeats only after 676 bytes, which does not line up with 512-byte blocks.
    for (std::size_t i = 0; i < length; ++i) line += static_cast<char>('A' + (i * 7 + i / 26) % 26);
    MemoryHost host;
    Channels channels(host);
    host.SetFile(kIn, line + "\r\nNEXT\r\n");
    OpenChannel(channels, 1, ChannelMode::kInput, kIn);
    // For the shorter lengths substr returns the whole line, so the same check serves lines below
    // and above the limit.
    EXPECT_TRUE(SameBytes(line.substr(0, 32767), ReadLine(channels, 1)));
    EXPECT_EQ(ReadLine(channels, 1), "NEXT");
    EXPECT_TRUE(AtEnd(channels, 1));
  }
}

TEST_F(ChannelTest, ReadsThroughA512ByteBuffer) {
  std::string bytes;
  // Each line takes 10 bytes, which does not divide 512, so lines straddle the buffer ends:
  // LINE1051 starts at offset 510 and has only its first two bytes in the first buffer.
  for (int i = 0; i < 130; ++i) bytes += "LINE" + std::to_string(1000 + i) + "\r\n";  // 1300 bytes
  host.SetFile(kIn, bytes);
  OpenChannel(channels, 1, ChannelMode::kInput, kIn);
  std::string read_back;
  while (!AtEnd(channels, 1)) read_back += ReadLine(channels, 1) + "\r\n";
  CloseChannel(channels, 1);
  EXPECT_TRUE(SameBytes(bytes, read_back));
  // 512 + 512 + 276 bytes, and perhaps one more read that finds the end.
  std::vector<std::size_t> reads = SizesOf(host, HostOperationKind::kRead);
  EXPECT_GE(reads.size(), 3u);
  EXPECT_LE(reads.size(), 4u);
  // Also the last read asks for a full buffer, though it gets only the 276 bytes that remain.
  for (std::size_t size : reads) EXPECT_EQ(size, kChannelBufferSize);
}

// ---- Writing ----------------------------------------------------------------

// Output and append both gather 512 bytes before each host write; the last
// partial block is written at close, and nothing else is.
TEST(ChannelWrite, WritesIn512ByteBlocksAndTheRestAtClose) {
  for (ChannelMode mode : {ChannelMode::kOutput, ChannelMode::kAppend}) {
    SCOPED_TRACE(mode == ChannelMode::kOutput ? "output" : "append");
    MemoryHost host;
    Channels channels(host);
    OpenChannel(channels, 1, mode, kOut);
    std::string expected;
    for (int i = 0; i < 130; ++i) {  // 1300 bytes
      std::string item = "LINE" + std::to_string(1000 + i);
      WriteText(channels, 1, item);
      EndLine(channels, 1);
      expected += item + "\r\n";
    }
    // Checked before the close: of the 1300 bytes 1024 have gone out in two blocks and 276 are
    // still in the buffer. Ending a line does not flush it.
    EXPECT_EQ(SizesOf(host, HostOperationKind::kWrite), (std::vector<std::size_t>{512, 512}));
    CloseChannel(channels, 1);
    EXPECT_EQ(SizesOf(host, HostOperationKind::kWrite), (std::vector<std::size_t>{512, 512, 276}));
    // The flush has to come before the host close, and a single CloseChannel does not end with a
    // commit as CloseAllChannels does.
    EXPECT_EQ(host.Operations().back().kind, HostOperationKind::kClose);
    EXPECT_TRUE(SameBytes(expected, host.FileBytes(kOut)));
  }
}

// Writes to three channels are interleaved here, and each channel must keep its own unfinished
// line. "con" and "sole" join on the console although a whole line went to channel 2 between them.
TEST_F(ChannelTest, ItemsWithoutEndLineContinueTheLineAfterOtherChannels) {
  OpenChannel(channels, 5, ChannelMode::kOutput, "CONS:");
  OpenChannel(channels, 1, ChannelMode::kOutput, "C:\\ONE.TXT");
  OpenChannel(channels, 2, ChannelMode::kOutput, "C:\\TWO.TXT");
  WriteText(channels, 1, "Ver 4.0  Last");
  // The number brings its own blanks, so the file gets " 15 " directly after "Last" and "CALLERS"
  // follows without a further separator.
  WriteNumber(channels, 1, 15);
  WriteText(channels, 5, "con");
  WriteText(channels, 2, "OTHER");
  EndLine(channels, 2);
  WriteText(channels, 5, "sole");
  EndLine(channels, 5);
  // An empty item adds nothing, not even a blank; an extra byte would show up between the number
  // and "CALLERS".
  WriteText(channels, 1, "");
  WriteText(channels, 1, "CALLERS on ");
  EndLine(channels, 1);
  CloseAllChannels(channels);
  EXPECT_TRUE(SameBytes("Ver 4.0  Last\x20\x31\x35\x20"
                        "CALLERS on \r\n",
                        host.FileBytes("C:\\ONE.TXT")));
  EXPECT_TRUE(SameBytes("OTHER\r\n", host.FileBytes("C:\\TWO.TXT")));
  EXPECT_TRUE(SameBytes("console\r\n", host.Output()));
}

// The first position is a blank for zero and positive values and the minus sign for negative ones;
// one blank follows in each case. So 15 takes four bytes and -2 takes three.
TEST_F(ChannelTest, WritesNumbersAsTheirTextAndOneBlank) {
  struct NumberCase {
    float value;
    std::string_view bytes;
  };
  const NumberCase cases[] = {
      {15, "\x20\x31\x35\x20"sv},
      {-2, "\x2d\x32\x20"sv},
      {10.5f, "\x20\x31\x30\x2e\x35\x20"sv},
      {0, "\x20\x30\x20"sv},
  };
  OpenChannel(channels, 5, ChannelMode::kOutput, "CONS:");
  OpenChannel(channels, 1, ChannelMode::kOutput, kOut);
  std::string expected;
  for (const NumberCase& number : cases) {
    WriteNumber(channels, 1, number.value);
    WriteNumber(channels, 5, number.value);
    // No line end is written between the items, so the expected text is the plain joining of the
    // cases, with two blanks where a trailing and a leading one meet, as between 10.5 and 0.
    expected += number.bytes;
  }
  CloseChannel(channels, 1);
  EXPECT_TRUE(SameBytes(expected, host.FileBytes(kOut)));
  EXPECT_TRUE(SameBytes(expected, host.Output()));
}

// The filter belongs to the console, not to WriteText in general. The first item is a lone FF,
// which must leave nothing on the console; the second has one in its middle, and the bytes around
// it must close up. Ctrl-Z is written as data in both places.
TEST_F(ChannelTest, DropsByteFFOnTheConsoleButKeepsItInAFile) {
  OpenChannel(channels, 5, ChannelMode::kOutput, "cons:");
  OpenChannel(channels, 1, ChannelMode::kOutput, kOut);
  for (int number : {5, 1}) {
    WriteText(channels, number, "\xff");
    WriteText(channels, number, "A\xff"
                                "B\x01\xfe\x1a");
    EndLine(channels, number);
  }
  CloseAllChannels(channels);
  EXPECT_TRUE(SameBytes("AB\x01\xfe\x1a\r\n", host.Output()));
  EXPECT_TRUE(SameBytes("\xff"
                        "A\xff"
                        "B\x01\xfe\x1a\r\n",
                        host.FileBytes(kOut)));
}

// Opening for output and closing without a write must still take effect: old data is replaced by
// an empty file, and a missing file is created. DiscardChannel is the way to leave the target as
// it was.
TEST(ChannelWrite, OutputOpenedAndClosedLeavesAnEmptyFile) {
  for (std::optional<std::string_view> before : {std::optional<std::string_view>("old data\r\n"),
                                                 std::optional<std::string_view>()}) {
    SCOPED_TRACE(before ? "a file with data" : "a missing file");
    MemoryHost host;
    Channels channels(host);
    if (before) host.SetFile(kOut, *before);
    OpenChannel(channels, 1, ChannelMode::kOutput, kOut);
    CloseChannel(channels, 1);
    EXPECT_TRUE(host.HasFile(kOut));
    EXPECT_TRUE(SameBytes("", host.FileBytes(kOut)));
  }
}

// ---- Append -----------------------------------------------------------------

struct AppendCase {
  const char* name;
  // Kept apart from an empty string, because an append has to create a missing file but only
  // extend an empty one.
  std::optional<std::string> before;  // none: the file does not exist
  std::string_view text;
  std::string after;
};

// Bytes of a given length with Ctrl-Z at the given offsets.
std::string FileWithCtrlZ(std::size_t size, std::vector<std::size_t> ctrl_z) {
  std::string bytes;
  // Only lower-case letters are used as filler, so the Ctrl-Z bytes are exactly those placed by
  // the next line. The offsets must be below size, since the indexing there is not checked.
  for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>('a' + i % 26);
  for (std::size_t at : ctrl_z) bytes[at] = '\x1a';
  return bytes;
}

// The found Ctrl-Z is overwritten and the bytes after it are neither moved nor cut: "X" appended
// to "A", Ctrl-Z, "BCD" gives "AXBCD". Without a Ctrl-Z in the last 128 bytes the text goes to the
// end.
TEST(ChannelAppend, WritesFromTheFirstCtrlZInTheLast128Bytes) {
  // The last 128 bytes of 300 start at offset 172, so the Ctrl-Z at 50 is not seen and stays in
  // the file as data.
  const std::string early = FileWithCtrlZ(300, {50});
  // 300 - 129 is just outside the last 128 bytes, 300 - 128 just inside.
  const std::string boundary = FileWithCtrlZ(300, {171, 172, 250});
  // The last 128 bytes of 200 start at offset 72, so both marks lie inside. The first one wins:
  // "XY" replaces offsets 100 and 101, and the mark at 150 remains.
  const std::string two_in_tail = FileWithCtrlZ(200, {100, 150});
  const AppendCase cases[] = {
      {"after a Ctrl-Z", "ABC\x1a", "X\r\n", "ABCX\r\n"},
      {"without a Ctrl-Z", "ABC\r\n", "X\r\n", "ABC\r\nX\r\n"},
      {"a missing file", std::nullopt, "X\r\n", "X\r\n"},
      {"an empty file", "", "X\r\n", "X\r\n"},
      {"a Ctrl-Z at the start", "\x1a"
                                "ABC",
       "X", "XABC"},
      {"the file is not cut", "A\x1a"
                              "BCD",
       "X", "AXBCD"},
      {"a Ctrl-Z before the last 128 bytes", early, "X", early + "X"},
      {"the edge of the last 128 bytes", boundary, "X", boundary.substr(0, 172) + "X" + boundary.substr(173)},
      {"the first of two", two_in_tail, "XY", two_in_tail.substr(0, 100) + "XY" + two_in_tail.substr(102)},
  };
  for (const AppendCase& row : cases) {
    SCOPED_TRACE(row.name);
    MemoryHost host;
    Channels channels(host);
    // Needed for the missing file row, where no SetFile is called: an open in an unknown directory
    // would raise kPathNotFound instead of creating the file.
    host.AddDirectory("C:\\LOG");
    if (row.before) host.SetFile("C:\\LOG\\ERR.LOG", *row.before);
    // The path is in lower case here and in upper case for the host, so the test also requires
    // that case does not matter when the file is looked up.
    OpenChannel(channels, 1, ChannelMode::kAppend, "c:\\log\\err.log");
    WriteText(channels, 1, row.text);
    CloseChannel(channels, 1);
    EXPECT_TRUE(SameBytes(row.after, host.FileBytes("C:\\LOG\\ERR.LOG")));
  }
}

// ---- Errors -----------------------------------------------------------------

struct ErrorCase {
  const char* name;
  // Runs before the action and must not raise; only an error from the action counts as the result
  // of the row.
  std::function<void(MemoryHost&, Channels&)> setup;
  std::function<void(Channels&)> action;
  int number;
};

TEST(ChannelErrors, RaiseTheirNumbers) {
  auto nothing = [](MemoryHost&, Channels&) {};
  auto output_1 = [](MemoryHost&, Channels& c) { OpenChannel(c, 1, ChannelMode::kOutput, "C:\\OUT.TXT"); };
  auto append_1 = [](MemoryHost&, Channels& c) { OpenChannel(c, 1, ChannelMode::kAppend, "C:\\OUT.TXT"); };
  auto input_1 = [](MemoryHost& h, Channels& c) {
    h.SetFile("C:\\IN.TXT", "AB\r\n");
    OpenChannel(c, 1, ChannelMode::kInput, "C:\\IN.TXT");
  };
  auto console_5 = [](MemoryHost&, Channels& c) { OpenChannel(c, 5, ChannelMode::kOutput, "CONS:"); };
  // The rows on one file opened twice spell its path in different ways: "OUT.TXT", "C:/OUT.TXT"
  // and "\OUT.TXT" all have to be recognised as C:\OUT.TXT. The number is checked as well: 0 and
  // 256 are refused, 256 even for the console, which needs no host file.
  const ErrorCase cases[] = {
      {"channel 2 opened twice",
       [](MemoryHost&, Channels& c) { OpenChannel(c, 2, ChannelMode::kOutput, "C:\\A.TXT"); },
       [](Channels& c) { OpenChannel(c, 2, ChannelMode::kOutput, "C:\\B.TXT"); }, kFileAlreadyOpen},
      {"console channel opened twice", console_5, [](Channels& c) { OpenChannel(c, 5, ChannelMode::kOutput, "CONS:"); },
       kFileAlreadyOpen},
      {"same file for output twice", output_1,
       [](Channels& c) { OpenChannel(c, 2, ChannelMode::kOutput, "OUT.TXT"); }, kFileAlreadyOpen},
      {"same file for append while open for output", output_1,
       [](Channels& c) { OpenChannel(c, 2, ChannelMode::kAppend, "C:/OUT.TXT"); }, kFileAlreadyOpen},
      {"same file for output while open for append", append_1,
       [](Channels& c) { OpenChannel(c, 2, ChannelMode::kOutput, "\\OUT.TXT"); }, kFileAlreadyOpen},
      {"same file for output while open for input", input_1,
       [](Channels& c) { OpenChannel(c, 2, ChannelMode::kOutput, "C:\\IN.TXT"); }, kFileAlreadyOpen},
      {"console for input", nothing, [](Channels& c) { OpenChannel(c, 5, ChannelMode::kInput, "CONS:"); },
       kBadFileMode},
      {"console for append", nothing, [](Channels& c) { OpenChannel(c, 5, ChannelMode::kAppend, "cons:"); },
       kBadFileMode},
      {"AtEnd on output", output_1, [](Channels& c) { AtEnd(c, 1); }, kBadFileMode},
      {"AtEnd on append", append_1, [](Channels& c) { AtEnd(c, 1); }, kBadFileMode},
      {"AtEnd on the console", console_5, [](Channels& c) { AtEnd(c, 5); }, kBadFileMode},
      {"text to input", input_1, [](Channels& c) { WriteText(c, 1, "X"); }, kBadFileMode},
      {"number to input", input_1, [](Channels& c) { WriteNumber(c, 1, 1); }, kBadFileMode},
      {"line end to input", input_1, [](Channels& c) { EndLine(c, 1); }, kBadFileMode},
      {"text to channel 3, never opened", nothing, [](Channels& c) { WriteText(c, 3, "X"); }, kBadFileNumber},
      {"number to channel 3", nothing, [](Channels& c) { WriteNumber(c, 3, 1); }, kBadFileNumber},
      {"line end to channel 3", nothing, [](Channels& c) { EndLine(c, 3); }, kBadFileNumber},
      {"line from channel 3", nothing, [](Channels& c) { ReadLine(c, 3); }, kBadFileNumber},
      {"AtEnd of channel 3", nothing, [](Channels& c) { AtEnd(c, 3); }, kBadFileNumber},
      {"text to a closed channel",
       [](MemoryHost&, Channels& c) {
         // A number that was open and then closed must give the same error as one never opened, so
         // nothing of the old channel may remain usable.
         OpenChannel(c, 3, ChannelMode::kOutput, "C:\\OUT.TXT");
         CloseChannel(c, 3);
       },
       [](Channels& c) { WriteText(c, 3, "X"); }, kBadFileNumber},
      {"channel 0", nothing, [](Channels& c) { OpenChannel(c, 0, ChannelMode::kOutput, "C:\\OUT.TXT"); },
       kBadFileNumber},
      {"channel 256", nothing, [](Channels& c) { OpenChannel(c, 256, ChannelMode::kOutput, "C:\\OUT.TXT"); },
       kBadFileNumber},
      {"channel 256 for the console", nothing, [](Channels& c) { OpenChannel(c, 256, ChannelMode::kOutput, "CONS:"); },
       kBadFileNumber},
      {"empty path", nothing, [](Channels& c) { OpenChannel(c, 1, ChannelMode::kInput, ""); }, kBadFileNumber},
      {"missing input file", nothing, [](Channels& c) { OpenChannel(c, 1, ChannelMode::kInput, "C:\\NONE.TXT"); },
       kFileNotFound},
      {"missing directory", nothing,
       [](Channels& c) { OpenChannel(c, 1, ChannelMode::kOutput, "C:\\NONE\\OUT.TXT"); }, kPathNotFound},
  };
  for (const ErrorCase& row : cases) {
    SCOPED_TRACE(row.name);
    // A new host and table for each row, because several setups use channel 1 and the same files.
    MemoryHost host;
    Channels channels(host);
    // An error in the setup stops the whole test here, so it can't be mistaken for the one
    // expected from the action.
    ASSERT_NO_THROW(row.setup(host, channels));
    EXPECT_EQ(RaisedError([&] { row.action(channels); }), row.number);
  }
}

// The three failures have different causes: a missing file, a file already open on another
// channel, and a mode the console does not allow. After each one channel 2 must count as closed,
// and the open that follows them must succeed on the same number.
TEST_F(ChannelTest, FailedOpenLeavesTheNumberFree) {
  host.SetFile(kIn, "AB\r\n");
  OpenChannel(channels, 1, ChannelMode::kOutput, kOut);
  EXPECT_EQ(RaisedError([&] { OpenChannel(channels, 2, ChannelMode::kInput, "C:\\NONE.TXT"); }), kFileNotFound);
  EXPECT_FALSE(IsOpen(channels, 2));
  EXPECT_EQ(RaisedError([&] { OpenChannel(channels, 2, ChannelMode::kAppend, kOut); }), kFileAlreadyOpen);
  EXPECT_FALSE(IsOpen(channels, 2));
  EXPECT_EQ(RaisedError([&] { OpenChannel(channels, 2, ChannelMode::kInput, "CONS:"); }), kBadFileMode);
  EXPECT_FALSE(IsOpen(channels, 2));
  OpenChannel(channels, 2, ChannelMode::kInput, kIn);
  EXPECT_EQ(ReadLine(channels, 2), "AB");
  // Just the output on channel 1 and the input on channel 2; a host file left behind by one of the
  // failed opens would raise the count.
  EXPECT_EQ(host.OpenFileCount(), 2u);
}

// ---- Closing ----------------------------------------------------------------

TEST_F(ChannelTest, ClosingANumberNeverOpenedDoesNothing) {
  CloseChannel(channels, 3);
  DiscardChannel(channels, 3);
  // OpenChannel raises kBadFileNumber for 0 and 256, but closing them is silently accepted, the
  // same as closing a valid number that is not open.
  CloseChannel(channels, 0);
  CloseChannel(channels, 256);
  EXPECT_EQ(host.OperationCount(), 0u);
}

// Channel 1 goes through input, output and append in turn, so buffer contents, mode or position
// left from one use would show in the next.
TEST_F(ChannelTest, ClosedNumberCanBeOpenedAgain) {
  host.SetFile(kIn, "CFG\r\n");
  OpenChannel(channels, 1, ChannelMode::kInput, kIn);
  EXPECT_EQ(ReadLine(channels, 1), "CFG");
  CloseChannel(channels, 1);
  OpenChannel(channels, 1, ChannelMode::kOutput, kOut);
  // No EndLine follows, and the close must not add a line end: the file holds just "OUT".
  WriteText(channels, 1, "OUT");
  CloseChannel(channels, 1);
  OpenChannel(channels, 1, ChannelMode::kAppend, kIn);
  // The append starts after the existing "CFG\r\n" and adds only an empty line, which gives
  // "CFG\r\n\r\n".
  EndLine(channels, 1);
  CloseChannel(channels, 1);
  EXPECT_TRUE(SameBytes("OUT", host.FileBytes(kOut)));
  EXPECT_TRUE(SameBytes("CFG\r\n\r\n", host.FileBytes(kIn)));
  EXPECT_EQ(host.OpenFileCount(), 0u);
}

TEST_F(ChannelTest, DiscardLeavesTheOldBytesOfAnOutputTarget) {
  host.SetFile(kOut, "OLD\r\n");
  OpenChannel(channels, 1, ChannelMode::kOutput, kOut);
  // Of the 600 bytes 512 go to the host at once; the other 88 and the line end stay in the buffer
  // and are dropped by the discard.
  WriteText(channels, 1, std::string(600, 'n'));  // one block reaches the host
  EndLine(channels, 1);
  DiscardChannel(channels, 1);
  // Still a single write after the discard, so the buffered rest was not flushed. The block that
  // did reach the host must not show in the target either, which keeps "OLD".
  EXPECT_EQ(SizesOf(host, HostOperationKind::kWrite), (std::vector<std::size_t>{512}));
  EXPECT_FALSE(IsOpen(channels, 1));
  EXPECT_EQ(host.OpenFileCount(), 0u);
  EXPECT_TRUE(SameBytes("OLD\r\n", host.FileBytes(kOut)));
}

// The flush at close writes the buffered bytes, then closes the file; when
// either fails, the error comes out, the number is free again, the host file
// is released and the target keeps its old bytes.
TEST(ChannelClose, FailingCloseStillFreesTheNumber) {
  struct FailCase {
    const char* name;
    std::size_t operation_after_items;  // 0: the write of the buffer, 1: the close
    int number;
  };
  for (const FailCase& row : {FailCase{"flush fails", 0, kDiskFull}, FailCase{"close fails", 1, kDeviceIoError}}) {
    SCOPED_TRACE(row.name);
    MemoryHost host;
    Channels channels(host);
    host.SetFile(kOut, "OLD\r\n");
    OpenChannel(channels, 1, ChannelMode::kOutput, kOut);
    WriteText(channels, 1, "NEW");
    EndLine(channels, 1);
    // Operations are numbered from 0, so the present count is the index of the next one. The five
    // bytes of "NEW\r\n" are still buffered, which makes the flush the next operation and the
    // close the one after it.
    host.FailOperation(host.OperationCount() + row.operation_after_items, row.number);
    EXPECT_EQ(RaisedError([&] { CloseChannel(channels, 1); }), row.number);
    EXPECT_FALSE(IsOpen(channels, 1));
    EXPECT_EQ(host.OpenFileCount(), 0u);
    EXPECT_TRUE(SameBytes("OLD\r\n", host.FileBytes(kOut)));
    // Only the chosen operation fails, so the same number and the same file must work again at
    // once, and the new bytes must not have the failed "NEW" in front of them.
    OpenChannel(channels, 1, ChannelMode::kOutput, kOut);
    WriteText(channels, 1, "NEWER");
    CloseChannel(channels, 1);
    EXPECT_TRUE(SameBytes("NEWER", host.FileBytes(kOut)));
  }
}

// The channels are opened in descending order and the two files have unflushed text, so the call
// has to find each open number and flush it as CloseChannel would.
TEST_F(ChannelTest, CloseAllClosesEveryChannelThenCommits) {
  OpenChannel(channels, 5, ChannelMode::kOutput, "CONS:");
  OpenChannel(channels, 2, ChannelMode::kOutput, "C:\\TWO.TXT");
  OpenChannel(channels, 1, ChannelMode::kOutput, "C:\\ONE.TXT");
  WriteText(channels, 2, "2");
  WriteText(channels, 1, "1");
  CloseAllChannels(channels);
  for (int number : {1, 2, 5}) EXPECT_FALSE(IsOpen(channels, number));
  EXPECT_EQ(host.OpenFileCount(), 0u);
  EXPECT_TRUE(SameBytes("1", host.FileBytes("C:\\ONE.TXT")));
  EXPECT_TRUE(SameBytes("2", host.FileBytes("C:\\TWO.TXT")));
  // The commit has to be the last host call: issued any earlier, it would come before some of the
  // buffered bytes were written.
  EXPECT_EQ(host.Operations().back().kind, HostOperationKind::kCommit);
}

// ---- Record access ------------------------------------------------------------

TEST_F(ChannelTest, RecordReadsFromTheStartZeroFilled) {
  // The literal is split because a hexadecimal escape takes as many hex digits as follow, and A, B
  // and C are such digits; unsplit, they would become part of the escape.
  host.SetFile("C:\\BBS\\SYSINFO.BBS", "\x03"
                                       "ABC");
  OpenChannel(channels, 1, ChannelMode::kRecord, "C:\\BBS\\SYSINFO.BBS");
  // The file has four bytes and six are asked for, so two zeros are added. The sv suffix keeps
  // those zeros in the expected text.
  EXPECT_TRUE(SameBytes("\x03"
                        "ABC\0\0"sv,
                        ReadRecord(channels, 1, 6)));
  // The second read begins at the first byte again and does not continue where the previous one
  // ended.
  EXPECT_TRUE(SameBytes("\x03"
                        "AB"sv,
                        ReadRecord(channels, 1, 3)));
  CloseChannel(channels, 1);
  // This file does not exist. Opening it as a record creates it instead of raising kFileNotFound
  // as input would, and reading it gives only zeros.
  OpenChannel(channels, 1, ChannelMode::kRecord, "C:\\BBS\\LASTUSER.BBS");
  EXPECT_TRUE(SameBytes(std::string(4, '\0'), ReadRecord(channels, 1, 4)));
  CloseChannel(channels, 1);
  EXPECT_TRUE(host.HasFile("C:\\BBS\\LASTUSER.BBS"));
}

// ---- Blocks as they are ------------------------------------------------------

// Blocks come through the 512-byte buffer as the file holds them, Ctrl-Z,
// CR and zero bytes included; a line read first leaves the rest of its
// buffer for the next block.
TEST_F(ChannelTest, ReadBlockGivesTheBytesAsTheyAreInBuffers) {
  // The length 4 is given because the zero byte would otherwise end the literal. The file has 4 +
  // 600 + 4 = 608 bytes.
  std::string file = "AB\r\n" + std::string(600, 'x') + std::string("\x1a\0\rZ", 4);
  host.SetFile(kIn, file);
  OpenChannel(channels, 1, ChannelMode::kInput, kIn);
  EXPECT_TRUE(SameBytes("AB", ReadLine(channels, 1)));
  std::string blocks;
  std::vector<std::size_t> sizes;
  for (std::string block = ReadBlock(channels, 1); !block.empty(); block = ReadBlock(channels, 1)) {
    sizes.push_back(block.size());
    blocks += block;
  }
  EXPECT_TRUE(SameBytes(file.substr(4), blocks));
  // ReadLine used 4 of the first 512 bytes, so the first block has the other 508; the second has
  // 608 - 512 = 96. Blocks follow the buffer and are not filled up to 512.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{508, 96}));
  // The third read is the one that finds the end of the file and makes ReadBlock return the empty
  // string that ends the loop.
  EXPECT_EQ(SizesOf(host, HostOperationKind::kRead), (std::vector<std::size_t>{512, 512, 512}));
  EXPECT_TRUE(ReadBlock(channels, 1).empty());
  CloseChannel(channels, 1);
}

// ---- A table that only reads ---------------------------------------------------

// A missing record is not made; nothing is opened for writing.
TEST_F(ChannelTest, TableThatOnlyReadsOpensEveryFileForInput) {
  // Set before the first open, since it decides how OpenChannel treats each mode.
  channels.read_only = true;
  host.AddDirectory("C:\\BBS");
  // Without read_only this open would create the file. Here the record is opened like an input
  // file, so a missing one is an error.
  EXPECT_EQ(RaisedError([&] { OpenChannel(channels, 1, ChannelMode::kRecord, "C:\\BBS\\LASTUSER.BBS"); }),
            kFileNotFound);
  EXPECT_FALSE(host.HasFile("C:\\BBS\\LASTUSER.BBS"));
  for (ChannelMode writing : {ChannelMode::kOutput, ChannelMode::kAppend}) {
    // Refused by the mode itself: kOut does not exist, yet the error is kBadFileMode, and no empty
    // file may be left behind.
    EXPECT_EQ(RaisedError([&] { OpenChannel(channels, 1, writing, kOut); }), kBadFileMode);
  }
  EXPECT_FALSE(host.HasFile(kOut));
  // The final files alone would not reveal a write that left the same bytes, so the recorded host
  // calls are checked too: opening, reading, seeking and closing are the only kinds allowed.
  for (const HostOperation& operation : host.Operations()) {
    EXPECT_TRUE(operation.kind == HostOperationKind::kOpen || operation.kind == HostOperationKind::kRead ||
                operation.kind == HostOperationKind::kSeek || operation.kind == HostOperationKind::kClose);
  }
}

// The two errors are the same as for AtEnd: a number that is not open gives kBadFileNumber, an
// open channel of the wrong mode gives kBadFileMode.
TEST_F(ChannelTest, ReadBlockNeedsAnInputChannel) {
  EXPECT_EQ(RaisedError([&] { ReadBlock(channels, 3); }), kBadFileNumber);
  OpenChannel(channels, 1, ChannelMode::kOutput, kOut);
  EXPECT_EQ(RaisedError([&] { ReadBlock(channels, 1); }), kBadFileMode);
  CloseChannel(channels, 1);
}

}  // namespace
}  // namespace vortella
