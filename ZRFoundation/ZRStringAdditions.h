#pragma once

// Text operations the program needs again and again: unique names, path and
// prefix handling, HFS paths and name records, line counting, searches of a
// chosen kind, splitting, URL query parsing and numeric comparison.
//
// Strings are sequences of UTF-16 units; a "character" below is one unit.
// Functions that answer "nothing" return a null QString (isNull()); empty
// results are empty but not null. All functions are pure and safe on any
// thread.

#include "Platform/Foundation/CharacterSet.h"
#include "Platform/Foundation/ComparisonResult.h"
#include "Platform/Foundation/FourCharCode.h"
#include "Platform/Foundation/Range.h"
#include "Platform/Foundation/StringSearch.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QChar>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <concepts>
#include <cstdint>
#include <functional>

// The name of a file or folder as HFS+ stores it: a length and up to 255
// UTF-16 units, 512 bytes in all. Only the first `length` units mean anything.
struct HFSUniStr255 {
    std::uint16_t length;
    char16_t unicode[255];
};
static_assert(sizeof(HFSUniStr255) == 512);

using platform::CharacterSetPredicate;

// How rangeOfString() judges where the found text lies.
enum class ZRSearchKind : std::int32_t {
    AtStart = 0,      // found at the receiver's start
    AtEnd = 1,        // found ending at the receiver's end
    Anywhere = 2,     // found anywhere
    Absent = 3,       // not found: answers the receiver's whole range
    WholeString = 5,  // found and covering the whole receiver
};

// ---- Making strings

// The record's first `length` units. A length above 255 can only come from a
// damaged record: it is logged and read as 255.
QString stringWithHFSUniStr255(const HFSUniStr255& record);

// A newly generated UUID, 36 characters of upper-case hexadecimal digits in
// groups of 8, 4, 4, 4 and 12 joined by hyphens.
QString UUIDString();

// The base itself when it is not taken; otherwise the first base + format,
// formatted with the counter 2, 3, ... (unsigned 32-bit), that is not taken.
// Base "Summer", format " %d", taken {"Summer", "Summer 2"}: "Summer 3".
// The base is used literally (a "%" in it is no conversion). Null when no
// counter up to 4294967295 gives a free name, or when the format ignores the
// counter and its one name is taken.
QString uniqueStringWithBaseString(const QString& base, const QString& format,
                                   const std::function<bool(const QString&)>& isTaken);
QString uniqueStringWithBaseString(const QString& base, const QString& format, const QSet<QString>& strings);
QString uniqueStringWithBaseString(const QString& base, const QString& format, const QStringList& strings);

// "/" followed by the components that are not themselves "/", joined by "/":
// {"/", "Users", "me"} gives "/Users/me", no components give "/". The
// components are not checked (see SafePath.h for paths built from data).
QString stringWithPathComponents(const QStringList& components);

QString stringWithCharacter(QChar character);

// U+2026 horizontal ellipsis, U+2014 em dash and U+2318 place-of-interest sign.
const QString& horizontalEllipsisString();
const QString& longDashString();
const QString& commandSymbolString();

// ---- Operations on a string

// Clears the whole record, then stores the string's first units: all of them,
// at most 255, one less where the 255th would split a surrogate pair.
void getHFSUniStr255(const QString& string, HFSUniStr255& record);

// `prefix` followed by `string`.
QString stringByPrependingString(const QString& string, const QString& prefix);

// The string unchanged when it does not begin with `prefix` (an empty prefix
// begins nothing); the replacement when it is exactly `prefix`; otherwise the
// replacement followed by the rest after the prefix.
QString stringByReplacingPrefix(const QString& string, const QString& prefix, const QString& replacement);

// Removes the counter that uniqueStringWithBaseString() adds: when the text
// after the last blank scans as a positive 32-bit integer that reaches the
// end (white space around it allowed), the text before that blank; otherwise
// the string unchanged. "Album 12" gives "Album"; "Album 0", "Album 12b" and
// "Album" stay.
QString stringByDeletingNumberFromEnd(const QString& string);

// Each unit in the set replaced by the whole replacement.
QString stringByReplacingCharactersInSet(const QString& string, const CharacterSetPredicate& set,
                                         const QString& replacement);

// Between full HFS paths ("Macintosh HD:Users:me:photo.jpg") and POSIX paths
// ("/Users/me/photo.jpg"). The HFS path's first component is its volume: the
// root volume (StandardPaths::rootVolumeName(), compared ignoring case and
// normalisation, as Mac volumes are) maps to "/", any other volume V to
// "/Volumes/V". A "/" inside an HFS name is a ":" in the POSIX name and back.
// A trailing ":" or "/" (a folder) is dropped, except that a volume alone is
// "V:" in HFS form. Null for what does not convert: relative paths (an HFS
// path without ":" or starting with it, a POSIX path not starting with "/"),
// HFS paths that climb ("a::b") or whose names are "." or "..", POSIX paths
// with a ".." component, and NUL characters.
QString POSIXPathFromCarbonPath(const QString& string);
QString carbonPathFromPOSIXPath(const QString& string);

// "photo.jpg" with " 2" gives "photo 2.jpg"; "photo" with " 2" gives "photo 2".
QString stringByAppendingStringBeforePathExtension(const QString& string, const QString& appended);

// `path` with `string` appended as its last component.
QString stringByPrependingPathComponent(const QString& string, const QString& path);

// `string` with each component appended in turn as a path component.
QString stringByAppendingPathComponents(const QString& string, const QStringList& components);

