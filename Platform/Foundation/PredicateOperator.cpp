#include "Platform/Foundation/PredicateOperator.h"

#include "Platform/Foundation/Comparator.h"
#include "Platform/Foundation/IcuSupport_p.h"

#include <QtCore/QStringView>

#include <optional>
#include <vector>

#include <unicode/normalizer2.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>

namespace platform {

namespace predicateop {

bool isAscii(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

char16_t asciiLower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}

bool hasNoValue(const Value& value)
{
    return value.isNone() || value.isNull();
}

icu::UnicodeString withoutNonSpacingMarks(const icu::UnicodeString& text)
{
    icu::UnicodeString bare;
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK)
            bare.append(c);
        i += U16_LENGTH(c);
    }
    return bare;
}

// Canonical caseless (and, with [d], markless) form: NFD, marks removed, case
// folded, NFD again (folding can leave text unnormalised), then NFC so that
// LIKE's ? sees a composed character as one.
QString comparisonKey(const QString& text, ComparisonOptions options)
{
    if (!options)
        return text;
    if (isAscii(text)) {
        if (!(options & ComparisonOption::CaseInsensitive))
            return text;
        QString lower = text;
        for (QChar& c : lower)
            c = QChar(asciiLower(c.unicode()));
        return lower;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return text;
    icu::UnicodeString u = nfd->normalize(icusupport::toUnicode(text), status);
    if (options & ComparisonOption::DiacriticInsensitive)
        u = withoutNonSpacingMarks(u);
    if (options & ComparisonOption::CaseInsensitive) {
        u.foldCase(U_FOLD_CASE_DEFAULT);
        u = nfd->normalize(u, status);
        if (options & ComparisonOption::DiacriticInsensitive)
            u = withoutNonSpacingMarks(u);
    }
    u = nfc->normalize(u, status);
    if (U_FAILURE(status))
        return text;
    return icusupport::toQString(u);
}

bool textEqual(const QString& a, const QString& b, ComparisonOptions options)
{
    if (!options)
        return a == b;
    return comparisonKey(a, options) == comparisonKey(b, options);
}

bool valuesEqual(const Value& lhs, const Value& rhs, ComparisonOptions options)
{
    const bool lhsNone = hasNoValue(lhs);
    const bool rhsNone = hasNoValue(rhs);
    if (lhsNone || rhsNone)
        return lhsNone && rhsNone;
    if (lhs.isString() && rhs.isString())
        return textEqual(lhs.string(), rhs.string(), options);
    return lhs == rhs;
}

int sign(ComparisonResult result)
{
    return static_cast<int>(result);
}

// The order of two values, or nothing when they cannot be ordered.
std::optional<int> orderOf(const Value& lhs, const Value& rhs, ComparisonOptions options)
{
    if (hasNoValue(lhs) || hasNoValue(rhs))
        return std::nullopt;
    if (lhs.isString() && rhs.isString()) {
        if (!options)
            return sign(compareValues(lhs, rhs));
        const int c = QStringView(comparisonKey(lhs.string(), options))
                          .compare(QStringView(comparisonKey(rhs.string(), options)));
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if ((lhs.isNumber() && rhs.isNumber()) || (lhs.isDate() && rhs.isDate()))
        return sign(compareValues(lhs, rhs));
    return std::nullopt;
}

bool orderedAs(PredicateOperatorType type, const Value& lhs, const Value& rhs, ComparisonOptions options)
{
    const std::optional<int> order = orderOf(lhs, rhs, options);
    if (!order)
        return false;
    switch (type) {
    case PredicateOperatorType::LessThan:
        return *order < 0;
    case PredicateOperatorType::LessThanOrEqualTo:
        return *order <= 0;
    case PredicateOperatorType::GreaterThan:
        return *order > 0;
    case PredicateOperatorType::GreaterThanOrEqualTo:
        return *order >= 0;
    default:
        return false;
    }
}

bool between(const Value& lhs, const Value& range, ComparisonOptions options)
{
    if (!range.isArray() || range.count() != 2)
        return false;
    const std::optional<int> low = orderOf(lhs, range.at(0), options);
    const std::optional<int> high = orderOf(lhs, range.at(1), options);
    return low && high && *low >= 0 && *high <= 0;
}

bool collectionHas(const Value& collection, const Value& element, ComparisonOptions options)
{
    if (collection.isSet() && (!options || !element.isString()))
        return collection.set().contains(hasNoValue(element) ? Value::null() : element);
    const auto any = [&](const ValueArray& values) {
        for (const Value& v : values) {
            if (valuesEqual(element, v, options))
                return true;
        }
        return false;
    };
    if (collection.isSet())
        return any(collection.set().values());
    if (collection.isArray())
        return any(collection.array());
    if (collection.isDictionary()) {
        for (const auto& entry : collection.dictionary()) {
            if (valuesEqual(element, entry.second, options))
                return true;
        }
    }
    return false;
}

// One element of a LIKE pattern.
struct LikeToken {
    enum Kind : std::uint8_t { Character, AnyOne, AnyRun } kind;
    char32_t character = 0;
};

std::vector<char32_t> codePoints(const QString& text)
{
    std::vector<char32_t> result;
    result.reserve(std::size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            result.push_back(QChar::surrogateToUcs4(c, text[i + 1]));
            ++i;
        } else {
            result.push_back(c.unicode());
        }
    }
    return result;
}

std::vector<LikeToken> likeTokens(const QString& patternKey)
{
    const std::vector<char32_t> points = codePoints(patternKey);
    std::vector<LikeToken> tokens;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const char32_t c = points[i];
        if (c == U'\\' && i + 1 < points.size())
            tokens.push_back({LikeToken::Character, points[++i]});
        else if (c == U'*')
            tokens.push_back({LikeToken::AnyRun, 0});
        else if (c == U'?')
            tokens.push_back({LikeToken::AnyOne, 0});
        else
            tokens.push_back({LikeToken::Character, c});
    }
    return tokens;
}

