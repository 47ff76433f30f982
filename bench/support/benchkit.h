// What the benches share. Each bench prints its figures as ratios against a
// reference measured in the same run, so that the load of a shared machine
// touches both sides alike; each figure is the best or the median of
// several runs.
#pragma once
#include <windows.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace bench {

// Seconds from an arbitrary start.
double Now();

// The best time of Runs calls of Work, in seconds; a negative value when
// Work reports a failure (false).
double Best(int Runs, const std::function<bool()>& Work);
// The same with the median of the Runs calls.
double Median(int Runs, const std::function<bool()>& Work);
// The median of figures; negative when there are none.
double MedianOf(std::vector<double> Seconds);

// The process's working set in bytes.
size_t WorkingSet();

// Time and the highest working set of a road above the set it started from:
// the best time of Runs calls and the largest growth seen in any of them.
// The working set is sampled every millisecond by a thread of its own
// while the road runs (Wine's peak figure cannot be reset: it is Linux's
// high-water mark of the whole process).
struct Measure {
  double seconds = -1;  // negative: the road failed
  size_t growth = 0;    // bytes
};
Measure Run(int Runs, const std::function<bool()>& Work);
// The same with Prepare called before each run of Work, neither timed nor
// sampled: a road's set-up, such as closing what the run before opened.
Measure Run(int Runs, const std::function<void()>& Prepare, const std::function<bool()>& Work);

// A plain write of Size bytes from memory into a new file (deleted after).
bool PlainWrite(const std::string& Path, const void* Bytes, size_t Size);

// The reference of an edit: the best of Runs calls of Operation on Dib (a
// packed DIB) plus one plain write of its result (new memory, as an edited
// picture is) to Scratch; negative when the operation fails. Statistic:
// Best or Median.
double OperationAndWrite(int Runs, HGLOBAL Dib, const std::function<HGLOBAL(HGLOBAL)>& Operation,
                         const std::string& Scratch,
                         double (*Statistic)(int, const std::function<bool()>&) = Best);

// Runs an ImageMagick (or other host) command line; false, with its output
// on stderr, when it fails.
bool Host(const std::string& Command);

// Dispatches the messages waiting for this thread (paints included).
void DispatchPending();

// A table printed with aligned columns: a header row, then rows.
class Table {
 public:
  explicit Table(std::vector<std::string> Header) : header_(std::move(Header)) {}
  void Add(std::vector<std::string> Row) { rows_.push_back(std::move(Row)); }
  void Print() const;

 private:
  std::vector<std::string> header_;
  std::vector<std::vector<std::string>> rows_;
};

// Cells: milliseconds, a ratio with the target it must stay within ("1.12"
// or "2.40 > 2"), megabytes.
std::string Ms(double Seconds);
std::string Ratio(double Value, double Target);
std::string Mb(size_t Bytes);

}  // namespace bench
