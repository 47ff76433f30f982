#include "benchkit.h"

#include <psapi.h>

#include <algorithm>
#include <cstdio>

#include "hosttools.h"

namespace bench {

double Now() {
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
  double best = 1e30;
  for (int i = 0; i < Runs; ++i) {
    const double start = Now();
    if (!Work()) return -1;
    best = std::min(best, Now() - start);
  }
  return best;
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
size_t PeakWorkingSet() { return Counters().PeakWorkingSetSize; }

bool ResetPeak() {
  HANDLE file = CreateFileA("Z:\\proc\\self\\clear_refs", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, "5", 1, &written, nullptr) && written == 1;
  CloseHandle(file);
  return ok;
}

Measure Run(int Runs, const std::function<bool()>& Work) {
  Measure m;
  double best = 1e30;
  for (int i = 0; i < Runs; ++i) {
    ResetPeak();
    const size_t before = WorkingSet();
    const double start = Now();
    if (!Work()) return Measure{};
    best = std::min(best, Now() - start);
    const size_t peak = PeakWorkingSet();
    m.growth = std::max(m.growth, peak > before ? peak - before : size_t(0));
  }
  m.seconds = best;
  return m;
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
