#include <QTest>

#include "platform/Clock.h"
#include "support/TestRegistry.h"

class ClockTest : public QObject {
    Q_OBJECT
private slots:
    void fixedMomentIsReturnedUntilReset() {
        const QDateTime moment(QDate(2022, 6, 9), QTime(10, 0));
        platform::Clock::setFixed(moment);
        QCOMPARE(platform::Clock::now(), moment);
        platform::Clock::reset();
        QVERIFY(qAbs(platform::Clock::now().secsTo(QDateTime::currentDateTime())) < 5);
    }
};
VELUNOR_TEST(ClockTest)
#include "tst_clock.moc"
