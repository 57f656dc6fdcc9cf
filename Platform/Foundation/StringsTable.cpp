// The strings-table reader declared in Bundle.h.
//
// Text form, as the tables in resource folders are written:
//
//     /* comment */  // comment
//     "key" = "value";
//     word = "value";      words: ASCII letters, digits and _ $ + . / : -
//
// Tokens and escapes as OldStyleText_p.h reads them (surrogate pairs
// combine). Anything else, including an unpaired surrogate, makes the whole
// table unreadable: a partly read table would hide its fault behind missing
// strings.
//
// A property list (XML or binary) whose root is a dictionary of strings is
// read as the table too.

#include "Platform/Foundation/Bundle.h"

#include "Platform/Foundation/OldStyleText_p.h"
#include "Platform/Foundation/PropertyList.h"

namespace platform {

namespace {

std::optional<ValueDictionary> parseStringsText(const QString& text)
{
    oldstyle::Tokenizer tokens(text);
    ValueDictionary table;
    while (true) {
        if (!tokens.skipSpaceAndComments())
            return std::nullopt;
        if (tokens.atEnd())
            return table;
        auto key = tokens.token();
        if (!key || !tokens.skipSpaceAndComments() || !tokens.take(u'='))
            return std::nullopt;
        if (!tokens.skipSpaceAndComments())
            return std::nullopt;
        auto value = tokens.token();
        if (!value || !tokens.skipSpaceAndComments() || !tokens.take(u';'))
            return std::nullopt;
        if (oldstyle::hasUnpairedSurrogate(*key) || oldstyle::hasUnpairedSurrogate(*value))
            return std::nullopt;
        table.insert_or_assign(std::move(*key), Value(std::move(*value)));
    }
}

std::optional<ValueDictionary> stringsFromPropertyList(const QByteArray& data)
{
    const Value plist = propertyListFromData(data, nullptr, nullptr);
    if (!plist.isDictionary())
        return std::nullopt;
    for (const auto& entry : plist.dictionary()) {
        if (!entry.second.isString())
            return std::nullopt;
    }
    return plist.dictionary();
}

} // namespace

std::optional<ValueDictionary> parseStringsTable(const QByteArray& data)
{
    if (data.startsWith("bplist"))
        return stringsFromPropertyList(data);
    const std::optional<QString> text = oldstyle::decodeText(data);
    if (!text)
        return std::nullopt;
    // The text form never starts with "<"; XML does.
    if (text->trimmed().startsWith(u'<'))
        return stringsFromPropertyList(data);
    return parseStringsText(*text);
}

} // namespace platform
