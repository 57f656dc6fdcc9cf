#include "Varnel/Source/Catalogue/VLBadgeIconImageRep.h"

#include "support/TestSupport.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QFontInfo>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPixmap>

#include <gtest/gtest.h>

namespace vlbadgeiconimagereptests {

// Measurements follow the application's font: the tests fix it to DejaVu Sans
// (package fonts-dejavu-core), made bold by the badge.
class BadgeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedFont = QGuiApplication::font();
        QGuiApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
        const QFontInfo used(VLBadgeIconImageRep::badgeDrawingAttributes().font);
        if (used.family() != QStringLiteral("DejaVu Sans"))
            GTEST_SKIP() << "DejaVu Sans is not installed (fonts-dejavu-core)";
    }
    void TearDown() override { QGuiApplication::setFont(m_savedFont); }

private:
    QFont m_savedFont;
};


TEST_F(BadgeTest, sizesFollowTheText)
{
    const VLBadgeIconImageRep::TextAttributes attributes = VLBadgeIconImageRep::badgeDrawingAttributes();
    EXPECT_TRUE(attributes.font.bold());
    EXPECT_EQ(attributes.font.pixelSize(), 13);
    EXPECT_EQ(attributes.color, QColor(Qt::white));
    EXPECT_DOUBLE_EQ(attributes.kerning, -0.25);

    const struct
    {
        const char* text;
        bool wider;  // than the 26 points of the narrowest badge
    } cases[] = {{"7", false}, {"0", false}, {"", false}, {"12345", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        VLBadgeIconImageRep badge;
        badge.setBadgeString(QString::fromUtf8(c.text));
        EXPECT_EQ(badge.badgeString(), QString::fromUtf8(c.text));
        EXPECT_EQ(badge.size(), badge.naturalSize());
        EXPECT_DOUBLE_EQ(badge.size().height(), 14);
        if (c.wider)
            EXPECT_GT(badge.size().width(), 26);
        else
            EXPECT_DOUBLE_EQ(badge.size().width(), 26);
    }
    // The text rectangle: at least the minimum wide, never narrower than its text.
    EXPECT_DOUBLE_EQ(VLBadgeIconImageRep::rectForNumberStringWithMinimumSize(10, QStringLiteral("7")).width(), 10);
    EXPECT_GT(VLBadgeIconImageRep::rectForNumberStringWithMinimumSize(10, QStringLiteral("12345")).width(), 30);
}

TEST_F(BadgeTest, theBadgeFor7RendersOffscreenAsAGreyPillWithWhiteDigits)
{
    VLBadgeIconImageRep badge;
    badge.setBadgeString(QStringLiteral("7"));
    const QIcon icon = badge.icon();
    ASSERT_EQ(icon.availableSizes(), QList<QSize>{QSize(26, 14)});

    testsupport::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("badge7.png"));
    ASSERT_TRUE(icon.pixmap(QSize(26, 14), 1.0).save(path, "PNG"));
    const QImage image = QImage(path).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(26, 14));

    // The ends are round: the corners stay clear.
    for (const QPoint corner : {QPoint(0, 0), QPoint(25, 0), QPoint(0, 13), QPoint(25, 13)})
        EXPECT_LT(qAlpha(image.pixel(corner)), 64) << corner.x() << "," << corner.y();
    // Grey around the text, white digits inside the text area (x 8 to 18).
    const QColor fill = image.pixelColor(3, 7);
    EXPECT_EQ(fill.alpha(), 255);
    EXPECT_NEAR(fill.red(), 128, 2);
    EXPECT_EQ(fill.red(), fill.green());
    EXPECT_EQ(fill.green(), fill.blue());
    EXPECT_EQ(image.pixelColor(22, 7), fill);
    int white = 0;
    for (int y = 0; y < 14; ++y) {
        for (int x = 0; x < 26; ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.red() > 240 && pixel.green() > 240 && pixel.blue() > 240) {
                ++white;
                EXPECT_GE(x, 8);
                EXPECT_LT(x, 19);
            }
        }
    }
    EXPECT_GT(white, 4);
}

} // namespace vlbadgeiconimagereptests
