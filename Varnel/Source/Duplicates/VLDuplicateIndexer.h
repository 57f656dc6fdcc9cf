#pragma once

// Base of the duplicate indexers: a task that files every candidate photo
// of the shared analysis under a key (indexPhoto(), the subclass's hook),
// treats the photos of one key as copies, and records them as groups in the
// analysis. A subclass may refine a key whose photos might still differ by
// a more expensive test (performExpensiveIndexingForKey()).
//
// Several indexers of one search share one VLDuplicateAnalysis and run one
// after the other; each merges into the groups the earlier ones left, so two
// photos end in one group when any chain of keys of any indexer links them.
//
// Run (performOperationWithError()):
//   1. "indexPhotos" (cost 50): every candidate, in the analysis's order,
//      advances the progress by its share; a photo shown in the library
//      whose current or original image file exists is filed, then the task
//      checks for cancellation (a pause blocks there);
//   2. "updateDuplicateGroups" (cost 50): every key, in the order it was
//      first filed, is recorded (updateAnalysisWithKey()) and advances the
//      progress by its share. Cancellation is checked before each key, so a
//      cancelled run leaves whole keys recorded, never part of one;
//   3. a debug line "%@ index: %@" with the index as JSON, built only when
//      debug lines are written.
// A cancellation in 1 skips 2: the analysis keeps no group of this indexer.
// The task's result is none, its error the cancellation error (ZRErrorDomain
// 1002) or a refinement's error.
//
// Groups are never merged in place: a key that joins photos of existing
// groups replaces those groups by one new group at the end of the list, so
// the list holds groups in the order in which they were last formed.
//
// Runs without the operation lock, on the worker thread of the indexing
// task, as its sub-operation; the analysis is touched only from there.

#include "Varnel/Source/Catalogue/VLOperation.h"
#include "Varnel/Source/Duplicates/VLPhotoSet.h"

#include "Platform/Foundation/Value.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <cstdint>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

class VLDuplicateAnalysis;
class VLDuplicateGroup;
class VLPhoto;

class VLDuplicateIndexer : public VLOperation
{
    PLATFORM_OBJECT(VLDuplicateIndexer, VLOperation)

public:
    // Refined keys with their photos, in the order the refinement made them.
    using RefinedSets = std::vector<std::pair<platform::Value, VLPhotoSet>>;

    // An empty index; no operation lock; knows its percentage.
    VLDuplicateIndexer();
    ~VLDuplicateIndexer() override;

    // ---- the index: key -> photos, keys in the order first filed

    // The photos filed under the key; null when the key is not in the index.
    const VLPhotoSet* photosForKey(const platform::Value& key) const;
    // Adds the photo to the key's set, making the set on the key's first use.
    void addPhotoToIndex(VLPhoto* photo, const platform::Value& key);
    // Drops the key and its photos.
    void removeAllPhotosForKey(const platform::Value& key);
    // The keys in the order they were first filed.
    std::vector<platform::Value> indexKeys() const;

    // ---- hooks

    // Files the photo under its key or keys (addPhotoToIndex()). The base
    // files nothing.
    virtual void indexPhoto(VLPhoto* photo);
    // Splits the photos of a key into sets that are certainly copies. The
    // base keeps the key's own set. An error ends the grouping with nothing
    // of this key recorded (meant for the cancellation error: failures of
    // single photos are the subclass's to log and leave out).
    virtual RefinedSets performExpensiveIndexingForKey(const platform::Value& key, platform::ErrorPtr* error);

    // ---- steps

    // Records the photos of one key in the analysis. One photo or none: nothing.
    // With `performExpensiveIndexing` the key is refined first, unless its
    // photos already lie in exactly one group that holds them all (that
    // group is then formed anew at the end of the list). Recording a set
    // replaces every group holding any of its photos by one group of all
    // their photos and the set's. Refinement errors go to `error`.
    void updateAnalysisWithKey(const platform::Value& key, const VLPhotoSet& photos, bool performExpensiveIndexing,
                               platform::ErrorPtr* error = nullptr);
    // The indexing segment; the cancellation error, else none.
    platform::ErrorPtr indexAllPhotos();
    // The grouping segment; the cancellation or refinement error, else none.
    platform::ErrorPtr updateDuplicateGroups();
    // The index as a JSON object: one member per key (a dictionary key as
    // its JSON text, any other as its description) holding "<library>:<id>"
    // per photo, where <library> is the library's name made unique within
    // the key ("-2", "-3", ... for other libraries of the same name).
    QString indexDebugDescription() const;

    // Photo shown in the library and its current or original file exists.
    static bool isPhotoIndexable(VLPhoto* photo);

    // ---- ZROperation

    // "indexPhotos" 50, "updateDuplicateGroups" 50.
    void calculateSegmentCosts() override;
    platform::Value performOperationWithError(platform::ErrorPtr* error) override;

    // ---- settings and results

    // Candidates of the last run.
    std::uint64_t totalPhotosToIndex() const { return m_totalPhotosToIndex; }
    std::shared_ptr<VLDuplicateAnalysis> duplicateAnalysis() const { return m_duplicateAnalysis; }
    void setDuplicateAnalysis(const std::shared_ptr<VLDuplicateAnalysis>& analysis) { m_duplicateAnalysis = analysis; }

protected:
    // The keys with their photos, in the order first filed, without a copy;
    // valid until the index changes.
    std::vector<std::pair<const platform::Value*, const VLPhotoSet*>> indexEntries() const;

private:
    struct IndexEntry {
        platform::Value key;
        VLPhotoSet photos;
        bool removed = false;
    };

    // The group formed for the photos.
    std::shared_ptr<VLDuplicateGroup> recordPhotos(const VLPhotoSet& photos,
                                                   const std::vector<std::shared_ptr<VLDuplicateGroup>>& groups);

    std::vector<IndexEntry> m_entries;
    // The entry the grouping segment is recording, which the refinement
    // asks for first: found without hashing its key again.
    std::size_t m_slotBeingRecorded = SIZE_MAX;
    QHash<platform::Value, std::size_t> m_keySlots;
    std::uint64_t m_totalPhotosToIndex = 0;
    std::shared_ptr<VLDuplicateAnalysis> m_duplicateAnalysis;
};
