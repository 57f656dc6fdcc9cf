#include "ZRAppKit/ZRErrorSheetPresenter.h"

#include "Platform/UI/ErrorSheet.h"

#include <QtWidgets/QWidget>

ZRErrorSheetPresenter::ZRErrorSheetPresenter(QWidget* window)
    : m_window(window)
{
}

ZRErrorSheetPresenter::~ZRErrorSheetPresenter() = default;

void ZRErrorSheetPresenter::presentError(const platform::ErrorPtr& error, ChoiceHandler didChoose)
{
    platform::ErrorSheet::begin(error, m_window.data(), std::move(didChoose));
}
