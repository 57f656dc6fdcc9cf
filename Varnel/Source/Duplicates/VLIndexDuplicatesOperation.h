#pragma once

// The task that finds duplicate photos in one or more snapshots: it loads
// each snapshot, collects the candidate photos and runs its indexers one
// after the other over one VLDuplicateAnalysis, its result.
//
// Indexers, in order: a guid indexer when analysing originals; always the
// checksum indexer (originals or current images by the same option); a
// file-name-and-date indexer when asked. Each runs with an equal share of
// "indexDuplicates" (80); "collectPhotos" takes 20.
//
// Candidates: photos shown in the library, accepted by the filter, whose
// current image exists and holds bytes; a missing or empty image is logged
// and left out. A snapshot that cannot be loaded ends the task with its load
// error; an indexer's error ends it after that indexer, the analysis keeping
// the groups found so far. The analysis is answered in every case.
//
// Loading: each snapshot's photos are fetched once with their image files,
// and the status of every file the run asks about is read once, on as many
// threads as read files for digests, and kept by the thread's file manager
// for the run only.
//
// Runs on a worker thread without the operation lock; the indexers run on
// the same thread as its sub-operations.

#include "Varnel/Source/Catalogue/VLOperation.h"
#include "Varnel/Source/Duplicates/VLPhotoSet.h"

#include <memory>
#include <vector>

class VLArchive;
class VLDuplicateAnalysis;
class VLDuplicateIndexer;

namespace platform {
class Predicate;
}

class VLIndexDuplicatesOperation : public VLOperation
{
    PLATFORM_OBJECT(VLIndexDuplicatesOperation, VLOperation)

public:
    VLIndexDuplicatesOperation();
    explicit VLIndexDuplicatesOperation(const std::vector<std::shared_ptr<VLArchive>>& archives);
    ~VLIndexDuplicatesOperation() override;

    // ---- steps

    // Replaces duplicateIndexers by the indexers the options ask for.
    void createIndexers();
    // Loads the snapshots and collects the candidates; the load error, a
    // cancellation, or none.
    platform::ErrorPtr collectPhotos();
    // Runs the indexers in order; the first indexer's error, or none.
    platform::ErrorPtr indexDuplicates();

    // ---- ZROperation

    // "collectPhotos" 20, "indexDuplicates" 80.
    void calculateSegmentCosts() override;
    platform::Value performOperationWithError(platform::ErrorPtr* error) override;

    // ---- options and results

    bool enableFilenameDateIndexer() const { return m_enableFilenameDateIndexer; }
    void setEnableFilenameDateIndexer(bool enable) { m_enableFilenameDateIndexer = enable; }
    const std::vector<std::shared_ptr<VLDuplicateIndexer>>& duplicateIndexers() const { return m_duplicateIndexers; }
    void setDuplicateIndexers(const std::vector<std::shared_ptr<VLDuplicateIndexer>>& indexers)
    {
        m_duplicateIndexers = indexers;
    }
    std::shared_ptr<VLDuplicateAnalysis> duplicateAnalysis() const { return m_duplicateAnalysis; }
    void setDuplicateAnalysis(const std::shared_ptr<VLDuplicateAnalysis>& analysis) { m_duplicateAnalysis = analysis; }
    const std::vector<std::shared_ptr<VLArchive>>& archivesToIndex() const { return m_archivesToIndex; }
    void setArchivesToIndex(const std::vector<std::shared_ptr<VLArchive>>& archives) { m_archivesToIndex = archives; }
    bool analyzeOriginals() const { return m_analyzeOriginals; }
    void setAnalyzeOriginals(bool analyzeOriginals) { m_analyzeOriginals = analyzeOriginals; }
    std::shared_ptr<const platform::Predicate> filterPredicate() const { return m_filterPredicate; }
    void setFilterPredicate(std::shared_ptr<const platform::Predicate> predicate) { m_filterPredicate = std::move(predicate); }
    // Reading threads of the checksum indexer (its default when 0).
    int hashingThreadCount() const { return m_hashingThreadCount; }
    void setHashingThreadCount(int count) { m_hashingThreadCount = count; }
    // The candidates of the last collection.
    const VLPhotoSet& photosToSearch() const { return m_photosToSearch; }

private:
    // Threads that read file statuses before the candidates are tested: as
    // many as read files for digests.
    int statusThreadCount() const;

    VLPhotoSet m_photosToSearch;
    bool m_enableFilenameDateIndexer = false;
    std::vector<std::shared_ptr<VLDuplicateIndexer>> m_duplicateIndexers;
    std::shared_ptr<VLDuplicateAnalysis> m_duplicateAnalysis;
    std::vector<std::shared_ptr<VLArchive>> m_archivesToIndex;
    bool m_analyzeOriginals = false;
    std::shared_ptr<const platform::Predicate> m_filterPredicate;
    int m_hashingThreadCount = 0;
};
