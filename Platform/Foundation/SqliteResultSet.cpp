#include "Platform/Foundation/SqliteResultSet.h"

#include "Platform/Foundation/SqliteConnection_p.h"
#include "Platform/Foundation/SqliteError.h"
#include "Platform/Foundation/SqliteStatement.h"

#include <sqlite3.h>

namespace platform {

SqliteResultSet::SqliteResultSet(Passkey, std::shared_ptr<SqliteStatement> statement, int pendingStep)
    : m_statement(std::move(statement))
    , m_run(m_statement->m_run)
    , m_pendingStep(pendingStep)
    , m_columnCount(sqlite3_column_count(m_statement->m_statement))
{
}

SqliteResultSet::~SqliteResultSet()
{
    close();
}

bool SqliteResultSet::isCurrent() const
{
    return !m_closed && m_statement->m_statement && m_statement->m_run == m_run;
}

bool SqliteResultSet::next(ErrorPtr* error)
{
    if (m_closed) {
        setError(error, m_statement->m_connection->error(SQLITE_MISUSE, QStringLiteral("The result set is closed"),
                                                         m_statement->sql()));
        return false;
    }
    if (m_failure) {
        setError(error, m_failure);
        return false;
    }
    if (!isCurrent()) {
        m_onRow = false;
        m_failure = m_statement->m_connection->error(
            SQLITE_MISUSE,
            m_statement->isClosed()
                ? QStringLiteral("The statement of the result set was closed")
                : QStringLiteral("The statement of the result set was run again, bound or reset"),
            m_statement->sql());
        setError(error, m_failure);
        return false;
    }
    if (m_atEnd)
        return false;
    int rc;
    if (!m_started) {
        m_started = true;
        rc = m_pendingStep;
    } else {
        rc = m_statement->step(&m_failure);
    }
    if (rc == SQLITE_ROW) {
        m_onRow = true;
        return true;
    }
    m_onRow = false;
    if (rc == SQLITE_DONE) {
        m_atEnd = true;
        return false;
    }
    setError(error, m_failure);
    return false;
}

void SqliteResultSet::close()
{
    if (m_closed)
        return;
    const bool current = isCurrent();
    m_closed = true;
    m_onRow = false;
    if (!current)
        return;
    if (m_statement->lifetime() == SqliteStatement::Lifetime::ClosedWithResultSet)
        m_statement->close();
    else
        m_statement->reset();
}

sqlite3_stmt* SqliteResultSet::row() const
{
    return m_onRow && isCurrent() ? m_statement->m_statement : nullptr;
}

sqlite3_stmt* SqliteResultSet::rowForColumn(int index) const
{
    if (index < 0 || index >= m_columnCount) {
        m_statement->m_connection->warnOnce(
            QStringLiteral("index %1 in %2").arg(index).arg(m_statement->sql()),
            QStringLiteral("Column index %1 is out of range (%2 columns) in: %3")
                .arg(index)
                .arg(m_columnCount)
                .arg(m_statement->sql()));
        return nullptr;
    }
    return row();
}

QString SqliteResultSet::columnName(int index) const
{
    if (index < 0 || index >= m_columnCount || !m_statement->m_statement)
        return QString();
    return QString::fromUtf8(sqlite3_column_name(m_statement->m_statement, index));
}

namespace {

// Result sets of this many columns or fewer are searched by name in place.
constexpr int InPlaceNameSearchLimit = 16;

// The index of the first column whose name is `name` ignoring ASCII case, or
// -1; -2 when `name` or a name before the match is not ASCII (its case
// folding is the table's to judge).
int sqliteAsciiColumnIndex(sqlite3_stmt* statement, int columns, const QString& name)
{
    const char16_t* wanted = reinterpret_cast<const char16_t*>(name.constData());
    const qsizetype length = name.size();
    for (qsizetype i = 0; i < length; ++i) {
        if (wanted[i] >= 0x80)
            return -2;
    }
    const auto lower = [](unsigned c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    for (int column = 0; column < columns; ++column) {
        const char* text = sqlite3_column_name(statement, column);
        if (!text)
            return -2;
        qsizetype at = 0;
        bool same = true;
        for (; text[at]; ++at) {
            const auto c = static_cast<unsigned char>(text[at]);
            if (c >= 0x80)
                return -2;
            if (same && (at >= length || lower(c) != lower(wanted[at])))
                same = false;
        }
        // Every name before it was ASCII: the first match is the table's too.
        if (same && at == length)
            return column;
    }
    return -1;
}

} // namespace

int SqliteResultSet::columnIndex(const QString& name) const
{
    // A few columns are compared in place, without the table by folded name
    // (made per result set: a statement run once per photo made it each time).
    if (m_indexByFoldedName.isEmpty() && m_columnCount <= InPlaceNameSearchLimit && m_statement->m_statement) {
        const int index = sqliteAsciiColumnIndex(m_statement->m_statement, m_columnCount, name);
        if (index != -2)
            return index;
    }
    if (m_indexByFoldedName.isEmpty()) {
        if (!m_statement->m_statement)
            return -1;
        for (int i = 0; i < m_columnCount; ++i) {
            const QString folded = columnName(i).toCaseFolded();
            if (!m_indexByFoldedName.contains(folded))
                m_indexByFoldedName.insert(folded, i);
        }
    }
    return m_indexByFoldedName.value(name.toCaseFolded(), -1);
}

int SqliteResultSet::indexForName(const QString& name) const
{
    const int index = columnIndex(name);
    if (index < 0 && m_statement->m_statement) {
        m_statement->m_connection->warnOnce(
            QStringLiteral("name %1 in %2").arg(name, m_statement->sql()),
            QStringLiteral("No column is named \"%1\" in: %2").arg(name, m_statement->sql()));
    }
    return index;
}

namespace {

// Column reads of a statement standing on a row, shared by the checked reads
// and Row so that both answer alike.
Value sqliteColumnValue(sqlite3_stmt* s, int index)
{
    switch (sqlite3_column_type(s, index)) {
    case SQLITE_INTEGER:
        return Value::integer(sqlite3_column_int64(s, index));
    case SQLITE_FLOAT:
        return Value(sqlite3_column_double(s, index));
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, index));
        return Value(QString::fromUtf8(text, sqlite3_column_bytes(s, index)));
    }
    case SQLITE_BLOB: {
        const auto* blob = static_cast<const char*>(sqlite3_column_blob(s, index));
        // A zero-length blob comes back as a null pointer; it is still data.
        return Value(blob ? QByteArray(blob, sqlite3_column_bytes(s, index)) : QByteArray(""));
    }
    default:
        return Value::null();
    }
}

