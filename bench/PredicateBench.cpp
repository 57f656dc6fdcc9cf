// Predicates as smart albums, searches and list views use them: parsing the
// program's format strings, and filtering a library of 100,000 photos in
// memory by a number and a case- and accent-blind keyword match. Goals:
// 10,000 parses in under 0.1 s; the filter over 100,000 photos in under 0.3 s.
// Measured on a release build (CPU time, on a loaded machine): about 46 ms for
// 10,000 parses; about 112 ms for the filter, shared between key-value coding
// (the to-many key path builds each photo's set of keyword names) and the ICU
// comparison keys of the accented names (ASCII names take a path without ICU).

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/PredicateParser.h"
#include "Platform/Foundation/Value.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace predicatebench {

class Keyword : public platform::Object
{
    PLATFORM_OBJECT(Keyword, platform::Object)
public:
    explicit Keyword(QString name) : m_name(std::move(name)) {}
    QString name() const { return m_name; }

private:
    QString m_name;
};

class Photo : public platform::Object
{
    PLATFORM_OBJECT(Photo, platform::Object)
public:
    int rating() const { return m_rating; }
    void setRating(int rating) { m_rating = rating; }
    platform::ValueSet keywords() const { return m_keywords; }
    void addKeyword(Keyword* keyword) { m_keywords.insert(platform::Value::fromObject(keyword)); }

private:
    int m_rating = 0;
    platform::ValueSet m_keywords;
};

const platform::Class& Keyword::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<Keyword>(QStringLiteral("BenchKeyword"))
                                         .attribute<&Keyword::name>(QStringLiteral("name")));
    return cls;
}

const platform::Class& Photo::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<Photo>(QStringLiteral("BenchPhoto"))
                                         .attribute<&Photo::rating>(QStringLiteral("rating"))
                                         .unorderedToMany<&Photo::keywords>(QStringLiteral("keywords")));
    return cls;
}

// 100,000 photos with ratings 0-5 and up to three of 200 keywords, some
// accented and in other cases ("X", "x", "Ẋ" among them).
struct Library {
    std::vector<std::unique_ptr<Keyword>> keywords;
    std::vector<std::shared_ptr<Photo>> photos;
    platform::ValueArray values;

    explicit Library(std::size_t count)
    {
        static const char16_t* const stems[] = {u"x", u"X", u"\u1E8A", u"été", u"Été", u"Noël", u"beach", u"Beach"};
        for (int i = 0; i < 200; ++i) {
            const QString stem = QString::fromUtf16(stems[i % 8]);
            keywords.push_back(std::make_unique<Keyword>(i < 8 ? stem : stem + QString::number(i)));
        }
        std::mt19937 random(7);
        photos.reserve(count);
        values.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            auto photo = std::make_shared<Photo>();
            photo->setRating(static_cast<int>(random() % 6));
            const unsigned n = random() % 4;
            for (unsigned k = 0; k < n; ++k)
                photo->addKeyword(keywords[random() % keywords.size()].get());
            values.push_back(platform::Value(photo));
            photos.push_back(std::move(photo));
        }
    }
};

void BM_Parse10000Formats(benchmark::State& state)
{
    using platform::Value;
    const QString formats[] = {
        QStringLiteral("showInLibrary == YES"),
        QStringLiteral("ANY albums.type == %d"),
        QStringLiteral("id IN %@"),
        QStringLiteral("%K == %@"),
        QStringLiteral("name == %@ AND parentAlbum == nil"),
        QStringLiteral("NOT (ANY keywords.name ==[c] 'duplicate')"),
        QStringLiteral("rating >= 3 AND ANY keywords.name ==[cd] \"x\""),
        QStringLiteral("date BETWEEN {CAST(1000, \"NSDate\"), CAST(2000, \"NSDate\")} OR title CONTAINS[cd] %@"),
    };
    const platform::ValueArray ids{Value(1), Value(2), Value(3), Value(5), Value(8)};
    const std::vector<platform::ValueArray> arguments = {
        {},
        {Value(0x616c626d)},
        {Value(ids)},
        {Value("name"), Value("Summer")},
        {Value("Holiday")},
        {},
        {},
        {Value("Noël")},
    };
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i) {
            const std::size_t k = std::size_t(i) % std::size(formats);
            platform::ErrorPtr error;
            auto p = platform::PredicateParser::parse(formats[k], arguments[k], &error);
            benchmark::DoNotOptimize(p.get());
        }
    }
}
BENCHMARK(BM_Parse10000Formats)->Unit(benchmark::kMillisecond);

void BM_FilterPhotosByRatingAndKeyword(benchmark::State& state)
{
    const Library library(static_cast<std::size_t>(state.range(0)));
    const auto predicate =
        platform::predicateWithFormat(QStringLiteral("rating >= 3 AND ANY keywords.name ==[cd] \"x\""));
    std::size_t matched = 0;
    for (auto _ : state) {
        matched = 0;
        for (const platform::Value& photo : library.values)
            matched += predicate->evaluateWithObject(photo) ? 1 : 0;
        benchmark::DoNotOptimize(matched);
    }
    state.counters["matched"] = static_cast<double>(matched);
}
BENCHMARK(BM_FilterPhotosByRatingAndKeyword)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace predicatebench

BENCHMARK_MAIN();
