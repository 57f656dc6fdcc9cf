#include "ZRFoundation/ZRInfoDictionaryCoding.h"
#include "ZRFoundation/ZRObjectInfoDictionaryAdditions.h"
#include "ZRFoundation/ZRSortDescriptorInfoDictionaryAdditions.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Object.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using platform::Date;
using platform::SortDescriptor;
using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;

namespace {

// A storable class that persists a title and a count, and records the order
// in which its properties were set.
class InfoNote : public platform::Object, public ZRInfoDictionaryCoding
{
    PLATFORM_OBJECT(InfoNote, platform::Object)
public:
    QString title() const { return m_title; }
    void setTitle(const QString& title)
    {
        m_title = title;
        assigned.push_back(QStringLiteral("title"));
    }
    std::int64_t count() const { return m_count; }
    void setCount(std::int64_t count)
    {
        // A count below zero is refused, as a validating setter does.
        if (count < 0)
            platform::Exception::raise(platform::Exception::InvalidArgument, QStringLiteral("negative count"));
        m_count = count;
        assigned.push_back(QStringLiteral("count"));
    }
    QString label() const { return m_label; }
    void setLabel(const QString& label)
    {
        m_label = label;
        assigned.push_back(QStringLiteral("label"));
    }

    ValueDictionary infoDictionary() const override
    {
        ValueDictionary info = ZRInfoDictionaryCoding::infoDictionary();
        ValueDictionary& properties = info[QStringLiteral("properties")].mutableDictionary();
        properties[QStringLiteral("title")] = Value(m_title);
        properties[QStringLiteral("count")] = Value(m_count);
        return info;
    }

    std::vector<QString> assigned;

private:
    QString m_title;
    std::int64_t m_count = 0;
    QString m_label;
};

const platform::Class& InfoNote::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<InfoNote>(QStringLiteral("InfoNote"))
                                         .factory()
                                         .attribute<&InfoNote::title, &InfoNote::setTitle>(QStringLiteral("title"))
                                         .attribute<&InfoNote::count, &InfoNote::setCount>(QStringLiteral("count"))
                                         .attribute<&InfoNote::label, &InfoNote::setLabel>(QStringLiteral("label"))
                                         .method(ZRInfoDictionaryCoding::storableSelector(),
                                                 &ZRInfoDictionaryCoding::performInfoDictionary));
    return cls;
}
PLATFORM_REGISTER_CLASS(InfoNote);

// A subclass that wants its count before anything else.
class OrderedInfoNote : public InfoNote
{
    PLATFORM_OBJECT(OrderedInfoNote, InfoNote)
public:
    QStringList propertyOrder() const override { return {QStringLiteral("count"), QStringLiteral("title")}; }
};

const platform::Class& OrderedInfoNote::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<OrderedInfoNote>(QStringLiteral("OrderedInfoNote")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(OrderedInfoNote);

// A storable class whose reading always fails.
class RefusingInfoNote : public InfoNote
{
    PLATFORM_OBJECT(RefusingInfoNote, InfoNote)
public:
    bool initWithInfoDictionary(const ValueDictionary&) override { return false; }
};

const platform::Class& RefusingInfoNote::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<RefusingInfoNote>(QStringLiteral("RefusingInfoNote")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(RefusingInfoNote);

// A registered class outside the notes' family that never declared itself storable.
class InfoStranger : public platform::Object
{
    PLATFORM_OBJECT(InfoStranger, platform::Object)
public:
    QString title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }

private:
    QString m_title;
};

const platform::Class& InfoStranger::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<InfoStranger>(QStringLiteral("InfoStranger"))
                                         .factory()
                                         .attribute<&InfoStranger::title, &InfoStranger::setTitle>(QStringLiteral("title")));
    return cls;
}
PLATFORM_REGISTER_CLASS(InfoStranger);

Value dict(ValueDictionary entries)
{
    return Value(std::move(entries));
}

} // namespace

