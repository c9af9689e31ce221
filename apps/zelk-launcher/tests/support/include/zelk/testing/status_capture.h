// For tests: catches every line that report_status sends from the moment it
// is made, instead of printing it.
#pragma once

#include "main/entry/report_status.h"

#include <optional>
#include <string>
#include <vector>

namespace zelk::testing {

class StatusCapture {
public:
    StatusCapture() {
        auto [sender, receiver] = make_channel<std::string>();
        install_progress_sender(std::move(sender));
        receiver_.emplace(std::move(receiver));
    }

    // The lines reported since the last call.
    std::vector<std::string> lines() {
        std::vector<std::string> taken;
        while (auto line = receiver_->try_receive()) taken.push_back(std::move(*line));
        return taken;
    }

private:
    std::optional<Receiver<std::string>> receiver_;
};

}  // namespace zelk::testing
