#pragma once

// The error presenter of a window: presents an error as an error sheet on
// it (application-modally when there is no window) and hands the chosen
// recovery option to zr_presentError(), which does the recovering. The sheet
// outlives the presenter; the window is not owned. Main thread.

#include "ZRFoundation/ZRErrorPresenter.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class ZRErrorSheetPresenter : public ZRErrorPresenter
{
public:
    explicit ZRErrorSheetPresenter(QWidget* window);
    ~ZRErrorSheetPresenter() override;

    QWidget* window() const { return m_window.data(); }

    void presentError(const platform::ErrorPtr& error, ChoiceHandler didChoose) override;

private:
    QPointer<QWidget> m_window;
};
