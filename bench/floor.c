/* The floor: the least a program can do to record one call the way
 * vortella does, written in plain C, in vortella's order. It reads the same
 * VORTELLA.CFG, SYSINFO.BBS and stored list, each through one 512-byte
 * buffer (so with as many reads per file), writes the same console lines,
 * one write a line, and the same two bulletins, and replaces each bulletin
 * the same crash-safe way: an unnamed file in the bulletin's directory,
 * written, given the same stand-in name by linkat, fsync, renamed over the
 * bulletin; the plain bulletin is in place before the colour one is opened,
 * and one fsync of the directory ends the run. It also takes the same
 * advisory lock on the output directory.
 *
 * It keeps only what the benchmark board needs: SYSINFO.BBS mode, no
 * validation messages, no error log, drive letters through
 * VORTELLA_DRIVE_<L> with the names spelt as they are on disk, and plain
 * whole or decimal list lengths. It is a yardstick, not a second program.
 *
 * Build: cc -O2 -o floor bench/floor.c */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum { kBlock = 512, kSlots = 55, kLineMax = 4096 };

struct Input {
  int fd;
  char buffer[kBlock];
  size_t count, position;
  int at_end, short_read;
};

struct Output {
  int fd;
  char buffer[kBlock];
  size_t count;
  char target[2 * kLineMax + 64];
};

static void Fail(const char *what) {
  static const char prefix[] = "floor: failed: ";
  if (write(2, prefix, sizeof prefix - 1) < 0 || write(2, what, strlen(what)) < 0 || write(2, "\n", 1) < 0) {
  }
  _exit(1);
}

/* The list's lines, one after the other in one arena. */
static char arena[kSlots * 256 + kLineMax];
static size_t arena_used;
static char *slots[kSlots];
static size_t slot_length[kSlots];

static char *NextSlot(void) {
  if (arena_used + kLineMax > sizeof arena) Fail("list too long");
  return arena + arena_used;
}

static void Console(const char *text, size_t length) {
  if (write(1, text, length) != (ssize_t)length) Fail("console");
}

/* The next byte without taking it; 0 at the end of the data. */
static int Peek(struct Input *in, char *byte) {
  if (in->at_end) return 0;
  if (in->position == in->count) {
    ssize_t got = in->short_read ? 0 : read(in->fd, in->buffer, kBlock);
    if (got <= 0) {
      in->at_end = 1;
      return 0;
    }
    in->count = (size_t)got;
    in->position = 0;
    in->short_read = got < kBlock;
  }
  *byte = in->buffer[in->position];
  if (*byte == '\x1a') {
    in->at_end = 1;
    return 0;
  }
  return 1;
}

/* One line by the channel rules; its length, or -1 when nothing is left. */
static long ReadLine(struct Input *in, char *line) {
  char byte;
  size_t length = 0;
  int after_line_feed = 0;
  if (!Peek(in, &byte)) return -1;
  while (Peek(in, &byte)) {
    /* Bytes that go into the line as they are, a buffered run at a time. */
    size_t end = in->position;
    while (end < in->count) {
      char c = in->buffer[end];
      if (c == '\0' || c == '\r' || c == '\n' || c == '\x1a') break;
      ++end;
    }
    if (end > in->position) {
      size_t run = end - in->position, room = kLineMax - 1 - length;
      memcpy(line + length, in->buffer + in->position, run < room ? run : room);
      length += run < room ? run : room;
      in->position = end;
      after_line_feed = 0;
      continue;
    }
    ++in->position;
    if (byte == '\0') continue;
    if (byte == '\r' && !after_line_feed) {
      if (Peek(in, &byte) && byte == '\n') ++in->position;
      break;
    }
    after_line_feed = byte == '\n';
    if (length < kLineMax - 1) line[length++] = byte;
  }
  line[length] = '\0';
  return (long)length;
}

static int OpenInput(struct Input *in, const char *path) {
  memset(in, 0, sizeof *in);
  in->fd = open(path, O_RDONLY | O_CLOEXEC);
  return in->fd >= 0;
}

/* Everything before the first ";", without trailing blanks. */
static void StripComment(char *text) {
  char *semicolon = strchr(text, ';');
  if (semicolon != NULL) *semicolon = '\0';
  size_t length = strlen(text);
  while (length > 0 && text[length - 1] == ' ') text[--length] = '\0';
}

