/*
 * Checks that the build-date text of the main window and the platform short-date and long-time
 * formats follow whichever QLocale is the default. Each data row sets a default locale and stamps
 * a temporary file with 5 March 2024 14:07:08. It then compares TForm1::buildDateText for that
 * file with the locale's own rendering. cleanup restores pt_BR as the default after every test
 * function.
 */
#include <QLocale>
#include <QTemporaryFile>
#include <QTest>

#include "app/U_Principal.h"
#include "platform/RegionalSettings.h"
#include "support/TestRegistry.h"

// Dates shown to people follow the system's regional settings.
class RegionalTest : public QObject {
    Q_OBJECT

private slots:
    // Runs after each test function, so a locale set by one row or test never reaches the next;
    // pt_BR is the locale the other shell tests write their expected dates in.
    void cleanup() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    void buildDateFollowsTheLocale_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("pt_BR") << QLocale(QLocale::Portuguese, QLocale::Brazil)
                               << QStringLiteral("05/03/2024 14:07:08");
        QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany)
                               << QStringLiteral("05.03.24 14:07:08");
        QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates)
                               << QStringLiteral("3/5/24 2:07:08\u202fPM");
    }
    void buildDateFollowsTheLocale() {
        QFETCH(QLocale, locale);
        QFETCH(QString, expected);
        QLocale::setDefault(locale);
        QTemporaryFile file;
        QVERIFY(file.open());
        // The stamp uses even seconds, so the shown time should keep 14:07:08 exactly; odd seconds
        // are covered in tst_shell.
        QVERIFY(file.setFileTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 8)),
                                 QFileDevice::FileModificationTime));
        QString shown = TForm1::buildDateText(file.fileName());
        // Some locale data put a narrow blank before AM/PM, some a plain one.
        shown.replace(QLatin1Char(' '), QChar(0x202f));
        // Both sides are normalised, so the comparison holds whichever blank the locale data uses.
        expected.replace(QLatin1Char(' '), QChar(0x202f));
        QCOMPARE(shown, expected);
    }

    void reportDatesTakeTheShortDateFormat() {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(QLocale().toString(QDate(2022, 5, 1), platform::shortDateFormat()),
                 QStringLiteral("01.05.22"));
        // In a Qt time format 't' stands for the time zone, and the long time format is expected
        // to leave it out.
        QVERIFY(!platform::longTimeFormat().contains(QLatin1Char('t')));
    }
};
VELUNOR_TEST(RegionalTest)
#include "tst_regional.moc"
