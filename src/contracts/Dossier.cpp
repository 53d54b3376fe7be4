/*
 * Builds the data subject's dossier for one document number and runs it on the report engine.
 * collectDossier queries the company's contracts in which the number is the client and those in
 * which it is the guardian. It turns each row into a Contrato, whose signature evidence is parsed
 * from ASSINATURA as JSON. A Builder then writes the sections into two in-memory connections: one
 * row per section, and one row per printed line tagged with its section. Counters filled while the
 * sections are written become report parameters. emiteDossie writes the operation record first,
 * then collects the data, registers both connections, sets the parameters and shows the report.
 */
#include "contracts/Dossier.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <map>
#include <optional>

#include "common/U_Classe_Cadastro.h"
#include "data/DossierStatements.h"
#include "data/OperationLog.h"
#include "data/U_Dm_Dados.h"
#include "lgpd/OperationRecord.h"
#include "platform/Clock.h"
#include "platform/Connection.h"
#include "platform/Dataset.h"
#include "reportengine/RvProject.h"

namespace contracts {

namespace {

// Numbered from 1 in print order; the int values fill SECAO, which joins each line to its section.
enum Secao { DadosPessoais = 1, ContratosTitular, ContratosResponsavel, Revogacoes, Documentos };

// What fits on one line of the project's value column and of its table cells.
constexpr int kValorChars = 72;
constexpr int kCelulaChars = 30;
constexpr int kProtocolosPorLinha = 3;

// Shared by the signing status and the UTC evidence times.
const QString kDataHora = QStringLiteral("dd/MM/yyyy HH:mm:ss");

struct Revogacao {
    QDateTime quando;
    QString canal;
    QString motivo;
    QString usuario;  // empty when the client revoked online
    // Set from COD_USUARIO_REVOGACAO being non-null, whether or not the user name text is empty.
    bool porUsuario = false;
};

struct Contrato {
    QString protocolo;
    QDate data;
    QTime hora;
    QString nomeTipo;
    QString usuario;
    QString numeroDocumento;
    QString assinatura;
    // Text that does not parse as a JSON object leaves this as an empty object.
    QJsonObject evidencia;  // the signature service's record, when ASSINATURA holds one
    QDateTime assinadoEm;
    QString localArquivo;
    std::optional<Revogacao> revogacao;
    // Personal data as stored in the row, by column.
    QHash<QString, QString> dados;
};

// The personal columns of a contract and how the dossier names them.
struct Coluna {
    const char* nome;
    const char* rotulo;
};
// Every Contrato stores these columns in dados, and the personal-data table lists them in this
// order.
const Coluna kColunasTitular[] = {
    {"NOME_CONTRATO", "Nome"},
    {"TIPO_DOCUMENTO", "Tipo de documento"},
    {"CPF", "Documento"},
    {"DATA_NASCIMENTO", "Data de nascimento"},
    {"TELEFONE", "Telefone"},
    {"EMAIL", "E-mail"},
    {"CIDADE", "Cidade"},
    {"ESTADO", "Estado"},
    {"NOME_RESPONSAVEL", "Nome do responsável"},
    {"CPF_RESPONSAVEL", "CPF do responsável"},
};
// Applied only to the contracts in which the number is the guardian.
const Coluna kColunasResponsavel[] = {
    {"NOME_RESPONSAVEL", "Nome (como responsável)"},
    {"CPF_RESPONSAVEL", "CPF (como responsável)"},
};

// The columns of a result by name, looked up once rather than for every row.
class Columns {
public:
    // Names are stored upper-cased and looked up with the constant's spelling as is, so column
    // constants must be upper case; an unknown name passes index -1 to valueAt.
    explicit Columns(const platform::Dataset& ds) : ds_(ds) {
        for (int i = 0; i < ds.fieldCount(); ++i)
            index_.insert(ds.field(i).name().toUpper(), i);
    }
    QVariant value(int row, const char* column) const {
        return ds_.valueAt(row, index_.value(QLatin1String(column), -1));
    }
    // Null becomes empty text, a date is formatted dd/MM/yyyy, and anything else is converted and
    // trimmed. Empty text later counts as absent, so a blank stored value is neither listed nor
    // counted.
    QString text(int row, const char* column) const {
        const QVariant v = value(row, column);
        if (v.isNull())
            return {};
        if (v.typeId() == QMetaType::QDate)
            return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
        return v.toString().trimmed();
    }

private:
    const platform::Dataset& ds_;
    QHash<QString, int> index_;
};

QList<Contrato> readContracts(const platform::Dataset& ds) {
    const Columns col(ds);
    const auto text = [&](int row, const char* column) { return col.text(row, column); };
    const auto value = [&](int row, const char* column) { return col.value(row, column); };
    QList<Contrato> list;
    for (int row = 0; row < ds.recordCount(); ++row) {
        Contrato c;
        c.protocolo = text(row, "PROTOCOLO");
        c.data = value(row, "DATA").toDate();
        c.hora = value(row, "HORA").toTime();
        c.nomeTipo = text(row, "NOME_TIPO");
        c.usuario = text(row, "NOME_USUARIO");
        c.numeroDocumento = text(row, "NUMERO_GERENCIAMENTO");
        const QVariant assinatura = value(row, "ASSINATURA");
        // Only a null ASSINATURA means unsigned. A non-null but empty one becomes a single blank,
        // so situacao and addEvidence still treat the contract as signed, while the parse below
        // yields an empty object.
        c.assinatura = assinatura.isNull() ? QString() : assinatura.toString();
        if (!assinatura.isNull() && c.assinatura.isEmpty())
            c.assinatura = QStringLiteral(" ");  // signed, with an empty text
        c.evidencia = QJsonDocument::fromJson(c.assinatura.toUtf8()).object();
        c.assinadoEm = value(row, "DATA_HORA_ASSINATURA").toDateTime();
        c.localArquivo = text(row, "LOCAL_ARQUIVO");
        const QVariant revogadoEm = value(row, "REVOGADO_EM");
        if (!revogadoEm.isNull()) {
            // A revocation exists only when REVOGADO_EM is non-null; its other columns are taken
            // as found, even if empty.
            c.revogacao = Revogacao{revogadoEm.toDateTime(), text(row, "CANAL_REVOGACAO"),
                                    text(row, "MOTIVO_REVOGACAO"), text(row, "USUARIO_REVOGACAO"),
                                    !value(row, "COD_USUARIO_REVOGACAO").isNull()};
        }
        // Guardian rows read the same columns, which is where NOME_RESPONSAVEL and CPF_RESPONSAVEL
        // for kColunasResponsavel come from.
        for (const Coluna& coluna : kColunasTitular)
            c.dados.insert(QString::fromLatin1(coluna.nome), text(row, coluna.nome));
        list.append(c);
    }
    return list;
}

// The statement must take COD_EMPRESA and CPF parameters; rows are kept in the order it returns
// them.
QList<Contrato> query(platform::Connection& connection, const QString& sql, int codEmpresa,
                      const QString& cpf) {
    platform::Dataset ds(&connection, nullptr, QStringLiteral("Qr_Dossie"));
    ds.setSql(sql);
    ds.paramByName(QStringLiteral("COD_EMPRESA")).setAsInteger(codEmpresa);
    ds.paramByName(QStringLiteral("CPF")).setAsString(cpf);
    ds.open();
    return readContracts(ds);
}

// Splits a text into lines of at most `width` characters, at blanks or slashes where it can.
QStringList wrap(const QString& text, int width) {
    QStringList lines;
    QString rest = text.simplified();
    while (rest.size() > width) {
        // Looks for a blank at or before index width, so the cut leaves at most width characters.
        // Example: with width 30, a 45-character text with its last early blank at index 20 gives
        // a first line of 20 characters.
        int cut = int(rest.lastIndexOf(QLatin1Char(' '), width));
        // An address breaks after a slash, so each line stays a readable piece of it.
        if (cut <= 0)
            cut = int(rest.lastIndexOf(QLatin1Char('/'), width - 1)) + 1;
        // When there is no slash either, lastIndexOf gives -1 and cut is 0, so the text is cut
        // hard at width.
        if (cut <= 0)
            cut = width;
        lines << rest.left(cut).trimmed();
        rest = rest.mid(cut).trimmed();
    }
    // Empty text still yields one empty line, so campo prints its label once.
    if (!rest.isEmpty() || lines.isEmpty())
        lines << rest;
    return lines;
}

class Builder {
public:
    // These field lists fix the column order, and every addRow below passes its values in the same
    // order.
    explicit Builder(Dossier& d) : d_(d) {
        d_.secoes.setFields({QStringLiteral("SECAO"), QStringLiteral("TITULO")});
        d_.linhas.setFields({QStringLiteral("SECAO"), QStringLiteral("TITULO"),
                             QStringLiteral("ROTULO"), QStringLiteral("VALOR"),
                             QStringLiteral("C1"), QStringLiteral("C2"), QStringLiteral("C3"),
                             QStringLiteral("NEGRITO")});
    }

