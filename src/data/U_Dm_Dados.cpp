/*
 * Sets up the data module: the main connection and a second one for status polling, and the
 * datasets and commands for users, companies, contracts and contract types, each with its fields
 * and generated save statements. It also creates the report components. At start-up
 * DataModuleCreate repeats a pass that reads the settings file into the main connection, opens it,
 * copies it to the polling connection and picks the login query by port; every pass is followed by
 * the migrations. A failed pass can offer the database settings through a hook and try again.
 * Dm_Dados points at the live instance, and Sessao receives values from the settings.
 */
#include "data/U_Dm_Dados.h"

#include <QDir>
#include <QFileInfo>

#include "data/ContractStatements.h"
#include "data/UserStatements.h"
#include "lgpd/Schema.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "reportengine/DatasetConnection.h"
#include "reportengine/ReportSystem.h"
#include "settings/SettingsFile.h"
#include "webservice/Webservice.h"

using platform::FieldDef;
using platform::FieldType;

// Shared session state; applySettings fills cod_empresa and host_webservice from the settings
// file.
TSessao Sessao;

namespace {
// A function-local static, so the hook exists on first use regardless of static initialisation
// order. It stays empty until setDatabaseSettingsHook is called.
TDm_Dados::DatabaseSettingsHook& databaseSettingsHook() {
    static TDm_Dados::DatabaseSettingsHook hook;
    return hook;
}
}  // namespace

void TDm_Dados::setDatabaseSettingsHook(DatabaseSettingsHook hook) {
    databaseSettingsHook() = std::move(hook);
}
std::unique_ptr<reportengine::RvProject> RvProjeto;
// Set by the constructor and cleared by the destructor, but only if it still points at that
// instance.
TDm_Dados* Dm_Dados = nullptr;

const QString TDm_Dados::kLoginSql = users::sql::Qr_login;
const QString TDm_Dados::kLoginSqlPlainPassword = users::sql::Qr_login_senha_simples;
// Both migrations run at every start through atualiza_banco. executa_comando swallows their
// failures, so a change already applied does not stop start-up.
const QString TDm_Dados::kMigration1 = QStringLiteral(
    "ALTER TABLE `contrato` CHANGE `TIPO_DOCUMENTO` `TIPO_DOCUMENTO` ENUM('CPF','REGISTRO "
    "GERAL','CARTÃO NACIONAL DO SUS','CERTIDÃO DE NASCIMENTO') CHARACTER SET utf8 COLLATE "
    "utf8_general_ci NULL DEFAULT 'CPF'");
const QString TDm_Dados::kMigration2 = QStringLiteral(
    "ALTER TABLE `empresa` ADD `ASSINATURA_EMPRESA` TEXT NULL AFTER `MODELO_CONTRATO`;");