// Making a note from a dictionary sent to InfoNote: which class is made and
// which properties arrive, in which order.
TEST(ZRInfoDictionaryTest, MakesTheNamedKindOnlyAndSkipsRefusedProperties)
{
    struct Row {
        const char* what;
        Value info;
        const char* expectedClass;  // null: no object
        std::vector<QString> assigned;
        QString title;
    };
    const Value properties = dict({{"title", Value("Trip")}, {"label", Value("red")}});
    const std::vector<Row> rows = {
        {"no class: the receiving class", dict({{"properties", properties}}), "InfoNote",
         {"label", "title"}, "Trip"},
        {"a subclass: the subclass, its order first", dict({{"class", Value("OrderedInfoNote")},
                                                            {"properties", dict({{"title", Value("Trip")},
                                                                                 {"label", Value("red")},
                                                                                 {"count", Value(4)}})}}),
         "OrderedInfoNote", {"count", "title", "label"}, "Trip"},
        {"an unknown class: the receiving class", dict({{"class", Value("NoSuchNote")}, {"properties", properties}}),
         "InfoNote", {"label", "title"}, "Trip"},
        {"a class outside the family: the receiving class",
         dict({{"class", Value("InfoStranger")}, {"properties", properties}}), "InfoNote", {"label", "title"}, "Trip"},
        {"a class that is not a string: the receiving class",
         dict({{"class", Value(12)}, {"properties", properties}}), "InfoNote", {"label", "title"}, "Trip"},
        {"unknown, refused and missing properties are skipped one by one",
         dict({{"properties", dict({{"nonsense", Value(1)}, {"count", Value(-3)}, {"title", Value("Kept")}})}}),
         "InfoNote", {"title"}, "Kept"},
        {"properties that are not a dictionary: none applied",
         dict({{"properties", Value(ValueArray{Value("title")})}}), "InfoNote", {}, QString()},
        {"no properties at all", dict({}), "InfoNote", {}, QString()},
        {"a reading that fails: no object", dict({{"class", Value("RefusingInfoNote")}}), nullptr, {}, QString()},
        {"nil: no object", Value(), nullptr, {}, QString()},
        {"not a dictionary: no object", Value("InfoNote"), nullptr, {}, QString()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const auto object = objectFromInfoDictionary<InfoNote>(row.info);
        if (!row.expectedClass) {
            EXPECT_EQ(object, nullptr);
            continue;
        }
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->objectClass().name(), QString::fromLatin1(row.expectedClass));
        EXPECT_EQ(object->assigned, row.assigned);
        EXPECT_EQ(object->title(), row.title);
    }
}

TEST(ZRInfoDictionaryTest, ArraysOfInfoDictionariesLeaveOutWhatGivesNothing)
{
    const Value infos(ValueArray{dict({{"properties", dict({{"title", Value("a")}})}}), Value(),
                                 dict({{"class", Value("RefusingInfoNote")}}), Value(7),
                                 dict({{"class", Value("OrderedInfoNote")}, {"properties", dict({{"title", Value("b")}})}})});
    const auto notes = objectsFromInfoDictionaries<InfoNote>(infos);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0]->title(), "a");
    EXPECT_EQ(notes[1]->title(), "b");
    EXPECT_EQ(notes[1]->objectClass().name(), "OrderedInfoNote");
    EXPECT_TRUE(objectsFromInfoDictionaries<InfoNote>(Value()).empty());
}

TEST(ZRInfoDictionaryTest, GeneralFormOnObjectsThatDoNotPersistThemselves)
{
    InfoStranger stranger;
    EXPECT_EQ(infoDictionary(stranger),
              (ValueDictionary{{"class", Value("InfoStranger")}, {"properties", Value(ValueDictionary())}}));
    EXPECT_TRUE(propertyOrder(stranger).isEmpty());
    // The root reading still applies properties by key-value coding.
    EXPECT_TRUE(initWithInfoDictionary(stranger, {{"properties", dict({{"title", Value("x")}, {"odd", Value(1)}})}}));
    EXPECT_EQ(stranger.title(), "x");
    // Sent to the root class, a dictionary may name any class below it.
    const auto made = objectFromInfoDictionary(platform::Object::staticClass(),
                                               dict({{"class", Value("InfoStranger")}}));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->className(), "InfoStranger");
}

