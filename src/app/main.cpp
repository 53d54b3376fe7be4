/*
 * Starts the desktop program: installs the configuration start-up retry and creates the data
 * module. Unless an end was requested meanwhile, it then shows the maximized main window, whose
 * first showing runs the login.
 */
#include "app/U_Principal.h"
#include "data/U_Dm_Dados.h"
#include "platform/Application.h"
#include "settings/windows/U_Config_base.h"

int main(int argc, char** argv) {
    platform::Application app(argc, argv);
    app.setApplicationName(QStringLiteral("Velunor"));
    app.setQuitOnLastWindowClosed(false);

    TFrm_Config_base::installAsStartupRetry();
    TDm_Dados dataModule;
    dataModule.DataModuleCreate();
    // An end requested while starting takes effect before any login.
    if (platform::Application::terminated())
        return 0;

    TForm1 mainWindow;
    mainWindow.showMaximized();
    return app.exec();
}