namespace {

// Field builders: each starts from a default FieldDef and sets only what its parameters name.
FieldDef integer(const QString& name, bool required = false, bool autoInc = false) {
    FieldDef d;
    d.name = name;
    d.type = FieldType::Integer;
    d.required = required;
    d.autoIncrement = autoInc;
    return d;
}

FieldDef text(const QString& name, int size, const QString& mask = QString(),
              FieldType type = FieldType::Text) {
    FieldDef d;
    d.name = name;
    d.type = type;
    d.size = size;
    d.editMask = mask;
    return d;
}

FieldDef typed(const QString& name, FieldType type, const QString& mask = QString()) {
    FieldDef d;
    d.name = name;
    d.type = type;
    d.editMask = mask;
    return d;
}

// Marked read-only; used for the status columns of the list datasets.
FieldDef readOnlyText(const QString& name, int size, bool required = false) {
    FieldDef d = text(name, size);
    d.readOnly = true;
    d.required = required;
    return d;
}

// Column lists for saveStatementsFor. Their order sets the column and marker order of INSERT and
// the SET list of UPDATE.
const QStringList kUsuarioColumns = {QStringLiteral("COD_USUARIO"), QStringLiteral("COD_EMPRESA"),
                                     QStringLiteral("LOGIN"),       QStringLiteral("SENHA"),
                                     QStringLiteral("NOME"),        QStringLiteral("SITUACAO"),
                                     QStringLiteral("TELEFONE"),    QStringLiteral("NIVEL")};

const QStringList kContratoColumns = {QStringLiteral("COD_CONTRATO"),
                                      QStringLiteral("COD_EMPRESA"),
                                      QStringLiteral("COD_USUARIO"),
                                      QStringLiteral("COD_DISPOSITIVO"),
                                      QStringLiteral("DATA"),
                                      QStringLiteral("HORA"),
                                      QStringLiteral("NOME_CONTRATO"),
                                      QStringLiteral("CPF"),
                                      QStringLiteral("TIPO_DOCUMENTO"),
                                      QStringLiteral("DATA_NASCIMENTO"),
                                      QStringLiteral("CIDADE"),
                                      QStringLiteral("TELEFONE"),
                                      QStringLiteral("EMAIL"),
                                      QStringLiteral("ESTADO"),
                                      QStringLiteral("NOME_RESPONSAVEL"),
                                      QStringLiteral("CPF_RESPONSAVEL"),
                                      QStringLiteral("TIPO_CONTRATO"),
                                      QStringLiteral("NUMERO_GERENCIAMENTO"),
                                      QStringLiteral("PROTOCOLO"),
                                      QStringLiteral("ASSINATURA"),
                                      QStringLiteral("DATA_HORA_ASSINATURA"),
                                      QStringLiteral("LOCAL_ARQUIVO")};

// The 22 contract fields; masks only where the contract window enters the value.
void addContractFields(platform::Dataset* q, bool withMasks) {
    // Without masks the fields carry no edit mask. withMasks also makes COD_EMPRESA and
    // COD_USUARIO required, so only Qr_Contrato insists on them.
    const auto mask = [withMasks](const char* m) {
        return withMasks ? QString::fromLatin1(m) : QString();
    };
    q->addFields({
        integer(QStringLiteral("COD_CONTRATO"), false, true),
        integer(QStringLiteral("COD_EMPRESA"), withMasks),
        integer(QStringLiteral("COD_USUARIO"), withMasks),
        integer(QStringLiteral("COD_DISPOSITIVO")),
        typed(QStringLiteral("DATA"), FieldType::Date, mask("00/00/0000")),
        typed(QStringLiteral("HORA"), FieldType::Time, mask("00:00:00")),
        text(QStringLiteral("NOME_CONTRATO"), 50),
        text(QStringLiteral("CPF"), 20, mask("000.000.000-00"), FieldType::FixedText),
        typed(QStringLiteral("DATA_NASCIMENTO"), FieldType::Date, mask("00/00/0000")),
        text(QStringLiteral("CIDADE"), 40),
        text(QStringLiteral("TELEFONE"), 20, mask("(00)0 0000-0000")),
        text(QStringLiteral("EMAIL"), 50),
        text(QStringLiteral("ESTADO"), 2),
        text(QStringLiteral("NOME_RESPONSAVEL"), 80),
        text(QStringLiteral("CPF_RESPONSAVEL"), 20, mask("000.000.000-00")),
        text(QStringLiteral("NUMERO_GERENCIAMENTO"), 30),
        text(QStringLiteral("PROTOCOLO"), 15),
        typed(QStringLiteral("ASSINATURA"), FieldType::Memo),
        typed(QStringLiteral("DATA_HORA_ASSINATURA"), FieldType::DateTime),
        typed(QStringLiteral("LOCAL_ARQUIVO"), FieldType::Memo),
        integer(QStringLiteral("TIPO_CONTRATO")),
        text(QStringLiteral("TIPO_DOCUMENTO"), 22, QString(), FieldType::FixedText),
    });
}

QString joined(const QStringList& items, const QString& separator) {
    return items.join(separator);
}

}  // namespace

// Puts a backslash before %, _ and the backslash itself, so typed text matches literally in LIKE:
// a_b% becomes a\_b\%. This relies on backslash being the LIKE escape character, which is MySQL's
// default.
QString likeLiteral(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return escaped;
}

