/*
 * Tests the TVarenEncryption scrambling component and the Cadastro wrappers that call it. A
 * scrambled value, as checked here, is a two-character seed followed by one upper-case hexadecimal
 * pair for each input character. Decryption reads that text back with a key and raises
 * platform::ConvertError when a piece is not hexadecimal. The tests fix known answers and the
 * exact error texts. They also check that codes 1 to 254 survive a round trip under several keys,
 * that the seed changes between calls, and that scramblesLosslessly accepts exactly that range.
 */
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include "common/U_Classe_Cadastro.h"
#include "platform/Errors.h"
#include "settings/Encryp.h"
#include "support/TestRegistry.h"

namespace {

// Builds the 254 characters with codes 1 to 254 in ascending order; codes 0 and 255 are left out
// because the lossless check further down rejects them.
QString allLosslessCharacters() {
    QString text;
    for (char16_t code = 1; code <= 254; ++code)
        text += QChar(code);
    return text;
}

// Drives the component directly instead of through the Cadastro wrappers, so a test can pass any
// key; input, key and action are all set before Convert, which alone fills Output.
QString unscramble(const QString& value, const QString& key) {
    TVarenEncryption component;
    component.setInput(value);
    component.setKey(key);
    component.setAction(TVarenEncryption::atDecryption);
    component.Convert();
    return component.Output();
}

}  // namespace

class EncrypTest : public QObject {
    Q_OBJECT
private slots:
    // A new component starts in encryption mode. Output is preset to a stale value in both
    // directions to show that converting an empty input clears it and leaves nothing behind from
    // earlier use.
    void newComponentScramblesAndConvertsEmptyToEmpty() {
        TVarenEncryption component;
        QCOMPARE(component.Action(), TVarenEncryption::atEncryption);
        component.setOutput(QStringLiteral("stale"));
        component.Convert();
        QCOMPARE(component.Output(), QString());
        component.setAction(TVarenEncryption::atDecryption);
        component.setOutput(QStringLiteral("stale"));
        component.Convert();
        QCOMPARE(component.Output(), QString());
        QCOMPARE(Cadastro::criptografa_dados(QString()), QString());
        QCOMPARE(Cadastro::descriptografa_dados(QString()), QString());
    }