// Conversions of free-form values: what comes out, what comes back, and
// that the input never changes.
TEST(ZRInfoDictionaryTest, ConversionsRoundTripWithoutChangingTheirInput)
{
    auto note = std::make_shared<InfoNote>();
    note->setTitle(QStringLiteral("Nested"));
    note->setCount(2);
    const ValueDictionary noteInfo{{"class", Value("InfoNote")},
                                   {"properties", dict({{"title", Value("Nested")}, {"count", Value(2)}})}};
    const Value date(Date(123456.5));
    const Value data(QByteArray("\x00\x01\x02", 3));

    struct Row {
        const char* what;
        Value input;
        Value stored;  // convertToInfoDictionary
        Value readBack;  // convertFromInfoDictionary of `stored`; None: compare by info dictionary instead
    };
    const std::vector<Row> rows = {
        {"plain values", Value(ValueArray{Value("s"), Value(3), Value(2.5), Value(true), date, data}),
         Value(ValueArray{Value("s"), Value(3), Value(2.5), Value(true), date, data}),
         Value(ValueArray{Value("s"), Value(3), Value(2.5), Value(true), date, data})},
        {"nested containers", dict({{"a", Value(ValueArray{dict({{"b", date}})})}, {"c", dict({})}}),
         dict({{"a", Value(ValueArray{dict({{"b", date}})})}, {"c", dict({})}}),
         dict({{"a", Value(ValueArray{dict({{"b", date}})})}, {"c", dict({})}})},
        {"nil elements are left out", Value(ValueArray{Value("a"), Value::null(), Value(), Value("b")}),
         Value(ValueArray{Value("a"), Value("b")}), Value(ValueArray{Value("a"), Value("b")})},
        {"nil values lose their keys", dict({{"a", Value::null()}, {"b", Value(1)}}), dict({{"b", Value(1)}}),
         dict({{"b", Value(1)}})},
        {"a class that is not storable stays a dictionary",
         dict({{"class", Value("InfoStranger")}, {"properties", dict({{"title", Value("t")}})}}),
         dict({{"class", Value("InfoStranger")}, {"properties", dict({{"title", Value("t")}})}}),
         dict({{"class", Value("InfoStranger")}, {"properties", dict({{"title", Value("t")}})}})},
        {"an unknown class stays a dictionary", dict({{"class", Value("NoSuchNote")}, {"x", date}}),
         dict({{"class", Value("NoSuchNote")}, {"x", date}}), dict({{"class", Value("NoSuchNote")}, {"x", date}})},
        {"an object that reads as nothing is left out",
         Value(ValueArray{dict({{"class", Value("RefusingInfoNote")}}), Value(1)}),
         Value(ValueArray{dict({{"class", Value("RefusingInfoNote")}}), Value(1)}), Value(ValueArray{Value(1)})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Value before = row.input;
        const Value stored = convertToInfoDictionary(row.input);
        EXPECT_EQ(stored, row.stored);
        EXPECT_EQ(convertFromInfoDictionary(stored), row.readBack);
        EXPECT_EQ(row.input, before);
    }

    // Objects, nested: stored as their info dictionaries, read back as new objects.
    const Value withObject(ValueArray{dict({{"note", Value(note)}, {"n", Value(1)}})});
    const Value stored = convertToInfoDictionary(withObject);
    EXPECT_EQ(stored, Value(ValueArray{dict({{"note", Value(noteInfo)}, {"n", Value(1)}})}));
    const Value storedCopy = stored;
    const Value readBack = convertFromInfoDictionary(stored);
    EXPECT_EQ(stored, storedCopy);
    const auto readNote = readBack.at(0).value(QStringLiteral("note")).objectAs<InfoNote>();
    ASSERT_NE(readNote, nullptr);
    EXPECT_NE(readNote, note);
    EXPECT_EQ(readNote->title(), "Nested");
    EXPECT_EQ(readNote->count(), 2);
    EXPECT_EQ(readBack.at(0).value(QStringLiteral("n")), Value(1));

    // An object of a class that does not persist itself is written in the root form.
    EXPECT_EQ(convertToInfoDictionary(Value(std::make_shared<InfoStranger>())),
              dict({{"class", Value("InfoStranger")}, {"properties", dict({})}}));
}

TEST(ZRInfoDictionaryTest, SortDescriptorsReadAndWriteTheFlatForm)
{
    struct Row {
        const char* what;
        Value info;
        std::optional<SortDescriptor> read;
        ValueDictionary written;
    };
    const ValueDictionary full{{"key", Value("name")},
                               {"ascending", Value(true)},
                               {"selector", Value("caseInsensitiveCompare:")},
                               {"class", Value("SortDescriptor")}};
    const std::vector<Row> rows = {
        {"all keys", dict({{"key", Value("name")}, {"ascending", Value(true)}, {"selector", Value("caseInsensitiveCompare:")}}),
         SortDescriptor("name", true, "caseInsensitiveCompare:"), full},
        {"with its own class entry", Value(full), SortDescriptor("name", true, "caseInsensitiveCompare:"), full},
        {"no ascending: descending", dict({{"key", Value("size")}}), SortDescriptor("size", false, "compare:"),
         {{"key", Value("size")}, {"ascending", Value(false)}, {"selector", Value("compare:")}, {"class", Value("SortDescriptor")}}},
        {"ascending as a number", dict({{"key", Value("size")}, {"ascending", Value(1)}}),
         SortDescriptor("size", true, "compare:"),
         {{"key", Value("size")}, {"ascending", Value(true)}, {"selector", Value("compare:")}, {"class", Value("SortDescriptor")}}},
        {"an unknown comparison: the default", dict({{"key", Value("size")}, {"ascending", Value(true)}, {"selector", Value("frobnicate:")}}),
         SortDescriptor("size", true, "compare:"),
         {{"key", Value("size")}, {"ascending", Value(true)}, {"selector", Value("compare:")}, {"class", Value("SortDescriptor")}}},
        {"no key: written as nothing", dict({{"ascending", Value(true)}}), SortDescriptor(QString(), true, "compare:"), {}},
        {"not a dictionary", Value("name"), std::nullopt, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const auto read = sortDescriptorFromInfoDictionary(row.info);
        ASSERT_EQ(read.has_value(), row.read.has_value());
        if (!read)
            continue;
        EXPECT_EQ(*read, *row.read);
        EXPECT_EQ(infoDictionary(*read), row.written);
        // What was written reads back as the same descriptor.
        if (!row.written.empty()) {
            EXPECT_EQ(sortDescriptorFromInfoDictionary(Value(row.written)), *read);
        }
    }
}
