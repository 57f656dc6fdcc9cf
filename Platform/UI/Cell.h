#pragma once

// What draws one value of a table: a text or an image, with a font, an
// alignment, a line-break mode, a control size and an optional formatter.
// Cells are plain objects whose settings a stored column description sets by
// key-value coding ("title", "controlSize", "alignment", "lineBreakMode",
// "enabled", "editable", and the subclasses' own); the font and the formatter
// are set in code. A CellItemDelegate draws a column with its cell.
// Main thread.

#include "Platform/Foundation/Object.h"

#include <QtCore/QString>
#include <QtGui/QFont>

#include <memory>

namespace platform {

class Formatter;

class Cell : public Object
{
    PLATFORM_OBJECT(Cell, Object)

public:
    enum ControlSize { RegularControlSize = 0, SmallControlSize = 1, MiniControlSize = 2 };
    enum LineBreakMode {
        LineBreakByWordWrapping = 0,
        LineBreakByCharWrapping = 1,
        LineBreakByClipping = 2,
        LineBreakByTruncatingHead = 3,
        LineBreakByTruncatingTail = 4,
        LineBreakByTruncatingMiddle = 5,
    };
    enum TextAlignment { LeftTextAlignment = 0, RightTextAlignment = 1, CenterTextAlignment = 2 };

    Cell();
    ~Cell() override;

    // The system font's point size for a control size: 13, 11 or 9.
    static double systemFontSizeForControlSize(int controlSize);

    // The text shown when the cell draws itself (a header's title).
    QString title() const { return m_title; }
    void setTitle(const QString& title);
    // Sets only the size; the font follows when the reader converts it.
    int controlSize() const { return m_controlSize; }
    void setControlSize(int size);
    int alignment() const { return m_alignment; }
    void setAlignment(int alignment);
    // Virtual: a subclass may carry the mode elsewhere (a formatter wrapper).
    virtual int lineBreakMode() const { return m_lineBreakMode; }
    virtual void setLineBreakMode(int mode);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable);

    // The application's font until one is set.
    QFont font() const { return m_font; }
    void setFont(const QFont& font);

    // Turns values into the text shown; null shows values as they are.
    // Virtual: a subclass may keep the formatter users see inside one of its
    // own, which then is the real formatter that draws.
    virtual const std::shared_ptr<Formatter>& formatter() const { return m_formatter; }
    virtual void setFormatter(std::shared_ptr<Formatter> formatter);
    const std::shared_ptr<Formatter>& realFormatter() const { return m_formatter; }

    // The Qt alignment and elision for the settings above.
    Qt::Alignment qtAlignment() const;
    Qt::TextElideMode elideMode() const;

protected:
    void setRealFormatter(std::shared_ptr<Formatter> formatter) { m_formatter = std::move(formatter); }

private:
    QString m_title;
    int m_controlSize = RegularControlSize;
    int m_alignment = LeftTextAlignment;
    int m_lineBreakMode = LineBreakByWordWrapping;
    bool m_enabled = true;
    bool m_editable = false;
    QFont m_font;
    std::shared_ptr<Formatter> m_formatter;
};

} // namespace platform