/* A DOS path, "C:\DIR\NAME" or a name in the working directory, on the host. */
static void HostPath(char *host, size_t size, const char *dos) {
  const char *root = "";
  if (dos[0] != '\0' && dos[1] == ':') {
    char name[] = "VORTELLA_DRIVE_C";
    name[sizeof name - 2] = (char)(dos[0] & ~0x20);
    root = getenv(name);
    if (root == NULL) root = "";
    dos += 2;
  }
  size_t length = (size_t)snprintf(host, size, "%s%s", root, dos);
  for (size_t i = 0; i < length && i < size; ++i) {
    if (host[i] == '\\') host[i] = '/';
  }
}

static void Put(struct Output *out, const char *bytes, size_t length) {
  while (length > 0) {
    size_t take = kBlock - out->count;
    if (take > length) take = length;
    memcpy(out->buffer + out->count, bytes, take);
    out->count += take;
    bytes += take;
    length -= take;
    if (out->count == kBlock) {
      if (write(out->fd, out->buffer, kBlock) != kBlock) Fail("write");
      out->count = 0;
    }
  }
}

static void PutText(struct Output *out, const char *text) { Put(out, text, strlen(text)); }

static void OpenOutput(struct Output *out, const char *directory, const char *name) {
  snprintf(out->target, sizeof out->target, "%s%s", directory, name);
  out->count = 0;
  out->fd = open(directory, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (out->fd < 0) Fail("O_TMPFILE");
}

/* Named beside the target, then durable under that name, then renamed over it. */
static void CloseOutput(struct Output *out) {
  char source[64], stand_in[2 * kLineMax + 128];
  if (out->count > 0 && write(out->fd, out->buffer, out->count) != (ssize_t)out->count) Fail("write");
  snprintf(source, sizeof source, "/proc/self/fd/%d", out->fd);
  char *slash = strrchr(out->target, '/');
  snprintf(stand_in, sizeof stand_in, "%.*s/.%s.vortella-new", (int)(slash - out->target), out->target, slash + 1);
  if (linkat(AT_FDCWD, source, AT_FDCWD, stand_in, AT_SYMLINK_FOLLOW) != 0) Fail("linkat");
  if (fsync(out->fd) != 0) Fail("fsync");
  close(out->fd);
  if (rename(stand_in, out->target) != 0) Fail("rename");
}

int main(void) {
  static const char title[] = "VORTELLA.EXE  Last Callers Bulletin by Tolv Brasker  Made with C++\r\n";
  static const char version[] = "VER 4.0  COMMENTS - FIDO 1:234/567 OR BBS 555-555-0142\r\n";
  static const char footer[] = "\nPress (ENTER)  * By Tolv Brasker, BBS - 555-555-0142 Fido - 1:234/567\x01";
  static char line[kLineMax], sysops[5][kLineMax], bbs[kLineMax], output[kLineMax], system_name[kLineMax];
  char dos_path[kLineMax + 16], path[2 * kLineMax + 64], directory[2 * kLineMax], colours[3][3];
  struct Input in;

  Console(title, sizeof title - 1);
  Console(version, sizeof version - 1);

  /* VORTELLA.CFG */
  if (!OpenInput(&in, "VORTELLA.CFG")) Fail("VORTELLA.CFG");
  ReadLine(&in, line);
  int sysop_count = line[0] >= '0' && line[0] <= '5' ? line[0] - '0' : 0;
  for (int i = 0; i < sysop_count; ++i) {
    ReadLine(&in, sysops[i]);
    StripComment(sysops[i]);
  }
  char *directories[2] = {bbs, output};
  for (int i = 0; i < 2; ++i) {
    ReadLine(&in, directories[i]);
    StripComment(directories[i]);
    size_t length = strlen(directories[i]);
    if (length == 0 || directories[i][length - 1] != '\\') strcat(directories[i], "\\");
  }
  ReadLine(&in, system_name);
  StripComment(system_name);
  ReadLine(&in, line);
  for (int i = 0; i < 3; ++i) {
    colours[i][0] = '3';
    colours[i][1] = line[i];
    colours[i][2] = '\0';
  }
  ReadLine(&in, line);
  double list_length = strtod(line, NULL);
  close(in.fd);
  Console(" \r\n", 3);
  Console(" \r\n", 3);

  /* SYSINFO.BBS: the name's length at offset 4, the name from offset 5. */
  char record[40] = {0};
  snprintf(dos_path, sizeof dos_path, "%sSYSINFO.BBS", bbs);
  HostPath(path, sizeof path, dos_path);
  int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0 || read(fd, record, sizeof record) < 0) Fail("SYSINFO.BBS");
  close(fd);
  size_t name_length = (unsigned char)record[4] < 35 ? (unsigned char)record[4] : 35;
  const char *name = record + 5;
  for (int i = 0; i < sysop_count; ++i) {
    if (strlen(sysops[i]) == name_length && strncasecmp(sysops[i], name, name_length) == 0) {
      Console(" \r\nHELLO THERE \r\n", 16);
      _exit(0);
    }
  }

  /* The stored list, under the node lock in the output directory. */
  HostPath(directory, sizeof directory, output);
  snprintf(path, sizeof path, "%sVORTELLA.LCK", directory);
  int lock = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0640);
  struct flock whole = {.l_type = F_WRLCK, .l_whence = SEEK_SET};
  if (lock < 0 || fcntl(lock, F_OFD_SETLK, &whole) != 0) Fail("lock");
  int count = 1;
  snprintf(path, sizeof path, "%sVORTELLA.ASC", directory);
  if (OpenInput(&in, path)) {
    ReadLine(&in, line);
    ReadLine(&in, line);
    char byte;
    while (count < kSlots - 1 && Peek(&in, &byte)) {
      ++count;
      slots[count] = NextSlot();
      slot_length[count] = (size_t)ReadLine(&in, slots[count]);
      arena_used += slot_length[count] + 1;
    }
    close(in.fd);
    count -= 2;
    if (count >= 2 && memmem(slots[2], slot_length[2], name, name_length) != NULL) {
      Console(name, name_length);
      Console(" Was the previous Caller and won't be added again", 49);
      _exit(0);
    }
  }

  /* The new entry, on the console and in slot 1. */
  struct timespec now;
  struct tm local;
  clock_gettime(CLOCK_REALTIME, &now);
  time_t seconds = now.tv_sec + (now.tv_nsec >= 500000000);
  localtime_r(&seconds, &local);
  slots[1] = NextSlot();
  int length = snprintf(slots[1], kLineMax, "%02d-%02d-%04d %02d:%02d:%02d %.*s\r\n", local.tm_mon + 1, local.tm_mday,
                        local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec, (int)name_length, name);
  Console(slots[1], (size_t)length);
  slot_length[1] = (size_t)length - 2;

  /* Both bulletins. */
  static struct Output plain, colour;
  char header[128], sequence[16];
  snprintf(header, sizeof header, "Ver 4.0  Last %g CALLERS on ", list_length);
  OpenOutput(&plain, directory, "VORTELLA.ASC");
  PutText(&plain, "\f");
  PutText(&plain, header);
  PutText(&plain, system_name);
  PutText(&plain, "\r\n \r\n");
  for (int i = 1; i <= count && i <= list_length; ++i) {
    Put(&plain, slots[i], slot_length[i]);
    PutText(&plain, "\r\n");
  }
  PutText(&plain, "\r");
  PutText(&plain, footer);
  PutText(&plain, "\r\n");
  CloseOutput(&plain);

  OpenOutput(&colour, directory, "VORTELLA.ANS");
  snprintf(sequence, sizeof sequence, "\f\x1b[1;%sm", colours[0]);
  PutText(&colour, sequence);
  PutText(&colour, header);
  PutText(&colour, system_name);
  PutText(&colour, "\r\n \r\n");
  snprintf(sequence, sizeof sequence, "\x1b[1;%sm", colours[1]);
  PutText(&colour, sequence);
  for (int i = 1; i <= count && i <= list_length; ++i) {
    Put(&colour, slots[i], slot_length[i]);
    PutText(&colour, "\r\n");
  }
  snprintf(sequence, sizeof sequence, "\r\x1b[1;%sm", colours[2]);
  PutText(&colour, sequence);
  PutText(&colour, footer);
  PutText(&colour, "\x1b[0m\r\n");
  CloseOutput(&colour);

  int synced = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (synced < 0 || fsync(synced) != 0) Fail("directory fsync");
  close(synced);
  _exit(0);
}