// Wildcard match with one remembered star: linear in practice, never worse
// than text length times pattern length.
bool likeMatches(const std::vector<char32_t>& text, const std::vector<LikeToken>& pattern)
{
    std::size_t t = 0, p = 0;
    std::size_t starP = std::size_t(-1), starT = 0;
    while (t < text.size()) {
        if (p < pattern.size()
            && (pattern[p].kind == LikeToken::AnyOne
                || (pattern[p].kind == LikeToken::Character && pattern[p].character == text[t]))) {
            ++t;
            ++p;
        } else if (p < pattern.size() && pattern[p].kind == LikeToken::AnyRun) {
            starP = p++;
            starT = t;
        } else if (starP != std::size_t(-1)) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p].kind == LikeToken::AnyRun)
        ++p;
    return p == pattern.size();
}

} // namespace predicateop

QString predicateOperatorName(PredicateOperatorType type)
{
    switch (type) {
    case PredicateOperatorType::LessThan:
        return QStringLiteral("<");
    case PredicateOperatorType::LessThanOrEqualTo:
        return QStringLiteral("<=");
    case PredicateOperatorType::GreaterThan:
        return QStringLiteral(">");
    case PredicateOperatorType::GreaterThanOrEqualTo:
        return QStringLiteral(">=");
    case PredicateOperatorType::EqualTo:
        return QStringLiteral("==");
    case PredicateOperatorType::NotEqualTo:
        return QStringLiteral("!=");
    case PredicateOperatorType::Matches:
        return QStringLiteral("MATCHES");
    case PredicateOperatorType::Like:
        return QStringLiteral("LIKE");
    case PredicateOperatorType::BeginsWith:
        return QStringLiteral("BEGINSWITH");
    case PredicateOperatorType::EndsWith:
        return QStringLiteral("ENDSWITH");
    case PredicateOperatorType::In:
        return QStringLiteral("IN");
    case PredicateOperatorType::Contains:
        return QStringLiteral("CONTAINS");
    case PredicateOperatorType::Between:
        return QStringLiteral("BETWEEN");
    }
    return QString();
}

