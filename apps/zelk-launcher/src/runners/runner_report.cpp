#include "runners/runner_report.h"

#include "main/entry/report_status.h"

namespace zelk {

void print_runner_report(const ResolvedRunner& runner) {
    for (const std::string& line : runner_report_lines(runner)) report_status(line);
}

}  // namespace zelk
