/*
 * Collects metric values from concurrent threads and renders them as Prometheus exposition text.
 * Histograms update relaxed atomics, while the labeled instruments change a map under their own
 * mutex. A histogram's Read turns its raw bucket counts into a cumulative Snapshot, which
 * MetricsText::Histogram then prints. MetricsText appends to one string, so a family's header has
 * to be written before its samples. Label values, help texts and floating-point numbers pass
 * through the escaping and formatting functions on their way into that string.
 */
#include "util/metrics.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace velmora::util {

// bounds_ is declared before buckets_, so its size is already the moved-in vector's when the array
// is allocated. The extra slot is the +Inf bucket.
MetricHistogram::MetricHistogram(std::vector<double> upperBounds)
    : bounds_(std::move(upperBounds)),
      buckets_(std::make_unique<std::atomic<uint64_t>[]>(bounds_.size() + 1)) {
  for (size_t i = 0; i <= bounds_.size(); ++i) buckets_[i].store(0, std::memory_order_relaxed);
}

// With bounds 0.1, 0.5 and 1, a value of 0.5 lands in bucket 1, 0.7 in bucket 2 and 3 in bucket 3,
// the +Inf one.
void MetricHistogram::Observe(double value) {
  // The first bucket whose bound is >= value ("le"); past the last bound, the +Inf bucket.
  const size_t i = static_cast<size_t>(std::lower_bound(bounds_.begin(), bounds_.end(), value) -
                                       bounds_.begin());
  buckets_[i].fetch_add(1, std::memory_order_relaxed);
  // Bucket and sum are two separate atomic updates, so a concurrent Read may see one without the
  // other.
  sum_.fetch_add(value, std::memory_order_relaxed);
}

MetricHistogram::Snapshot MetricHistogram::Read() const {
  Snapshot s;
  s.upperBounds = bounds_;
  s.cumulative.reserve(bounds_.size() + 1);
  uint64_t running = 0;
  for (size_t i = 0; i <= bounds_.size(); ++i) {
    // Observe raises a single bucket, so the running total is built here: raw counts 2, 0, 3
    // become 2, 2, 5.
    running += buckets_[i].load(std::memory_order_relaxed);
    s.cumulative.push_back(running);
  }
  s.count = running;
  s.sum = sum_.load(std::memory_order_relaxed);
  return s;
}

void LabeledCounter::Add(std::vector<std::string> labelValues, uint64_t n) {
  std::lock_guard lock(mutex_);
  // A label set seen for the first time starts at zero and then receives n.
  values_[std::move(labelValues)] += n;
}

std::map<std::vector<std::string>, uint64_t> LabeledCounter::Read() const {
  std::lock_guard lock(mutex_);
  // The copy is made while the lock is held, so the caller can format it without blocking Add.
  return values_;
}

void LabeledDurations::Observe(std::vector<std::string> labelValues, double seconds) {
  // Rounds to the nearest microsecond: 0.0000127 s gives 13. Zero, negative and NaN durations add
  // no time but still raise the count below.
  const uint64_t micros = seconds > 0 ? static_cast<uint64_t>(seconds * 1e6 + 0.5) : 0;
  std::lock_guard lock(mutex_);
  Total& total = values_[std::move(labelValues)];
  ++total.count;
  total.micros += micros;
}

std::map<std::vector<std::string>, LabeledDurations::Total> LabeledDurations::Read() const {
  std::lock_guard lock(mutex_);
  return values_;
}

std::string EscapeLabelValue(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  // One pass over the input, so a backslash added as an escape is not escaped again.
  for (char c : value) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string EscapeHelpText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Double quotes stay as they are, because a help text is not written between quotes.
  for (char c : text) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

std::string FormatMetricValue(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  char buffer[64];
  // Without a precision to_chars gives the shortest text that reads back as the same double,
  // whatever the locale: 1.0 becomes 1 and 0.25 stays 0.25.
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (ec != std::errc()) return "NaN";
  return std::string(buffer, end);
}

void MetricsText::Family(std::string_view name, std::string_view type, std::string_view help) {
  text_ += "# HELP ";
  text_ += name;
  text_ += ' ';
  text_ += EscapeHelpText(help);
  text_ += "\n# TYPE ";
  text_ += name;
  text_ += ' ';
  text_ += type;
  text_ += '\n';
}

// Leaves the line open after one space for the value, as in name{a="x",b="y"} or just the name
// without labels.
void MetricsText::SampleStart(std::string_view name, const std::vector<MetricLabel>& labels) {
  text_ += name;
  if (labels.empty()) {
    text_ += ' ';
    return;
  }
  text_ += '{';
  for (size_t i = 0; i < labels.size(); ++i) {
    if (i > 0) text_ += ',';
    text_ += labels[i].name;
    text_ += "=\"";
    text_ += EscapeLabelValue(labels[i].value);
    text_ += '"';
  }
  text_ += "} ";
}

void MetricsText::Sample(std::string_view name, const std::vector<MetricLabel>& labels,
                         double value) {
  SampleStart(name, labels);
  text_ += FormatMetricValue(value);
  text_ += '\n';
}

// The integer overloads keep every digit; a double would round counts above 2^53.
void MetricsText::Sample(std::string_view name, const std::vector<MetricLabel>& labels,
                         uint64_t value) {
  SampleStart(name, labels);
  text_ += std::to_string(value);
  text_ += '\n';
}

void MetricsText::Sample(std::string_view name, const std::vector<MetricLabel>& labels,
                         int64_t value) {
  SampleStart(name, labels);
  text_ += std::to_string(value);
  text_ += '\n';
}

void MetricsText::Counter(std::string_view name, std::string_view help, uint64_t value) {
  Family(name, "counter", help);
  Sample(name, {}, value);
}

void MetricsText::Gauge(std::string_view name, std::string_view help, int64_t value) {
  Family(name, "gauge", help);
  Sample(name, {}, value);
}

void MetricsText::Histogram(std::string_view name, std::string_view help,
                            const MetricHistogram::Snapshot& s) {
  Family(name, "histogram", help);
  const std::string bucket = std::string(name) + "_bucket";
  for (size_t i = 0; i < s.cumulative.size(); ++i) {
    // MetricLabel holds only a view, so this string has to outlive the Sample call.
    const std::string le =
        i < s.upperBounds.size() ? FormatMetricValue(s.upperBounds[i]) : std::string("+Inf");
    Sample(bucket, {{"le", le}}, s.cumulative[i]);
  }
  Sample(std::string(name) + "_sum", {}, s.sum);
  Sample(std::string(name) + "_count", {}, s.count);
}

}  // namespace velmora::util
