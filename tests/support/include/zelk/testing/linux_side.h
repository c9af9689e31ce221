// The Linux side of the machine a Windows test runs on under Wine: Linux
// names of Windows paths, Linux programs run from the test, and links only
// Linux can make (Wine's CreateSymbolicLinkW makes none).
#pragma once

#include "zelk/testing/program_run.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace zelk::testing {

// The Linux name of a Windows path.
std::string linux_path(const std::filesystem::path& path);

// A Linux program (by its Linux path) run to its end from this Windows test;
// `timed_out` when it has not ended within `limit`.
ProgramResult run_linux_program(const std::string& program, const std::vector<std::string>& arguments,
                                std::chrono::milliseconds limit = std::chrono::seconds(60));

// A symbolic link to a Linux path (such as /dev/full), removed by Linux when
// the owner goes: Wine shows a link to a folder as a folder, so a Windows
// removal of the folder around it would reach through it.
class LinuxLink {
public:
    // `link`'s folder must exist. Throws std::runtime_error when the link
    // cannot be made.
    LinuxLink(std::filesystem::path link, const std::string& target);
    ~LinuxLink();
    LinuxLink(const LinuxLink&) = delete;
    LinuxLink& operator=(const LinuxLink&) = delete;

private:
    std::filesystem::path link_;
};

}  // namespace zelk::testing