// Whether the path's extension is exactly `extension` (case-sensitive).
bool hasPathExtension(const QString& string, const QString& extension);

// Whether `path` is `string` or lies below it: the components of `string`
// (a leading "/" is one; doubled and trailing slashes do not count) equal,
// exactly and case-sensitively, the first components of `path`. "/a/b"
// contains "/a/b" and "/a/b/c", not "/a/bc" or "/a". An empty path contains
// nothing and is contained in nothing.
bool containsPath(const QString& string, const QString& path);

// The part of `string` below `basePath` ("/a/b/c" below "/a" is "b/c"); the
// empty string when they are the same path; null when `basePath` does not
// contain `string` (see containsPath()).
QString relativePathForBasePath(const QString& string, const QString& basePath);

// The longest of `strings` that `string` begins with (the first of equally
// long ones); null when none. Empty candidates never match. `strings` is any
// range whose elements are QStrings.
template <class Strings>
QString longestPrefixInStrings(const QString& string, const Strings& strings)
{
    QString longest;
    for (const QString& candidate : strings) {
        if (!candidate.isEmpty() && candidate.size() > longest.size() && string.startsWith(candidate))
            longest = candidate;
    }
    return longest;
}

// The string itself.
QString stringValue(const QString& string);

// {0, length}.
platform::Range fullRange(const QString& string);

// The leading decimal integer (after white space, with an optional sign,
// clamped to 32-bit signed), 0 when there is none or it is negative.
std::uint32_t unsignedIntValue(const QString& string);

// The leading decimal integer (after white space, with an optional sign,
// clamped to 64-bit signed); 0 when there is none.
std::int64_t longLongValue(const QString& string);

// The first unit in lower (upper) case, then the rest unchanged. An empty
// string stays empty.
QString lowercaseFirst(const QString& string);
QString uppercaseFirst(const QString& string);

// The first four bytes of the string's ASCII form, the first as the most
// significant: "albm" gives 'albm'. A shorter string reads missing bytes as
// 0; a string with any non-ASCII unit gives 0.
platform::FourCharCode fourCharCode(const QString& string);

// Lines run up to and including their terminator: LF, CR, CR LF, U+0085,
// U+2028 or U+2029. An empty string has no lines, and a final terminator
// starts no further line: "a\nb" has 2 lines, "x\n" has 1. The count stops
// at 4294967295.
std::uint32_t numberOfLines(const QString& string);
// The range of line `lineNumber` (the first is 0), terminator included;
// NotFoundRange when there is no such line.
platform::Range rangeForLineNumber(const QString& string, std::int32_t lineNumber);

// Searches `range` of the string with platform::rangeOfString() and applies
// the kind: at start, at end, anywhere give the found range when it lies so
// (NotFoundRange otherwise); absent gives {0, length} when nothing was found
// and NotFoundRange when something was; whole string the found range when it
// covers the whole string. Any other kind throws an internal-inconsistency
// platform::Exception "Illegal value for search kind (<kind>)"; a range
// outside the string throws a RangeError one.
platform::Range rangeOfString(const QString& string, const QString& target, platform::StringSearchOptions options,
                              platform::Range range, ZRSearchKind kind);

// Whether the string, read as a uniform type identifier, conforms to `uti`.
bool zr_conformsToUTI(const QString& string, const QString& uti);

// Splits before each unit in the set; the first unit never separates.
// "ReadMeFirst" split at upper-case letters gives "Read", "Me", "First". An
// empty string gives one empty piece.
QStringList stringsBySeparatingAtCharactersInSet(const QString& string, const CharacterSetPredicate& set);

// The text before the first occurrence of `separator`, and in
// *remainingString, when given, the text after it (empty when the separator
// ends the string). When the separator does not occur (an empty one never
// does), null, and *remainingString is set to null.
QString substringUpToString(const QString& string, const QString& separator, QString* remainingString = nullptr);

// The string with every %XX escape decoded as UTF-8; null when an escape is
// malformed or its bytes are not UTF-8.
QString stringByReplacingPercentEscapes(const QString& string);

// A URL query as a dictionary of strings: pieces between "&", each split at
// its first "=" into key and value. Pieces without "=" are skipped, a later
// key replaces an earlier one, nothing is percent-decoded.
// "a=1&b=&c&a=2" gives {a = 2; b = "";}.
platform::ValueDictionary parseQueryString(const QString& string);

// Whether the two are the same text ignoring case (and composed versus
// decomposed forms). A value that is not a string is never equal.
bool isEqualCaseInsensitive(const QString& string, const QString& other);
bool isEqualCaseInsensitiveToValue(const QString& string, const platform::Value& other);
// Only for values themselves, so that text arguments take the form above.
template <std::same_as<platform::Value> V>
bool isEqualCaseInsensitive(const QString& string, const V& other)
{
    return isEqualCaseInsensitiveToValue(string, other);
}

// The platform's plain (not localized) ordering: by UTF-16 units of the
// canonically decomposed text, except that runs of ASCII digits compare by
// their value, so "file9" comes before "file10" ("01" and "1" are the same)
// and "Zebra" before "apple".
platform::ComparisonResult numericCompare(const QString& string, const QString& other);
// The same, ignoring case.
platform::ComparisonResult numericCaseInsensitiveCompare(const QString& string, const QString& other);

// ---- Changing a string

void appendCharacter(QString& string, QChar character);
// Removes the last unit; an empty string stays empty.
void deleteLastCharacter(QString& string);
