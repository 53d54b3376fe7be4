#include <QDir>
#include <QFile>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "common/U_Classe_Cadastro.h"
#include "data/U_Dm_Dados.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "reportengine/ReportSystem.h"
#include "reports/ReportSeed.h"
#include "reports/u_Relatorio_Cliente.h"
#include "support/TestRegistry.h"

using reportengine::ReportSystem;

// The eight reports saved as plain text (10 characters, 6 lines per inch) from the criteria
// window over a seeded database, each compared with its expected file. An A4 page prints
// 180 mm: 71 characters. VELUNOR_UPDATE_EXPECTED=1 rewrites the expected files instead.
class TxtReportsTest : public QObject {
    Q_OBJECT

    static constexpr int kWidth = 71;

    std::unique_ptr<vtest::TestDb> db_;
    std::unique_ptr<vtest::DataModuleFixture> fixture_;
    ReportSeed seed_;
    platform::Dialogs::Recorder recorder_;
    QTemporaryDir out_;

    static QString expectedPath(const QString& name) {
        return QStringLiteral(VELUNOR_SOURCE_DIR "/tests/reports_engine/expected/") + name +
               QStringLiteral(".txt");
    }

    QString generate(int kind) {
        Sessao.nivel = 1;
        Sessao.cod_usuario = seed_.ana;
        TFrm_Relatorio_Cliente w;
        w.show();
        if (!QTest::qWaitForWindowExposed(&w))
            return QString();
        QTest::mouseClick(w.RadioGroup1->button(kind), Qt::LeftButton);
        w.Dt_Inicial->setDate(QDate(2022, 5, 1));
        w.Dt_Final->setDate(QDate(2022, 5, 31));
        ReportSystem* engine = Dm_Dados->RvSystemMostraRelatorio;
        engine->destination = ReportSystem::Destination::File;
        engine->outputFileName = out_.filePath(QStringLiteral("kind%1.txt").arg(kind));
        QTest::mouseClick(w.Btn_Salvar, Qt::LeftButton);
        engine->destination = ReportSystem::Destination::Preview;
        return fileText(engine->outputFileName);
    }

private slots:
    void initTestCase() {
        QVERIFY(out_.isValid());
        db_ = std::make_unique<vtest::TestDb>("txt_reports");
        seed_.seed(*db_);
        fixture_ = std::make_unique<vtest::DataModuleFixture>(*db_, seed_.empresa);
        platform::Dialogs::setRecorder(&recorder_);
        platform::Clock::setFixed(QDateTime(QDate(2022, 6, 9), QTime(10, 30)));
    }
    void cleanupTestCase() {
        platform::Clock::reset();
        platform::Dialogs::setRecorder(nullptr);
        RvProjeto.reset();
        fixture_.reset();
        db_.reset();
    }

    void matchesExpected_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        QTest::newRow("0") << 0 << "relatorio_data_detalhado";
        QTest::newRow("1") << 1 << "relatorio_data_resumido";
        QTest::newRow("2") << 2 << "relatorio_cliente_detalhado";
        QTest::newRow("3") << 3 << "relatorio_cliente_resumido";
        QTest::newRow("4") << 4 << "relatorio_usuario_resumido";
        QTest::newRow("5") << 5 << "relatorio_usuario_data";
        QTest::newRow("6") << 6 << "relatorio_usuario_cliente";
        QTest::newRow("7") << 7 << "relatorio_usuario_detalhe";
    }

    void matchesExpected() {
        QFETCH(int, kind);
        QFETCH(QString, name);
        recorder_.clear();
        const QString text = generate(kind);
        QVERIFY2(recorder_.shown.isEmpty(), qPrintable(recorder_.last()));
        QVERIFY(!text.isEmpty());

        for (const QString& line : text.split(QLatin1Char('\n'))) {
            QVERIFY2(line.size() <= kWidth,
                     qPrintable(QStringLiteral("%1 characters: %2").arg(line.size()).arg(line)));
        }

        const QString path = expectedPath(name);
        if (qEnvironmentVariableIntValue("VELUNOR_UPDATE_EXPECTED")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(text.toUtf8());
            return;
        }
        const QString expected = fileText(path);
        QVERIFY2(!expected.isEmpty(), qPrintable("missing " + path));
        if (text != expected) {
            // Name the first line that differs, with both versions.
            const QStringList got = text.split(QLatin1Char('\n'));
            const QStringList want = expected.split(QLatin1Char('\n'));
            for (int i = 0; i < std::max(got.size(), want.size()); ++i) {
                if (got.value(i) != want.value(i)) {
                    QFAIL(qPrintable(QStringLiteral("line %1 differs\n got: |%2|\nwant: |%3|\n\n%4")
                                         .arg(i + 1)
                                         .arg(got.value(i), want.value(i), text)));
                }
            }
        }
    }
};
VELUNOR_TEST(TxtReportsTest)
#include "tst_txt_reports.moc"
