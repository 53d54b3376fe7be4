#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "platform/Connection.h"
#include "platform/Dataset.h"
#include "reportengine/RvProject.h"
#include "webservice/RestClient.h"

// The session of the logged-in user, shared by every window.
struct TSessao {
    int cod_usuario = -2;  // -2 while nobody is logged in
    int cod_empresa = 0;
    int nivel = 0;  // 1 = administrator
    QString token;
    QString login;  // the logged-in user's login, for the record of operations
    QString host_webservice;
};
extern TSessao Sessao;

namespace reportengine {
class RegisteredConnection;
class ReportSystem;
}  // namespace reportengine

// The one report-project object: created for a report run, released (null) after it.
extern std::unique_ptr<reportengine::RvProject> RvProjeto;

// Builds the insert, update, delete, row-lock, refresh and count statements of a table.
platform::SaveStatements saveStatementsFor(const QString& table, const QStringList& columns,
                                           const QStringList& keyColumns);

// The data module: the connection and the queries and commands every window shares.
class TDm_Dados : public QObject {
    Q_OBJECT
public:
    explicit TDm_Dados(QObject* parent = nullptr);
    ~TDm_Dados() override;

    // Reads the settings, connects, chooses the login query and runs the migrations;
    // offers the database settings window on failure and starts over.
    void DataModuleCreate();
    // What start-up offers when the connection cannot be set up: true when the user saved new
    // database settings and wants another try. The application installs the settings window
    // here, so the data module never includes a window; without it start-up simply ends.
    using DatabaseSettingsHook = std::function<bool()>;
    static void setDatabaseSettingsHook(DatabaseSettingsHook hook);
    void atualiza_banco();
    void executa_comando(const QString& sql);

    // The login statement for a port: 3050 compares the stored password as typed.
    static QString loginSqlForPort(int port, const QString& current);
    static const QString kLoginSql;
    static const QString kLoginSqlPlainPassword;
    static const QString kMigration1;
    static const QString kMigration2;

    platform::Connection* Conexao;
    // The signature poll's own connection: its short time-outs keep a silent server from
    // holding the window, which polls every second.
    platform::Connection* Conexao_Status;
    static constexpr int kPollTimeout = 2;
    platform::Dataset* Qr_Usuario;
    platform::Dataset* Qr_login;
    platform::Dataset* Qr_Empresa;
    platform::Dataset* Qr_Contrato;
    platform::Dataset* QrContrato_Cliente;
    platform::Dataset* Qr_Contrato_status;
    platform::Dataset* Qr_lista_usuario;
    platform::Dataset* Qr_Existe_Login;
    platform::Command* Cmd_Aualiza_Senha;
    platform::Command* Cmd_atualiza;
    platform::Dataset* Qr_Tipo_Contrato;
    platform::Dataset* Qr_Lista_tipo_contrato;
    // The webservice: its address is built from the database server's name at start.
    webservice::RestServer Rest_Server;
    webservice::RestRequest Rest_Login{webservice::RestRequest::login(Rest_Server)};
    webservice::RestRequest Rest_Upload{webservice::RestRequest::upload(Rest_Server)};
    // The report engine every report runs on, and the company's record as projects read it.
    reportengine::ReportSystem* RvSystemMostraRelatorio;
    std::unique_ptr<reportengine::RegisteredConnection> Dv_Empresa;

private:
    enum class PassResult { Done, Retry, Stop };
    PassResult runSetupPass();
    void applySettings();
    void setUpPollConnection();
    void chooseLoginQuery();
    bool offerDatabaseSettings(const QString& errorText);

    void createUserQueries();
    void createCompanyQuery();
    void createContractQueries();
    void createContractTypeQueries();
    void createReportComponents();
};

// The text for a LIKE parameter that matches `text` literally: "%", "_" and "\\" escaped, so a
// typed document number never acts as a wildcard.
QString likeLiteral(const QString& text);

// The one data module of the process.
extern TDm_Dados* Dm_Dados;
