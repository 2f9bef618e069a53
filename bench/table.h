// The benchmark's table: each figure a row with its target and verdict, printed as Markdown so
// that the same text goes into README.md; and the small sums the figures are made of.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "harness.h"

namespace bench {

double ms(e2e::Duration d);
double us(e2e::Duration d);
double median(std::vector<double> v);
// The value below which `p` of the samples fall (nearest rank).
double percentile(std::vector<double> v, double p);

std::string fixed(double value, int decimals);
std::string signed_fixed(double value, int decimals);
std::string percent_over(double value, double reference);
// "met", or "missed by <by>".
std::string verdict(bool met, const std::string& by = {});

struct Row {
    std::string measurement, unitmenu, beside, figure, target, verdict;
};

class Table {
  public:
    void add(Row row) { rows_.push_back(std::move(row)); }
    void note(std::string text) { notes_.push_back(std::move(text)); }
    void print(std::ostream& out) const;

  private:
    std::vector<Row> rows_;
    std::vector<std::string> notes_;
};

} // namespace bench
