#include "runtime_code.h"

#include <windows.h>

#include <cstring>
#include <stdexcept>

namespace larp::loader::testing {

RuntimeCode::RuntimeCode() {
    void* const pages = ::VirtualAlloc(nullptr, 2 * page_bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (pages == nullptr) throw std::runtime_error("no pages for run-time code");
    base_ = reinterpret_cast<std::uintptr_t>(pages);
}

RuntimeCode::~RuntimeCode() { ::VirtualFree(reinterpret_cast<void*>(base_), 0, MEM_RELEASE); }

void RuntimeCode::put(std::size_t offset, std::span<const std::uint8_t> bytes) {
    std::memcpy(reinterpret_cast<void*>(code(offset)), bytes.data(), bytes.size());
}

void RuntimeCode::aim_at_data(std::size_t at, std::size_t instruction_end, std::size_t data_offset) {
    const auto displacement = static_cast<std::int32_t>(static_cast<std::int64_t>(data(data_offset)) -
                                                        static_cast<std::int64_t>(code(instruction_end)));
    std::memcpy(reinterpret_cast<void*>(code(at)), &displacement, sizeof displacement);
}

void RuntimeCode::seal() {
    DWORD before = 0;
    if (!::VirtualProtect(reinterpret_cast<void*>(base_), page_bytes, PAGE_EXECUTE_READ, &before)) {
        throw std::runtime_error("run-time code cannot be sealed");
    }
    ::FlushInstructionCache(::GetCurrentProcess(), reinterpret_cast<void*>(base_), page_bytes);
}

void put_counted(RuntimeCode& code, std::size_t code_offset, std::size_t counter_offset) {
    const std::uint8_t bytes[] = {0x31, 0xC0, 0xF0, 0x48, 0xFF, 0x05, 0, 0, 0, 0, 0xFF, 0xC0, 0xC3};
    code.put(code_offset, bytes);
    code.aim_at_data(code_offset + 6, code_offset + 10, counter_offset);
}

void put_spinning(RuntimeCode& code, std::size_t code_offset, std::size_t entered_offset, std::size_t release_offset) {
    const std::uint8_t bytes[] = {0xF0, 0x48, 0xFF, 0x05, 0,    0,    0,    0,    0x80, 0x3D, 0,    0,
                                  0,    0,    0x00, 0x74, 0xF7, 0xB8, 0x07, 0x00, 0x00, 0x00, 0xC3};
    code.put(code_offset, bytes);
    code.aim_at_data(code_offset + 4, code_offset + 8, entered_offset);
    code.aim_at_data(code_offset + 10, code_offset + 15, release_offset);
}

}  // namespace larp::loader::testing
