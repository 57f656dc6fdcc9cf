// The progress window: where it appears, what it does to a sheet already on
// its parent, how it sizes itself to its message, and a picture of it.

#include "ZRAppKit/ZRProgressController.h"

#include "Platform/UI/Application.h"
#include "Platform/UI/ModalResponse.h"

#include "Platform/Foundation/MainQueue.h"
#include "support/TestSupport.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

using namespace std::chrono_literals;
using platform::Application;

namespace zrprogresstest {

const QString CheckingMessage = QStringLiteral("Found new iPhoto version 9.5, checking compatibility...");

TEST(ZRProgressController, LoadsItsFormAtOnce)
{
    ZRProgressController progress;
    ASSERT_TRUE(progress.isWindowLoaded());
    EXPECT_TRUE(progress.dismissExistingSheets());
    ASSERT_TRUE(progress.progressIndicator());
    ASSERT_TRUE(progress.progressMessageTextField());
    ASSERT_TRUE(progress.secondaryMessageTextField());
    ASSERT_TRUE(progress.cancelButton());
    EXPECT_EQ(progress.cancelButton()->text(), QStringLiteral("Cancel"));
    // Indeterminate until told otherwise; a determinate bar follows the range.
    EXPECT_EQ(progress.progressIndicator()->maximum(), 0);
    progress.setIndeterminate(false);
    progress.setMinValue(10);
    progress.setMaxValue(20);
    progress.setDoubleValue(15);
    const QProgressBar* bar = progress.progressIndicator();
    EXPECT_EQ(bar->value() * 2, bar->maximum());
    progress.setDoubleValue(25);  // past the end: full, not beyond
    EXPECT_EQ(bar->value(), bar->maximum());
    progress.setSecondaryMessage(QStringLiteral("3 of 10"));
    EXPECT_EQ(progress.secondaryMessageTextField()->text(), QStringLiteral("3 of 10"));
    progress.setCancelButtonEnabled(false);
    EXPECT_FALSE(progress.cancelButton()->isEnabled());
    EXPECT_TRUE(progress.cancelButton()->isHidden());
    progress.setCancelButtonEnabled(true);
    EXPECT_TRUE(progress.cancelButton()->isEnabled());
    EXPECT_FALSE(progress.cancelButton()->isHidden());
}

TEST(ZRProgressController, WhereItAppearsAndWhatItDoesToASheetThere)
{
    struct Row {
        const char* name;
        bool parentVisible;
        bool existingSheet;
        bool dismiss;
        bool expectSheet;            // the progress window hangs from the parent
        std::optional<int> existingEndedWith;  // none: the old sheet stays up
    } rows[] = {
        {"no parent", false, false, true, false, std::nullopt},
        {"an invisible parent gives a centred window", false, false, true, false, std::nullopt},
        {"a visible parent gives a sheet", true, false, true, true, std::nullopt},
        {"an existing sheet is ended with -2", true, true, true, true, -2},
        {"unless dismissExistingSheets is off", true, true, false, false, std::nullopt},
    };
    for (const Row& row : rows) {
        QWidget parent;
        parent.resize(600, 400);
        if (row.parentVisible)
            parent.show();
        std::optional<int> endedWith;
        auto* existing = new QDialog(&parent);
        if (row.existingSheet)
            Application::shared().beginSheet(existing, &parent, [&endedWith](int code) { endedWith = code; });

        ZRProgressController progress;
        progress.setDismissExistingSheets(row.dismiss);
        progress.setProgressMessage(CheckingMessage);
        if (std::string(row.name) != "no parent")
            progress.setParentWindow(&parent);
        progress.beginProgress();
        QWidget* panel = progress.window();

        EXPECT_EQ(Application::shared().attachedSheet(&parent) == panel, row.expectSheet) << row.name;
        EXPECT_EQ(endedWith, row.existingEndedWith) << row.name;
        if (row.existingEndedWith) {
            EXPECT_FALSE(existing->isVisible()) << row.name;
        }
        if (row.existingSheet && !row.dismiss) {
            // The platform's rule for a second sheet: it waits its turn.
            EXPECT_EQ(Application::shared().attachedSheet(&parent), existing) << row.name;
            EXPECT_TRUE(Application::shared().isSheet(panel)) << row.name;
        }
        if (!row.parentVisible) {
            EXPECT_TRUE(panel->isVisible()) << row.name;
            const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
            EXPECT_LE((panel->geometry().center() - screen.center()).manhattanLength(), 2) << row.name;
            EXPECT_FALSE(Application::shared().isSheet(panel)) << row.name;
        }

        progress.endProgress();
        EXPECT_FALSE(panel->isVisible()) << row.name;
        EXPECT_FALSE(Application::shared().isSheet(panel)) << row.name;
        if (row.existingSheet && !row.dismiss) {
            Application::shared().endSheet(existing, platform::ModalResponseOK);
            EXPECT_EQ(endedWith, platform::ModalResponseOK) << row.name;
        }
    }
}

// Escape goes to Cancel, whose action a subclass takes; the window stays.
TEST(ZRProgressController, EscapePressesCancel)
{
    class CancellingProgress : public ZRProgressController
    {
    public:
        int cancels = 0;
        void cancel(const platform::Value&) override { ++cancels; }
    };
    CancellingProgress progress;
    progress.beginProgressWithWindow(nullptr);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(progress.window(), &escape);
    EXPECT_EQ(progress.cancels, 1);
    EXPECT_TRUE(progress.window()->isVisible());
    progress.setCancelButtonEnabled(false);
    QApplication::sendEvent(progress.window(), &escape);
    EXPECT_EQ(progress.cancels, 1);
    EXPECT_TRUE(progress.window()->isVisible());
    progress.endProgress();
}

TEST(ZRProgressController, BeginsAgainAfterEnding)
{
    ZRProgressController progress;
    progress.beginProgressWithWindow(nullptr);
    progress.endProgress();
    progress.beginProgressWithWindow(nullptr);
    EXPECT_TRUE(progress.window()->isVisible());
    progress.endProgress();
}

TEST(ZRProgressController, SizeToFitExactAndNarrower)
{
    ZRProgressController progress;
    QWidget* panel = progress.window();
    QLabel* field = progress.progressMessageTextField();
    const auto neededWidth = [field] { return field->fontMetrics().horizontalAdvance(field->text()) + 5; };
    struct Row {
        const char* name;
        QString message;
    } rows[] = {
        {"wider than the form", CheckingMessage + QStringLiteral(" (this may take a minute)")},
        {"narrower", QStringLiteral("Found new iPhoto version 9.5")},
        {"the original message", CheckingMessage},
    };
    for (const Row& row : rows) {
        progress.setProgressMessage(row.message);
        const QRect before = panel->geometry();
        progress.sizeToFit();
        const QRect after = panel->geometry();
        EXPECT_EQ(field->width(), neededWidth()) << row.name;
        EXPECT_EQ(after.topLeft(), before.topLeft()) << row.name << ": the origin stays";
        EXPECT_EQ(after.height(), before.height()) << row.name;
        // Fitting exactly already, it stays as it is.
        progress.sizeToFit();
        EXPECT_EQ(panel->geometry(), after) << row.name;
    }
}

// The window the update check shows: centred, its bar moving.
TEST(ZRProgressController, Screenshot)
{
    testsupport::ScreenshotLook look;
    ZRProgressController progress;
    progress.setProgressMessage(CheckingMessage);
    progress.sizeToFit();
    progress.beginProgressWithWindow(nullptr);
    // The busy bar moves while the event loop turns, as during the check.
    platform::runMainLoopUntil([] { return false; }, 300ms);
    EXPECT_TRUE(progress.progressIndicator()->isVisible());
    EXPECT_EQ(progress.progressIndicator()->maximum(), 0);
    const QString path = testsupport::writeScreenshot(progress.window(), QStringLiteral("progress-window"));
    EXPECT_FALSE(path.isEmpty());
    progress.endProgress();
}

} // namespace zrprogresstest
