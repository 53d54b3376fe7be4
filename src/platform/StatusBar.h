#pragma once

#include <QFrame>
#include <QList>

class QLabel;

namespace platform {

// A status bar of fixed-width panels; the last panel runs to the right edge.
class StatusBar : public QFrame {
    Q_OBJECT
public:
    struct Panel {
        QString text;
        int width = 50;
        bool flat = false;
    };
    StatusBar(QWidget* parent, const QString& name, const QList<Panel>& panels);
    QString panelText(int index) const;
    void setPanelText(int index, const QString& text);
    QLabel* panel(int index) const { return labels_.value(index); }

private:
    QList<QLabel*> labels_;
};

}  // namespace platform
