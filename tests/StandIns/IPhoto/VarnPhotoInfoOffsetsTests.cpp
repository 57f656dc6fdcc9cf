// The plug-in's version lookup in iPhoto's photo-info record, on synthetic
// records laid out per version: the pointer at 128 (9.0-9.2), 136 (9.3.0,
// 9.3.1) or 140 (9.3.2 and later), nothing before iPhoto 9 or for a null
// record.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <vector>

namespace {

class VarnModule
{
public:
    VarnModule() : m_image(dlopen(VARNEL_VARN_EXECUTABLE, RTLD_NOW | RTLD_LOCAL)) {}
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
