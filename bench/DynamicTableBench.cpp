// Scrolling a table of 100,000 library rows page by page, as the library
// list scrolls: each step moves the view one page, refreshes the rows'
// widgets and repaints the viewport (image-and-text cells, names cut in the
// middle). The delegate hosts a spinner widget in every tenth row, made when
// its row becomes visible; the baseline is the same table whose delegate
// hosts no widgets. Goal: 2 ms or less per step. The counters give the
// widgets made per step and the rows seen per step.

#include "BenchApplicationMain.h"
#include "ZRAppKit/ATDynamicTableView.h"
#include "ZRAppKit/ATDynamicTableViewDelegate.h"
#include "ZRAppKit/ZRCellItemDelegate.h"
#include "ZRAppKit/ZRImageTextCell.h"
#include "ZRAppKit/ZRSpinningProgressIndicator.h"

#include "Platform/Foundation/Value.h"
#include "Platform/UI/TableViewColumn.h"

#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTableView>

#include <benchmark/benchmark.h>

#include <map>

namespace dynamictablebench {

constexpr int RowCount = 100000;

class EveryTenthRow : public ATDynamicTableViewDelegate
{
public:
    using ATDynamicTableViewDelegate::dynamicTableView;

    explicit EveryTenthRow(bool hostsWidgets) : m_hostsWidgets(hostsWidgets) {}

    std::optional<QWidget*> dynamicTableView(ATDynamicTableView& table, int row) override
    {
        if (!m_hostsWidgets)
            return std::nullopt;
        if (row % 10 != 0)
            return nullptr;
        QPointer<QWidget>& widget = m_widgets[row];
        if (!widget) {
            widget = new ZRSpinningProgressIndicator;
            ++made;
        }
        const QRect rowRect = table.rectOfRow(row);
        widget->setGeometry(rowRect.right() - 17, rowRect.top() + 1, 16, 16);
        return widget.data();
    }

    long made = 0;

private:
    bool m_hostsWidgets;
    std::map<int, QPointer<QWidget>> m_widgets;
};

void scrollPageByPage(benchmark::State& state, bool hostsWidgets)
{
    EveryTenthRow delegate(hostsWidgets);
    ATDynamicTableView table;
    auto cell = std::make_shared<ZRImageTextCell>();
    QImage icon(16, 16, QImage::Format_ARGB32_Premultiplied);
    icon.fill(QColor(70, 120, 200));
    cell->setImage(icon);
    auto column = std::make_shared<platform::TableViewColumn>(QStringLiteral("name"));
    column->setWidth(260);
    column->setDataCell(std::make_unique<ZRCellItemDelegate>(cell));
    table.addTableColumn(column);
    table.setDataSource([] { return RowCount; }, [](int row, const platform::TableViewColumn&) {
        return platform::Value(QStringLiteral("Family Photos from the Summer of %1 at the Lake").arg(row));
    });
    table.setDelegate(&delegate);
    auto* view = static_cast<QTableView*>(table.view());
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(20);
    view->resize(280, 400);
    view->show();
    QCoreApplication::processEvents();
    QScrollBar* bar = view->verticalScrollBar();

    long steps = 0;
    long rowsSeen = 0;
    for (auto _ : state) {
        if (bar->value() >= bar->maximum()) {
            state.PauseTiming();
            bar->setValue(0);
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        view->viewport()->repaint();
        rowsSeen += static_cast<long>(table.visibleRows().length);
        ++steps;
    }
    state.counters["widgetsPerStep"] = benchmark::Counter(static_cast<double>(delegate.made) / steps);
    state.counters["rowsPerStep"] = benchmark::Counter(static_cast<double>(rowsSeen) / steps);
    table.setDelegate(nullptr);
}

void BM_PlainRowsScrollPage(benchmark::State& state)
{
    scrollPageByPage(state, false);
}
BENCHMARK(BM_PlainRowsScrollPage)->Unit(benchmark::kMicrosecond);

void BM_WidgetEveryTenthRowScrollPage(benchmark::State& state)
{
    scrollPageByPage(state, true);
}
BENCHMARK(BM_WidgetEveryTenthRowScrollPage)->Unit(benchmark::kMicrosecond);

} // namespace dynamictablebench

int main(int argc, char** argv)
{
    return benchmain::runWithApplication<QApplication>(argc, argv);
}
