/*
 * Checks the static helpers of Cadastro with data-driven rows: extracting digits, CPF and CNS
 * check digits, the shape of an e-mail address and the DV11 check digit. It also checks the exact
 * error text when DV11 meets a character that is not a digit. Each row is named for the case it
 * covers, so a failing row points at the rule that changed.
 */
#include <QTest>

#include "common/U_Classe_Cadastro.h"
#include "platform/Errors.h"
#include "support/TestRegistry.h"

class CadastroTest : public QObject {
    Q_OBJECT
private slots:
    void getStrNumberKeepsAsciiDigitsOnly() {
        // Only the ASCII characters '0' to '9' survive; dots, dashes, blanks and letters are
        // dropped.
        QCOMPARE(Cadastro::GetStrNumber(QStringLiteral("123.456.789-09")),
                 QStringLiteral("12345678909"));
        // Digits of other scripts (here Arabic-Indic and full-width) are not digits here.
        QCOMPARE(Cadastro::GetStrNumber(QStringLiteral(u"a1\u0663 b\uff12-3")),
                 QStringLiteral("13"));
        // An empty input gives an empty result rather than an error.
        QCOMPARE(Cadastro::GetStrNumber(QString()), QString());
    }

    void validaCpf_data() {
        QTest::addColumn<QString>("cpf");
        QTest::addColumn<bool>("valid");
        QTest::newRow("masked") << "123.456.789-09" << true;
        QTest::newRow("digits only") << "12345678909" << true;
        QTest::newRow("groups with blanks around") << "  123 456 789 09  " << true;
        QTest::newRow("letters around") << "CPF: 123.456.789-09." << true;
        QTest::newRow("second digit wrong") << "123.456.789-00" << false;
        QTest::newRow("first digit wrong") << "123.456.789-19" << false;
        // Remainders 0 and 1 make r 11 and 10: the check digit is 0 either way.
        QTest::newRow("remainders 0 then 1") << "100.000.281-00" << true;
        // Weights 10 down to 2 give 1×10+6×3+3×2 = 34, remainder 1, so r is 10 and the digit is 0.
        // Then weights 11 down to 2 give 1×11+6×4+3×3 = 44, remainder 0, so r is 11 and the digit
        // is 0 again.
        QTest::newRow("remainders 1 then 0") << "100.000.063-00" << true;
        // Same base as the 281-00 row: a remainder of 0 calls for the digit 0, so a 1 in first
        // place fails.
        QTest::newRow("remainder 0 is not digit 1") << "100.000.281-10" << false;
        QTest::newRow("another valid one") << "111.444.777-35" << true;
        QTest::newRow("second check digit 0") << "529.982.247-25" << true;
        // The first sum is 1×2 = 2, remainder 2, which gives 9. The second is 1×3+9×2 = 21,
        // remainder 10, which gives 1.
        QTest::newRow("leading zeros") << "000.000.001-91" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blank mask") << "   .   .   -  " << false;
        QTest::newRow("mask punctuation only") << ".   .   -" << false;
        QTest::newRow("ten digits") << "1234567890" << false;
        QTest::newRow("twelve digits") << "123456789090" << false;
        // Eleven equal digits are refused even where the check digits fit: for 11111111111 the
        // sums 54 and 65 both leave remainder 10, which gives 1 and 1.
        for (char d = '0'; d <= '9'; ++d)
            QTest::addRow("eleven %c", d) << QString(11, QLatin1Char(d)) << false;
        QTest::newRow("equal digits masked") << "111.111.111-11" << false;
    }
    void validaCpf() {
        QFETCH(QString, cpf);
        QFETCH(bool, valid);
        QCOMPARE(Cadastro::valida_cpf(cpf), valid);
        // The result must be the same whether the function is called statically or on an instance.
        QCOMPARE(Cadastro().valida_cpf(cpf), valid);
    }

