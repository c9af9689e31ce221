#include "runtime/world/native_stubs.h"

#include <cstring>
#include <optional>
#include <unordered_set>

namespace zelk::host::world {
namespace {

constexpr std::uint16_t amd64_machine = 0x8664;
constexpr std::uint16_t pe32_plus_magic = 0x20B;
constexpr std::uint32_t exception_directory = 3;
constexpr std::size_t runtime_function_size = 12;
// How far past the jump's target the hash load may begin, and past the
// load the handler's instruction.
constexpr std::size_t hash_load_reach = 8;
constexpr std::size_t handler_reach = 8;

template <typename Value>
std::optional<Value> read_at(std::span<const std::byte> bytes, std::uint64_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < sizeof(Value)) return std::nullopt;
    Value value;
    std::memcpy(&value, bytes.data() + offset, sizeof(Value));
    return value;
}

struct Section {
    std::uint32_t virtual_address = 0;
    std::uint32_t raw_size = 0;
    std::uint32_t raw_offset = 0;
};

// The file as the loader lays it out: what an RVA holds, where the file
// has bytes for it.
class TitleFile {
public:
    explicit TitleFile(std::span<const std::byte> bytes) : bytes_(bytes) {}

    bool read_headers(std::uint32_t& exception_rva, std::uint32_t& exception_size) {
        const auto mz = read_at<std::uint16_t>(bytes_, 0);
        const auto header = read_at<std::uint32_t>(bytes_, 0x3C);
        if (!mz || *mz != 0x5A4D || !header) return false;
        const auto signature = read_at<std::uint32_t>(bytes_, *header);
        const auto machine = read_at<std::uint16_t>(bytes_, std::uint64_t{*header} + 4);
        const auto count = read_at<std::uint16_t>(bytes_, std::uint64_t{*header} + 6);
        const auto optional_size = read_at<std::uint16_t>(bytes_, std::uint64_t{*header} + 20);
        const std::uint64_t optional = std::uint64_t{*header} + 24;
        const auto magic = read_at<std::uint16_t>(bytes_, optional);
        const auto directories = read_at<std::uint32_t>(bytes_, optional + 108);
        const auto image_size = read_at<std::uint32_t>(bytes_, optional + 56);
        if (!signature || *signature != 0x00004550 || !machine || *machine != amd64_machine || !count ||
            !optional_size || !magic || *magic != pe32_plus_magic || !directories || !image_size) {
            return false;
        }
        size_of_image_ = *image_size;
        const std::uint64_t table = optional + *optional_size;
        for (std::uint16_t index = 0; index < *count; ++index) {
            const std::uint64_t at = table + std::uint64_t{index} * 40;
            const auto address = read_at<std::uint32_t>(bytes_, at + 12);
            const auto raw_size = read_at<std::uint32_t>(bytes_, at + 16);
            const auto raw_offset = read_at<std::uint32_t>(bytes_, at + 20);
            if (!address || !raw_size || !raw_offset) return false;
            sections_.push_back({*address, *raw_size, *raw_offset});
        }
        exception_rva = exception_size = 0;
        if (*directories > exception_directory && *optional_size >= 112 + 8 * (exception_directory + 1)) {
            exception_rva = read_at<std::uint32_t>(bytes_, optional + 112 + 8 * exception_directory).value_or(0);
            exception_size = read_at<std::uint32_t>(bytes_, optional + 116 + 8 * exception_directory).value_or(0);
        }
        return true;
    }

    // The file's bytes from this RVA to the end of its section's raw data.
    std::span<const std::byte> at_rva(std::uint64_t rva) const {
        for (const auto& section : sections_) {
            if (rva < section.virtual_address || rva - section.virtual_address >= section.raw_size) continue;
            const std::uint64_t offset = section.raw_offset + (rva - section.virtual_address);
            if (offset >= bytes_.size()) return {};
            const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{section.raw_offset} + section.raw_size,
                                                              bytes_.size());
            return bytes_.subspan(offset, end - offset);
        }
        return {};
    }

    std::uint32_t size_of_image() const { return size_of_image_; }

private:
    std::span<const std::byte> bytes_;
    std::vector<Section> sections_;
    std::uint32_t size_of_image_ = 0;
};