// Each column is bound as :NAME. UPDATE, DELETE and the row lock find the row by the key's old
// values (:Old_KEY), so an edit that changes a key still reaches the stored row; refresh reads the
// row back by the new key values. For table t, columns A and B, and key A, this gives UPDATE t SET
// A = :A, B = :B WHERE A = :Old_A.
platform::SaveStatements saveStatementsFor(const QString& table, const QStringList& columns,
                                           const QStringList& keyColumns) {
    QStringList markers, assignments, oldKeys, newKeys;
    for (const QString& c : columns) {
        markers << QLatin1Char(':') + c;
        assignments << QStringLiteral("%1 = :%1").arg(c);
    }
    for (const QString& k : keyColumns) {
        oldKeys << QStringLiteral("%1 = :Old_%1").arg(k);
        newKeys << QStringLiteral("%1 = :%1").arg(k);
    }
    const QString byOldKey = QStringLiteral("WHERE\n  ") + joined(oldKeys, QStringLiteral(" AND "));
    platform::SaveStatements s;
    s.insertSql = QStringLiteral("INSERT INTO %1\n  (%2)\nVALUES\n  (%3)")
                      .arg(table, joined(columns, QStringLiteral(", ")),
                           joined(markers, QStringLiteral(", ")));
    s.updateSql = QStringLiteral("UPDATE %1\nSET\n  %2\n%3")
                      .arg(table, joined(assignments, QStringLiteral(", ")), byOldKey);
    s.deleteSql = QStringLiteral("DELETE FROM %1\n%2").arg(table, byOldKey);
    // FOR UPDATE holds the row lock until the surrounding transaction ends.
    s.lockSql = QStringLiteral("SELECT * FROM %1\n%2\nFOR UPDATE").arg(table, byOldKey);
    s.refreshSql = QStringLiteral("SELECT %1 FROM %2\nWHERE\n  %3")
                       .arg(joined(columns, QStringLiteral(", ")), table,
                            joined(newKeys, QStringLiteral(" AND ")));
    s.recordCountSql = QStringLiteral("SELECT COUNT(*) FROM %1").arg(table);
    return s;
}

// These values are defaults; applySettings replaces every connection value it reads from the
// settings file.
TDm_Dados::TDm_Dados(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("Dm_Dados"));
    Conexao = new platform::Connection(this, QStringLiteral("Conexao"));
    Conexao->providerName = QStringLiteral("MySQL");
    Conexao->server = QStringLiteral("localhost");
    Conexao->port = 3366;
    Conexao->database = QStringLiteral("contrato_lgpd");
    Conexao->userName = QStringLiteral("lgpd");
    // A second connection for Qr_Contrato_status, configured later by setUpPollConnection.
    Conexao_Status = new platform::Connection(this, QStringLiteral("Conexao_Status"));
    createUserQueries();
    createCompanyQuery();
    createContractQueries();
    createContractTypeQueries();
    // Must follow createCompanyQuery, because it hands Qr_Empresa to the report engine as
    // Dv_Empresa.
    createReportComponents();
    // Published last, once every member exists.
    Dm_Dados = this;
}

TDm_Dados::~TDm_Dados() {
    if (Dm_Dados == this)
        Dm_Dados = nullptr;
}

void TDm_Dados::createReportComponents() {
    RvSystemMostraRelatorio = new reportengine::ReportSystem(this);
    RvSystemMostraRelatorio->setObjectName(QStringLiteral("RvSystemMostraRelatorio"));
    Dv_Empresa = std::make_unique<reportengine::RegisteredConnection>(QStringLiteral("Dv_Empresa"),
                                                                      Qr_Empresa);
}

