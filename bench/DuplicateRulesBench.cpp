// Evaluating the shipped default rule list (read from Defaults.plist beside
// the program) over 50,000 generated duplicate groups of 2 to 5 photos,
// about 175,000 photos of an in-memory snapshot whose sizes, dates, ratings
// and edit states take few values, so that the criteria meet many ties. The
// task's whole run (the rules line, clearing earlier actions, every rule on
// every group, cancellation checks), against a plain loop over the same
// values that picks the photo to keep the same way and lists the others, in
// one run. Best of five rounds of each side, elapsed and processor time.
//
//     build-release/bench/DuplicateRulesBench

#include "Varnel/Source/Duplicates/VLDuplicateAnalysis.h"
#include "Varnel/Source/Duplicates/VLDuplicateClasses.h"
#include "Varnel/Source/Duplicates/VLDuplicateGroup.h"
#include "Varnel/Source/Duplicates/VLDuplicateRule.h"
#include "Varnel/Source/Duplicates/VLDuplicateRuleList.h"
#include "Varnel/Source/Duplicates/VLEvaluateDuplicateRulesOperation.h"
#include "Varnel/Source/Duplicates/VLTrashAction.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "BenchReaderMain.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <QtCore/QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <optional>
#include <random>
#include <vector>

namespace duplicaterulesbench {

constexpr std::size_t groupCount = 50'000;

double threadProcessorMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// What the shipped criteria read, as plain values.
struct Values {
    std::optional<bool> edited;
    std::optional<std::int16_t> rating;
    std::optional<std::int64_t> size;
    std::optional<double> date;
};

// The plain loop's choice: the first photo that is edited (when any is),
// then of the highest rating, the largest, the oldest; missing values lose.
std::size_t keeper(const std::vector<const Values*>& photos)
{
    std::vector<std::size_t> chosen(photos.size());
    for (std::size_t i = 0; i < photos.size(); ++i)
        chosen[i] = i;
    const auto narrow = [&](auto better) {
        std::vector<std::size_t> best;
        for (std::size_t i : chosen) {
            if (best.empty() || better(*photos[i], *photos[best.front()]) > 0)
                best = {i};
            else if (better(*photos[i], *photos[best.front()]) == 0)
                best.push_back(i);
        }
        if (!best.empty())
            chosen = best;
    };
    const auto compare = [](const auto& a, const auto& b, bool higher) {
        if (!a || !b)
            return a ? 1 : (b ? -1 : 0);
        if (*a == *b)
            return 0;
        return (*a > *b) == higher ? 1 : -1;
    };
    narrow([](const Values& a, const Values& b) { return int(a.edited.value_or(false)) - int(b.edited.value_or(false)); });
    narrow([&](const Values& a, const Values& b) { return compare(a.rating, b.rating, true); });
    narrow([&](const Values& a, const Values& b) { return compare(a.size, b.size, true); });
    narrow([&](const Values& a, const Values& b) { return compare(a.date, b.date, false); });
    return chosen.front();
}

void BM_ShippedRulesOver50kGroupsAgainstPlainLoop(benchmark::State& state)
{
    registerDuplicateClasses();
    const auto ruleList = VLDuplicateRuleList::ruleListFromUserDefaults(*platform::UserDefaults::standardUserDefaults());
    if (ruleList->countOfDuplicateRules() == 0) {
        state.SkipWithError("no shipped rules beside the program");
        return;
    }

    auto archive = std::make_shared<VLArchive>();
    if (archive->createNewCoreDataStack()) {
        state.SkipWithError("no snapshot store");
        return;
    }
    archive->setIsLoaded(true);
    platform::ManagedObjectContext* context = archive->managedObjectContext().get();
    std::mt19937_64 random(20261216);
    const auto pick = [&](int n) { return int(random() % std::uint64_t(n)); };
    std::vector<std::vector<VLPhoto*>> groups(groupCount);
    std::vector<Values> values;
    values.reserve(groupCount * 5);
    std::vector<std::vector<std::size_t>> valueIndexes(groupCount);
    std::int64_t id = 0;
    for (std::size_t g = 0; g < groupCount; ++g) {
        const int size = 2 + pick(4);
        for (int i = 0; i < size; ++i) {
            Values v;
            if (pick(4) > 0)
                v.edited = pick(5) == 0;
            if (pick(6) > 0)
                v.rating = std::int16_t(pick(3) * 2);
            if (pick(10) > 0)
                v.size = 1'000'000 + pick(3) * 1000;
            if (pick(8) > 0)
                v.date = 3.5e8 + pick(4) * 60.0;
            VLPhoto* photo = VLPhoto::insertInManagedObjectContext(context);
            photo->setIdValue(++id);
            photo->setVisibleValue(true);
            photo->setIsEdited(v.edited);
            photo->setRating(v.rating);
            photo->setFileSize(v.size);
            if (v.date)
                photo->setDate(platform::Date(*v.date));
            groups[g].push_back(photo);
            valueIndexes[g].push_back(values.size());
            values.push_back(v);
        }
    }
    auto analysis = std::make_shared<VLDuplicateAnalysis>();
    for (const auto& photos : groups) {
        auto group = std::make_shared<VLDuplicateGroup>();
        group->setDuplicatePhotos(photos);
        analysis->addDuplicateGroup(group);
    }

    double taskMs = 1e300, taskCpuMs = 1e300, loopMs = 1e300, loopCpuMs = 1e300;
    std::size_t trashed = 0, loopTrashed = 0;
    for (auto _ : state) {
        for (int round = 0; round < 5; ++round) {
            auto task = std::make_shared<VLEvaluateDuplicateRulesOperation>();
            task->setDuplicateAnalysis(analysis);
            task->setDuplicateRuleList(ruleList);
            task->setRemoveExistingActions(true);
            QElapsedTimer timer;
            timer.start();
            double cpu = threadProcessorMs();
            task->start();
            taskCpuMs = std::min(taskCpuMs, threadProcessorMs() - cpu);
            taskMs = std::min(taskMs, double(timer.nsecsElapsed()) / 1e6);
            if (task->operationError()) {
                state.SkipWithError("the evaluation failed");
                return;
            }
            trashed = analysis->numDuplicateActionsOfClass(&VLTrashAction::staticClass());

            timer.restart();
            cpu = threadProcessorMs();
            std::vector<std::size_t> others;
            others.reserve(values.size());
            std::vector<const Values*> members;
            for (const auto& indexes : valueIndexes) {
                members.clear();
                for (std::size_t index : indexes)
                    members.push_back(&values[index]);
                const std::size_t kept = keeper(members);
                for (std::size_t i = 0; i < indexes.size(); ++i) {
                    if (i != kept)
                        others.push_back(indexes[i]);
                }
            }
            loopCpuMs = std::min(loopCpuMs, threadProcessorMs() - cpu);
            loopMs = std::min(loopMs, double(timer.nsecsElapsed()) / 1e6);
            loopTrashed = others.size();
            benchmark::DoNotOptimize(others.data());
        }
    }
    state.counters["groups"] = double(groupCount);
    state.counters["photos"] = double(values.size());
    state.counters["trashed"] = double(trashed);
    state.counters["loopTrashed"] = double(loopTrashed);
    state.counters["evaluate_ms"] = taskMs;
    state.counters["evaluate_cpu_ms"] = taskCpuMs;
    state.counters["plainLoop_ms"] = loopMs;
    state.counters["plainLoop_cpu_ms"] = loopCpuMs;
    state.counters["cpuRatio"] = loopCpuMs > 0 ? taskCpuMs / loopCpuMs : 0;
    state.counters["us_per_group"] = taskMs * 1000.0 / double(groupCount);
    archive->deletePreviewSQLStoreFile();
}
BENCHMARK(BM_ShippedRulesOver50kGroupsAgainstPlainLoop)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace duplicaterulesbench

int main(int argc, char** argv)
{
    return benchreadermain::runReaderBenchmarks(argc, argv, "DuplicateRulesBench");
}