std::uint8_t byte_at(std::span<const std::byte> code, std::size_t at) {
    return at < code.size() ? std::to_integer<std::uint8_t>(code[at]) : 0;
}

// Where a relative displacement at `at` (relative to the RVA of `code`)
// leads, after an instruction that ends at `end`.
std::optional<std::uint32_t> relative_target(std::span<const std::byte> code, std::uint32_t rva, std::size_t at,
                                             std::size_t end, std::uint32_t size_of_image) {
    const auto displacement = read_at<std::int32_t>(code, at);
    if (!displacement) return std::nullopt;
    const std::int64_t target = std::int64_t{rva} + static_cast<std::int64_t>(end) + *displacement;
    if (target < 0 || target >= size_of_image) return std::nullopt;
    return static_cast<std::uint32_t>(target);
}

std::optional<std::uint32_t> handler_after(std::span<const std::byte> code, std::uint32_t rva,
                                           std::uint32_t size_of_image) {
    for (std::size_t at = 0; at <= handler_reach; ++at) {
        const std::uint8_t first = byte_at(code, at), second = byte_at(code, at + 1), third = byte_at(code, at + 2);
        // lea r64, [rip + rel32]: REX.W (R or not), 8D, ModRM mod 00 r/m 101.
        if ((first == 0x48 || first == 0x4C) && second == 0x8D && (third & 0xC7) == 0x05)
            return relative_target(code, rva, at + 3, at + 7, size_of_image);
        if (first == 0xE9) return relative_target(code, rva, at + 1, at + 5, size_of_image);
    }
    return std::nullopt;
}

std::optional<NativeStub> stub_at(const TitleFile& file, std::uint32_t begin) {
    const auto code = file.at_rva(begin);
    std::optional<std::uint32_t> target;
    if (byte_at(code, 0) == 0x78 && code.size() >= 2) {
        const auto displacement = static_cast<std::int8_t>(byte_at(code, 1));
        const std::int64_t at = std::int64_t{begin} + 2 + displacement;
        if (at >= 0 && at < file.size_of_image()) target = static_cast<std::uint32_t>(at);
    } else if (byte_at(code, 0) == 0x0F && byte_at(code, 1) == 0x88) {
        target = relative_target(code, begin, 2, 6, file.size_of_image());
    }
    if (!target) return std::nullopt;
    const auto landing = file.at_rva(*target);
    for (std::size_t at = 0; at <= hash_load_reach; ++at) {
        const std::uint8_t rex = byte_at(landing, at), opcode = byte_at(landing, at + 1);
        if ((rex != 0x48 && rex != 0x49) || opcode < 0xB8 || opcode > 0xBF) continue;
        const auto hash = read_at<std::uint64_t>(landing, at + 2);
        if (!hash) return std::nullopt;
        const std::uint32_t after_load = *target + static_cast<std::uint32_t>(at + 10);
        const auto handler = handler_after(file.at_rva(after_load), after_load, file.size_of_image());
        if (!handler) return std::nullopt;
        return NativeStub{*hash, *handler};
    }
    return std::nullopt;
}

}  // namespace

std::expected<std::vector<NativeStub>, std::string> find_native_stubs(std::span<const std::byte> bytes) {
    TitleFile file(bytes);
    std::uint32_t exception_rva = 0, exception_size = 0;
    if (!file.read_headers(exception_rva, exception_size)) return std::unexpected(std::string("not a PE file it knows"));
    const auto table = file.at_rva(exception_rva);
    if (exception_rva == 0 || exception_size < runtime_function_size || table.size() < runtime_function_size)
        return std::unexpected(std::string("no exception table"));
    const std::size_t count = std::min<std::size_t>(exception_size, table.size()) / runtime_function_size;
    std::vector<NativeStub> stubs;
    std::unordered_set<std::uint64_t> seen;
    for (std::size_t index = 0; index < count; ++index) {
        const auto begin = read_at<std::uint32_t>(table, index * runtime_function_size);
        if (!begin) break;
        if (const auto stub = stub_at(file, *begin); stub && seen.insert(stub->hash).second) stubs.push_back(*stub);
    }
    if (stubs.empty()) return std::unexpected(std::string("no stub found"));
    return stubs;
}

}  // namespace zelk::host::world