void TDm_Dados::createUserQueries() {
    // Shared by Qr_Usuario and Qr_Existe_Login; the latter adjusts its own copies.
    const QList<FieldDef> userFields = {
        integer(QStringLiteral("COD_USUARIO"), false, true),
        integer(QStringLiteral("COD_EMPRESA"), true),
        text(QStringLiteral("LOGIN"), 20, QStringLiteral("000.000.000-00")),
        text(QStringLiteral("SENHA"), 50),
        text(QStringLiteral("NOME"), 50),
        integer(QStringLiteral("SITUACAO")),
        text(QStringLiteral("TELEFONE"), 50, QStringLiteral("(00) 9 9999-9999")),
        integer(QStringLiteral("NIVEL")),
    };
    Qr_Usuario = new platform::Dataset(Conexao, this, QStringLiteral("Qr_Usuario"));
    Qr_Usuario->setSql(users::sql::Qr_Usuario);
    for (const FieldDef& d : userFields)
        Qr_Usuario->addField(d);
    // The key is COD_USUARIO together with COD_EMPRESA, so updates and deletes also match the
    // company.
    Qr_Usuario->setSaveStatements(
        saveStatementsFor(QStringLiteral("usuario"), kUsuarioColumns,
                          {QStringLiteral("COD_USUARIO"), QStringLiteral("COD_EMPRESA")}));

    Qr_login = new platform::Dataset(Conexao, this, QStringLiteral("Qr_login"));
    // A starting text only; chooseLoginQuery may replace it once the port is known.
    Qr_login->setSql(kLoginSql);
    Qr_login->addFields({integer(QStringLiteral("COD_USUARIO"), true),
                         integer(QStringLiteral("COD_EMPRESA"), true),
                         text(QStringLiteral("LOGIN"), 20), text(QStringLiteral("SENHA"), 50),
                         text(QStringLiteral("NOME"), 50), integer(QStringLiteral("SITUACAO")),
                         text(QStringLiteral("TELEFONE"), 50), integer(QStringLiteral("NIVEL"))});

    Qr_lista_usuario = new platform::Dataset(Conexao, this, QStringLiteral("Qr_lista_usuario"));
    Qr_lista_usuario->setSql(users::sql::Qr_lista_usuario);
    Qr_lista_usuario->addFields(
        {integer(QStringLiteral("COD_USUARIO")), integer(QStringLiteral("COD_EMPRESA"), true),
         text(QStringLiteral("LOGIN"), 20), text(QStringLiteral("SENHA"), 50),
         text(QStringLiteral("NOME"), 50), integer(QStringLiteral("SITUACAO")),
         text(QStringLiteral("TELEFONE"), 50), readOnlyText(QStringLiteral("status"), 7)});

    Qr_Existe_Login = new platform::Dataset(Conexao, this, QStringLiteral("Qr_Existe_Login"));
    Qr_Existe_Login->setSql(users::sql::Qr_Existe_Login);
    // Copies by value, so Qr_Usuario's definitions keep their flags. Here COD_USUARIO becomes
    // required and TELEFONE loses its mask.
    for (FieldDef d : userFields) {
        if (d.name == QLatin1String("COD_USUARIO"))
            d.required = true;
        if (d.name == QLatin1String("TELEFONE"))
            d.editMask.clear();
        Qr_Existe_Login->addField(d);
    }

    Cmd_Aualiza_Senha = new platform::Command(Conexao, this, QStringLiteral("Cmd_Aualiza_Senha"));
    Cmd_Aualiza_Senha->setSql(users::sql::Cmd_Aualiza_Senha);
    // executa_comando replaces this command's text for each migration statement.
    Cmd_atualiza = new platform::Command(Conexao, this, QStringLiteral("Cmd_atualiza"));
    Cmd_atualiza->setSql(users::sql::Cmd_Aualiza_Senha);
}

void TDm_Dados::createCompanyQuery() {
    Qr_Empresa = new platform::Dataset(Conexao, this, QStringLiteral("Qr_Empresa"));
    Qr_Empresa->setSql(users::sql::Qr_Empresa);
    Qr_Empresa->addFields({integer(QStringLiteral("COD_EMPRESA"), true, true),
                           text(QStringLiteral("NOME"), 100),
                           text(QStringLiteral("CNPJ"), 20, QStringLiteral("00.000.000/0000-00")),
                           typed(QStringLiteral("MODELO_CONTRATO"), FieldType::Memo),
                           typed(QStringLiteral("ASSINATURA_EMPRESA"), FieldType::Memo)});
    Qr_Empresa->setSaveStatements(saveStatementsFor(
        QStringLiteral("empresa"),
        {QStringLiteral("COD_EMPRESA"), QStringLiteral("NOME"), QStringLiteral("CNPJ"),
         QStringLiteral("MODELO_CONTRATO"), QStringLiteral("ASSINATURA_EMPRESA")},
        {QStringLiteral("COD_EMPRESA")}));
}

