#pragma once

// The setup row of the test harness: a settings property list names the
// libraries to load into the catalogue ("libraries", the catalogue's own
// records; a path without a leading "/" is taken from the settings file's
// folder) and the tests on offer ("tests", test info dictionaries). Tests
// whose names the default "chosenTestNames" holds land in chosenTests(), the
// others in availableTests(); the lists are not emptied first.
//
// Loading replaces the catalogue's libraries and switches its saving to user
// defaults off, so that the user's stored catalogue is never touched. A
// settings file that cannot be read changes nothing.
//
// Defaults written (saveState()): "testSettingsPath" (the settings URL as a
// string) and "chosenTestNames"; every change of chosenTests() through its
// accessors saves, changes of availableTests() do not.
//
// Nothing in the program makes one. Built only with the tests. Main thread.

#include "Varnel/Source/Catalogue/VLListItem.h"

#include <QtCore/QUrl>

#include <cstdint>
#include <memory>
#include <vector>

class VLLibraryManager;
class VLTest;

class VLTestSetupListItem : public VLListItem
{
    PLATFORM_OBJECT(VLTestSetupListItem, VLListItem)

public:
    using TestList = std::vector<std::shared_ptr<VLTest>>;

    // "Testing", empty lists, the settings URL from "testSettingsPath" when set.
    VLTestSetupListItem();
    ~VLTestSetupListItem() override;

    // See the class comment.
    void loadSettings();
    void saveState();
    // Does nothing: no test provides an operation.
    void runTests();

    QUrl testSettingsURL() const { return m_testSettingsURL; }
    // A different URL is stored, loaded and saved.
    void setTestSettingsURL(const QUrl& url);

    // The catalogue the settings fill; the shared one unless set.
    std::shared_ptr<VLLibraryManager> libraryManager() const;
    void setLibraryManager(const std::shared_ptr<VLLibraryManager>& manager) { m_libraryManager = manager; }

    // ---- the lists (indexed accessors run for the tables' edits)

    TestList availableTests() const { return m_availableTests; }
    void setAvailableTests(const TestList& tests);
    std::uint32_t countOfAvailableTests() const { return static_cast<std::uint32_t>(m_availableTests.size()); }
    std::shared_ptr<VLTest> objectInAvailableTestsAtIndex(std::uint32_t index) const { return m_availableTests.at(index); }
    void insertObjectInAvailableTestsAtIndex(const std::shared_ptr<VLTest>& test, std::uint32_t index);
    void removeObjectFromAvailableTestsAtIndex(std::uint32_t index);
    void replaceObjectInAvailableTestsAtIndex(std::uint32_t index, const std::shared_ptr<VLTest>& test);
    void addAvailableTestsObject(const std::shared_ptr<VLTest>& test);

    TestList chosenTests() const { return m_chosenTests; }
    void setChosenTests(const TestList& tests);
    std::uint32_t countOfChosenTests() const { return static_cast<std::uint32_t>(m_chosenTests.size()); }
    std::shared_ptr<VLTest> objectInChosenTestsAtIndex(std::uint32_t index) const { return m_chosenTests.at(index); }
    void insertObjectInChosenTestsAtIndex(const std::shared_ptr<VLTest>& test, std::uint32_t index);
    void removeObjectFromChosenTestsAtIndex(std::uint32_t index);
    void replaceObjectInChosenTestsAtIndex(std::uint32_t index, const std::shared_ptr<VLTest>& test);
    void addChosenTestsObject(const std::shared_ptr<VLTest>& test);

private:
    void insertInto(TestList& list, const QString& key, const std::shared_ptr<VLTest>& test, std::uint32_t index);
    void removeFrom(TestList& list, const QString& key, std::uint32_t index);
    void replaceIn(TestList& list, const QString& key, std::uint32_t index, const std::shared_ptr<VLTest>& test);

    TestList m_availableTests;
    TestList m_chosenTests;
    QUrl m_testSettingsURL;
    std::shared_ptr<VLLibraryManager> m_libraryManager;
};
