#pragma once

// The dialog that arranges a toolbar: the items the user may place (the
// delegate's allowed identifiers, in order, with their palette labels and
// images) beside the toolbar's items in order. Items are added, removed and
// moved with buttons; "Use Default Set" puts back the default items; "Done"
// places the arrangement (saved when the toolbar autosaves), Cancel leaves
// the toolbar as it was. An item that does not allow duplicates is placed at
// most once. Main thread.

#include <QtCore/QPointer>
#include <QtWidgets/QDialog>

class QListWidget;
class QPushButton;

namespace platform {

class Toolbar;

class ToolbarCustomizationDialog : public QDialog
{
public:
    explicit ToolbarCustomizationDialog(Toolbar* toolbar, QWidget* parent = nullptr);
    ~ToolbarCustomizationDialog() override;

    QListWidget* paletteList() const { return m_palette; }
    QListWidget* toolbarList() const { return m_current; }
    // The arrangement shown in the dialog.
    QStringList arrangedIdentifiers() const;

    void addSelectedPaletteItem();
    void removeSelectedToolbarItem();
    void moveSelectedToolbarItem(int by);
    void useDefaultSet();

    void done(int result) override;

private:
    void fill(QListWidget* list, const QStringList& identifiers);
    void updateButtons();

    QPointer<Toolbar> m_toolbar;
    QListWidget* m_palette = nullptr;
    QListWidget* m_current = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_up = nullptr;
    QPushButton* m_down = nullptr;
};

} // namespace platform
