#pragma once

// The header bar's title: one line of white text, centred, cut in the middle
// ("…") when it is wider than the field, with a faint shadow one point
// below it. Line breaks in the title are shown as spaces. The text is the
// label's text, so the label's "value" binding sets it. Main thread only.

#include <QtWidgets/QLabel>

class VLHeaderTitleField : public QLabel
{
public:
    explicit VLHeaderTitleField(QWidget* parent = nullptr);
    ~VLHeaderTitleField() override;

    // The title as drawn on one line, before it is cut.
    QString singleLineText() const;
    // What is drawn in the field's present width.
    QString displayedText() const;
    // The width of the whole title on one line.
    double textWidth() const;
    // The height of one line of text.
    int lineHeight() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
