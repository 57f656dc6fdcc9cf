// What a scripting query waits for once the photo application has answered:
// a reply whose direct parameter lists 10,000 records of five fields (an ID,
// a name, a date, a rating and a flag), flattened by the sender, unflattened
// here, wrapped in descriptor objects and every field read as a value. The
// goal is under 20 ms for the three steps together (Release build).
//
// Run: build-release/bench/DescriptorBench (AUClasses.plist lies beside it).

#include "EventGlue/AUDescriptor.h"
#include "EventGlue/AUList.h"
#include "EventGlue/AURecord.h"
#include "Platform/AppleEvents/AEDescriptor.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

using platform::AEDescriptor;
using platform::fourCC;
namespace aetype = platform::aetype;

constexpr int RecordCount = 10000;
constexpr platform::FourCharCode FieldKeys[] = {fourCC("ID  "), fourCC("pnam"), fourCC("ascd"), fourCC("rate"),
                                                fourCC("pflg")};

template <class T>
AEDescriptor benchScalar(platform::FourCharCode type, T value)
{
    return AEDescriptor::create(type, &value, sizeof value);
}

AEDescriptor makeReply()
{
    AEDescriptor list = AEDescriptor::createList();
    for (int i = 0; i < RecordCount; ++i) {
        const QString name = QStringLiteral("IMG_%1.JPG").arg(i, 5, 10, QLatin1Char('0'));
        AEDescriptor record = AEDescriptor::createRecord();
        record.putKeyedItem(FieldKeys[0], benchScalar(aetype::SInt64, std::int64_t(4294967296LL + i)));
        record.putKeyedItem(FieldKeys[1], AEDescriptor::create(aetype::UnicodeText, name.constData(),
                                                               std::size_t(name.size()) * 2));
        record.putKeyedItem(FieldKeys[2], benchScalar(aetype::LongDateTime, std::uint64_t(3600000000ULL + i * 60)));
        record.putKeyedItem(FieldKeys[3], benchScalar(aetype::SInt32, std::int32_t(i % 6)));
        record.putKeyedItem(FieldKeys[4], benchScalar(aetype::Boolean, std::uint8_t(i & 1)));
        list.putItem(0, record);
    }
    AEDescriptor reply = AEDescriptor::createAppleEvent(fourCC("aevt"), fourCC("ansr"), AEDescriptor(), 1, 0);
    reply.putKeyedItem(aetype::KeyDirectObject, list);
    return reply;
}

void BM_ReplyOfTenThousandRecords(benchmark::State& state)
{
    const AEDescriptor reply = makeReply();
    AUDescriptor::classForDescriptorType(aetype::List);  // the registry is read once, outside the timing
    std::size_t fields = 0;
    for (auto _ : state) {
        const QByteArray flat = reply.flatten();
        AEDescriptor received;
        if (AEDescriptor::unflatten(flat, received) != platform::aestatus::NoError) {
            state.SkipWithError("unflatten failed");
            break;
        }
        AEDescriptor direct;
        received.keyedItem(aetype::KeyDirectObject, aetype::Wildcard, direct);
        const auto list = std::dynamic_pointer_cast<AUList>(AUDescriptor::descriptorWithAEDesc(direct));
        if (!list) {
            state.SkipWithError("AUClasses.plist missing: the reply did not wrap as a list");
            break;
        }
        for (std::size_t i = 0; i < list->descriptorCount(); ++i) {
            const auto record = std::static_pointer_cast<AURecord>(list->descriptorAtIndex(i));
            for (const platform::FourCharCode key : FieldKeys) {
                benchmark::DoNotOptimize(record->descriptorForKey(key)->objectValue());
                ++fields;
            }
        }
        state.counters["bytes"] = double(flat.size());
    }
    state.counters["fields"] = benchmark::Counter(double(fields), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ReplyOfTenThousandRecords)->Unit(benchmark::kMillisecond);

// The three steps alone, to see where the time goes.
void BM_FlattenOnly(benchmark::State& state)
{
    const AEDescriptor reply = makeReply();
    for (auto _ : state)
        benchmark::DoNotOptimize(reply.flatten());
}
BENCHMARK(BM_FlattenOnly)->Unit(benchmark::kMillisecond);

void BM_UnflattenOnly(benchmark::State& state)
{
    const QByteArray flat = makeReply().flatten();
    for (auto _ : state) {
        AEDescriptor received;
        benchmark::DoNotOptimize(AEDescriptor::unflatten(flat, received));
    }
}
BENCHMARK(BM_UnflattenOnly)->Unit(benchmark::kMillisecond);

void BM_WrapAndReadOnly(benchmark::State& state)
{
    AEDescriptor direct;
    makeReply().keyedItem(aetype::KeyDirectObject, aetype::Wildcard, direct);
    for (auto _ : state) {
        const auto list = std::static_pointer_cast<AUList>(AUDescriptor::descriptorWithAEDesc(direct));
        for (std::size_t i = 0; i < list->descriptorCount(); ++i) {
            const auto record = std::static_pointer_cast<AURecord>(list->descriptorAtIndex(i));
            for (const platform::FourCharCode key : FieldKeys)
                benchmark::DoNotOptimize(record->descriptorForKey(key)->objectValue());
        }
    }
}
BENCHMARK(BM_WrapAndReadOnly)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
