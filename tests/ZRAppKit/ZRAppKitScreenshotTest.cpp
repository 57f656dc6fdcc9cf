// Pictures of an alert sheet and an error sheet, for a person to check
// (screenshots/ZRAppKit/ under the build tree).

#include "ZRAppKit/ZRAlertAdditions.h"
#include "ZRAppKit/ZRErrorSheetPresenter.h"

#include "ZRFoundation/ZRBlockErrorRecoveryAdditions.h"

#include "Platform/UI/Alert.h"
#include "Platform/UI/Application.h"

#include "support/TestSupport.h"

#include <QtGui/QImage>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

namespace zrappkitscreenshottest {

// A 600x400 window with a library list, as the sheets hang from it.
class ScreenshotWindow : public ::testing::Test
{
protected:
    ScreenshotWindow()
    {
        window = std::make_unique<QWidget>();
        window->setWindowTitle(QStringLiteral("Varnel"));
        window->resize(600, 400);
        auto* layout = new QVBoxLayout(window.get());
        auto* list = new QListWidget(window.get());
        list->addItems({QStringLiteral("Family Photos"), QStringLiteral("Holidays 2009"), QStringLiteral("Work")});
        layout->addWidget(list);
        window->show();
    }

    // The picture is the window's size, and the sheet hangs at its top centre.
    void expectSheetPicture(const QString& path, QWidget* sheet)
    {
        ASSERT_FALSE(path.isEmpty());
        const QImage picture(path);
        // In device pixels: twice the window's size on a screen scaled by two.
        EXPECT_EQ(picture.size(), window->size() * window->devicePixelRatio());
        const QRect frame = sheet->geometry();
        EXPECT_EQ(frame.top(), window->geometry().top());
        EXPECT_LE(std::abs(frame.center().x() - window->geometry().center().x()), 1);
    }

    testsupport::ScreenshotLook look;
    std::unique_ptr<QWidget> window;
};

TEST_F(ScreenshotWindow, alertSheet)
{
    const auto alert = alertWithMessageText(
        QStringLiteral("Delete the library \u201C" "Family Photos\u201D?"),
        QStringLiteral("The library\u2019s folder is moved to the trash. Its photos are deleted with it."),
        {QStringLiteral("Delete"), QStringLiteral("Keep"), QStringLiteral("Cancel")});
    alert->setShowsSuppressionButton(true);
    int code = 0;
    zr_beginSheetModalForWindow(*alert, window.get(), [&](int returnCode) { code = returnCode; });
    ASSERT_EQ(alert->suppressionButton()->text(), QStringLiteral("Do not show this message again"));
    ASSERT_TRUE(alert->buttons()[0]->isDefault());
    expectSheetPicture(testsupport::writeScreenshot(window.get(), QStringLiteral("alert-sheet")), alert->window());
    alert->buttons()[2]->click();
    EXPECT_EQ(code, 1002);
}

TEST_F(ScreenshotWindow, errorSheet)
{
    const platform::ErrorPtr error = errorWithDomain(
        QStringLiteral("com.quillfen.Varnel"), 1103, QStringLiteral("Library in trash"),
        QStringLiteral("The library \u201C" "Family Photos\u201D is in the trash. Move it out of the trash to use it."),
        {QStringLiteral("OK"), QStringLiteral("Reveal Library")},
        {[](const platform::ErrorPtr&) -> platform::ErrorPtr { return nullptr; },
         [](const platform::ErrorPtr&) -> platform::ErrorPtr { return nullptr; }});
    int calls = 0;
    ZRErrorSheetPresenter presenter(window.get());
    zr_presentError(presenter, error, [&](const platform::ErrorPtr&) { ++calls; });
    QWidget* sheet = platform::Application::shared().attachedSheet(window.get());
    ASSERT_NE(sheet, nullptr);
    expectSheetPicture(testsupport::writeScreenshot(window.get(), QStringLiteral("error-sheet")), sheet);
    platform::Application::shared().endSheet(sheet, 1000);
    EXPECT_EQ(calls, 1);
}

} // namespace zrappkitscreenshottest