    // Every row decrypts with the same fixed key. The hexadecimal digits match without regard to
    // case, and 21 characters with one extra trailing digit decode to the same text as the
    // 20-character form.
    void knownAnswers_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        const QString fixed = QStringLiteral("Brindlequark");
        QTest::newRow("localhost") << "103EDF2AE536F2070B0A" << fixed << "localhost";
        QTest::newRow("lower-case hex") << "103edf2ae536f2070b0a" << fixed << "localhost";
        QTest::newRow("odd length ignores last") << "103EDF2AE536F2070B0AF" << fixed << "localhost";
        QTest::newRow("three characters") << "10A" << fixed << "8";
        QTest::newRow("default key") << "103A" << QString() << "a";
        QTest::newRow("default key spelled out") << "103A"
                                                 << "Kal Ruv"
                                                 << "a";
    }
    void knownAnswers() {
        QFETCH(QString, value);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QCOMPARE(unscramble(value, key), expected);
    }

    // The message quotes a '$' followed by the two characters that failed: for "ZZ41" the seed
    // fails first, for "103EDG" the third pair "DG", and for "10 A" the pair with the blank.
    // Inputs of one or two characters fail with the '$' alone.
    void notScrambledTextRaisesIntegerError_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("one character") << "1"
                                       << "'$' is not a valid integer value";
        QTest::newRow("two characters") << "10"
                                        << "'$' is not a valid integer value";
        QTest::newRow("bad seed") << "ZZ41"
                                  << "'$ZZ' is not a valid integer value";
        QTest::newRow("bad pair") << "103EDG"
                                  << "'$DG' is not a valid integer value";
        QTest::newRow("plain text") << "localhost"
                                    << "'$lo' is not a valid integer value";
        QTest::newRow("blank in pair") << "10 A"
                                       << "'$ A' is not a valid integer value";
    }
    // Output is preset to "before" to show that a failed Convert leaves the previous Output in
    // place rather than a partial result.
    void notScrambledTextRaisesIntegerError() {
        QFETCH(QString, value);
        QFETCH(QString, message);
        TVarenEncryption component;
        component.setInput(value);
        component.setKey(QStringLiteral("Brindlequark"));
        component.setAction(TVarenEncryption::atDecryption);
        component.setOutput(QStringLiteral("before"));
        try {
            component.Convert();
            QFAIL("no error raised");
        } catch (const platform::ConvertError& e) {
            QCOMPARE(e.text(), message);
        }
        QCOMPARE(component.Output(), QStringLiteral("before"));
    }

    // The last key holds codes 255 and 1 and accented letters, so the key's own characters are not
    // limited to the range that the text must stay in.
    void everyCharacterFrom1To254RoundTrips_data() {
        QTest::addColumn<QString>("key");
        QTest::newRow("fixed key") << QString(Cadastro::ChaveConfiguracao);
        QTest::newRow("default key") << QString();
        QTest::newRow("one character") << "x";
        QTest::newRow("key with U+00FF and U+0001") << QStringLiteral(u"\u00ff\u0001 açã");
    }
    void everyCharacterFrom1To254RoundTrips() {
        QFETCH(QString, key);
        const QString text = allLosslessCharacters();
        const QString scrambled = Cadastro::criptografa_dados_chave(text, key);
        QCOMPARE(Cadastro::descriptografa_dados_chave(scrambled, key), text);
        // Each character alone, too: the first pair after the seed is the one most exposed.
        for (const QChar c : text) {
            const QString one(c);
            // The seed is drawn anew on each call, so four attempts check each character under
            // several seeds and not just one.
            for (int attempt = 0; attempt < 4; ++attempt) {
                const QString s = Cadastro::criptografa_dados_chave(one, key);
                if (Cadastro::descriptografa_dados_chave(s, key) != one)
                    QFAIL(qPrintable(QStringLiteral("code %1 lost as %2").arg(c.unicode()).arg(s)));
            }
        }
    }

    // The length is 2 plus 2 per character: "localhost" gives 20, the same length as the
    // known-answer input above. Accented input still gives only upper-case hex digits.
    void scrambledFormIsSeedThenOneUpperCasePairPerCharacter() {
        const QRegularExpression upperHex(QStringLiteral("^[0-9A-F]*$"));
        QSet<QString> seeds;
        for (const QString& text :
             {QStringLiteral("a"), QStringLiteral("localhost"), QStringLiteral("SENHA çÇãõ é")}) {
            for (int i = 0; i < 40; ++i) {
                const QString scrambled = Cadastro::criptografa_dados(text);
                QCOMPARE(scrambled.size(), 2 + 2 * text.size());
                QVERIFY2(upperHex.match(scrambled).hasMatch(), qPrintable(scrambled));
                seeds.insert(scrambled.left(2));
            }
        }
        // The seed varies; 120 draws from 256 values all equal would mean it does not.
        QVERIFY(seeds.size() > 1);
    }

    // A wrong key decodes without raising an error, so a caller cannot tell a wrong key from a
    // right one by catching ConvertError.
    void wrongKeyGivesOtherTextWithoutError() {
        const QString scrambled = Cadastro::criptografa_dados(QStringLiteral("localhost"));
        QVERIFY(Cadastro::descriptografa_dados_chave(scrambled, QStringLiteral("Outra chave")) !=
                QStringLiteral("localhost"));
    }

    // Exactly the codes 1 to 254 pass, and so does an empty string. Code 0, code 255 and the euro
    // sign, which lies above 255, fail.
    void losslessCheckAcceptsOnlyCodes1To254_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("lossless");
        QTest::newRow("empty") << QString() << true;
        QTest::newRow("all 1-254") << allLosslessCharacters() << true;
        QTest::newRow("code 0") << QString(QChar(u'\0')) << false;
        QTest::newRow("code 255") << QString(QChar(u'\u00ff')) << false;
        QTest::newRow("euro sign") << QStringLiteral(u"senha€") << false;
    }
    void losslessCheckAcceptsOnlyCodes1To254() {
        QFETCH(QString, value);
        QFETCH(bool, lossless);
        QCOMPARE(Cadastro::scramblesLosslessly(value), lossless);
    }

    void euroSignDoesNotComeBack() {
        // Why the settings windows refuse such values: they would be stored as something else.
        const QString value = QStringLiteral(u"€");
        QVERIFY(Cadastro::descriptografa_dados(Cadastro::criptografa_dados(value)) != value);
    }
};
VELUNOR_TEST(EncrypTest)
#include "tst_encryp.moc"
