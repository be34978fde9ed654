// Preloaded after libfaketime into 32-bit wine, for the Windows suite under
// 32-bit wine: Debian's i386 wine reads the clock through the C library's
// 64-bit time calls (__clock_gettime64, __gettimeofday64, __time64), which
// libfaketime does not stand in for. These take the time from the calls it
// does stand in for, so that the frozen clock reaches the program. It is
// built for each width a wine process may have (.ci/windows.sh 32), without
// the C library's headers: the 64-bit build is never called.
extern "C" {

struct Timespec32 {
  long seconds;
  long nanoseconds;
};
struct Timespec64 {
  long long seconds;
  long nanoseconds;
  long padding;
};
struct Timeval32 {
  long seconds;
  long microseconds;
};
struct Timeval64 {
  long long seconds;
  long long microseconds;
};

int clock_gettime(int clock, Timespec32* time);
int gettimeofday(Timeval32* time, void* zone);

int __clock_gettime64(int clock, Timespec64* time) {
  Timespec32 now;
  const int result = clock_gettime(clock, &now);
  if (result == 0) *time = {now.seconds, now.nanoseconds, 0};
  return result;
}

int __gettimeofday64(Timeval64* time, void* zone) {
  Timeval32 now;
  const int result = gettimeofday(&now, zone);
  if (result == 0 && time != nullptr) *time = {now.seconds, now.microseconds};
  return result;
}

long long __time64(long long* time) {
  Timespec32 now;
  if (clock_gettime(0, &now) != 0) return -1;  // CLOCK_REALTIME
  if (time != nullptr) *time = now.seconds;
  return now.seconds;
}

}  // extern "C"