bool sqliteColumnBool(sqlite3_stmt* s, int index)
{
    if (sqlite3_column_type(s, index) == SQLITE_FLOAT)
        return sqlite3_column_double(s, index) != 0.0;
    return sqlite3_column_int64(s, index) != 0;
}

QString sqliteColumnString(sqlite3_stmt* s, int index)
{
    if (sqlite3_column_type(s, index) == SQLITE_NULL)
        return QString();
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, index));
    return QString::fromUtf8(text, sqlite3_column_bytes(s, index));
}

QByteArray sqliteColumnData(sqlite3_stmt* s, int index)
{
    if (sqlite3_column_type(s, index) == SQLITE_NULL)
        return QByteArray();
    const auto* blob = static_cast<const char*>(sqlite3_column_blob(s, index));
    return blob ? QByteArray(blob, sqlite3_column_bytes(s, index)) : QByteArray("");
}

} // namespace

Value SqliteResultSet::value(int index) const
{
    sqlite3_stmt* const s = rowForColumn(index);
    return s ? sqliteColumnValue(s, index) : Value();
}

Value SqliteResultSet::value(const QString& name) const
{
    const int index = indexForName(name);
    return index < 0 ? Value() : value(index);
}

bool SqliteResultSet::isNull(int index) const
{
    sqlite3_stmt* const s = rowForColumn(index);
    return !s || sqlite3_column_type(s, index) == SQLITE_NULL;
}

bool SqliteResultSet::isNull(const QString& name) const
{
    const int index = indexForName(name);
    return index < 0 || isNull(index);
}

std::int64_t SqliteResultSet::int64(int index) const
{
    sqlite3_stmt* const s = rowForColumn(index);
    return s ? sqlite3_column_int64(s, index) : 0;
}

std::int64_t SqliteResultSet::int64(const QString& name) const
{
    const int index = indexForName(name);
    return index < 0 ? 0 : int64(index);
}

int SqliteResultSet::int32(int index) const
{
    sqlite3_stmt* const s = rowForColumn(index);
    return s ? sqlite3_column_int(s, index) : 0;
}

int SqliteResultSet::int32(const QString& name) const
{
    const int index = indexForName(name);
    return index < 0 ? 0 : int32(index);
}

double SqliteResultSet::doubleValue(int index) const
{
    sqlite3_stmt* const s = rowForColumn(index);
    return s ? sqlite3_column_double(s, index) : 0.0;
}