QString comparisonOptionsSuffix(ComparisonOptions options)
{
    if (!options)
        return QString();
    QString suffix = QStringLiteral("[");
    if (options & ComparisonOption::CaseInsensitive)
        suffix += QLatin1Char('c');
    if (options & ComparisonOption::DiacriticInsensitive)
        suffix += QLatin1Char('d');
    return suffix + QLatin1Char(']');
}

bool isTextPredicateOperator(PredicateOperatorType type)
{
    switch (type) {
    case PredicateOperatorType::Matches:
    case PredicateOperatorType::Like:
    case PredicateOperatorType::BeginsWith:
    case PredicateOperatorType::EndsWith:
    case PredicateOperatorType::Contains:
        return true;
    default:
        return false;
    }
}

QString predicateComparisonKey(const QString& text, ComparisonOptions options)
{
    return predicateop::comparisonKey(text, options);
}

bool evaluatePredicateComparison(PredicateOperatorType type, ComparisonOptions options, const Value& lhs,
                                 const Value& rhs)
{
    switch (type) {
    case PredicateOperatorType::EqualTo:
        return predicateop::valuesEqual(lhs, rhs, options);
    case PredicateOperatorType::NotEqualTo:
        return !predicateop::valuesEqual(lhs, rhs, options);
    case PredicateOperatorType::LessThan:
    case PredicateOperatorType::LessThanOrEqualTo:
    case PredicateOperatorType::GreaterThan:
    case PredicateOperatorType::GreaterThanOrEqualTo:
        return predicateop::orderedAs(type, lhs, rhs, options);
    case PredicateOperatorType::Between:
        return predicateop::between(lhs, rhs, options);
    case PredicateOperatorType::In:
        if (rhs.isString())
            return PredicateComparison(PredicateOperatorType::Contains, options, lhs).matches(rhs);
        return predicateop::collectionHas(rhs, lhs, options);
    default:
        return PredicateComparison(type, options, rhs).matches(lhs);
    }
}

// ---- PredicateComparison

struct PredicateComparison::Prepared {
    std::unique_ptr<icu::RegexPattern> pattern;    // MATCHES
    std::vector<predicateop::LikeToken> like;      // LIKE
};

PredicateComparison::PredicateComparison(PredicateOperatorType type, ComparisonOptions options, Value rhs)
    : m_type(type)
    , m_options(options)
    , m_rhs(std::move(rhs))
{
    m_rhsIsText = m_rhs.isString();
    if (!m_rhsIsText)
        return;
    if (m_type == PredicateOperatorType::Matches) {
        // Case is the expression's business ([c] sets its flag); marks are
        // taken from both text and pattern.
        QString pattern = m_rhs.string();
        if (m_options & ComparisonOption::DiacriticInsensitive)
            pattern = predicateop::comparisonKey(pattern, ComparisonOption::DiacriticInsensitive);
        uint32_t flags = 0;
        if (m_options & ComparisonOption::CaseInsensitive)
            flags |= UREGEX_CASE_INSENSITIVE;
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError{};
        m_prepared = std::make_unique<Prepared>();
        m_prepared->pattern.reset(
            icu::RegexPattern::compile(icusupport::toUnicode(pattern), flags, parseError, status));
        if (U_FAILURE(status) || !m_prepared->pattern) {
            m_valid = false;
            m_errorMessage = QString::fromLatin1(u_errorName(status));
            m_prepared.reset();
        }
        return;
    }
    m_rhsKey = predicateop::comparisonKey(m_rhs.string(), m_options);
    if (m_type == PredicateOperatorType::Like) {
        m_prepared = std::make_unique<Prepared>();
        m_prepared->like = predicateop::likeTokens(m_rhsKey);
    }
}

PredicateComparison::~PredicateComparison() = default;

