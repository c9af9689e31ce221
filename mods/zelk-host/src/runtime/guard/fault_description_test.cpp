// How a fault reads: its kind, its code, and where it happened, inside the
// title's 256 MiB or not.
#include "runtime/guard/fault_guard.h"

#include <gtest/gtest.h>

namespace zelk::host::guard {
namespace {

constexpr std::uintptr_t title = 0x1'4000'0000;

TEST(FaultDescription, NamesEachKindItKnowsAndFaultForTheRest) {
    struct Case {
        std::uint32_t code;
        const char* text;
    };
    for (const auto [code, text] : {Case{0xC0000005, "access violation (0xc0000005) at title+0x1234"},
                                    Case{0x80000003, "breakpoint (an assert) (0x80000003) at title+0x1234"},
                                    Case{0xC000001D, "illegal instruction (0xc000001d) at title+0x1234"},
                                    Case{0xC0000094, "divide by zero (0xc0000094) at title+0x1234"},
                                    Case{0xC0000409, "fail-fast (0xc0000409) at title+0x1234"},
                                    Case{0xC0000006, "in-page error (0xc0000006) at title+0x1234"},
                                    Case{0xC0000096, "fault (0xc0000096) at title+0x1234"},
                                    Case{0, "fault (0x0) at title+0x1234"}}) {
        EXPECT_EQ(describe_fault({code, title + 0x1234}, title), text);
    }
}

TEST(FaultDescription, PlacesTheAddressInTheTitleOnlyWithinItsImageSpan) {
    struct Case {
        std::uintptr_t address;
        std::uintptr_t title_base;
        const char* place;
    };
    for (const auto [address, title_base, place] :
         {Case{title, title, "title+0x0"}, Case{title + 0xFFF'FFFF, title, "title+0xfffffff"},
          Case{title + 0x1000'0000, title, "0x150000000"}, Case{title - 1, title, "0x13fffffff"},
          Case{0, title, "0x0"}, Case{0x1234, 0, "0x1234"}, Case{~std::uintptr_t{0}, ~std::uintptr_t{0} - 4, "title+0x4"}}) {
        EXPECT_EQ(describe_fault({0xC0000005, address}, title_base), std::string("access violation (0xc0000005) at ") + place)
            << std::hex << address;
    }
}

}  // namespace
}  // namespace zelk::host::guard
