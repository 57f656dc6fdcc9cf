// The find-libraries sheet's "Choose Manually" runs our own open panel.

#include "Varnel/Source/Catalogue/Panes/VLFindLibrariesHelper.h"
#include "Varnel/Source/Catalogue/VLLibraryFinder.h"

#include "Platform/UI/ModalTestHook.h"
#include "support/TestSupport.h"
#include "tests/fixtures/LibraryBuilder.h"

#include <gtest/gtest.h>

using platform::ModalAnswer;
using platform::ModalTestHook;

TEST(FindLibrariesDefaultChooser, theOpenPanelListsThePackageOrPlainFolderChosen)
{
    testsupport::TemporaryFolder folder;
    fixtures::LibraryDescription package;
    package.kind = fixtures::LibraryKind::IPhoto9;
    package.version = QStringLiteral("9.4.3");
    package.name = QStringLiteral("Family");
    package.extension = QStringLiteral("photolibrary");
    fixtures::LibraryDescription plain = package;
    plain.name = QStringLiteral("Old Library");
    plain.extension = QString();
    const QStringList libraries{fixtures::LibraryBuilder::build(package, folder.path()).path,
                                fixtures::LibraryBuilder::build(plain, folder.path()).path};

    const auto helper = VLFindLibrariesHelper::findLibrariesHelper();
    const auto finder = std::make_shared<VLLibraryFinder>();
    helper->setLibraryFinder(finder);
    ModalTestHook hook;
    hook.enqueue(ModalAnswer::button(QStringLiteral("Cancel")));
    for (const QString& library : libraries)
        hook.enqueue(ModalAnswer::choosePaths({library}));

    helper->chooseLibrary();
    EXPECT_TRUE(finder->foundLibraries().empty()) << "cancelled";
    for (qsizetype chosen = 0; chosen < libraries.size(); ++chosen)
        helper->chooseLibrary();
    QStringList found;
    for (const auto& record : finder->foundLibraries())
        found.append(record->path());
    found.sort();
    EXPECT_EQ(found, libraries);

    const auto records = hook.records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].messageText, QStringLiteral("Choose a Library"));
    EXPECT_FALSE(records[0].isSheet);
}
