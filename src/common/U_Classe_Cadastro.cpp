/*
 * Collects registration helpers: digit extraction, CPF, e-mail and card-number checks, a modulo-11
 * digit append, a login lookup, the user token request and report display. The validators first
 * reduce their input to digits with GetStrNumber, so masks and punctuation are ignored. Report
 * display opens the company query for the session's company, runs the project file from the
 * program's relatorios folder and then discards the project.
 */
#include "common/U_Classe_Cadastro.h"

#include "data/U_Dm_Dados.h"
#include "webservice/Webservice.h"

#include <QCoreApplication>

#include "platform/Errors.h"

namespace {

int digitAt(const QString& digits, qsizetype index) {
    // The character must be '0' to '9'. Callers pass digit-only strings, or check first as DV11
    // does.
    return digits.at(index).unicode() - u'0';
}

// The CPF check digit over the first `count` digits, weights count+1 down to 2.
int cpfCheckDigit(const QString& digits, int count) {
    int sum = 0;
    for (int i = 0; i < count; ++i)
        sum += digitAt(digits, i) * (count + 1 - i);
    // For 529982247 the sum is 295, and 295 % 11 = 9, so the digit is 11 - 9 = 2. Remainders 0 and
    // 1 give 11 and 10, both mapped to 0.
    const int r = 11 - sum % 11;
    return r >= 10 ? 0 : r;
}

// Digits weighted 15, 14, … from the first, over the first `count` digits.
int weightedSum(const QString& digits, int count) {
    int sum = 0;
    for (int i = 0; i < count; ++i)
        sum += digitAt(digits, i) * (15 - i);
    return sum;
}

// A definitive card number: the 11-digit PIS, "000" and a check digit from the PIS; when that
// digit would be 10, "001" and the digit computed again with it.
QString definitiveCns(const QString& pis) {
    const int sum = weightedSum(pis, 11);
    int dv = 11 - sum % 11;
    if (dv == 11)
        dv = 0;
    if (dv != 10)
        return pis + QStringLiteral("000") + QString::number(dv);
    // The digits 001 sit at weights 4, 3 and 2, adding 0·4 + 0·3 + 1·2 = 2 to the sum, which is
    // why this try uses sum + 2.
    dv = 11 - (sum + 2) % 11;
    if (dv == 11)
        dv = 0;
    return pis + QStringLiteral("001") + QString::number(dv);
}

}  // namespace

QString Cadastro::GetStrNumber(const QString& S) {
    QString digits;
    for (const QChar c : S) {
        if (c >= u'0' && c <= u'9')
            digits += c;
    }
    return digits;
}

bool Cadastro::valida_cpf(const QString& CPF) {
    const QString digits = GetStrNumber(CPF);
    if (digits.size() != 11)
        return false;
    // Eleven equal digits such as 11111111111 pass both check digits, so they are refused before
    // the arithmetic.
    if (digits.count(digits.at(0)) == digits.size())
        return false;
    return cpfCheckDigit(digits, 9) == digitAt(digits, 9) &&
           cpfCheckDigit(digits, 10) == digitAt(digits, 10);
}

bool Cadastro::ValidarEmail(const QString& email) {
    // Trimmed of everything up to U+0020 at both ends, like the platform's Trim.
    qsizetype first = 0;
    qsizetype last = email.size();
    // Leading and trailing control characters and spaces are skipped before any check.
    while (first < last && email.at(first).unicode() <= 0x20)
        ++first;
    while (last > first && email.at(last - 1).unicode() <= 0x20)
        --last;
    const QString text = email.mid(first, last - first);

    const qsizetype at = text.indexOf(u'@');
    // The first '@' must exist and cannot be the first character. Any later '@' stays part of the
    // domain.
    if (at < 1)
        return false;
    const QString domain = text.mid(at + 1);
    if (domain.isEmpty())
        return false;
    // The domain's first dot must be at index 2 or later. "ab.com" passes, but "a.com" and a
    // domain with no dot fail.
    if (domain.indexOf(u'.') < 2)
        return false;
    return !domain.contains(u' ');
}

QString Cadastro::DV11(const QString& Matr) {
    qint64 sum = 0;
    for (qsizetype p = 0; p < Matr.size(); ++p) {
        const QChar c = Matr.at(p);
        if (c < u'0' || c > u'9')
            throw platform::ConvertError(
                QStringLiteral("'%1' is not a valid integer value").arg(c));
        // Weights run 5, 6, … from the first digit. For "12" the sum is 1·5 + 2·6 = 17 and 17 % 11
        // = 6, giving "126". An empty input gives "0".
        sum += digitAt(Matr, p) * (p + 5);
    }
    qint64 r = sum % 11;
    // A remainder of 10 is written as the single digit 1.
    if (r == 10)
        r = 1;
    return Matr + QString::number(r);
}

bool Cadastro::valida_cns(const QString& cns) {
    const QString digits = GetStrNumber(cns);
    if (digits.size() != 15)
        return false;
    const QChar first = digits.at(0);
    // Numbers starting with 1 or 2 are valid only if rebuilding them from their first eleven
    // digits gives the same fifteen digits.
    if (first == u'1' || first == u'2')
        return digits == definitiveCns(digits.left(11));
    if (first != u'7' && first != u'8' && first != u'9')
        return false;
    // Numbers starting with 7, 8 or 9 use weights 15 down to 1 over all digits, and the sum must
    // be a multiple of 11.
    return weightedSum(digits, 15) % 11 == 0;
}

bool Cadastro::existe_login(const QString& cpf) {
    platform::Dataset* query = Dm_Dados->Qr_Existe_Login;
    query->cancelAndClose();
    query->paramByName(QStringLiteral("cod_usuario")).setAsString(cpf);
    query->paramByName(QStringLiteral("cod_empresa")).setAsInteger(Sessao.cod_empresa);
    bool exists = false;
    try {
        query->open();
        exists = !query->isEmpty();
    } catch (...) {
        // When open fails, the query is closed before the error is rethrown, so the next call
        // starts from a closed query.
        query->close();
        throw;
    }
    query->cancelAndClose();
    return exists;
}

QString Cadastro::cria_token_usuario(const QString& login, const QString& senha) {
    // The token is tied to the session's company, not to a company read from the login row.
    return webservice::requestToken(Dm_Dados->Rest_Login, login, senha, Sessao.cod_empresa);
}

void Cadastro::cria_relatorio() {
    // The project is created only when missing. mostra_relatorio resets it after each run, so
    // every call gets a new one.
    if (!RvProjeto)
        RvProjeto = std::make_unique<reportengine::RvProject>();
}

QString Cadastro::caminho_relatorio(const QString& RELATORIO) {
    // The program's folder, not the working directory where config.ini is sought.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/relatorios/") + RELATORIO +
           QStringLiteral(".rav");
}

void Cadastro::mostra_relatorio(const QString& RELATORIO) {
    cria_relatorio();
    platform::Dataset* empresa = Dm_Dados->Qr_Empresa;
    empresa->cancelAndClose();
    empresa->paramByName(QStringLiteral("cod_empresa")).setAsInteger(Sessao.cod_empresa);
    empresa->open();

    // The project is closed before its engine and file change, so the new file is the one opened.
    RvProjeto->close();
    RvProjeto->setEngine(Dm_Dados->RvSystemMostraRelatorio);
    RvProjeto->setProjectFile(caminho_relatorio(RELATORIO));
    RvProjeto->open();
    RvProjeto->execute();
    RvProjeto->close();
    RvProjeto.reset();

    // The company query stays open while the report runs and is closed only afterwards.
    empresa->cancelAndClose();
}
