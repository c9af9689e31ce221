// The typed-text queue of a mod that wants text: bounded while nobody
// reads it, the oldest characters going first.
#include "vesk/gpu/typed_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace vesk::gpu {
namespace {

std::u32string taken(TypedText& text, std::size_t room) {
    std::vector<std::uint32_t> out(room);
    out.resize(text.take(out));
    return std::u32string(out.begin(), out.end());
}

std::u32string letters(std::size_t count, std::size_t from = 0) {
    std::u32string text;
    for (std::size_t index = from; index < from + count; ++index) text.push_back(static_cast<char32_t>(U'a' + index % 26));
    return text;
}

TEST(TypedText, KeepsTheLast1024CharactersOfAModThatDoesNotRead) {
    TypedText text;
    text.add_wanter();
    for (const char32_t code_point : letters(5000)) text.push(code_point);
    // Room for more than is kept: exactly the last 1024 come out.
    EXPECT_EQ(taken(text, 4096), letters(1024, 5000 - 1024));
    EXPECT_EQ(taken(text, 4096), U"");

    for (const char32_t code_point : letters(1024)) text.push(code_point);
    EXPECT_EQ(taken(text, 4096), letters(1024)) << "1024 characters are kept whole";
}

}  // namespace
}  // namespace vesk::gpu
