#include "Platform/UI/ToolbarCustomizationDialog.h"

#include "Platform/UI/Toolbar.h"
#include "Platform/UI/ToolbarDelegate.h"
#include "Platform/UI/ToolbarItem.h"

#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <memory>

namespace platform {

namespace {

// The item the delegate would place, for its label and image; null when none.
std::unique_ptr<ToolbarItem> customizationSampleItem(Toolbar& toolbar, const QString& identifier)
{
    ToolbarDelegate* delegate = toolbar.delegate();
    ToolbarItem* item = delegate ? delegate->toolbar(toolbar, identifier, false) : nullptr;
    if (!item)
        return nullptr;
    // Only what the dialog shows is kept: the delegate's own item stays its own.
    auto sample = std::make_unique<ToolbarItem>(identifier);
    sample->setText(item->text());
    sample->setPaletteLabel(item->paletteLabel());
    sample->setIcon(item->icon());
    if (!item->parent())
        delete item;
    return sample;
}

} // namespace

ToolbarCustomizationDialog::ToolbarCustomizationDialog(Toolbar* toolbar, QWidget* parent)
    : QDialog(parent)
    , m_toolbar(toolbar)
{
    setWindowTitle(QStringLiteral("Customize Toolbar"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Add the items you use most to the toolbar, in the order you want them."), this));

    auto* lists = new QHBoxLayout;
    auto* paletteColumn = new QVBoxLayout;
    paletteColumn->addWidget(new QLabel(QStringLiteral("Available items:"), this));
    m_palette = new QListWidget(this);
    m_palette->setObjectName(QStringLiteral("paletteList"));
    m_palette->setIconSize(QSize(24, 24));
    paletteColumn->addWidget(m_palette);
    lists->addLayout(paletteColumn, 1);

    auto* buttons = new QVBoxLayout;
    buttons->addStretch();
    m_add = new QPushButton(QStringLiteral("Add \u2192"), this);
    m_remove = new QPushButton(QStringLiteral("\u2190 Remove"), this);
    m_up = new QPushButton(QStringLiteral("Move Up"), this);
    m_down = new QPushButton(QStringLiteral("Move Down"), this);
    for (QPushButton* button : {m_add, m_remove, m_up, m_down}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    lists->addLayout(buttons);

    auto* currentColumn = new QVBoxLayout;
    currentColumn->addWidget(new QLabel(QStringLiteral("Toolbar:"), this));
    m_current = new QListWidget(this);
    m_current->setObjectName(QStringLiteral("toolbarList"));
    m_current->setIconSize(QSize(24, 24));
    currentColumn->addWidget(m_current);
    lists->addLayout(currentColumn, 1);
    layout->addLayout(lists, 1);

    auto* box = new QDialogButtonBox(this);
    QPushButton* defaults = box->addButton(QStringLiteral("Use Default Set"), QDialogButtonBox::ResetRole);
    defaults->setAutoDefault(false);
    box->addButton(QDialogButtonBox::Cancel);
    QPushButton* doneButton = box->addButton(QStringLiteral("Done"), QDialogButtonBox::AcceptRole);
    doneButton->setDefault(true);
    layout->addWidget(box);

    QObject::connect(m_add, &QPushButton::clicked, this, [this] { addSelectedPaletteItem(); });
    QObject::connect(m_remove, &QPushButton::clicked, this, [this] { removeSelectedToolbarItem(); });
    QObject::connect(m_up, &QPushButton::clicked, this, [this] { moveSelectedToolbarItem(-1); });
    QObject::connect(m_down, &QPushButton::clicked, this, [this] { moveSelectedToolbarItem(1); });
    QObject::connect(defaults, &QPushButton::clicked, this, [this] { useDefaultSet(); });
    QObject::connect(box, &QDialogButtonBox::accepted, this, [this] { done(QDialog::Accepted); });
    QObject::connect(box, &QDialogButtonBox::rejected, this, [this] { done(QDialog::Rejected); });
    QObject::connect(m_palette, &QListWidget::currentRowChanged, this, [this] { updateButtons(); });
    QObject::connect(m_current, &QListWidget::currentRowChanged, this, [this] { updateButtons(); });
    QObject::connect(m_palette, &QListWidget::itemDoubleClicked, this, [this] { addSelectedPaletteItem(); });

    if (m_toolbar && m_toolbar->delegate()) {
        fill(m_palette, m_toolbar->delegate()->toolbarAllowedItemIdentifiers(*m_toolbar));
        fill(m_current, m_toolbar->itemIdentifiers());
    }
    resize(560, 380);
    updateButtons();
}

ToolbarCustomizationDialog::~ToolbarCustomizationDialog() = default;

void ToolbarCustomizationDialog::fill(QListWidget* list, const QStringList& identifiers)
{
    list->clear();
    if (!m_toolbar)
        return;
    for (const QString& identifier : identifiers) {
        const auto sample = customizationSampleItem(*m_toolbar, identifier);
        if (!sample)
            continue;
        auto* row = new QListWidgetItem(sample->icon(), sample->paletteLabel(), list);
        row->setData(Qt::UserRole, identifier);
        row->setData(Qt::UserRole + 1, sample->allowsDuplicatesInToolbar());
    }
}

QStringList ToolbarCustomizationDialog::arrangedIdentifiers() const
{
    QStringList identifiers;
    for (int i = 0; i < m_current->count(); ++i)
        identifiers.append(m_current->item(i)->data(Qt::UserRole).toString());
    return identifiers;
}

void ToolbarCustomizationDialog::addSelectedPaletteItem()
{
    QListWidgetItem* chosen = m_palette->currentItem();
    if (!chosen)
        return;
    const QString identifier = chosen->data(Qt::UserRole).toString();
    if (!chosen->data(Qt::UserRole + 1).toBool() && arrangedIdentifiers().contains(identifier))
        return;
    const int at = m_current->currentRow() < 0 ? m_current->count() : m_current->currentRow() + 1;
    auto* row = new QListWidgetItem(chosen->icon(), chosen->text());
    row->setData(Qt::UserRole, identifier);
    row->setData(Qt::UserRole + 1, chosen->data(Qt::UserRole + 1));
    m_current->insertItem(at, row);
    m_current->setCurrentRow(at);
    updateButtons();
}

void ToolbarCustomizationDialog::removeSelectedToolbarItem()
{
    const int row = m_current->currentRow();
    if (row < 0)
        return;
    delete m_current->takeItem(row);
    updateButtons();
}

void ToolbarCustomizationDialog::moveSelectedToolbarItem(int by)
{
    const int row = m_current->currentRow();
    const int to = row + by;
    if (row < 0 || to < 0 || to >= m_current->count())
        return;
    QListWidgetItem* item = m_current->takeItem(row);
    m_current->insertItem(to, item);
    m_current->setCurrentRow(to);
    updateButtons();
}

void ToolbarCustomizationDialog::useDefaultSet()
{
    if (m_toolbar && m_toolbar->delegate())
        fill(m_current, m_toolbar->delegate()->toolbarDefaultItemIdentifiers(*m_toolbar));
    updateButtons();
}

void ToolbarCustomizationDialog::done(int result)
{
    if (result == QDialog::Accepted && m_toolbar)
        m_toolbar->setItemIdentifiers(arrangedIdentifiers());
    QDialog::done(result);
}

void ToolbarCustomizationDialog::updateButtons()
{
    const int row = m_current->currentRow();
    m_add->setEnabled(m_palette->currentItem() != nullptr);
    m_remove->setEnabled(row >= 0);
    m_up->setEnabled(row > 0);
    m_down->setEnabled(row >= 0 && row + 1 < m_current->count());
}

} // namespace platform
