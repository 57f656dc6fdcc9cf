// The snapshot model's identifier values at library scale: a container of
// 100,000 photos builds its list by appending, the store codes it through its
// transformer on every save and load, and the readers fill a visibility bit
// vector by photo identifier.

#include "Varnel/Source/Model/VLBitVector.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Model/VLModelValueTransformers.h"
#include "Varnel/Source/Model/VLOrderingValueTransformer.h"
#include "Platform/Foundation/ValueTransformer.h"

#include <benchmark/benchmark.h>

namespace {

constexpr std::int64_t ModelValuesPhotoCount = 100'000;

std::shared_ptr<VLIDList> modelValuesList()
{
    auto list = std::make_shared<VLIDList>();
    for (std::int64_t id = 0; id < ModelValuesPhotoCount; ++id)
        list->addId(id * 3 - 1000);
    return list;
}

void BM_IDListAppend100k(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(modelValuesList());
}
BENCHMARK(BM_IDListAppend100k)->Unit(benchmark::kMillisecond);

void BM_IDListStoreRoundTrip100k(benchmark::State& state)
{
    VLInitializeModelValueTransformers();
    const auto transformer =
        platform::ValueTransformer::valueTransformerForName(QStringLiteral("VLIDListValueTransformer"));
    const platform::Value list(modelValuesList());
    for (auto _ : state) {
        const platform::Value data = transformer->transformedValue(list);
        benchmark::DoNotOptimize(transformer->reverseTransformedValue(data));
    }
}
BENCHMARK(BM_IDListStoreRoundTrip100k)->Unit(benchmark::kMillisecond);

void BM_BitVectorSetAndRead100k(benchmark::State& state)
{
    for (auto _ : state) {
        VLBitVector bits;
        for (std::int64_t id = -100; id < ModelValuesPhotoCount; ++id)
            bits.setBit(id % 2 ? 1 : 0, id);
        int set = 0;
        for (std::int64_t id = bits.lowestIndex(); id <= bits.highestIndex(); ++id)
            set += bits.bitAtIndex(id);
        benchmark::DoNotOptimize(set);
    }
}
BENCHMARK(BM_BitVectorSetAndRead100k)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
