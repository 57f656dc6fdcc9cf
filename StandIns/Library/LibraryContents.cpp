#include "StandIns/Library/LibraryContents.h"

#include <algorithm>

namespace standin {

void mergeContentsPhotos(std::vector<ContentsPhoto>& photos, std::vector<ContentsPhoto> read, const std::set<Id>& asked)
{
    std::vector<ContentsPhoto> merged;
    merged.reserve(photos.size() + read.size());
    auto next = read.begin();
    for (ContentsPhoto& photo : photos) {
        while (next != read.end() && next->id < photo.id)
            merged.push_back(std::move(*next++));
        if (next != read.end() && next->id == photo.id) {
            merged.push_back(std::move(*next++));
            continue;
        }
        if (!asked.count(photo.id))
            merged.push_back(std::move(photo));
    }
    while (next != read.end())
        merged.push_back(std::move(*next++));
    photos = std::move(merged);
}

void mergeContentsKeywords(std::vector<ContentsKeyword>& keywords, const std::vector<ContentsKeyword>& read)
{
    for (const ContentsKeyword& keyword : read) {
        const auto at = std::lower_bound(keywords.begin(), keywords.end(), keyword.id,
                                         [](const ContentsKeyword& one, Id id) { return one.id < id; });
        if (at != keywords.end() && at->id == keyword.id)
            *at = keyword;
        else
            keywords.insert(at, keyword);
    }
}

} // namespace standin
