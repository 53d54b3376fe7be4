#pragma once

#include <QDialog>

class QLabel;

namespace reportengine {

// The small "Report Status" window that shows which page is being generated or printed.
class StatusWindow : public QDialog {
    Q_OBJECT
public:
    explicit StatusWindow(const QString& title, QWidget* parent = nullptr);
    // Shows the line (once per page) and lets the window paint.
    void setText(const QString& text);
    QString text() const;

private:
    QLabel* label_;
};

}  // namespace reportengine
