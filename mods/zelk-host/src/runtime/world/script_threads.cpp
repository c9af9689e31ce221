#include "runtime/world/script_threads.h"

#include "runtime/guard/fault_guard.h"

#include <fmt/format.h>

#include <array>
#include <cstring>

// The guarded work below only reads and writes memory that exists before
// it runs: a fault skips the rest of it without leaving anything half made.
namespace zelk::host::world {
namespace {

using detail::most_threads;
using detail::read_at;
using detail::tls_array;

// Bounds on what is read, whatever a wrong layout claims.
constexpr std::uint32_t most_modes = 256;
constexpr std::uint32_t largest_thread_entry = 1024;

std::string fault_text(std::string_view what, const guard::Fault& fault, const TitleWorld& world) {
    return fmt::format("{} faulted: {}", what, guard::describe_fault(fault, world.image_base));
}

ScriptThreadView view_of(const TitleWorld& world, std::uint32_t slot, std::uintptr_t address, const std::byte* entry) {
    const auto& layout = world.record->script_thread;
    ScriptThreadView view{slot, address, 0, 0, 0, 0};
    std::memcpy(&view.id, entry + layout.id, sizeof view.id);
    std::memcpy(&view.state, entry + layout.state, sizeof view.state);
    std::memcpy(&view.name_hash, entry + layout.name_hash, sizeof view.name_hash);
    std::memcpy(&view.program, entry + layout.program, sizeof view.program);
    return view;
}

std::uint32_t thread_entry_size(const TitleWorld& world) {
    const auto& layout = world.record->script_thread;
    const std::uint32_t needed = std::max({layout.id + 4, layout.state + 4, layout.name_hash + 4, layout.program + 8});
    return std::min(std::max(layout.size, needed), largest_thread_entry);
}

}  // namespace

std::expected<std::vector<ScriptThreadView>, std::string> script_threads_in_table(const TitleWorld& world) {
    const std::uint32_t capacity = std::min(world.record->thread_table.capacity, most_threads);
    const std::uint32_t size = world.record->script_thread.size;
    const std::uint32_t copied = thread_entry_size(world);
    const std::uintptr_t table = world.image_base + world.record->thread_table.threads;
    std::vector<std::byte> entries(std::size_t{capacity} * copied);
    auto copy = [&] {
        for (std::uint32_t slot = 0; slot < capacity; ++slot)
            std::memcpy(&entries[std::size_t{slot} * copied], reinterpret_cast<const void*>(table + std::uintptr_t{slot} * size),
                        copied);
    };
    if (auto copied_all = guard::guarded(copy); !copied_all)
        return std::unexpected(fault_text("the thread table", copied_all.error(), world));
    std::vector<ScriptThreadView> threads;
    for (std::uint32_t slot = 0; slot < capacity; ++slot) {
        auto view = view_of(world, slot, table + std::uintptr_t{slot} * size, &entries[std::size_t{slot} * copied]);
        if (view.state != world.record->script_thread.free_state) threads.push_back(view);
    }
    return threads;
}

std::expected<std::vector<ScriptThreadView>, std::string> script_threads_by_iterator(const TitleWorld& world) {
    using Iterator = std::uintptr_t (*)(std::uintptr_t previous);
    const auto next = reinterpret_cast<Iterator>(world.image_base + world.record->thread_iterator);
    const std::uint32_t copied = thread_entry_size(world);
    std::vector<std::uintptr_t> addresses(most_threads);
    std::vector<std::byte> entries(std::size_t{most_threads} * copied);
    std::size_t count = 0;
    auto walk = [&] {
        // A title whose iterator never ends is read as far as the bound.
        for (std::uintptr_t thread = next(0); thread != 0 && count < most_threads; thread = next(thread)) {
            std::memcpy(&entries[count * copied], reinterpret_cast<const void*>(thread), copied);
            addresses[count++] = thread;
        }
    };
    if (auto walked = guard::guarded(walk); !walked)
        return std::unexpected(fault_text("the title's thread iterator", walked.error(), world));
    std::vector<ScriptThreadView> threads;
    for (std::size_t index = 0; index < count; ++index)
        threads.push_back(view_of(world, static_cast<std::uint32_t>(index), addresses[index], &entries[index * copied]));
    return threads;
}

std::expected<ThreadContextView, std::string> thread_context(const TitleWorld& world) {
    ThreadContextView view;
    auto read = [&] {
        view.tls_block = reinterpret_cast<std::uintptr_t>(tls_array()[world.tls_index]);
        view.current_thread = *current_script_thread_slot(world);
    };
    if (auto done = guard::guarded(read); !done) return std::unexpected(fault_text("the title's TLS block", done.error(), world));
    return view;
}

std::expected<ModeTableView, std::string> mode_table(const TitleWorld& world) {
    const auto& layout = world.record->mode_table;
    ModeTableView table;
    std::array<GameModeView, most_modes> modes{};
    auto read = [&] {
        table.owner = read_at<std::uintptr_t>(world.image_base + layout.owner);
        if (table.owner == 0) return;
        table.count = read_at<std::uint32_t>(table.owner + layout.count);
        table.modes_address = read_at<std::uintptr_t>(table.owner + layout.modes);
        table.current = read_at<std::uintptr_t>(table.owner + layout.current);
        for (std::uint32_t index = 0; index < std::min(table.count, most_modes); ++index) {
            const std::uintptr_t mode = table.modes_address + std::uintptr_t{index} * layout.mode_size;
            modes[index] = {read_at<std::uint32_t>(mode + layout.mode_name_hash),
                            read_at<std::uint32_t>(mode + layout.mode_content_count),
                            read_at<std::uintptr_t>(mode + layout.mode_content)};
        }
    };
    if (auto done = guard::guarded(read); !done) return std::unexpected(fault_text("the mode table", done.error(), world));
    // The owner is null: name where the title keeps it.
    if (table.owner == 0) return std::unexpected(fmt::format("no mode table (owner {:#x})", world.image_base + layout.owner));
    table.modes.assign(modes.begin(), modes.begin() + std::min(table.count, most_modes));
    return table;
}

std::expected<bool, std::string> remove_pool_object(const TitleWorld& world, std::uint32_t thread_id,
                                                    std::uint32_t type, std::uint32_t object_id) {
    const auto threads = script_threads_in_table(world);
    if (!threads) return std::unexpected(threads.error());
    std::uintptr_t thread = 0;
    for (const auto& view : *threads)
        if (view.id == thread_id) thread = view.address;
    if (thread == 0) return std::unexpected(fmt::format("no script thread {}", thread_id));
    using Remove = bool (*)(std::uintptr_t thread, std::uint32_t type, std::uint32_t id);
    const auto remove = reinterpret_cast<Remove>(world.image_base + world.record->pool_remove);
    bool removed = false;
    auto call = [&] { removed = remove(thread, type, object_id); };
    if (auto done = guard::guarded(call); !done) return std::unexpected(fault_text("the pool's remove", done.error(), world));
    return removed;
}

}  // namespace zelk::host::world
