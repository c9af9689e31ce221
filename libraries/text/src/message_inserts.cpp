#include "zelk/text/message_inserts.h"

namespace zelk::text {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string fill_message_inserts(std::string_view message, std::span<const std::string_view> inserts) {
    std::string text;
    text.reserve(message.size());
    for (std::size_t at = 0; at < message.size();) {
        const char c = message[at];
        if (c != '%' || at + 1 >= message.size()) {
            text.push_back(c);
            ++at;
            continue;
        }
        if (message[at + 1] == '%') {
            text += "%%";
            at += 2;
            continue;
        }
        // %1 to %99, then perhaps a format between exclamation marks.
        std::size_t end = at + 1;
        std::size_t number = 0;
        while (end < message.size() && end < at + 3 && is_digit(message[end])) number = number * 10 + (message[end++] - '0');
        if (number == 0) {
            text.push_back(c);
            ++at;
            continue;
        }
        if (end < message.size() && message[end] == '!') {
            const auto closing = message.find('!', end + 1);
            if (closing != std::string_view::npos) end = closing + 1;
        }
        if (number <= inserts.size()) {
            text += inserts[number - 1];
        } else if (!text.empty() && text.back() == ' ') {
            text.pop_back();
        } else if (end < message.size() && message[end] == ' ') {
            ++end;
        }
        at = end;
    }
    return text;
}

}  // namespace zelk::text
