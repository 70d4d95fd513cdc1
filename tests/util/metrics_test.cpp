// The Prometheus text writer: escaping of label values and help texts, sample values, and the
// histogram's cumulative buckets.
#include "util/metrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velmora::util;

namespace {

// A label value stands between double quotes, so a quote inside it must be escaped; a help text
// runs to the end of its line and needs only the backslash and newline escapes. The three
// characters backslash, quote, newline become six in a label and five in a help text.
TEST(MetricsText, LabelValuesAndHelpTextsAreEscaped) {
  struct Case {
    const char* input;
    const char* label;
    const char* help;
  } cases[] = {
      {"plain", "plain", "plain"},
      {"a\\b", "a\\\\b", "a\\\\b"},
      {"say \"hi\"", "say \\\"hi\\\"", "say \"hi\""},  // help keeps its quotes
      {"two\nlines", "two\\nlines", "two\\nlines"},
      {"\\\"\n", "\\\\\\\"\\n", "\\\\\"\\n"},
      {"tab\tand ação", "tab\tand ação", "tab\tand ação"},  // anything else as it is
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(EscapeLabelValue(c.input), c.label);
    EXPECT_EQ(EscapeHelpText(c.input), c.help);
  }
}

// Family writes only the two header lines and leaves the samples to Sample, while Gauge and
// Counter write headers and value in one call.
TEST(MetricsText, FamiliesAndSamplesAsTheFormatWritesThem) {
  MetricsText page;
  page.Family("x_requests_total", "counter", "Requests \\ by\nmethod.");
  page.Sample("x_requests_total", {{"class", "T\"A\""}, {"method", "a\\b\nc"}}, uint64_t{3});
  page.Gauge("x_queued", "Waiting.", -2);
  page.Counter("x_total", "Plain.", 0);
  // Comparing the whole page also fixes the order of the lines and the absence of blank lines
  // between families.
  EXPECT_EQ(page.Text(),
            "# HELP x_requests_total Requests \\\\ by\\nmethod.\n"
            "# TYPE x_requests_total counter\n"
            "x_requests_total{class=\"T\\\"A\\\"\",method=\"a\\\\b\\nc\"} 3\n"
            "# HELP x_queued Waiting.\n"
            "# TYPE x_queued gauge\n"
            "x_queued -2\n"
            "# HELP x_total Plain.\n"
            "# TYPE x_total counter\n"
            "x_total 0\n");
}

TEST(MetricsText, SampleValues) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {1, "1"},
      {0.005, "0.005"},
      {2.5, "2.5"},
      {-0.25, "-0.25"},
      {1e21, "1e+21"},
      {std::numeric_limits<double>::infinity(), "+Inf"},
      {-std::numeric_limits<double>::infinity(), "-Inf"},
      {std::nan(""), "NaN"},
  };
  // The comparison is between texts, so the NaN case works even though NaN is unequal to itself as
  // a number.
  for (const auto& c : cases) EXPECT_EQ(FormatMetricValue(c.value), c.text) << c.text;
}

TEST(MetricsText, HistogramBucketsAreCumulativeAndBoundsInclusive) {
  // Values exact in binary, so the sum is exact too.
  MetricHistogram h({0.25, 1, 10});
  for (double v : {0.125, 0.25, 0.5, 1.0, 3.0, 50.0}) h.Observe(v);
  const auto s = h.Read();
  // Three bounds give four counts, the last one for +Inf. 0.125 and 0.25 fall in the first bucket
  // (2), 0.5 and 1.0 bring the second to 4, 3.0 makes 5 and 50.0 makes 6, the same as the total
  // count.
  EXPECT_EQ(s.cumulative, (std::vector<uint64_t>{2, 4, 5, 6}));
  EXPECT_EQ(s.count, 6u);
  EXPECT_EQ(s.sum, 54.875);

  MetricsText page;
  page.Histogram("x_seconds", "Time.", s);
  EXPECT_EQ(page.Text(),
            "# HELP x_seconds Time.\n"
            "# TYPE x_seconds histogram\n"
            "x_seconds_bucket{le=\"0.25\"} 2\n"
            "x_seconds_bucket{le=\"1\"} 4\n"
            "x_seconds_bucket{le=\"10\"} 5\n"
            "x_seconds_bucket{le=\"+Inf\"} 6\n"
            "x_seconds_sum 54.875\n"
            "x_seconds_count 6\n");
}

// The list of label values is the key, and Add counts 1 unless told otherwise: the first two calls
// share a key and give 1 + 2 = 3.
TEST(MetricsText, LabeledCounterKeepsOneValuePerLabelSet) {
  LabeledCounter c;
  c.Add({"A", "x", "200"});
  c.Add({"A", "x", "200"}, 2);
  c.Add({"A", "x", "500"});
  const auto values = c.Read();
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values.at({"A", "x", "200"}), 3u);
  EXPECT_EQ(values.at({"A", "x", "500"}), 1u);
}

}  // namespace
