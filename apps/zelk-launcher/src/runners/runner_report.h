// The runner report: what the launcher will do with the chosen runner.
#pragma once

#include "runners/runner_records.h"

#include <string>
#include <vector>

namespace zelk {

// The report's texts in order; the second holds several lines. No OS needed.
std::vector<std::string> runner_report_lines(const ResolvedRunner& runner);

// The report, text by text through report_status.
void print_runner_report(const ResolvedRunner& runner);

}  // namespace zelk
