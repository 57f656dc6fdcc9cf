#pragma once

// Turns a fetch's predicate and sort descriptors into SQL over the store's
// tables (SqliteStoreSchema_p.h), for the rows of "<table>" AS "t".
//
// What is translated gives exactly the rows in-memory evaluation gives:
//  - comparisons of an attribute (of the entity, or of a to-one's
//    destination: "event.name") with a constant of the attribute's kind;
//    ANY and ALL over an attribute of a to-many's destination
//    ("ANY keywords.name ==[cd] %@") as EXISTS subqueries, leaving out
//    elements without a value as key-value coding does;
//  - AND, OR, NOT, TRUEPREDICATE and FALSEPREDICATE of those.
// Every comparison gives 0 or 1, never NULL, so NOT and OR keep the platform's
// null rules. Text operators, and ordering and options on strings, call the
// comparison code of the predicate language through the SQL function
// "varn_predicate" (registerPredicateSqlFunctions()). Values are always
// bound; names come only from the schema, quoted.
//
// The rest (computed keys, block predicates, SELF, functions, values of
// another kind than the attribute) is left to memory: inside a top-level AND
// the translated parts filter the rows and the rest is the residual
// predicate; under OR or NOT the whole predicate stays in memory.
//
// Sorting goes to ORDER BY only when every descriptor orders an attribute of
// the entity with a comparison SQL reproduces: numbers and dates with
// "compare:", strings through collations that call the registered comparator.

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Predicate.h"
#include "Platform/Foundation/SortDescriptor.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

namespace platform {

class EntityDescription;
class SqliteDatabase;

namespace detail {

class SqliteStoreSchema;

struct PredicateSqlTranslation {
    QString where;          // empty: no condition
    ValueArray arguments;   // for the "?" of `where`, in order
    PredicatePtr residual;  // what memory still evaluates; null: nothing
    // Whether the condition reads rows other than the object's own (related
    // objects), so that unsaved changes of other objects can change its answer.
    bool readsRelatedRows = false;
};

PredicateSqlTranslation translatePredicateToSql(const SqliteStoreSchema& schema, const EntityDescription& entity,
                                                const PredicatePtr& predicate);

// What a context's store fetch does in SQL and leaves to memory.
struct StoreFetchPlan {
    // In: the store may apply offset and limit, should it do all filtering and ordering.
    bool mayLimit = false;
    // In: the context holds changed objects, whose rows may answer otherwise
    // than the objects; a condition on related rows is then left to memory.
    bool hasUpdatedObjects = false;
    // In: read nothing when memory would still have to evaluate or sort
    // (then `incomplete` is set), for callers that want keys only.
    bool onlyComplete = false;
    // Out: nothing was read, as onlyComplete asked.
    bool incomplete = false;
    // Out: what memory evaluates on the rows read (null: nothing).
    PredicatePtr residual;
    // Out: whether a condition of the predicate filtered the rows in SQL.
    bool filteredInSql = false;
    // Out: whether the rows come in the sort descriptors' order.
    bool sortedInSql = false;
    // Out: whether the offset and limit were applied.
    bool limited = false;
};

// The ORDER BY terms (without "ORDER BY"); empty when not all descriptors
// translate, or when there are none.
QString translateSortDescriptorsToSql(const SqliteStoreSchema& schema, const EntityDescription& entity,
                                      const SortDescriptors& descriptors);

// Registers "varn_predicate" and the sorting collations on an open connection.
bool registerPredicateSqlFunctions(SqliteDatabase& database, ErrorPtr* error);

} // namespace detail
} // namespace platform
