// What key-value observing costs at the size of a large library: setters on
// 100,000 objects with no observers (goal: within 2x of a plain member store),
// with one observer each and with a key-path observer each; reading through
// key-value coding against the accessor; starting and ending observations.
//
//     build-release/bench/KeyValueObservingBench

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/KeyValueObserving.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int ObjectCount = 100000;

class Sample : public platform::Object
{
    PLATFORM_OBJECT(Sample, platform::Object)
public:
    int level() const { return m_level; }
    // What a generated setter does: one test when nobody observes.
    void setLevel(int level) { assignObserved(m_level, level, QStringLiteral("level")); }
    // The same with a will/did pair by hand: a test on each side.
    void setLevelByHand(int level)
    {
        willChangeValueForKey(QStringLiteral("level"));
        m_level = level;
        didChangeValueForKey(QStringLiteral("level"));
    }
    // The same with a scope, as a setter that assigns more than one member.
    void setLevelInScope(int level)
    {
        platform::KeyValueChangeScope change(*this, QStringLiteral("level"));
        m_level = level;
    }
    // The baseline: a plain member store.
    void setLevelPlain(int level) { m_level = level; }

    Sample* link() const { return m_link; }
    void setLink(Sample* link) { assignObserved(m_link, link, QStringLiteral("link")); }

private:
    int m_level = 0;
    Sample* m_link = nullptr;
};

const platform::Class& Sample::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<Sample>(QStringLiteral("BenchSample"))
                                         .attribute<&Sample::level, &Sample::setLevel>(QStringLiteral("level"))
                                         .toOne<&Sample::link, &Sample::setLink>(QStringLiteral("link")));
    return cls;
}

std::vector<std::unique_ptr<Sample>> makeSamples()
{
    std::vector<std::unique_ptr<Sample>> samples;
    samples.reserve(ObjectCount);
    for (int i = 0; i < ObjectCount; ++i)
        samples.push_back(std::make_unique<Sample>());
    return samples;
}

template <class Set>
void runSetters(benchmark::State& state, std::vector<std::unique_ptr<Sample>>& samples, Set set)
{
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (auto& sample : samples)
            set(*sample, round);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * ObjectCount);
}

void PlainMemberStore(benchmark::State& state)
{
    auto samples = makeSamples();
    runSetters(state, samples, [](Sample& s, int v) { s.setLevelPlain(v); });
}
BENCHMARK(PlainMemberStore);

void SetterUnobserved(benchmark::State& state)
{
    auto samples = makeSamples();
    runSetters(state, samples, [](Sample& s, int v) { s.setLevel(v); });
}
BENCHMARK(SetterUnobserved);

void SetterByHandUnobserved(benchmark::State& state)
{
    auto samples = makeSamples();
    runSetters(state, samples, [](Sample& s, int v) { s.setLevelByHand(v); });
}
BENCHMARK(SetterByHandUnobserved);

void SetterScopeUnobserved(benchmark::State& state)
{
    auto samples = makeSamples();
    runSetters(state, samples, [](Sample& s, int v) { s.setLevelInScope(v); });
}
BENCHMARK(SetterScopeUnobserved);

// Observed once, observer gone: the object keeps its (empty) record.
void SetterOnceObserved(benchmark::State& state)
{
    auto samples = makeSamples();
    for (auto& sample : samples)
        platform::observe(*sample, QStringLiteral("level"), {}, [](platform::Object&, const platform::KeyValueChange&) {}).reset();
    runSetters(state, samples, [](Sample& s, int v) { s.setLevel(v); });
}
BENCHMARK(SetterOnceObserved);

void SetterOneObserverEach(benchmark::State& state)
{
    auto samples = makeSamples();
    long heard = 0;
    std::vector<platform::ObservationToken> tokens;
    tokens.reserve(ObjectCount);
    const auto options = static_cast<platform::ObservingOptions>(static_cast<unsigned>(state.range(0)));
    for (auto& sample : samples) {
        tokens.push_back(platform::observe(*sample, QStringLiteral("level"), options,
                                           [&heard](platform::Object&, const platform::KeyValueChange&) { ++heard; }));
    }
    runSetters(state, samples, [](Sample& s, int v) { s.setLevel(v); });
    benchmark::DoNotOptimize(heard);
}
BENCHMARK(SetterOneObserverEach)->Arg(0)->Arg(int(platform::ObservingOption::Old | platform::ObservingOption::New));

// Each holder observes "link.level"; the linked objects change.
void SetterKeyPathObserver(benchmark::State& state)
{
    auto holders = makeSamples();
    auto targets = makeSamples();
    long heard = 0;
    std::vector<platform::ObservationToken> tokens;
    tokens.reserve(ObjectCount);
    for (int i = 0; i < ObjectCount; ++i) {
        holders[i]->setLink(targets[i].get());
        tokens.push_back(platform::observe(*holders[i], QStringLiteral("link.level"), platform::ObservingOption::New,
                                           [&heard](platform::Object&, const platform::KeyValueChange&) { ++heard; }));
    }
    runSetters(state, targets, [](Sample& s, int v) { s.setLevel(v); });
    benchmark::DoNotOptimize(heard);
}
BENCHMARK(SetterKeyPathObserver);

void GetDirect(benchmark::State& state)
{
    auto samples = makeSamples();
    for (auto _ : state) {
        long sum = 0;
        for (auto& sample : samples)
            sum += sample->level();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * ObjectCount);
}
BENCHMARK(GetDirect);

void GetThroughKeyValueCoding(benchmark::State& state)
{
    auto samples = makeSamples();
    const QString key = QStringLiteral("level");
    for (auto _ : state) {
        long sum = 0;
        for (auto& sample : samples)
            sum += sample->valueForKey(key).toInt();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * ObjectCount);
}
BENCHMARK(GetThroughKeyValueCoding);

void SetThroughKeyValueCoding(benchmark::State& state)
{
    auto samples = makeSamples();
    const QString key = QStringLiteral("level");
    runSetters(state, samples, [&key](Sample& s, int v) { s.setValue(platform::Value(v), key); });
}
BENCHMARK(SetThroughKeyValueCoding);

// Starting and ending one observation on each of 100,000 objects.
void ObserveAndEnd(benchmark::State& state)
{
    auto samples = makeSamples();
    std::vector<platform::ObservationToken> tokens;
    tokens.reserve(ObjectCount);
    for (auto _ : state) {
        for (auto& sample : samples)
            tokens.push_back(platform::observe(*sample, QStringLiteral("level"), {},
                                               [](platform::Object&, const platform::KeyValueChange&) {}));
        tokens.clear();
    }
    state.SetItemsProcessed(state.iterations() * ObjectCount);
}
BENCHMARK(ObserveAndEnd);

} // namespace

BENCHMARK_MAIN();