void TDm_Dados::createContractQueries() {
    Qr_Contrato = new platform::Dataset(Conexao, this, QStringLiteral("Qr_Contrato"));
    Qr_Contrato->setSql(contracts::sql::Qr_Contrato);
    addContractFields(Qr_Contrato, true);
    Qr_Contrato->setSaveStatements(saveStatementsFor(QStringLiteral("contrato"), kContratoColumns,
                                                     {QStringLiteral("COD_CONTRATO")}));
    Qr_Contrato->setFetchRows(10000);

    QrContrato_Cliente = new platform::Dataset(Conexao, this, QStringLiteral("QrContrato_Cliente"));
    QrContrato_Cliente->setSql(contracts::sql::QrContrato_Cliente);
    addContractFields(QrContrato_Cliente, false);

    // Runs on the separate polling connection, whose timeouts are capped, so status reads do not
    // wait behind work on Conexao.
    Qr_Contrato_status =
        new platform::Dataset(Conexao_Status, this, QStringLiteral("Qr_Contrato_status"));
    Qr_Contrato_status->setSql(contracts::sql::Qr_Contrato_status);
    Qr_Contrato_status->addFields(
        {readOnlyText(QStringLiteral("status"), 21, true),
         typed(QStringLiteral("LOCAL_ARQUIVO"), FieldType::Memo),
         typed(QStringLiteral("DATA_HORA_ASSINATURA"), FieldType::DateTime)});
    Qr_Contrato_status->setFetchRows(10000);
}

void TDm_Dados::createContractTypeQueries() {
    const QStringList columns = {QStringLiteral("COD_TIPO_CONTRATO"), QStringLiteral("NOME"),
                                 QStringLiteral("SITUACAO")};
    // One set of save statements serves both type datasets, which write the same table with the
    // same key.
    const platform::SaveStatements save = saveStatementsFor(
        QStringLiteral("tipo_contrato"), columns, {QStringLiteral("COD_TIPO_CONTRATO")});

    Qr_Tipo_Contrato = new platform::Dataset(Conexao, this, QStringLiteral("Qr_Tipo_Contrato"));
    Qr_Tipo_Contrato->setSql(contracts::sql::Qr_Tipo_Contrato);
    Qr_Tipo_Contrato->addFields({integer(QStringLiteral("COD_TIPO_CONTRATO"), false, true),
                                 text(QStringLiteral("NOME"), 50),
                                 integer(QStringLiteral("SITUACAO"))});
    Qr_Tipo_Contrato->setSaveStatements(save);
    Qr_Tipo_Contrato->setFetchRows(10000);

    Qr_Lista_tipo_contrato =
        new platform::Dataset(Conexao, this, QStringLiteral("Qr_Lista_tipo_contrato"));
    Qr_Lista_tipo_contrato->setSql(contracts::sql::Qr_Lista_tipo_contrato);
    Qr_Lista_tipo_contrato->addFields({integer(QStringLiteral("COD_TIPO_CONTRATO"), false, true),
                                       text(QStringLiteral("NOME"), 50),
                                       integer(QStringLiteral("SITUACAO")),
                                       readOnlyText(QStringLiteral("status"), 7)});
    Qr_Lista_tipo_contrato->setSaveStatements(save);
    Qr_Lista_tipo_contrato->setFetchRows(10000);
}

// ---------------------------------------------------------------- start-up

void TDm_Dados::DataModuleCreate() {
    // atualiza_banco runs after every pass, whatever the pass returned, and its failures are
    // swallowed. Only Retry starts another pass.
    for (;;) {
        const PassResult result = runSetupPass();
        atualiza_banco();
        if (result != PassResult::Retry)
            return;
    }
}

TDm_Dados::PassResult TDm_Dados::runSetupPass() {
    // Start-up stops when requireSettingsFile reports false, since the connection values come from
    // that file.
    if (!settings::requireSettingsFile(settings::settingsPath()))
        return PassResult::Stop;
    try {
        applySettings();
    } catch (const platform::FileError& e) {
        // Nothing in the settings window can mend a file that cannot be read.
        platform::Dialogs::message(e.text());
        platform::Application::terminate();
        return PassResult::Stop;
    } catch (const platform::Error& e) {
        return offerDatabaseSettings(e.text()) ? PassResult::Retry : PassResult::Stop;
    }
    try {
        // The order matters: the polling connection copies Conexao's settings, and the login query
        // depends on its port.
        Conexao->open();
        setUpPollConnection();
        chooseLoginQuery();
        return PassResult::Done;
    } catch (const platform::Error& e) {
        return offerDatabaseSettings(e.text()) ? PassResult::Retry : PassResult::Stop;
    }
}

