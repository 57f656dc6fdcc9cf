#pragma once

#include "VLSmartAlbumBase.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Predicate.h"

#include <vector>

class VLFilterPredicateDelegate;
class VLPhoto;

// An album whose photos are those that match its conditions (`filters`): all
// of them when matchAllFilters is set, else any one, and always only photos
// shown in the library ("showInLibrary == YES").
//
// The photos change only when asked (refreshFilteredPhotos and
// refreshFilteredPhotosWithPredicate), by evaluating the album's predicate
// against every photo of the snapshot in memory.
class VLSmartAlbum : public VLSmartAlbumBase
{
    PLATFORM_ENTITY(VLSmartAlbum, VLSmartAlbumBase)
public:
    // Makes the album hold the photos of its context that match `predicate`,
    // in fetch order. A null predicate changes nothing. A failed fetch keeps
    // the photos the album had, logs the error and returns it.
    platform::ErrorPtr refreshFilteredPhotosWithPredicate(const platform::PredicatePtr& predicate);
    // The same over photos fetched already (every photo of the context, in
    // fetch order), so that several albums can share one fetch.
    void refreshFilteredPhotosWithPredicate(const platform::PredicatePtr& predicate,
                                            const std::vector<VLPhoto*>& photos);
    // The conditions' own predicates (conditions without one left out).
    std::vector<platform::PredicatePtr> filterPredicates();
    // The album's predicate from condition predicates; null for none.
    platform::PredicatePtr predicateWithFilterPredicates(const std::vector<platform::PredicatePtr>& predicates) const;
    // The album's predicate, the delegate answering for single conditions
    // where it will; equal condition predicates count once.
    platform::PredicatePtr predicateWithDelegate(VLFilterPredicateDelegate* delegate);
    // refreshFilteredPhotosWithPredicate() with the album's own conditions.
    platform::ErrorPtr refreshFilteredPhotos();
    // What describes the album to the photo application: `queryData` when
    // there is one, else a typed-stream archive of {matchAllFilters,
    // activeFilterBar, keepRollsTogether, filterArrayData} (absent ones left
    // out). Empty (and logged) when the archive cannot be written.
    QByteArray archiverData() const override;
    // The same, giving the error instead of logging it.
    QByteArray archiverData(platform::ErrorPtr* error) const;

    // "showInLibrary == YES", parsed once.
    static const platform::PredicatePtr& showInLibraryPredicate();
};