    // Every later line is tagged with this section until the next call, so a section must be
    // opened before its lines are added.
    void secao(Secao s, const QString& titulo) {
        secao_ = s;
        d_.secoes.addRow({int(s), titulo});
    }
    void titulo(const QString& t) { add(t, {}, {}, {}, {}, {}, false); }
    // A label and its value; a long value continues on the lines below, without the label.
    void campo(const QString& rotulo, const QString& valor) {
        // Example: a 150-character value with no blank or slash prints as lines of 72, 72 and 6
        // characters, with the label only on the first.
        const QStringList lines = wrap(valor, kValorChars);
        for (int i = 0; i < lines.size(); ++i)
            add({}, i == 0 ? rotulo : QString(), lines[i], {}, {}, {}, false);
    }
    void celulas(const QString& c1, const QString& c2, const QString& c3, bool negrito = false) {
        add({}, {}, {}, c1, c2, c3, negrito);
    }
    void nenhum() { campo(QString(), QStringLiteral("Nenhum registro.")); }

private:
    void add(const QString& titulo, const QString& rotulo, const QString& valor, const QString& c1,
             const QString& c2, const QString& c3, bool negrito) {
        // NEGRITO is "S" or empty text.
        d_.linhas.addRow({int(secao_), titulo, rotulo, valor, c1, c2, c3,
                          negrito ? QStringLiteral("S") : QString()});
    }