double SqliteResultSet::doubleValue(const QString& name) const
{
    const int index = indexForName(name);
    return index < 0 ? 0.0 : doubleValue(index);
}

bool SqliteResultSet::boolValue(int index) const
{
    sqlite3_stmt* const s = rowForColumn(index);
    return s && sqliteColumnBool(s, index);
}

bool SqliteResultSet::boolValue(const QString& name) const
{
    const int index = indexForName(name);
    return index >= 0 && boolValue(index);
}

QString SqliteResultSet::string(int index) const
{
    sqlite3_stmt* const s = rowForColumn(index);
    return s ? sqliteColumnString(s, index) : QString();
}

QString SqliteResultSet::string(const QString& name) const
{
    const int index = indexForName(name);
    return index < 0 ? QString() : string(index);
}

QByteArray SqliteResultSet::data(int index) const
{
    sqlite3_stmt* const s = rowForColumn(index);
    return s ? sqliteColumnData(s, index) : QByteArray();
}

QByteArray SqliteResultSet::data(const QString& name) const
{
    const int index = indexForName(name);
    return index < 0 ? QByteArray() : data(index);
}

std::optional<Date> SqliteResultSet::date(int index) const
{
    sqlite3_stmt* const s = rowForColumn(index);
    if (!s)
        return std::nullopt;
    const int type = sqlite3_column_type(s, index);
    if (type != SQLITE_FLOAT && type != SQLITE_INTEGER)
        return std::nullopt;
    return Date(sqlite3_column_double(s, index));
}

std::optional<Date> SqliteResultSet::date(const QString& name) const
{
    const int index = indexForName(name);
    return index < 0 ? std::nullopt : date(index);
}

// ---- Row

Value SqliteResultSet::Row::value(int index) const
{
    return readable(index) ? sqliteColumnValue(m_statement, index) : m_results->value(index);
}

bool SqliteResultSet::Row::isNull(int index) const
{
    return readable(index) ? sqlite3_column_type(m_statement, index) == SQLITE_NULL : m_results->isNull(index);
}

std::int64_t SqliteResultSet::Row::int64(int index) const
{
    return readable(index) ? sqlite3_column_int64(m_statement, index) : m_results->int64(index);
}

double SqliteResultSet::Row::doubleValue(int index) const
{
    return readable(index) ? sqlite3_column_double(m_statement, index) : m_results->doubleValue(index);
}

bool SqliteResultSet::Row::boolValue(int index) const
{
    return readable(index) ? sqliteColumnBool(m_statement, index) : m_results->boolValue(index);
}

QString SqliteResultSet::Row::string(int index) const
{
    if (!readable(index))
        return m_results->string(index);
    return sqliteColumnString(m_statement, index);
}

QByteArray SqliteResultSet::Row::data(int index) const
{
    return readable(index) ? sqliteColumnData(m_statement, index) : m_results->data(index);
}

std::optional<std::int64_t> SqliteResultSet::Row::int64IfNotNull(int index) const
{
    if (!readable(index))
        return m_results->isNull(index) ? std::nullopt : std::optional<std::int64_t>(m_results->int64(index));
    // The type is asked first: it is the stored one only before any conversion.
    if (sqlite3_column_type(m_statement, index) == SQLITE_NULL)
        return std::nullopt;
    return sqlite3_column_int64(m_statement, index);
}

std::optional<double> SqliteResultSet::Row::doubleIfNotNull(int index) const
{
    if (!readable(index))
        return m_results->isNull(index) ? std::nullopt : std::optional<double>(m_results->doubleValue(index));
    if (sqlite3_column_type(m_statement, index) == SQLITE_NULL)
        return std::nullopt;
    return sqlite3_column_double(m_statement, index);
}

QByteArrayView SqliteResultSet::Row::utf8(int index) const
{
    if (!readable(index)) {
        (void)m_results->string(index);  // the result set's warning
        return {};
    }
    if (sqlite3_column_type(m_statement, index) == SQLITE_NULL)
        return {};
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, index));
    return QByteArrayView(text, sqlite3_column_bytes(m_statement, index));
}

ValueDictionary SqliteResultSet::rowDictionary(NullColumns nulls) const
{
    ValueDictionary row;
    if (!this->row())
        return row;
    for (int i = 0; i < m_columnCount; ++i) {
        Value v = value(i);
        if (nulls == NullColumns::Omit && v.isNull())
            continue;
        row.emplace(columnName(i), std::move(v));  // the first of equal names stays
    }
    return row;
}

Value SqliteResultSet::valueForKey(const QString& key) const
{
    return value(key);
}

} // namespace platform
