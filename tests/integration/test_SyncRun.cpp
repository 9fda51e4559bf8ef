// A synchronisation as the user starts it, without a window: the steps the run reports, a
// refused status, the validation key's refusals, the connection test and the count-down.
#include "core/BusyState.h"
#include "support/ClientSetup.h"
#include "support/ServiceClientFixture.h"
#include "sync/Captcha.h"
#include "sync/SyncRun.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

class SyncRunTest : public ServiceClientTest {
protected:
    void SetUp() override
    {
        ServiceClientTest::SetUp();
        if (HasFatalFailure())
            return;
        Install();
        ASSERT_TRUE(LogInDemoAdmin());
        StartupSyncPending = false;
        CloseAfterSync = false;
        const auto add = [this](const QString& step) { steps << step; };
        QObject::connect(&runs, &TSyncRunController::RunStarted, [add] { add(u"started"_s); });
        QObject::connect(&runs, &TSyncRunController::Message, [add](const QString& text, bool, bool close, bool alert) {
            add(u"message:"_s + text + (close ? u":retry"_s : u""_s) + (alert ? u":alert"_s : u""_s));
        });
        QObject::connect(&runs, &TSyncRunController::Probed,
                         [add](const QString& internet, const QString& service, const QString&) {
                             add(u"probed:"_s + internet + u'/' + service);
                         });
        QObject::connect(&runs, &TSyncRunController::TransfersStarting, [add] { add(u"transfers"_s); });
        QObject::connect(&runs, &TSyncRunController::ImportStarting, [add] { add(u"import"_s); });
        QObject::connect(&runs, &TSyncRunController::ImportFinished,
                         [add](bool ok) { add(ok ? u"imported"_s : u"import failed"_s); });
        QObject::connect(&runs, &TSyncRunController::RunEnded,
                         [add](bool ok) { add(ok ? u"ended"_s : u"ended without data"_s); });
        QObject::connect(&runs, &TSyncRunController::CountDown,
                         [add](int remaining) { add(u"count:"_s + QString::number(remaining)); });
        QObject::connect(&runs, &TSyncRunController::CountDownEnded, [add] { add(u"count ended"_s); });
    }

    static bool WaitFor(const std::function<bool()>& done, int ms = 10000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }

    TSyncRunController runs;
    QStringList steps;
};

} // namespace

// A run reports each step in order, holds the busy state only while it runs, and ends with
// the data; a run that ends the start-up counts down before it goes on.
TEST_F(SyncRunTest, ARunReportsItsStepsAndEndsWithTheData)
{
    bool busyDuring = false;
    QObject::connect(&runs, &TSyncRunController::ImportStarting,
                     [&] { busyDuring = Busy().IsHeld() && SyncInProgress; });
    runs.Run();
    // The first probe asks a host outside, which this machine may not reach.
    ASSERT_GE(steps.size(), 3);
    EXPECT_TRUE(steps[2].startsWith(u"probed:"_s) && steps[2].endsWith(u"/-"_s)) << steps[2].toStdString();
    steps.removeAt(2);
    EXPECT_EQ(steps,
              (QStringList{u"started"_s, u"message:"_s + SyncRunText::PleaseWait, u"probed:OK/OK"_s, u"transfers"_s,
                           u"import"_s, u"imported"_s, u"message:"_s + SyncRunText::Finished, u"ended"_s}))
        << steps.join(u" | "_s).toStdString();
    EXPECT_TRUE(busyDuring);
    EXPECT_FALSE(Busy().IsHeld());
    EXPECT_FALSE(SyncInProgress);

    steps.clear();
    StartupSyncPending = true;
    TSyncRunController::CountDownStepMs = 5;
    runs.Run();
    ASSERT_TRUE(WaitFor([&] { return steps.contains(u"count ended"_s); })) << steps.join(u" | "_s).toStdString();
    EXPECT_FALSE(steps.contains(u"message:"_s + SyncRunText::Finished));
    EXPECT_EQ(steps.mid(steps.indexOf(u"ended"_s) + 1),
              (QStringList{u"count:9"_s, u"count:8"_s, u"count:7"_s, u"count:6"_s, u"count:5"_s, u"count:4"_s,
                           u"count:3"_s, u"count:2"_s, u"count:1"_s, u"count ended"_s}));
    EXPECT_FALSE(StartupSyncPending);
}

// A status the service cannot give ends the run before any transfer, with a way to retry.
TEST_F(SyncRunTest, AFailedStatusEndsTheRunWithAWayToRetry)
{
    ASSERT_TRUE(service.InjectFault(u"status"_s, u"http500"_s, 0, 1));
    runs.Run();
    ASSERT_GE(steps.size(), 5);
    EXPECT_TRUE(steps[3].startsWith(u"message:"_s) && steps[3].endsWith(u":retry:alert"_s)) << steps[3].toStdString();
    EXPECT_EQ(steps.back(), u"ended without data"_s);
    EXPECT_FALSE(steps.contains(u"transfers"_s));
    EXPECT_FALSE(Busy().IsHeld());
}

// The validation key and the security code are checked before anything is sent.
TEST_F(SyncRunTest, AKeyOrCodeThatCannotBeRightIsRefusedWithoutARequest)
{
    runs.NewCaptcha(QSize(130, 40));
    QString wrong = u"AAAA"_s;
    if (CaptchaMatches(wrong, runs.CaptchaDigest()))
        wrong = u"BBBB"_s;
    const struct {
        QString key, code, said;
    } cases[] = {
        {u""_s, u"ABCD"_s, SyncRunText::KeyIncomplete},      {u"DEMO0007"_s, u""_s, SyncRunText::KeyIncomplete},
        {u"DEMO-007"_s, u"ABCD"_s, SyncRunText::KeyInvalid}, {u"DEMO0007"_s, u"AB1D"_s, SyncRunText::CodeInvalid},
        {u"DEMO0007"_s, wrong, SyncRunText::CodeInvalid},
    };
    for (const auto& c : cases) {
        steps.clear();
        runs.Validate(c.key, c.code);
        EXPECT_EQ(steps, QStringList{u"message:"_s + c.said + u":retry:alert"_s}) << c.key.toStdString();
    }
}

// The connection test takes the program offline while the service cannot be reached, and
// tries again by its timer; an answer brings it back.
TEST_F(SyncRunTest, TheConnectionTestGoesOfflineAndComesBack)
{
    QList<int> states;
    QObject::connect(&runs, &TSyncRunController::ConnectionStateChanged, [&](int state) { states << state; });
    ASSERT_TRUE(service.InjectFault(u"*"_s, u"close"_s, 0, 0));
    EXPECT_FALSE(runs.TestConnection());
    EXPECT_EQ(states, (QList<int>{TSyncRunController::Testing, TSyncRunController::Offline}));
    EXPECT_EQ(runs.ConnectionState(), TSyncRunController::Offline);
    EXPECT_FALSE(SyncEnabled);
    EXPECT_TRUE(runs.timerTestConnection->isActive());

    ASSERT_TRUE(service.ClearFaults());
    EXPECT_TRUE(runs.TestConnection());
    EXPECT_EQ(runs.ConnectionState(), TSyncRunController::Online);
    EXPECT_TRUE(SyncEnabled);
    EXPECT_FALSE(runs.timerTestConnection->isActive());
}
