/*
 * Times work with the performance counter, watches the working set while it runs, and formats the
 * figures as cells and aligned tables. Best, Median and Run give up at the first call that reports
 * false, so a failed run never mixes into a figure. Failure travels as a negative number of
 * seconds, which Ms and Ratio turn into "failed" and "-". OperationAndWrite puts an operation and
 * PlainWrite into one piece of work and leaves the repetition to the statistic it is given.
 */
#include "benchkit.h"

#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "hosttools.h"

namespace bench {

double Now() {
  // The counter's frequency stays fixed while the system runs, so the first call's answer serves
  // all later ones.
  static const double frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return double(f.QuadPart);
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return double(t.QuadPart) / frequency;
}

double Best(int Runs, const std::function<bool()>& Work) {
  // Larger than any real time, so the first run replaces it; with Runs at zero the loop is skipped
  // and 1e30 itself comes back.
  double best = 1e30;
  for (int i = 0; i < Runs; ++i) {
    const double start = Now();
    if (!Work()) return -1;
    best = std::min(best, Now() - start);
  }
  return best;
}

double MedianOf(std::vector<double> Seconds) {
  if (Seconds.empty()) return -1;
  std::sort(Seconds.begin(), Seconds.end());
  const size_t n = Seconds.size();
  // Sorted 1, 2, 9 gives the middle one, 2; sorted 1, 2, 4, 9 gives (2 + 4) / 2 = 3.
  return n % 2 ? Seconds[n / 2] : (Seconds[n / 2 - 1] + Seconds[n / 2]) / 2;
}

double Median(int Runs, const std::function<bool()>& Work) {
  std::vector<double> times;
  for (int i = 0; i < Runs; ++i) {
    const double start = Now();
    if (!Work()) return -1;
    times.push_back(Now() - start);
  }
  return MedianOf(std::move(times));
}

namespace {
PROCESS_MEMORY_COUNTERS Counters() {
  PROCESS_MEMORY_COUNTERS c{};
  c.cb = sizeof c;
  GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c);
  return c;
}
}  // namespace

size_t WorkingSet() { return Counters().WorkingSetSize; }

namespace {

// Keeps the highest working set seen until told to stop.
struct Sampler {
  std::atomic<bool> stop{false};
  std::atomic<size_t> highest{0};
  static DWORD WINAPI Loop(void* Self) {
    auto* s = static_cast<Sampler*>(Self);
    while (!s->stop.load()) {
      const size_t now = WorkingSet();
      // A separate load and store are enough: while the thread runs, nothing else writes highest.
      if (now > s->highest.load()) s->highest.store(now);
      Sleep(1);
    }
    return 0;
  }
};

}  // namespace

Measure Run(int Runs, const std::function<bool()>& Work) { return Run(Runs, nullptr, Work); }

Measure Run(int Runs, const std::function<void()>& Prepare, const std::function<bool()>& Work) {
  Measure m;
  double best = 1e30;
  for (int i = 0; i < Runs; ++i) {
    if (Prepare) Prepare();
    // Read after Prepare, so memory its set-up leaves in use belongs to the baseline, not to the
    // growth.
    const size_t before = WorkingSet();
    Sampler sampler;
    // Starting from the baseline keeps peak at or above before; the unsigned subtraction below
    // would wrap otherwise.
    sampler.highest = before;
    HANDLE thread = CreateThread(nullptr, 0, Sampler::Loop, &sampler, 0, nullptr);
    const double start = Now();
    const bool ok = Work();
    const double took = Now() - start;
    sampler.stop = true;
    // The thread holds a pointer to the local sampler, so it must have ended before any return or
    // the next round destroys it.
    if (thread) {
      WaitForSingleObject(thread, INFINITE);
      CloseHandle(thread);
    }
    if (!ok) return Measure{};
    best = std::min(best, took);
    // The last reading catches growth since the latest sample, and stands in when no thread could
    // be created.
    const size_t peak = std::max(sampler.highest.load(), WorkingSet());
    m.growth = std::max(m.growth, peak - before);
  }
  m.seconds = best;
  return m;
}

bool PlainWrite(const std::string& Path, const void* Bytes, size_t Size) {
  HANDLE file = CreateFileA(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD wrote = 0;
  const bool ok = WriteFile(file, Bytes, DWORD(Size), &wrote, nullptr) && wrote == Size;
  // The file was opened without sharing, so the handle has to be closed before the delete can
  // succeed.
  CloseHandle(file);
  DeleteFileA(Path.c_str());
  return ok;
}

double OperationAndWrite(int Runs, HGLOBAL Dib, const std::function<HGLOBAL(HGLOBAL)>& Operation,
                         const std::string& Scratch, double (*Statistic)(int, const std::function<bool()>&)) {
  return Statistic(Runs, [&] {
    HGLOBAL result = Operation(Dib);
    if (!result) return false;
    const bool written = PlainWrite(Scratch, GlobalLock(result), GlobalSize(result));
    GlobalUnlock(result);
    GlobalFree(result);
    return written;
  });
}

bool Host(const std::string& Command) {
  const orvo::test::HostResult r = orvo::test::RunHost(Command, 600000);
  if (r.exitCode == 0) return true;
  std::fprintf(stderr, "host command failed (%d): %s\n%s\n", r.exitCode, Command.c_str(), r.output.c_str());
  return false;
}

void DispatchPending() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

void Table::Print() const {
  // The header sets the number of columns: further cells of a row are neither measured nor
  // printed, and shorter rows simply end early.
  std::vector<size_t> widths(header_.size(), 0);
  auto measure = [&](const std::vector<std::string>& row) {
    for (size_t i = 0; i < row.size() && i < widths.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  };
  measure(header_);
  for (const auto& row : rows_) measure(row);
  auto print = [&](const std::vector<std::string>& row) {
    std::string line;
    for (size_t i = 0; i < row.size() && i < widths.size(); ++i) {
      // The first column reads left-aligned, the figures right-aligned.
      const std::string pad(widths[i] - row[i].size(), ' ');
      line += i == 0 ? row[i] + pad : "  " + pad + row[i];
    }
    std::printf("%s\n", line.c_str());
  };
  print(header_);
  for (const auto& row : rows_) print(row);
  std::fflush(stdout);
}

std::string Ms(double Seconds) {
  if (Seconds < 0) return "failed";
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", Seconds * 1e3);
  return text;
}

std::string Ratio(double Value, double Target) {
  if (Value < 0) return "-";
  char text[48];
  // A Target of zero turns the check off. The unrounded value is compared, so 2.001 against 2
  // reads "2.00 > 2".
  if (Target > 0 && Value > Target)
    std::snprintf(text, sizeof text, "%.2f > %g", Value, Target);
  else
    std::snprintf(text, sizeof text, "%.2f", Value);
  return text;
}

std::string Mb(size_t Bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", double(Bytes) / 1e6);
  return text;
}

}  // namespace bench
