#pragma once
// Instruments for the monitoring page (counters, gauges, histograms, counters by label set) and
// the writer of the Prometheus text exposition format, version 0.0.4.
//
// Each layer keeps the instruments of what it owns; the page is written where every layer is
// visible. Thread rules: every instrument may be updated and read from any thread. Counters,
// gauges and histograms are plain atomics; LabeledCounter guards its map with a mutex of its
// own, held only for the lookup (nothing else is called under it), so it can be updated from
// code that holds any other lock.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::util {
class MetricCounter {
 public:
  void Add(uint64_t n = 1) { value_.fetch_add(n, std::memory_order_relaxed); }
  uint64_t Value() const { return value_.load(std::memory_order_relaxed); }

 private:
  std::atomic<uint64_t> value_{0};
};

class MetricGauge {
 public:
  void Add(int64_t n = 1) { value_.fetch_add(n, std::memory_order_relaxed); }
  void Sub(int64_t n = 1) { value_.fetch_sub(n, std::memory_order_relaxed); }
  void Set(int64_t n) { value_.store(n, std::memory_order_relaxed); }
  int64_t Value() const { return value_.load(std::memory_order_relaxed); }

 private:
  std::atomic<int64_t> value_{0};
};

// Observations counted into fixed buckets (upper bounds, ascending; +Inf is implicit).
class MetricHistogram {
 public:
  explicit MetricHistogram(std::vector<double> upperBounds);
  void Observe(double value);

  struct Snapshot {
    std::vector<double> upperBounds;
    std::vector<uint64_t> cumulative;  // one per bound, then +Inf (equals count)
    uint64_t count = 0;
    double sum = 0;
  };
  // The buckets are read one by one while others may observe: the snapshot's count is the
  // +Inf bucket it read, so the page is always self-consistent.
  Snapshot Read() const;

 private:
  const std::vector<double> bounds_;
  std::unique_ptr<std::atomic<uint64_t>[]> buckets_;  // bounds_.size() + 1, not cumulative
  std::atomic<double> sum_{0};
};

// A counter per set of label values (the label names are fixed by the instrument's user). Keep
// the label values to a small, closed set: each distinct set is kept for the process's life.
class LabeledCounter {
 public:
  void Add(std::vector<std::string> labelValues, uint64_t n = 1);
  std::map<std::vector<std::string>, uint64_t> Read() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::vector<std::string>, uint64_t> values_;
};

// Durations summed per set of label values: how many were observed and their total, in
// microseconds. The same rules as LabeledCounter (a mutex of its own, a closed label set).
class LabeledDurations {
 public:
  struct Total {
    uint64_t count = 0;
    uint64_t micros = 0;
  };
  void Observe(std::vector<std::string> labelValues, double seconds);
  std::map<std::vector<std::string>, Total> Read() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::vector<std::string>, Total> values_;
};

struct MetricLabel {
  std::string_view name;
  std::string_view value;
};

// Writes the page: one family at a time, its HELP and TYPE lines first, then its samples.
// Names must be valid metric and label names (letters, digits, '_', not starting with a digit);
// label values and help texts may hold anything and are escaped.
class MetricsText {
 public:
  // "counter", "gauge", "histogram".
  void Family(std::string_view name, std::string_view type, std::string_view help);
  void Sample(std::string_view name, const std::vector<MetricLabel>& labels, double value);
  void Sample(std::string_view name, const std::vector<MetricLabel>& labels, uint64_t value);
  void Sample(std::string_view name, const std::vector<MetricLabel>& labels, int64_t value);

  // A family of one sample without labels.
  void Counter(std::string_view name, std::string_view help, uint64_t value);
  void Gauge(std::string_view name, std::string_view help, int64_t value);
  // The family's HELP/TYPE, then `name`_bucket{le=...}, `name`_sum and `name`_count.
  void Histogram(std::string_view name, std::string_view help,
                 const MetricHistogram::Snapshot& snapshot);

  const std::string& Text() const { return text_; }
  std::string Take() { return std::move(text_); }

 private:
  void SampleStart(std::string_view name, const std::vector<MetricLabel>& labels);
  std::string text_;
};

// The media type of the page.
inline constexpr const char* kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

// Label values: backslash, double quote and line feed escaped (\\ \" \n).
std::string EscapeLabelValue(std::string_view value);
// HELP texts: backslash and line feed escaped.
std::string EscapeHelpText(std::string_view text);
// A sample value: integers without a fraction, others in the shortest exact form; NaN, +Inf and
// -Inf as the format spells them.
std::string FormatMetricValue(double value);

}  // namespace velmora::util