void TDm_Dados::applySettings() {
    // Closed first, so the new values take effect at the next open.
    Conexao->close();
    settings::SettingsFile file(settings::settingsPath());
    file.readOnce();
    Conexao->providerName = file.readText(settings::Driver);
    Conexao->server = file.readScrambled(settings::Server);
    // The webservice address is derived from the database server just read.
    Rest_Server.setBaseUrl(webservice::webserviceBaseUrl(Conexao->server));
    Conexao->userName = file.readScrambled(settings::User);
    Conexao->password = file.readScrambled(settings::Password);
    Conexao->database = file.readScrambled(settings::Base);
    Conexao->port = file.readInteger(settings::Port, settings::DefaultPort);
    Conexao->connectTimeout =
        file.readInteger(settings::ConnectTimeout, settings::DefaultConnectTimeout);
    Conexao->readTimeout = file.readInteger(settings::ReadTimeout, settings::DefaultReadTimeout);
    Conexao->writeTimeout = file.readInteger(settings::WriteTimeout, settings::DefaultWriteTimeout);
    Sessao.cod_empresa = file.readInteger(settings::Codigo, settings::DefaultCodigo);
    Sessao.host_webservice = file.readText(settings::WebserviceHost);
}

void TDm_Dados::setUpPollConnection() {
    Conexao_Status->close();
    Conexao_Status->providerName = Conexao->providerName;
    Conexao_Status->server = Conexao->server;
    Conexao_Status->port = Conexao->port;
    Conexao_Status->database = Conexao->database;
    Conexao_Status->userName = Conexao->userName;
    Conexao_Status->password = Conexao->password;
    // Each timeout is the smaller of kPollTimeout and the main connection's. If kPollTimeout were
    // 5 and readTimeout 30, polling reads would time out at 5.
    Conexao_Status->connectTimeout = qMin(kPollTimeout, Conexao->connectTimeout);
    Conexao_Status->readTimeout = qMin(kPollTimeout, Conexao->readTimeout);
    Conexao_Status->writeTimeout = qMin(kPollTimeout, Conexao->writeTimeout);
    Conexao_Status->openOnFirstUse();
}

// Port 3306 selects kLoginSql and 3050 the plain-password variant. Any other port keeps the
// current text, which starts as kLoginSql from createUserQueries.
QString TDm_Dados::loginSqlForPort(int port, const QString& current) {
    if (port == 3306)
        return kLoginSql;
    if (port == 3050)
        return kLoginSqlPlainPassword;
    return current;
}

void TDm_Dados::chooseLoginQuery() {
    Qr_login->setSql(loginSqlForPort(Conexao->port, Qr_login->sql()));
}

// Returns true only when a hook is set and it reports success. Otherwise it terminates the
// application and returns false, so the caller stops.
bool TDm_Dados::offerDatabaseSettings(const QString& errorText) {
    platform::Dialogs::message(QStringLiteral("Erro ao configurar banco: ") + errorText +
                               QStringLiteral("\nFavor entrar em contato com o Suporte!"));
    const DatabaseSettingsHook& offer = databaseSettingsHook();
    if (offer && offer())
        return true;
    platform::Application::terminate();
    return false;
}

void TDm_Dados::atualiza_banco() {
    // An ALTER waits for every open transaction on its table, and everything queued behind it
    // waits too: give up after a moment instead, the migration is tried again at the next start.
    executa_comando(QStringLiteral("SET @velunor_lock_wait = @@SESSION.lock_wait_timeout"));
    // User variables and SESSION settings belong to one connection, so the save and restore work
    // only because every statement goes through Cmd_atualiza on Conexao.
    executa_comando(QStringLiteral("SET SESSION lock_wait_timeout = 1"));
    executa_comando(kMigration1);
    executa_comando(kMigration2);
    // The lgpd statements run at every start as well, under the same short lock wait.
    for (const QString& statement : lgpd::schemaStatements())
        executa_comando(statement);
    // Restores the value saved at the start, so later work on Conexao waits for locks as before.
    executa_comando(QStringLiteral("SET SESSION lock_wait_timeout = @velunor_lock_wait"));
}

// Catches every std::exception, so one failed statement never stops the sequence and the next one
// still runs.
void TDm_Dados::executa_comando(const QString& sql) {
    try {
        Cmd_atualiza->setSql(sql);
        Cmd_atualiza->execute();
    } catch (const std::exception&) {
        // Migrations that do not apply (already done, no permission) are expected.
    }
}