    void validarEmail_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "fulano@empresa.com.br" << true;
        QTest::newRow("upper case") << "FULANO@EMPRESA.COM" << true;
        // Together the rows show that at least two characters must lie between the @ and the first
        // dot after it, and that no blank may follow the @.
        QTest::newRow("shortest") << "a@bc.d" << true;
        QTest::newRow("one character before the dot") << "a@b.cd" << false;
        QTest::newRow("blanks around are trimmed") << "  a@bc.d \t" << true;
        QTest::newRow("blank before the at sign") << "ful ano@empresa.com" << true;
        QTest::newRow("blank after the at sign") << "fulano@empre sa.com" << false;
        QTest::newRow("no at sign") << "fulano.empresa.com" << false;
        QTest::newRow("at sign first") << "@empresa.com" << false;
        QTest::newRow("nothing after the at sign") << "fulano@" << false;
        QTest::newRow("no dot after the at sign") << "fulano@empresa" << false;
        QTest::newRow("dot right after the at sign") << "fulano@.empresa.com" << false;
        QTest::newRow("second at sign passes") << "a@b@c.com" << true;
        QTest::newRow("dot at the very end") << "a@bc." << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blank") << "   " << false;
    }
    void validarEmail() {
        QFETCH(QString, email);
        QFETCH(bool, valid);
        QCOMPARE(Cadastro::ValidarEmail(email), valid);
    }

    void dv11_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("expected");
        // The rows fit weights 5, 6, 7 and so on from the left, with the sum's remainder by 11 as
        // the digit: 2×5+2×7+2×8+1×13+2×14+3×15 = 126, remainder 5.
        QTest::newRow("remainder 5") << "20220000123"
                                     << "202200001235";
        // 2×5+2×7+2×8+9×15 = 175, remainder 10, which is written as 1 so that the result stays a
        // single digit.
        QTest::newRow("remainder 10 gives 1") << "20220000009"
                                              << "202200000091";
        // With no characters the sum is 0, so only the check digit "0" is returned.
        QTest::newRow("empty") << ""
                               << "0";
        // Weights rise from the left: 5 for the first character.
        QTest::newRow("one digit") << "1"
                                   << "15";
        QTest::newRow("weight of the second position") << "01"
                                                       << "016";
        QTest::newRow("remainder 0") << "00000000000"
                                     << "000000000000";
    }
    void dv11() {
        QFETCH(QString, base);
        QFETCH(QString, expected);
        QCOMPARE(Cadastro::DV11(base), expected);
    }

    void dv11RefusesNonDigits_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("message");
        // Each row holds exactly one non-digit, and the message quotes that character.
        QTest::newRow("letter") << "2022A"
                                << "'A' is not a valid integer value";
        QTest::newRow("blank") << "2022 1"
                               << "' ' is not a valid integer value";
        QTest::newRow("minus") << "-1"
                               << "'-' is not a valid integer value";
    }
    void dv11RefusesNonDigits() {
        QFETCH(QString, base);
        QFETCH(QString, message);
        // Any exception type other than ConvertError escapes and fails the test; an error thrown
        // by neither path reaches QFAIL.
        try {
            Cadastro::DV11(base);
            QFAIL("no error raised");
        } catch (const platform::ConvertError& e) {
            QCOMPARE(e.text(), message);
        }
    }

    void validaCns_data() {
        QTest::addColumn<QString>("cns");
        QTest::addColumn<bool>("valid");
        // Provisional rows fit weights 15 down to 1 with a sum that is a multiple of 11, for
        // example 8×15+4×5+3×4+2×3+8×1 = 165.
        QTest::newRow("provisional 8") << "898 0000 0004 3208" << true;
        QTest::newRow("definitive 1") << "100 0000 0006 0018" << true;
        QTest::newRow("digits only") << "898000000043208" << true;
        QTest::newRow("last digit changed") << "898 0000 0004 3209" << false;
        QTest::newRow("fourteen digits") << "89800000004320" << false;
        QTest::newRow("sixteen digits") << "8980000000432080" << false;
        QTest::newRow("empty") << "" << false;
        // Weighted sums that are multiples of 11; only the first digit decides.
        QTest::newRow("first digit 3") << "300000000000050" << false;
        QTest::newRow("first digit 0") << "000000000000000" << false;
        QTest::newRow("first digit 2") << "200000000000003" << true;
        QTest::newRow("first digit 7") << "700000000000005" << true;
        QTest::newRow("first digit 9") << "900000000000008" << true;
        // Definitive numbers are checked by their construction from the PIS, not by the sum.
        QTest::newRow("definitive, sum fits, not from its PIS") << "100 0000 0009 918" << false;
        QTest::newRow("definitive 000") << "100 0000 0001 0002" << true;
        QTest::newRow("definitive 000, wrong digit") << "100 0000 0001 0003" << false;
        QTest::newRow("definitive 001 where 000 is due") << "100 0000 0001 0010" << false;
        QTest::newRow("definitive 2, 001") << "200 0000 0003 0018" << true;
    }
    void validaCns() {
        QFETCH(QString, cns);
        QFETCH(bool, valid);
        // Only the static form is tested here.
        QCOMPARE(Cadastro::valida_cns(cns), valid);
    }
};
VELUNOR_TEST(CadastroTest)
#include "tst_cadastro.moc"