bool PredicateComparison::textMatches(const QString& text) const
{
    switch (m_type) {
    case PredicateOperatorType::EqualTo:
    case PredicateOperatorType::NotEqualTo:  // equality; matches() negates
        if (!m_options)
            return text == m_rhs.string();
        if (predicateop::isAscii(text)) {
            // An ASCII string's key is itself, lower-cased for [c].
            if (text.size() != m_rhsKey.size())
                return false;
            const bool fold = m_options.testFlag(ComparisonOption::CaseInsensitive);
            const char16_t* a = reinterpret_cast<const char16_t*>(text.utf16());
            const char16_t* b = reinterpret_cast<const char16_t*>(m_rhsKey.utf16());
            for (qsizetype i = 0; i < text.size(); ++i) {
                if ((fold ? predicateop::asciiLower(a[i]) : a[i]) != b[i])
                    return false;
            }
            return true;
        }
        return predicateop::comparisonKey(text, m_options) == m_rhsKey;
    case PredicateOperatorType::Contains:
        return !m_rhsKey.isEmpty() && predicateop::comparisonKey(text, m_options).contains(m_rhsKey);
    case PredicateOperatorType::BeginsWith:
        return !m_rhsKey.isEmpty() && predicateop::comparisonKey(text, m_options).startsWith(m_rhsKey);
    case PredicateOperatorType::EndsWith:
        return !m_rhsKey.isEmpty() && predicateop::comparisonKey(text, m_options).endsWith(m_rhsKey);
    case PredicateOperatorType::Like:
        return m_prepared
            && predicateop::likeMatches(predicateop::codePoints(predicateop::comparisonKey(text, m_options)),
                                        m_prepared->like);
    case PredicateOperatorType::Matches: {
        if (!m_prepared || !m_prepared->pattern)
            return false;
        const QString subject = (m_options & ComparisonOption::DiacriticInsensitive)
            ? predicateop::comparisonKey(text, ComparisonOption::DiacriticInsensitive)
            : text;
        const icu::UnicodeString u = icusupport::toUnicode(subject);
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> matcher(m_prepared->pattern->matcher(u, status));
        if (U_FAILURE(status) || !matcher)
            return false;
        const bool matched = matcher->matches(status);
        return U_SUCCESS(status) && matched;
    }
    default:
        return false;
    }
}

bool PredicateComparison::matches(const Value& lhs) const
{
    switch (m_type) {
    case PredicateOperatorType::EqualTo:
    case PredicateOperatorType::NotEqualTo: {
        const bool equal =
            (m_rhsIsText && lhs.isString()) ? textMatches(lhs.string()) : predicateop::valuesEqual(lhs, m_rhs, m_options);
        return (m_type == PredicateOperatorType::EqualTo) == equal;
    }
    case PredicateOperatorType::Contains:
        if (lhs.isArray() || lhs.isSet() || lhs.isDictionary())
            return predicateop::collectionHas(lhs, m_rhs, m_options);
        return m_rhsIsText && lhs.isString() && textMatches(lhs.string());
    case PredicateOperatorType::Matches:
    case PredicateOperatorType::Like:
    case PredicateOperatorType::BeginsWith:
    case PredicateOperatorType::EndsWith:
        return m_rhsIsText && lhs.isString() && textMatches(lhs.string());
    default:
        return evaluatePredicateComparison(m_type, m_options, lhs, m_rhs);
    }
}

bool PredicateComparison::matches(const Value& lhs, ComparisonModifier modifier) const
{
    if (modifier == ComparisonModifier::Direct)
        return matches(lhs);
    const bool all = modifier == ComparisonModifier::All;
    const auto each = [&](const ValueArray& elements) {
        for (const Value& element : elements) {
            if (matches(element) != all)
                return !all;
        }
        return all;
    };
    if (lhs.isArray())
        return each(lhs.array());
    if (lhs.isSet())
        return each(lhs.set().values());
    if (predicateop::hasNoValue(lhs))
        return all;
    return matches(lhs);
}

} // namespace platform
