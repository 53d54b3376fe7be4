/*
 * Shows progress in a non-modal dialog with a single centred label. A run calls setText once per
 * step: the first call shows the window, and every call lets it repaint. text() returns the last
 * line set.
 */
#include "reportengine/StatusWindow.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace reportengine {

StatusWindow::StatusWindow(const QString& title, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint) {
    setObjectName(QStringLiteral("ReportStatus"));
    setWindowTitle(title);
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("Lbl_Status"));
    label_->setMinimumWidth(260);
    label_->setAlignment(Qt::AlignCenter);
    layout->addWidget(label_);
    layout->setContentsMargins(24, 18, 24, 18);
}

void StatusWindow::setText(const QString& text) {
    label_->setText(text);
    if (!isVisible())
        show();
    // Let the window paint; user input waits until the run is over.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QString StatusWindow::text() const {
    return label_->text();
}

}  // namespace reportengine
