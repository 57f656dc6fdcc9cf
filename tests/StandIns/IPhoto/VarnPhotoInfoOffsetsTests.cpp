// The plug-in's reading of iPhoto's private records, on synthetic records
// laid out per version: the photo-info record's version pointer at 128
// (9.0-9.2), 136 (9.3.0, 9.3.1) or 140 (9.3.2 and later), nothing before
// iPhoto 9 or for a null record; and every field of the iPhoto 8 roll
// record, event row, photo-info record and photo row and of the iPhoto 9
// event and photo-info records where its version keeps it.

#include <gtest/gtest.h>
#include "tests/support/BuildPaths.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

class VarnModule
{
public:
    VarnModule() : m_image(dlopen(buildpaths::path("VARNEL_VARN_EXECUTABLE"), RTLD_NOW | RTLD_LOCAL)) {}
    ~VarnModule()
    {
        if (m_image)
            dlclose(m_image);
    }
    VarnModule(const VarnModule&) = delete;
    VarnModule& operator=(const VarnModule&) = delete;

    bool loaded() const { return m_image != nullptr; }
    template <class T>
    T* symbol(const char* name) const
    {
        return reinterpret_cast<T*>(dlsym(m_image, name));
    }

private:
    void* m_image;
};

// A record of one version: filler bytes, and the version pointer at its
// offset only (the fields overlap from one version to the next).
std::vector<unsigned char> syntheticRecord(int offset, void* version)
{
    std::vector<unsigned char> record(256, 0xEE);
    if (offset >= 0)
        std::memcpy(record.data() + offset, &version, sizeof version);
    return record;
}

} // namespace

TEST(VarnPhotoInfoOffsets, eachVersionReadsItsOwnField)
{
    VarnModule varn;
    ASSERT_TRUE(varn.loaded()) << dlerror();
    auto* lookup = varn.symbol<void*(const void*)>("VARNVersionForPhotoInfo");
    int* major = varn.symbol<int>("varnMajorVersionNumber");
    int* minor = varn.symbol<int>("varnSecondVersionNumber");
    int* patch = varn.symbol<int>("varnThirdVersionNumber");
    ASSERT_TRUE(lookup && major && minor && patch);

    int version = 0;
    const struct
    {
        int major, minor, patch;
        int offset; // -1: no version field
    } cases[] = {
        {7, 1, 5, -1}, {8, 1, 2, -1},  {9, 0, 0, 128}, {9, 1, 1, 128}, {9, 2, 0, 128},
        {9, 2, 9, 128}, {9, 3, 0, 136}, {9, 3, 1, 136}, {9, 3, 2, 140}, {9, 4, 3, 140},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::Message() << row.major << "." << row.minor << "." << row.patch);
        *major = row.major;
        *minor = row.minor;
        *patch = row.patch;
        const std::vector<unsigned char> record = syntheticRecord(row.offset, &version);
        EXPECT_EQ(lookup(record.data()), row.offset < 0 ? nullptr : static_cast<void*>(&version));
        EXPECT_EQ(lookup(nullptr), nullptr);
    }
    *major = *minor = *patch = 0;
}

TEST(VarnRecordLayouts, eachVersionReadsEachFieldWhereItLies)
{
    VarnModule varn;
    ASSERT_TRUE(varn.loaded()) << dlerror();
    auto* read = varn.symbol<int(const void*, const char*, const char*, std::uint64_t*)>("VARNReadRecordField");
    int* major = varn.symbol<int>("varnMajorVersionNumber");
    int* minor = varn.symbol<int>("varnSecondVersionNumber");
    int* patch = varn.symbol<int>("varnThirdVersionNumber");
    ASSERT_TRUE(read && major && minor && patch);

    enum Width { Byte = 1, Four = 4, Pointer = int(sizeof(void*)) };
    const struct
    {
        const char* record;
        const char* field;
        int major, minor, patch;
        int offset; // -1: the version has no such field
        Width width;
    } cases[] = {
        {"IPhoto8Roll", "photoInfoListStart", 8, 1, 2, 8, Four},
        {"IPhoto8Roll", "photoInfoListEnd", 8, 1, 2, 12, Four},
        {"IPhoto8Roll", "eventRow", 8, 0, 0, 80, Four},
        {"IPhoto8Roll", "eventRow", 9, 2, 0, -1, Four},
        {"IPhoto8EventRow", "eventID", 8, 1, 2, 4, Four},
        {"IPhoto8EventRow", "keyPhotoKey", 8, 1, 2, 8, Four},
        {"IPhoto8EventRow", "name", 8, 1, 2, 12, Four},
        {"IPhoto8EventRow", "annotation", 8, 1, 2, 16, Four},
        {"IPhoto8PhotoInfo", "photoRow", 8, 1, 2, 12, Four},
        {"IPhoto8PhotoRow", "shown", 8, 1, 2, 16, Byte},
        {"IPhoto8PhotoRow", "shownToo", 8, 1, 2, 17, Byte},
        {"IPhoto8PhotoRow", "hidden", 8, 1, 2, 18, Byte},
        {"IPhoto9Event", "database", 9, 4, 3, 4, Pointer},
        {"IPhoto9Event", "folder", 8, 1, 2, -1, Pointer},
        {"IPhoto9Event", "folder", 9, 0, 3, 76, Pointer},
        {"IPhoto9Event", "folder", 9, 1, 0, 76, Pointer},
        {"IPhoto9Event", "folder", 9, 1, 1, 80, Pointer},
        {"IPhoto9Event", "folder", 9, 1, 2, 124, Pointer},
        {"IPhoto9Event", "folder", 9, 2, 0, 124, Pointer},
        {"IPhoto9Event", "eventID", 9, 1, 0, 100, Four},
        {"IPhoto9Event", "eventID", 9, 1, 1, 104, Four},
        {"IPhoto9Event", "eventID", 9, 3, 2, 148, Four},
        {"IPhoto9Event", "keyPhotoUuid", 9, 0, 3, 120, Pointer},
        {"IPhoto9Event", "keyPhotoUuid", 9, 1, 1, 124, Pointer},
        {"IPhoto9Event", "keyPhotoUuid", 9, 2, 0, 168, Pointer},
        {"IPhoto9PhotoInfo", "versionUuid", 9, 1, 1, 240, Pointer},
        {"IPhoto9PhotoInfo", "versionUuid", 9, 1, 2, -1, Pointer},
        {"IPhoto9PhotoInfo", "versionUuid", 9, 4, 3, -1, Pointer},
        {"IPhoto9Event", "noSuchField", 9, 4, 3, -1, Pointer},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::Message() << row.record << " " << row.field << " in " << row.major << "." << row.minor << "."
                                        << row.patch);
        *major = row.major;
        *minor = row.minor;
        *patch = row.patch;
        // Filler everywhere but the field's own bytes, which hold 0x11, 0x22, ...
        std::vector<unsigned char> record(256, 0xEE);
        std::uint64_t expected = 0;
        for (int i = 0; row.offset >= 0 && i < row.width; ++i) {
            record[std::size_t(row.offset + i)] = static_cast<unsigned char>(0x11 * (i + 1));
            expected |= std::uint64_t(0x11 * (i + 1)) << (8 * i);
        }
        std::uint64_t value = 0;
        EXPECT_EQ(read(record.data(), row.record, row.field, &value), row.offset >= 0 ? 1 : 0);
        if (row.offset >= 0) {
            EXPECT_EQ(value, expected);
        }
        EXPECT_EQ(read(nullptr, row.record, row.field, &value), 0);
    }
    *major = *minor = *patch = 0;
}
