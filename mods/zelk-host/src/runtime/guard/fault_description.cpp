// How a fault reads in the host's log; no OS.
#include "runtime/guard/fault_guard.h"

#include <fmt/format.h>

namespace zelk::host::guard {
namespace {

// The title's code and data lie within this much of its image base.
constexpr std::uintptr_t title_span = 256u << 20;

}  // namespace

std::string_view fault_kind(std::uint32_t code) {
    switch (code) {
    case 0xC0000005: return "access violation";
    case 0x80000003: return "breakpoint (an assert)";
    case 0xC000001D: return "illegal instruction";
    case 0xC0000094: return "divide by zero";
    case 0xC0000409: return "fail-fast";
    case 0xC0000006: return "in-page error";
    default: return "fault";
    }
}

std::string describe_fault(const Fault& fault, std::uintptr_t title_base) {
    const bool in_title = title_base != 0 && fault.address >= title_base && fault.address - title_base < title_span;
    const std::string place = in_title ? fmt::format("title+{:#x}", fault.address - title_base)
                                       : fmt::format("{:#x}", fault.address);
    return describe_fault_at(fault.code, place);
}

std::string describe_fault_at(std::uint32_t code, std::string_view place) {
    return fmt::format("{} ({:#x}) at {}", fault_kind(code), code, place);
}

}  // namespace zelk::host::guard
