// Writes the host's title build record (JSON) for a built stand-in title:
// its BLAKE3, where its hooked functions are and the bytes expected there,
// its harmless fault address, its thread iterator and pool removal, and its
// table layouts. Run by the build over
// the exe it just made, so the record always matches the title.
//   generate_title_record <game_scarlett_master.exe> <record.json>
#include "../title_layout.h"

#include "zelk/title_digest/title_digest.h"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Where a section lies in memory (virtual) and in the file (raw); file_offset translates between
// the two.
struct Section {
    std::uint32_t virtual_address, virtual_size, raw_offset, raw_size;
};

// Holds the whole executable as it lies on disk and reads it without loading it. Addresses given
// to the public methods are RVAs, which file_offset turns into positions in bytes_. Malformed or
// truncated input ends in an exception.
class PeFile {
public:
    // The order matters: the sections must be read before the export directory, because
    // file_offset searches them to translate each RVA.
    explicit PeFile(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {
        // The DOS header keeps the position of the PE header at 0x3C. The signature there is "PE"
        // and two zero bytes, which read as a little-endian number give 0x00004550.
        const std::uint32_t header = u32(0x3C);
        if (u32(header) != 0x00004550) throw std::runtime_error("no PE signature");
        // Offsets count from the signature: the section count is at 6, the optional header's size
        // at 20, and the optional header itself starts at 24.
        const std::uint16_t count = u16(header + 6);
        const std::uint16_t optional_size = u16(header + 20);
        const std::uint32_t optional = header + 24;
        // The field offsets used below hold only for the 64-bit form of the optional header.
        if (u16(optional) != 0x20B) throw std::runtime_error("not a 64-bit image");
        size_of_image_ = u32(optional + 56);
        image_base_ = u64(optional + 24);
        // The data directories start at 112, eight bytes each with the RVA first. Exports are
        // entry 0 and TLS is entry 9, so the TLS RVA is at 112 + 72 = 184.
        const std::uint32_t export_rva = u32(optional + 112);
        tls_directory_rva_ = u32(optional + 112 + 9 * 8);
        for (std::uint16_t i = 0; i < count; ++i) {
            // Section headers are 40 bytes each and follow the optional header, whose stated size
            // is used rather than an assumed one. The reads follow the order of Section's fields,
            // not the order in the file.
            const std::uint32_t at = optional + optional_size + i * 40u;
            sections_.push_back({u32(at + 12), u32(at + 8), u32(at + 20), u32(at + 16)});
        }
        if (export_rva == 0) throw std::runtime_error("no export directory");
        // The export directory holds the number of names at 24, then the RVAs of the function,
        // name and ordinal tables at 28, 32 and 36.
        const std::uint32_t names = u32(file_offset(export_rva + 24));
        const std::uint32_t functions = file_offset(u32(file_offset(export_rva + 28)));
        const std::uint32_t name_table = file_offset(u32(file_offset(export_rva + 32)));
        const std::uint32_t ordinals = file_offset(u32(file_offset(export_rva + 36)));
        for (std::uint32_t i = 0; i < names; ++i) {
            const char* name = reinterpret_cast<const char*>(&bytes_.at(file_offset(u32(name_table + 4 * i))));
            // A name's index doesn't select its function directly: it selects a 16-bit ordinal,
            // which indexes the table of 32-bit function RVAs. If name 3 has ordinal 5, its RVA is
            // read at functions + 20.
            exports_[name] = u32(functions + 4u * u16(ordinals + 2 * i));
        }
    }

    std::uint32_t export_rva(const std::string& name) const {
        const auto found = exports_.find(name);
        if (found == exports_.end()) throw std::runtime_error("the title exports no " + name);
        return found->second;
    }

    // Only the first RVA is translated; the bytes after it are taken from the file in sequence, so
    // the range should stay within one section.
    std::vector<std::uint8_t> bytes_at(std::uint32_t rva, std::size_t count) const {
        const std::uint32_t at = file_offset(rva);
        if (at + count > bytes_.size()) throw std::runtime_error("code past the file's end");
        return {bytes_.begin() + at, bytes_.begin() + at + count};
    }

    std::uint32_t size_of_image() const { return size_of_image_; }

    // Where a TLS variable lies in each thread's TLS block: its offset from
    // the start of the TLS template the TLS directory names.
    std::uint32_t tls_block_offset(const std::string& variable) const {
        if (tls_directory_rva_ == 0) throw std::runtime_error("no TLS directory");
        const std::uint64_t template_start = u64(file_offset(tls_directory_rva_));
        const std::uint32_t variable_rva = export_rva(variable);
        // The TLS directory stores absolute addresses, not RVAs, so the image base is taken off
        // first. With base 0x140000000, a template at 0x140005000 and a variable at RVA 0x5010,
        // the result is 0x10.
        const std::uint64_t template_rva = template_start - image_base_;
        if (variable_rva < template_rva) throw std::runtime_error(variable + " lies before the TLS template");
        return static_cast<std::uint32_t>(variable_rva - template_rva);
    }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    // Copies with memcpy because a field may lie at an unaligned position. The bytes are taken in
    // the machine's own order, which must be little-endian as in the file.
    std::uint32_t u32(std::size_t at) const {
        std::uint32_t value;
        if (at + 4 > bytes_.size()) throw std::runtime_error("truncated PE file");
        std::memcpy(&value, &bytes_[at], 4);
        return value;
    }
    std::uint64_t u64(std::size_t at) const {
        std::uint64_t value;
        if (at + 8 > bytes_.size()) throw std::runtime_error("truncated PE file");
        std::memcpy(&value, &bytes_[at], 8);
        return value;
    }
    std::uint16_t u16(std::size_t at) const {
        std::uint16_t value;
        if (at + 2 > bytes_.size()) throw std::runtime_error("truncated PE file");
        std::memcpy(&value, &bytes_[at], 2);
        return value;
    }
    // With a section at RVA 0x1000 and file offset 0x400, RVA 0x1010 becomes 0x410. An RVA outside
    // the sections, such as one in the headers, throws.
    std::uint32_t file_offset(std::uint32_t rva) const {
        for (const auto& section : sections_) {
            if (rva >= section.virtual_address && rva < section.virtual_address + std::max(section.virtual_size, section.raw_size))
                return rva - section.virtual_address + section.raw_offset;
        }
        throw std::runtime_error(fmt::format("RVA {:#x} is in no section", rva));
    }

    std::vector<std::uint8_t> bytes_;
    std::vector<Section> sections_;
    std::map<std::string, std::uint32_t> exports_;
    std::uint32_t size_of_image_ = 0;
    std::uint64_t image_base_ = 0;
    std::uint32_t tls_directory_rva_ = 0;
};

std::string hex(std::uint32_t value) { return fmt::format("{:#x}", value); }

std::string hex_bytes(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    // Two upper-case digits a byte, with a space between bytes: E8 and 0F become "E8 0F".
    for (const auto byte : bytes) text += fmt::format("{}{:02X}", text.empty() ? "" : " ", byte);
    return text;
}

// One hooked function: its offset, the bytes a hook replaces, and where in
// them a 32-bit displacement lies (checked to point into the image).
nlohmann::json code_site(const PeFile& title, const std::string& name, std::size_t length,
                         std::vector<std::size_t> displacements) {
    const std::uint32_t offset = title.export_rva(name);
    const auto bytes = title.bytes_at(offset, length);
    for (const std::size_t at : displacements) {
        std::int32_t displacement;
        std::memcpy(&displacement, &bytes.at(at), 4);
        // A displacement counts from the end of its own four bytes, which holds where it is the
        // instruction's last part. For a function at 0x1000 with displacement 0x20 at position 3,
        // the target is 0x1000 + 3 + 4 + 0x20 = 0x1027. Signed 64-bit arithmetic lets a target
        // before the image show as negative instead of wrapping round.
        const std::int64_t target = std::int64_t{offset} + static_cast<std::int64_t>(at) + 4 + displacement;
        if (target < 0 || target >= title.size_of_image())
            throw std::runtime_error(fmt::format("{}: the displacement at {} leaves the image", name, at));
    }
    return {{"offset", fmt::format("{:#x}", offset)}, {"expected_bytes", hex_bytes(bytes)},
            {"displacements", displacements}};
}

// Expects a five-byte call followed by a four-byte no-op. Bytes 1 to 4 are the call's
// displacement, which changes with the layout of each build, so they aren't compared.
void check_tls_call_site(const PeFile& title) {
    const auto site = title.bytes_at(title.export_rva("title_tls_call_site"), TITLE_TLS_CALL_SITE_LENGTH);
    if (site[0] != 0xE8 || site[5] != 0x0F || site[6] != 0x1F || site[7] != 0x40 || site[8] != 0x00)
        throw std::runtime_error("the TLS call site is not E8 rel32 0F 1F 40 00");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: generate_title_record <title exe> <record json>\n");
        return 2;
    }
    // The checks below report by throwing, which ends in one message on stderr and exit code 1;
    // wrong usage gives 2.
    try {
        std::ifstream in(argv[1], std::ios::binary);
        if (!in) throw std::runtime_error("cannot read the title");
        PeFile title(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}));
        check_tls_call_site(title);
        // The digest covers the file's bytes as they lie on disk, so changing one byte of the
        // title calls for a new record. Its first 12 hex digits also form the natives file id.
        const std::string digest = zelk::title_digest::blake3_hex(std::as_bytes(std::span(title.bytes())));
        const nlohmann::json record = {
            {"title", "game_scarlett_master.exe, the Zelk stand-in"},
            {"blake3", digest},
            {"natives_file_id", "stand-in-" + digest.substr(0, 12)},
            {"script_update", code_site(title, "title_script_update", TITLE_SCRIPT_UPDATE_LENGTH,
                                        {TITLE_SCRIPT_UPDATE_DISPLACEMENT})},
            {"script_start",
             code_site(title, "title_start_script", TITLE_SCRIPT_START_LENGTH, {TITLE_SCRIPT_START_DISPLACEMENT})},
            {"content_lookup", code_site(title, "title_find_mode_content", TITLE_CONTENT_LOOKUP_LENGTH, {})},
            {"harmless_fault", hex(title.export_rva("title_harmless_fault_site"))},
            {"thread_iterator", hex(title.export_rva("title_next_script_thread"))},
            {"pool_remove", hex(title.export_rva("title_pool_remove"))},
            {"script_thread",
             {{"tls_current_thread", title.tls_block_offset("title_tls_data") + TITLE_TLS_CURRENT_THREAD},
              {"size", TITLE_THREAD_SIZE}, {"id", TITLE_THREAD_ID}, {"state", TITLE_THREAD_STATE},
              {"free_state", TITLE_THREAD_STATE_FREE}, {"name_hash", TITLE_THREAD_NAME_HASH},
              {"program", TITLE_THREAD_PROGRAM}}},
            {"thread_table",
             {{"threads", fmt::format("{:#x}", title.export_rva("title_script_threads"))},
              {"capacity", TITLE_THREAD_CAPACITY}}},
            {"mode_table",
             {{"owner", fmt::format("{:#x}", title.export_rva("title_mode_owner"))},
              {"count", TITLE_MODE_OWNER_COUNT},
              {"modes", TITLE_MODE_OWNER_MODES},
              {"current", fmt::format("{:#x}", TITLE_MODE_OWNER_CURRENT)},
              {"mode_size", TITLE_MODE_SIZE},
              {"mode_name_hash", TITLE_MODE_NAME_HASH},
              {"mode_content_count", TITLE_MODE_CONTENT_COUNT},
              {"mode_content", TITLE_MODE_CONTENT},
              {"content_entry_size", TITLE_CONTENT_ENTRY_SIZE},
              {"content_key", TITLE_CONTENT_KEY}}},
            {"native_call",
             {{"result", TITLE_NATIVE_RESULT},
              {"argument_count", TITLE_NATIVE_ARGUMENT_COUNT},
              {"arguments", TITLE_NATIVE_ARGUMENTS}}}};
        // Opened only after the record is complete, so a title that fails a check leaves an
        // existing record file as it was.
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out << record.dump(2) << "\n";
        // A file that couldn't be opened is caught here as well, since writing to such a stream
        // leaves it in a failed state.
        if (!out) throw std::runtime_error("cannot write the record");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "generate_title_record: %s\n", error.what());
        return 1;
    }
    return 0;
}
