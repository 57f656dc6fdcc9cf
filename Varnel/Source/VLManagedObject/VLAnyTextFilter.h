#pragma once

#include "Varnel/Source/VLManagedObject/VLFilter.h"
#include "VLAnyTextFilterBase.h"

#include "Platform/Foundation/Error.h"

#include <optional>

namespace platform {
class SqliteDatabase;
} // namespace platform

// A condition on any text of the photo: its sub-conditions (textFilters) test
// each text field, and the photo application's properties database holds
// more text (camera and IPTC properties) that only SQL reaches.
//
// Negated operations (0 is not, 7 does not contain) require the text to be
// absent from every field; the others that it is in any field. Readers and
// the transfer that search the properties database combine the identifiers it
// gives with the condition's own predicate through predicateWithMatchingPhotoIDs().
class VLAnyTextFilter : public VLAnyTextFilterBase
{
    PLATFORM_ENTITY(VLAnyTextFilter, VLAnyTextFilterBase)
public:
    // Also make the text sub-conditions (types 2, 3, 4, 5 and 20).
    void setupFilterFromCoderDict(const platform::ValueDictionary& coderDict,
                                  const platform::ValueDictionary& properties) override;
    using VLFilter::setupFilterFromCoderDict;
    // Also make a sub-condition from every "subfilterPrototypes" entry of the
    // properties, with the query's value and qualifier.
    void setupFilterFromQueryDict(const platform::ValueDictionary& queryDict,
                                  const platform::ValueDictionary* queryProperties) override;
    // Sets the operation of the sub-conditions too.
    void setFilterOperation(std::optional<std::int32_t> value) override;

    // Whether the operation asks for the text's absence (0 or 7).
    bool isNegated() const;

    // The text search of the properties database; ?1 is the LIKE pattern,
    // with "\" escaping "%" and "_".
    static QString rkFilterQueryString();
    // The LIKE pattern that finds `text` as written inside a stored string.
    static QString likePatternForText(const QString& text);
    // The photo identifiers ("versionId") whose stored text properties contain
    // `arg1`, from the properties database at `path` opened read-only. No set
    // and the error when it cannot be opened or queried; the identifiers read
    // so far and the error when reading a row fails.
    std::optional<platform::ValueSet> rkMatchingPhotoIDsInDatabaseAtPath(const QString& path,
                                                                         platform::ErrorPtr* error) const;
    // The same search on a connection already open to the properties
    // database (one that a read made safe to use while the photo application
    // may have it open).
    std::optional<platform::ValueSet> rkMatchingPhotoIDsInDatabase(platform::SqliteDatabase& database,
                                                                   platform::ErrorPtr* error) const;

    // The condition's predicate combined with the identifiers that the text
    // search found: "id IN ids OR own" for positive operations, "NOT (id IN
    // ids) AND own" for the negated ones.
    platform::PredicatePtr predicateWithMatchingPhotoIDs(const platform::ValueSet& photoIDs,
                                                         platform::ManagedObjectContext* context);

    // The combination of the text sub-conditions' predicates: AND for the
    // negated operations, OR for the others; with none, FALSEPREDICATE for the
    // negated operations and TRUEPREDICATE for the others.
    platform::PredicatePtr predicateWithManagedObjectContext(platform::ManagedObjectContext* context) override;
};
