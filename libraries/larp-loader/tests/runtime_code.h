// Code written at run time for patching tests and benchmarks: a page of
// code (execute-read once sealed) with a page of its data right behind it,
// so that the code's rel32 displacements to its data are known.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace larp::loader::testing {

class RuntimeCode {
public:
    static constexpr std::size_t page_bytes = 4096;

    RuntimeCode();
    ~RuntimeCode();
    RuntimeCode(const RuntimeCode&) = delete;
    RuntimeCode& operator=(const RuntimeCode&) = delete;

    [[nodiscard]] std::uintptr_t code(std::size_t offset) const { return base_ + offset; }
    [[nodiscard]] std::uintptr_t data(std::size_t offset) const { return base_ + page_bytes + offset; }
    template <typename T>
    [[nodiscard]] T* data_as(std::size_t offset) const {
        return reinterpret_cast<T*>(data(offset));
    }
    [[nodiscard]] std::span<const std::uint8_t> code_bytes(std::size_t offset, std::size_t length) const {
        return {reinterpret_cast<const std::uint8_t*>(code(offset)), length};
    }

    // Before seal() only.
    void put(std::size_t offset, std::span<const std::uint8_t> bytes);
    // The rel32 at code offset `at`, counted from the end of its
    // instruction at code offset `instruction_end`, made to reach data(data_offset).
    void aim_at_data(std::size_t at, std::size_t instruction_end, std::size_t data_offset);
    // Makes the code page execute-read, as a program's code is.
    void seal();

private:
    std::uintptr_t base_ = 0;
};

// int counted(void), at `code_offset`: adds one to the u64 at data
// `counter_offset` (lock inc) and returns 1.
//   31 C0            xor eax, eax
//   F0 48 FF 05 d32  lock inc qword [rip + counter]
//   FF C0            inc eax
//   C3               ret
inline constexpr std::size_t counted_displaced_bytes = 12;  // all but the ret: instructions at 0, 2 and 10
inline constexpr std::uint8_t counted_displacement_positions[] = {6};
void put_counted(RuntimeCode& code, std::size_t code_offset, std::size_t counter_offset);

// int spinning(void), at `code_offset`: adds one to the u64 at data
// `entered_offset`, waits until the byte at data `release_offset` is not 0,
// then returns 7. The waiting loop lies inside its first 17 bytes.
//   F0 48 FF 05 d32   lock inc qword [rip + entered]
//   80 3D d32 00      cmp byte [rip + release], 0   (an immediate after the displacement)
//   74 F7             je back to the cmp
//   B8 07 00 00 00    mov eax, 7
//   C3                ret
inline constexpr std::size_t spinning_displaced_bytes = 17;
inline constexpr std::uint8_t spinning_displacement_positions[] = {4, 10};
void put_spinning(RuntimeCode& code, std::size_t code_offset, std::size_t entered_offset, std::size_t release_offset);

}  // namespace larp::loader::testing
