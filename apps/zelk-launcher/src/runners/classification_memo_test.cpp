/*
 * Drives the memo with classifiers that count or record their calls, so a test can tell a stored
 * answer from a fresh one. Two tests use one thread to check what is stored and which paths match.
 * The other two add threads: one lets a classification throw and then uses the memo again, the
 * other has eight threads ask for the same ten programs at once.
 */
#include "runners/classification_memo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <stdexcept>
#include <thread>
#include <vector>

namespace zelk {
namespace {

using Result = ClassificationMemo::Result;

TEST(ClassificationMemo, AnswersAgainWithoutClassifyingErrorsIncluded) {
    ClassificationMemo memo;
    int calls = 0;
    const auto classify = [&](const std::filesystem::path& exe) -> Result {
        ++calls;
        if (exe.filename() == "notes.txt") return std::unexpected("not a runner");
        // The answer depends on the call count, so classifying jaxe.exe a second time would give
        // Darner and fail the second expectation.
        return calls == 1 ? RunnerKind::Jaxe : RunnerKind::Darner;
    };
    EXPECT_EQ(memo.find_or_classify("games/jaxe.exe", classify), RunnerKind::Jaxe);
    EXPECT_EQ(memo.find_or_classify("games/jaxe.exe", classify), RunnerKind::Jaxe);
    EXPECT_EQ(memo.find_or_classify("games/notes.txt", classify), Result(std::unexpected("not a runner")));
    EXPECT_EQ(memo.find_or_classify("games/notes.txt", classify), Result(std::unexpected("not a runner")));
    // Four lookups of two paths make two calls: the stored error answers its second lookup just as
    // the stored kind does.
    EXPECT_EQ(calls, 2);
}

TEST(ClassificationMemo, MatchesPathsComponentByComponentWithLetterCase) {
    ClassificationMemo memo;
    std::vector<std::filesystem::path> classified;
    const auto classify = [&](const std::filesystem::path& exe) -> Result {
        classified.push_back(exe);
        return RunnerKind::Vodka;
    };
    memo.find_or_classify("games/vodka.exe", classify);
    memo.find_or_classify("games//vodka.exe", classify);  // the same components
    memo.find_or_classify("games/VODKA.exe", classify);
    memo.find_or_classify("Games/vodka.exe", classify);
    // Four lookups leave three entries, because the doubled slash compares equal to the first path
    // and is answered from the memo.
    EXPECT_EQ(classified, (std::vector<std::filesystem::path>{"games/vodka.exe", "games/VODKA.exe", "Games/vodka.exe"}));
}

TEST(ClassificationMemo, AThreadThatThrowsLeavesTheMemoUsableForTheOthers) {
    ClassificationMemo memo;
    std::atomic<int> calls{0};
    const auto classify = [&](const std::filesystem::path& exe) -> Result {
        ++calls;
        // Only the very first call throws, so a later lookup of broken.exe can succeed if it is
        // classified again.
        if (exe == "broken.exe" && calls == 1) throw std::runtime_error("reading failed");
        return RunnerKind::MiniXS;
    };

    bool thrown = false;
    std::thread failing([&] {
        // An exception that left the thread's function would end the whole test program, so it is
        // caught here and noted in a flag.
        try {
            memo.find_or_classify("broken.exe", classify);
        } catch (const std::runtime_error&) {
            thrown = true;
        }
    });
    // The join comes before the flag is read, which lets a plain bool be shared between the two
    // threads.
    failing.join();
    ASSERT_TRUE(thrown);

    // Another thread gets the lock, and the failed program was not stored:
    // it is classified anew.
    Result other, again;
    std::thread next([&] {
        other = memo.find_or_classify("minixs.exe", classify);
        again = memo.find_or_classify("broken.exe", classify);
    });
    next.join();
    EXPECT_EQ(other, RunnerKind::MiniXS);
    EXPECT_EQ(again, RunnerKind::MiniXS);
    EXPECT_EQ(memo.find_or_classify("broken.exe", classify), RunnerKind::MiniXS);
    // The three calls are the one that threw, minixs.exe, and broken.exe the second time. The
    // lookup just above is answered from the memo and adds none.
    EXPECT_EQ(calls, 3);
}

TEST(ClassificationMemo, ClassifiesOneAtATimeAndEachProgramOnce) {
    ClassificationMemo memo;
    std::atomic<int> running{0};
    std::atomic<int> most_running{0};
    std::mutex counts_lock;
    std::map<std::filesystem::path, int> classifications;
    const auto classify = [&](const std::filesystem::path& exe) -> Result {
        const int now = ++running;
        int most = most_running.load();
        // Raises the maximum to this thread's count. A failed exchange reloads the current maximum
        // into most, so the loop ends once that is at least as high.
        while (now > most && !most_running.compare_exchange_weak(most, now)) {}
        // Staying inside for a moment gives other threads time to overlap, should the memo let
        // them in.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        {
            // The map has its own lock, so the counts stay sound even if classifications do
            // overlap and the test has to report it.
            const std::lock_guard guard(counts_lock);
            ++classifications[exe];
        }
        --running;
        return RunnerKind::Darner;
    };

    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // Each thread starts at a different program: thread 3 asks for 3, 4 and on to 9, then
            // 0, 1 and 2. That makes 80 lookups of 10 paths.
            for (int i = 0; i < 10; ++i)
                memo.find_or_classify(std::filesystem::path("runner" + std::to_string((i + t) % 10)) / "darner.exe", classify);
        });
    for (auto& thread : threads) thread.join();

    EXPECT_EQ(most_running, 1);
    EXPECT_EQ(classifications.size(), 10u);
    for (const auto& [exe, count] : classifications) EXPECT_EQ(count, 1) << exe;
}

}  // namespace
}  // namespace zelk
