// Pictures of what the update checks show, for a person to check
// (screenshots/ZRAppKit/Update/ under the build tree): the progress window
// while the feed loads, the two compatibility alerts with the feed's
// message, and the offer of a newer release. The alerts run for real (no
// test hook); each is pictured and answered from the event loop.

#include "UpdateTestFixture.h"

#include "ZRAppKit/ZRProgressController.h"

#include "support/TestSupport.h"

#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace updatetest {
namespace screenshottests {

class UpdateScreenshots : public UpdaterFixture
{
protected:
    // Pictures the next application-modal window as `name`, then clicks its
    // button titled `button`; the texts it showed go to `labels`.
    void pictureNextModal(const QString& name, const QString& button)
    {
        auto* poll = new QTimer(qApp);
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, poll, [=, this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            poll->stop();
            poll->deleteLater();
            const QString path = testsupport::writeScreenshot(modal, name);
            EXPECT_FALSE(QImage(path).isNull()) << name.toStdString();
            for (QLabel* label : modal->findChildren<QLabel*>())
                labels << label->text();
            for (QPushButton* candidate : modal->findChildren<QPushButton*>()) {
                if (candidate->text() == button) {
                    candidate->click();
                    return;
                }
            }
            ADD_FAILURE() << "no button " << button.toStdString();
            static_cast<QDialog*>(modal)->reject();
        });
        poll->start();
    }

    testsupport::ScreenshotLook look;
    QStringList labels;
};

std::pair<QString, QString> attr(const char* name, const QString& value)
{
    return {QString::fromLatin1(name), value};
}

FeedItem release(const QString& version, const QString& display, std::vector<std::pair<QString, QString>> more)
{
    FeedItem item{QStringLiteral("Varnel %1").arg(display),
                  {attr("url", QStringLiteral("https://127.0.0.1:1/Varnel_%1_amd64.deb").arg(display)), attr("length", QStringLiteral("1000")),
                   attr("varn:version", version), attr("varn:shortVersionString", display)}};
    for (auto& attribute : more)
        item.attributes.push_back(std::move(attribute));
    return item;
}

const QString Message = QStringLiteral(
    "This version of Varnel does not work with iPhoto %V. Varnel 5 supports iPhoto %V; it is a free update for you.");

TEST_F(UpdateScreenshots, checkingProgressWindow)
{
    setFeed({release("400", "4.0", {attr("varn:iPhotoMaxVersion", QStringLiteral("9.5"))})});
    QString shown;
    server.setRequestHook([&](const QString&) {
        ZRProgressController* progress = updater->progressController();
        ASSERT_TRUE(progress);
        ASSERT_TRUE(progress->window()->isVisible());
        shown = progress->progressMessageTextField()->text();
        EXPECT_FALSE(QImage(testsupport::writeScreenshot(progress->window(), QStringLiteral("update-checking"))).isNull());
    });
    ASSERT_TRUE(updater->checkCompatibilityOfVersion(QStringLiteral("9.5"), QStringLiteral("varn"), QStringLiteral("iPhoto")));
    EXPECT_EQ(shown, QStringLiteral("Found new iPhoto version 9.5, checking compatibility..."));
    EXPECT_FALSE(updater->progressController()->window()->isVisible());
}

TEST_F(UpdateScreenshots, compatibilityAlerts)
{
    struct Row
    {
        const char* type;
        const char* picture;
        const char* title;
        const char* button;
        int terminations;
    };
    const Row rows[] = {
        {"warning", "update-warning", "Compatibility warning", "OK", 0},
        {"error", "update-incompatible", "Incompatible with iPhoto 9.5", "Quit", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        labels.clear();
        setFeed({release("410", "4.1", {attr("varn:iPhotoMaxVersion", QStringLiteral("9.4")),
                                        attr("varn:iPhotoCompatibilityType", QString::fromLatin1(row.type)),
                                        attr("varn:iPhotoMessage", Message)}),
                 release("400", "4.0", {attr("varn:iPhotoMaxVersion", QStringLiteral("9.4"))})});
        pictureNextModal(QString::fromLatin1(row.picture), QString::fromLatin1(row.button));
        updater->checkCompatibilityOfVersion(QStringLiteral("9.5"), QStringLiteral("varn"), QStringLiteral("iPhoto"));
        EXPECT_TRUE(labels.contains(QString::fromLatin1(row.title))) << labels.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(labels.contains(QString(Message).replace(QStringLiteral("%V"), QStringLiteral("9.5"))));
        EXPECT_EQ(terminations, row.terminations);
    }
}

TEST_F(UpdateScreenshots, updateOffer)
{
    setFeed({release("410", "4.1", {})});
    pictureNextModal(QStringLiteral("update-offer"), QStringLiteral("Later"));
    updater->checkForUpdatesInBackground();
    ASSERT_TRUE(waitForDriver());
    EXPECT_TRUE(labels.contains(QStringLiteral("Varnel 4.1 is available")));
}

} // namespace screenshottests
} // namespace updatetest
