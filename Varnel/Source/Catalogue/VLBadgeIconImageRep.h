#pragma once

// The grey count badge of a library row (the number of matches of a search
// across all libraries): white bold digits in a grey pill 14 points high,
// 16 points wider than the text (at least 10 points of text). Sizes are in
// points, which are the interface's device-independent pixels.
//
//     VLBadgeIconImageRep badge;
//     badge.setBadgeString(QStringLiteral("7"));   // size() is now 26 x 14
//     row->setBadgeIcon(badge.icon());
//
// The text is measured and drawn in the application's font made bold at
// 13 points, so sizes follow the font the desktop gives. Main thread (fonts
// and text layout); the icon draws on demand at any size it is asked for.

#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QIcon>

class QPainter;

class VLBadgeIconImageRep
{
public:
    // The text's look: font, colour and the spacing added after each character.
    struct TextAttributes
    {
        QFont font;
        QColor color;
        qreal kerning = 0;
    };

    VLBadgeIconImageRep() = default;

    // Width: the text's width (at least 10) plus 16; height 14.
    QSizeF naturalSize() const;
    // Stores the text and takes its natural size.
    void setBadgeString(const QString& badgeString);
    // Draws the pill over (0, 0, size()) and the text in it; answers true.
    bool draw(QPainter& painter) const;
    QString badgeString() const { return m_badgeString; }

    QSizeF size() const { return m_size; }
    void setSize(const QSizeF& size) { m_size = size; }

    // The application's font, bold, 13 points; white; kerning -0.25.
    static TextAttributes badgeDrawingAttributes();
    // The text's rectangle at the origin with those attributes, its width
    // raised to `minimumWidth` when smaller.
    static QRectF rectForNumberStringWithMinimumSize(int minimumWidth, const QString& string);

    // An icon that draws this badge, its one size the badge's.
    QIcon icon() const;

private:
    QString m_badgeString;
    QSizeF m_size;
};
