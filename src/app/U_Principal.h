#pragma once

#include <QMainWindow>

#include "platform/StatusBar.h"

class QAction;
class QMenu;
namespace platform {
class EnterAsTab;
}

// The main window: the menu to every other window, the session's status bars, lock and exit.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);

    QMenuBar* MainMenu1;
    QAction* Config1;
    QAction* ipodeContrato1;
    QAction* RegistroOperacoes1;  // "Registro de Operações", administrators only
    QAction* Cadastro1;
    QAction* Cadastro2;
    QMenu* Relatrio1;
    QAction* PorCliente1;
    QAction* PorCliente2;
    QAction* Bloquear1;
    QAction* Relatrio2;
    platform::StatusBar* StatusBar2;
    platform::StatusBar* StatusBar5;

    // The moment shown as "ATUALIZADO EM:": the program file's last write, or now.
    static QString buildDateText(const QString& programFile);

public slots:
    void FormCreate();
    void FormShow();
    void Config1Click();
    void ipodeContrato1Click();
    void RegistroOperacoes1Click();
    void Cadastro1Click();
    void Cadastro2Click();
    void PorCliente1Click();
    void PorCliente2Click();
    void Bloquear1Click();
    void Relatrio2Click();
    bool FormCloseQuery();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // A window manager that never shows the window must not keep the login away for ever.
    static constexpr int kFirstShowingTries = 200;
    void runFirstShowing(int triesLeft);
    void createMenu();
    void createStatusBars();
    void showLogin(bool atLock = false);
    void applyLevel();
    void readCompany();
    bool shown_ = false;
};
