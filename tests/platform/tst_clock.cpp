/*
 * Checks that the platform clock returns a moment set with setFixed until reset, and the system
 * time after it. The cleanup resets the clock after every test, so a fixed moment never carries
 * over into the next one.
 */
#include <QTest>

#include "platform/Clock.h"
#include "support/TestRegistry.h"

class ClockTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { platform::Clock::reset(); }
    void fixedMomentIsReturnedUntilReset() {
        const QDateTime moment(QDate(2022, 6, 9), QTime(10, 0));
        platform::Clock::setFixed(moment);
        QCOMPARE(platform::Clock::now(), moment);
        platform::Clock::reset();
        // The system clock again: read between two readings of it.
        const QDateTime before = QDateTime::currentDateTime();
        const QDateTime now = platform::Clock::now();
        const QDateTime after = QDateTime::currentDateTime();
        QVERIFY(before <= now && now <= after);
    }
};
VELUNOR_TEST(ClockTest)
#include "tst_clock.moc"