    Dossier& d_;
    Secao secao_ = DadosPessoais;
};

QString situacao(const Contrato& c) {
    if (c.assinatura.isEmpty())
        return QStringLiteral("Aguardando Assinatura");
    // The date is appended only when DATA_HORA_ASSINATURA read as a valid date-time.
    if (c.assinadoEm.isValid())
        return QStringLiteral("Contrato Assinado em ") + c.assinadoEm.toString(kDataHora);
    return QStringLiteral("Contrato Assinado");
}

QString revogadoEm(const Revogacao& r) {
    return QStringLiteral("Consentimento Revogado em ") +
           r.quando.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

QString utcText(const QString& iso) {
    // The evidence time is parsed as ISO 8601 and shown in UTC; for example, 14:00 at offset
    // -03:00 shows as 17:00:00 (UTC). Unparsable text is shown as stored.
    const QDateTime when = QDateTime::fromString(iso, Qt::ISODate);
    return when.isValid() ? when.toUTC().toString(kDataHora) + QStringLiteral(" (UTC)") : iso;
}

void addEvidence(Builder& b, const Contrato& c) {
    if (c.assinatura.isEmpty())
        return;
    const QJsonObject& e = c.evidencia;
    // A contract that is signed but has no parseable evidence gets one explanatory line instead of
    // the fields.
    if (e.isEmpty()) {
        b.campo(QStringLiteral("Evidência:"),
                QStringLiteral("assinatura registrada sem o registro de evidência"));
        return;
    }
    const QJsonObject assinante = e.value(QLatin1String("assinante")).toObject();
    const auto str = [](const QJsonObject& o, const char* key) {
        return o.value(QLatin1String(key)).toString();
    };
    QString quem = str(assinante, "nome");
    if (!str(assinante, "documento").isEmpty())
        quem += QStringLiteral(", ") + str(assinante, "documento");
    if (!str(assinante, "qualidade").isEmpty())
        quem += QStringLiteral(" (") + str(assinante, "qualidade") + QLatin1Char(')');
    // Name, time and IP are always printed, even when empty; the document and qualification are
    // added only when present.
    b.campo(QStringLiteral("Assinante:"), quem);
    b.campo(QStringLiteral("Assinado em:"), utcText(str(e, "data_hora_utc")));
    b.campo(QStringLiteral("Endereço IP:"), str(e, "ip"));
    if (!str(e, "navegador").isEmpty())
        b.campo(QStringLiteral("Navegador:"), str(e, "navegador").left(2 * kValorChars));
    if (!str(e, "termo_sha256").isEmpty())
        b.campo(QStringLiteral("SHA-256 do termo:"), str(e, "termo_sha256"));
    if (!str(e, "documento_sha256").isEmpty())
        b.campo(QStringLiteral("SHA-256 do PDF:"), str(e, "documento_sha256"));
}

void addContract(Builder& b, const Contrato& c, bool comoResponsavel) {
    b.titulo(QStringLiteral("Contrato ") + c.protocolo);
    if (comoResponsavel) {
        // For a guardian contract, the client shown is taken from the row's own NOME_CONTRATO and
        // CPF.
        b.campo(QStringLiteral("Titular:"), c.dados.value(QStringLiteral("NOME_CONTRATO")) +
                                                QStringLiteral(", ") +
                                                c.dados.value(QStringLiteral("CPF")));
    }
    b.campo(QStringLiteral("Tipo:"), c.nomeTipo);
    b.campo(QStringLiteral("Registrado em:"),
            c.data.toString(QStringLiteral("dd/MM/yyyy")) + QLatin1Char(' ') +
                c.hora.toString(QStringLiteral("HH:mm:ss")) +
                (c.usuario.isEmpty() ? QString() : QStringLiteral(" por ") + c.usuario));
    if (!c.numeroDocumento.isEmpty())
        b.campo(QStringLiteral("Nº do Documento:"), c.numeroDocumento);
    b.campo(QStringLiteral("Situação:"), situacao(c));
    if (c.revogacao)
        b.campo(QStringLiteral("Revogação:"), revogadoEm(*c.revogacao));
    addEvidence(b, c);
}

// Each distinct stored value of a column with the contracts it comes from.
void addPersonalData(Builder& b, const QList<Contrato>& contratos,
                     const QList<Contrato>& comoResponsavel) {
    b.celulas(QStringLiteral("Dado"), QStringLiteral("Valor armazenado"),
              QStringLiteral("Contratos de origem"), true);
    int linhas = 0;
    // Values are grouped by exact text within one column. linhas counts distinct values, not
    // printed rows, so "Nenhum registro." appears only when no column held any value.
    const auto column = [&](const QList<Contrato>& list, const Coluna& col) {
        // std::map keeps the values in order, and each value's contracts in reading order.
        std::map<QString, QStringList> origem;
        for (const Contrato& c : list) {
            const QString v = c.dados.value(QString::fromLatin1(col.nome));
            if (!v.isEmpty())
                origem[v] << c.protocolo;
        }
        for (const auto& [valor, protocolos] : origem) {
            const QStringList valores = wrap(valor, kCelulaChars);
            QStringList grupos;
            // A value every contract holds would list them all again and again.
            if (protocolos.size() > 1 && protocolos.size() == list.size()) {
                grupos << QStringLiteral("todos os %1 contratos").arg(list.size());
            } else {
                // Protocols go three to a row; for example, 7 protocols print as rows of 3, 3 and
                // 1.
                for (qsizetype i = 0; i < protocolos.size(); i += kProtocolosPorLinha)
                    grupos << protocolos.mid(i, kProtocolosPorLinha).join(QStringLiteral(", "));
            }
            // The value lines and protocol rows print side by side until the longer list ends; the
            // label is on the first row only.
            const qsizetype n = std::max(valores.size(), grupos.size());
            for (qsizetype i = 0; i < n; ++i)
                b.celulas(i == 0 ? QString::fromUtf8(col.rotulo) : QString(), valores.value(i),
                          grupos.value(i));
            ++linhas;
        }
    };
    for (const Coluna& col : kColunasTitular)
        column(contratos, col);
    for (const Coluna& col : kColunasResponsavel)
        column(comoResponsavel, col);
    if (linhas == 0)
        b.nenhum();
}

// The client's contracts come before the guardian ones in all, and d.revogados is incremented only
// here, so "Nenhum registro." follows from this section alone.
void addRevocations(Builder& b, const QList<const Contrato*>& all, Dossier& d) {
    for (const Contrato* c : all) {
        if (!c->revogacao)
            continue;
        const Revogacao& r = *c->revogacao;
        ++d.revogados;
        b.titulo(QStringLiteral("Contrato ") + c->protocolo + QStringLiteral(" — ") +
                 revogadoEm(r));
        b.campo(QStringLiteral("Canal:"), r.canal);
        b.campo(QStringLiteral("Registrada por:"),
                r.porUsuario ? r.usuario : QStringLiteral("o próprio titular, sem usuário"));
        b.campo(QStringLiteral("Motivo:"), r.motivo);
    }
    if (d.revogados == 0)
        b.nenhum();
}

// A contract adds up to three paths. The signed PDF is shown only when it differs from the current
// file, but its hash is shown whenever it exists. d.documentos counts the paths printed.
void addDocuments(Builder& b, const QList<const Contrato*>& all, const QString& host, Dossier& d) {
    for (const Contrato* c : all) {
        const QJsonObject& e = c->evidencia;
        const QString assinado = e.value(QLatin1String("documento")).toString();
        const QJsonObject figura = e.value(QLatin1String("assinatura")).toObject();
        const QString imagem = figura.value(QLatin1String("arquivo")).toString();
        if (c->localArquivo.isEmpty() && assinado.isEmpty() && imagem.isEmpty())
            continue;
        b.titulo(QStringLiteral("Contrato ") + c->protocolo);
        if (!c->localArquivo.isEmpty()) {
            b.campo(QStringLiteral("Documento atual:"), host + c->localArquivo);
            ++d.documentos;
        }
        if (!assinado.isEmpty() && assinado != c->localArquivo) {
            b.campo(QStringLiteral("PDF assinado:"), host + assinado);
            ++d.documentos;
        }
        if (!assinado.isEmpty())
            b.campo(QStringLiteral("SHA-256 do PDF:"),
                    e.value(QLatin1String("documento_sha256")).toString());
        if (!imagem.isEmpty()) {
            // The service keeps the drawing beside the signed PDF.
            const QString pasta = assinado.section(QLatin1Char('/'), 0, -2);
            b.campo(QStringLiteral("Imagem da assinatura:"),
                    host + (pasta.isEmpty() ? imagem : pasta + QLatin1Char('/') + imagem));
            b.campo(QStringLiteral("SHA-256 da imagem:"),
                    figura.value(QLatin1String("sha256")).toString());
            ++d.documentos;
        }
    }
    if (d.documentos == 0)
        b.nenhum();
}

// Takes the name from the last row read, preferring client contracts over guardian ones; empty
// when there are neither.
QString newestName(const QList<Contrato>& contratos, const QList<Contrato>& comoResponsavel) {
    if (!contratos.isEmpty())
        return contratos.last().dados.value(QStringLiteral("NOME_CONTRATO"));
    if (!comoResponsavel.isEmpty())
        return comoResponsavel.last().dados.value(QStringLiteral("NOME_RESPONSAVEL"));
    return {};
}

}  // namespace

Dossier collectDossier(platform::Connection& connection, int codEmpresa, const QString& cpf,
                       const QString& hostWebservice) {
    // The CPF text is passed as given; only the self-guardian filter and the parameters below use
    // the trimmed form.
    const QList<Contrato> contratos =
        query(connection, dossier::sql::Qr_Dossie_Titular, codEmpresa, cpf);
    QList<Contrato> comoResponsavel =
        query(connection, dossier::sql::Qr_Dossie_Responsavel, codEmpresa, cpf);
    // A client who is the guardian on their own contract counts there already.
    comoResponsavel.removeIf(
        [&](const Contrato& c) { return c.dados.value(QStringLiteral("CPF")) == cpf.trimmed(); });

    // The contract counts are fixed here. revogados and documentos are filled while their sections
    // are written, so the parameters are set only after them.
    Dossier d;
    d.contratosTitular = int(contratos.size());
    d.contratosResponsavel = int(comoResponsavel.size());
    Builder b(d);

    b.secao(DadosPessoais, QStringLiteral("1. Dados pessoais mantidos"));
    addPersonalData(b, contratos, comoResponsavel);

    b.secao(ContratosTitular, QStringLiteral("2. Contratos do titular"));
    for (const Contrato& c : contratos)
        addContract(b, c, false);
    if (contratos.isEmpty())
        b.nenhum();

    b.secao(ContratosResponsavel, QStringLiteral("3. Contratos em que é o responsável legal"));
    for (const Contrato& c : comoResponsavel)
        addContract(b, c, true);
    if (comoResponsavel.isEmpty())
        b.nenhum();

    // The pointers stay valid because neither list changes after this point.
    QList<const Contrato*> todos;
    for (const Contrato& c : contratos)
        todos << &c;
    for (const Contrato& c : comoResponsavel)
        todos << &c;
    b.secao(Revogacoes, QStringLiteral("4. Revogações de consentimento"));
    addRevocations(b, todos, d);
    b.secao(Documentos, QStringLiteral("5. Documentos armazenados"));
    addDocuments(b, todos, hostWebservice, d);

    d.parametros = {
        {QStringLiteral("titular"), newestName(contratos, comoResponsavel)},
        {QStringLiteral("documento"), cpf.trimmed()},
        {QStringLiteral("total_titular"), QString::number(d.contratosTitular)},
        {QStringLiteral("total_responsavel"), QString::number(d.contratosResponsavel)},
        {QStringLiteral("total_revogados"), QString::number(d.revogados)},
        {QStringLiteral("total_documentos"), QString::number(d.documentos)},
    };
    return d;
}

namespace {

// The name of the session's user, as the dossier's first page shows who issued it.
QString issuingUserName() {
    // Returns empty text when the session's user has no row in the session's company.
    platform::Dataset ds(Dm_Dados->Conexao, nullptr, QStringLiteral("Qr_Dossie_Usuario"));
    ds.setSql(dossier::sql::Qr_Dossie_Usuario);
    ds.paramByName(QStringLiteral("COD_USUARIO")).setAsInteger(Sessao.cod_usuario);
    ds.paramByName(QStringLiteral("COD_EMPRESA")).setAsInteger(Sessao.cod_empresa);
    ds.open();
    return ds.isEmpty() ? QString() : ds.fieldByName(QStringLiteral("NOME")).asString();
}

}  // namespace

void emiteDossie(const QString& cpf, const QDate& dataSolicitacao) {
    const QString emissor = issuingUserName();
    // The issue time is taken before the record and the queries, so it precedes all reading.
    const QDateTime emissao = platform::Clock::now();
    platform::Connection& connection = *Dm_Dados->Conexao;

    lgpd::Operation operation;
    operation.operacao = lgpd::op::DossieEmitido;
    operation.objeto = cpf.trimmed();
    operation.cpf = cpf.trimmed();
    operation.detalhes = {
        {QStringLiteral("data_solicitacao"), dataSolicitacao.toString(Qt::ISODate)}};
    // Nothing about the person is read before the issue is on record.
    oplog::recorded(operation, [] {});

    // Reached only after oplog::recorded has returned.
    Dossier d = collectDossier(connection, Sessao.cod_empresa, cpf, Sessao.host_webservice);
    // Both registrations last until the function returns, covering the whole report run. They are
    // destroyed before d, which they point into.
    reportengine::ConnectionRegistry::Scoped secoes(QStringLiteral("Dv_Dossie_Secao"), &d.secoes);
    reportengine::ConnectionRegistry::Scoped linhas(QStringLiteral("Dv_Dossie"), &d.linhas);
    // Called before clearParams because RvProjeto may not exist yet.
    Cadastro::cria_relatorio();
    // Clears parameters left over from an earlier run of any project.
    RvProjeto->clearParams();
    for (auto it = d.parametros.cbegin(); it != d.parametros.cend(); ++it)
        RvProjeto->setParam(it.key(), it.value());
    RvProjeto->setParam(QStringLiteral("data_solicitacao"),
                        dataSolicitacao.toString(QStringLiteral("dd/MM/yyyy")));
    // addDays counts calendar days, so the deadline is the request date plus 15 days, weekends
    // included.
    RvProjeto->setParam(
        QStringLiteral("prazo"),
        dataSolicitacao.addDays(kPrazoRespostaDias).toString(QStringLiteral("dd/MM/yyyy")));
    RvProjeto->setParam(QStringLiteral("data_emissao"),
                        emissao.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
    RvProjeto->setParam(QStringLiteral("emitido_por"), emissor);
    // Returns only after the preview is closed, so the scoped connections stay registered while
    // the dossier is displayed.
    Cadastro::mostra_relatorio(kDossieProjeto);
}

}  // namespace contracts
