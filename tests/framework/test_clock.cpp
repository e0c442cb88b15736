// The clock and its timers: the fake that tests drive by hand (deadlines, order,
// rescheduling, cancelling, a machine that slept), and the real one on the event loop.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <string>
#include <vector>

#include "../support/testservices.h"

namespace {

// What one callback saw: which timer, and both clocks while it ran.
struct SFiring {
    std::string strName;
    qint64 nMonotonicMs;
    qint64 nWallClockMs;
    // Compares member by member, so a test can check a whole log, with names, order and both clock
    // readings, in one EXPECT_EQ against a list.
    bool operator==(const SFiring&) const = default;
};

// Tests start timers on m_clock, move it by hand, then compare m_log with the firings they expect.
// The timers are locals of each test body, so they are gone before the clock and the log that
// their callbacks use.
class CFakeClockTest : public testing::Test {
protected:
    // A timer whose firings are logged under its name.
    std::unique_ptr<ITimer> Timer(const std::string& strName,
                                  ETimerMode mode = ETimerMode::SingleShot) {
        // The name is captured by copy because the argument is often a temporary that dies before
        // the timer fires. The clocks are read inside the callback, so an entry holds the time of
        // that firing and not the time at which the advance ended.
        return m_clock.CreateTimer(mode, [this, strName] {
            m_log.push_back({strName, m_clock.MonotonicMs(), m_clock.WallClockMs()});
        });
    }
    // For tests where only the order of firings matters, not their times.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const SFiring& f : m_log)
            names.push_back(f.strName);
        return names;
    }
    // The wall clock starts here and the monotonic one at 0, so a wall reading is kWall0 plus the
    // monotonic time until a test moves one clock alone.
    static constexpr qint64 kWall0 = CFakeClock::kDefaultWallClockMs;

    CFakeClock m_clock;
    std::vector<SFiring> m_log;
};

TEST_F(CFakeClockTest, SingleShotFiresOnceAtItsDeadlineAndNotBefore) {
    auto pTimer = Timer("t");
    EXPECT_FALSE(pTimer->IsActive());
    // -1 means not running, which keeps it apart from 0, a running timer that is due now.
    EXPECT_EQ(pTimer->RemainingMs(), -1);
    pTimer->Start(5000);
    EXPECT_TRUE(pTimer->IsActive());
    m_clock.Advance(4999);
    EXPECT_TRUE(m_log.empty());
    EXPECT_EQ(pTimer->RemainingMs(), 1);
    // Steps over the deadline, from 4999 to 5001. The callback must still see 5000, while the
    // clock itself ends at 5001.
    m_clock.Advance(2);
    EXPECT_EQ(m_log, (std::vector<SFiring>{{"t", 5000, kWall0 + 5000}}));
    EXPECT_EQ(m_clock.MonotonicMs(), 5001);
    EXPECT_EQ(m_clock.WallClockMs(), kWall0 + 5001);
    EXPECT_FALSE(pTimer->IsActive());
    EXPECT_EQ(pTimer->RemainingMs(), -1);
    m_clock.Advance(60000);
    EXPECT_EQ(m_log.size(), 1u);
}

TEST_F(CFakeClockTest, TimersDueInOneAdvanceFireInDeadlineOrderThenStartOrder) {
    auto pLate = Timer("late");
    auto pEarly = Timer("early");
    auto pTieFirst = Timer("tie first");
    auto pTieSecond = Timer("tie second");
    auto pBeyond = Timer("beyond");
    // The timers are started in another order than they were created in, and not in order of
    // deadline, so neither of those can produce the expected log by accident.
    pLate->Start(300);
    pTieSecond->Start(200);
    pEarly->Start(100);
    pBeyond->Start(1001);
    m_clock.Advance(50);
    pTieFirst->Start(150); // due at 200 too, but started after "tie second"
    // Ends at 50 + 950 = 1000, one millisecond short of "beyond", which is therefore the one timer
    // still active.
    m_clock.Advance(950);
    EXPECT_EQ(m_log, (std::vector<SFiring>{{"early", 100, kWall0 + 100},
                                           {"tie second", 200, kWall0 + 200},
                                           {"tie first", 200, kWall0 + 200},
                                           {"late", 300, kWall0 + 300}}));
    EXPECT_TRUE(pBeyond->IsActive());
    EXPECT_EQ(m_clock.ActiveTimerCount(), 1);
}

TEST_F(CFakeClockTest, RepeatingTimerFiresEveryIntervalUntilStopped) {
    auto pTick = Timer("tick", ETimerMode::Repeating);
    auto pOnce = Timer("once");
    pTick->Start(1000);
    pOnce->Start(1500);
    m_clock.Advance(3500);
    // Ticks come at 1000, 2000 and 3000, with the single shot at 1500 between the first two.
    EXPECT_EQ(Names(), (std::vector<std::string>{"tick", "once", "tick", "tick"}));
    EXPECT_EQ(m_log.back().nMonotonicMs, 3000);
    EXPECT_TRUE(pTick->IsActive());
    // The next tick is due at 4000 and the clock stands at 3500.
    EXPECT_EQ(pTick->RemainingMs(), 500);
    pTick->Stop();
    m_clock.Advance(5000);
    EXPECT_EQ(m_log.size(), 4u);
    // The clock counts the firings of its timers together: three ticks and one single shot.
    EXPECT_EQ(m_clock.FiredCount(), 4);
}

TEST_F(CFakeClockTest, StartingAgainCountsFromNow) {
    auto pTimer = Timer("t");
    pTimer->Start(1000);
    m_clock.Advance(600);
    // Replaces the deadline of 1000 with 600 + 1000 = 1600. The next advance goes to 1599, past
    // the old deadline, and must fire nothing.
    pTimer->Start(1000);
    m_clock.Advance(999);
    EXPECT_TRUE(m_log.empty());
    m_clock.Advance(1);
    EXPECT_EQ(m_log, (std::vector<SFiring>{{"t", 1600, kWall0 + 1600}}));
}

TEST_F(CFakeClockTest, StoppedOrDestroyedTimersNeverFire) {
    struct SCase {
        const char* pszWhat;
        ETimerMode mode;
        bool bDestroy;     // destroy instead of stop
        bool bFromAnother; // from the callback of a timer due earlier in the same advance
    };
    // Each row gets its own clock and target. The last two rows cancel from inside a running
    // advance, when the clock is already working through its timers.
    const SCase cases[] = {
        {"single shot stopped", ETimerMode::SingleShot, false, false},
        {"single shot destroyed", ETimerMode::SingleShot, true, false},
        {"repeating stopped", ETimerMode::Repeating, false, false},
        {"repeating destroyed", ETimerMode::Repeating, true, false},
        {"stopped by another timer", ETimerMode::Repeating, false, true},
        {"destroyed by another timer", ETimerMode::SingleShot, true, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        CFakeClock clock;
        int nFired = 0;
        std::unique_ptr<ITimer> pTarget = clock.CreateTimer(c.mode, [&] { ++nFired; });
        // Takes pTarget by reference, because the pointer is filled before the call but may be
        // emptied by it. The same lambda is called directly or serves as the callback of pOther.
        const auto cancel = [&] {
            if (c.bDestroy)
                pTarget.reset();
            else
                pTarget->Stop();
        };
        std::unique_ptr<ITimer> pOther = clock.CreateTimer(ETimerMode::SingleShot, cancel);
        // The target is due at 1000 and pOther, where it is started, at 500, so the cancelling
        // comes first. The advance to 10000 would otherwise reach the target.
        pTarget->Start(1000);
        if (c.bFromAnother)
            pOther->Start(500);
        else
            cancel();
        clock.Advance(10000);
        EXPECT_EQ(nFired, 0);
        EXPECT_EQ(clock.ActiveTimerCount(), 0);
        // Null in the rows that destroy the timer; only a stopped one can still be asked for its
        // state.
        if (pTarget) {
            EXPECT_FALSE(pTarget->IsActive());
            EXPECT_EQ(pTarget->RemainingMs(), -1);
        }
    }
}

TEST_F(CFakeClockTest, ARepeatingTimerMayDestroyItselfInItsCallback) {
    std::unique_ptr<ITimer> pTimer;
    int nFired = 0;
    // The reset destroys the timer while its own callback is running, so the clock must cope with
    // the timer being gone when the callback returns. It fires at 100 and 200, and the eight
    // intervals left in the advance bring nothing more.
    pTimer = m_clock.CreateTimer(ETimerMode::Repeating, [&] {
        if (++nFired == 2)
            pTimer.reset();
    });
    pTimer->Start(100);
    m_clock.Advance(1000);
    EXPECT_EQ(nFired, 2);
    EXPECT_EQ(pTimer, nullptr);
}

TEST_F(CFakeClockTest, TimersStartedByACallbackFireInTheSameAdvanceWhenDue) {
    auto pSecond = Timer("second");
    auto pThird = Timer("third");
    auto pFirst = m_clock.CreateTimer(ETimerMode::SingleShot, [&] {
        m_log.push_back({"first", m_clock.MonotonicMs(), m_clock.WallClockMs()});
        // Started at 100 with no delay, it is due at 100 and fires within the running advance,
        // after the callback that started it. The third is due at 100 + 400 = 500, so an advance
        // to 499 must leave it waiting.
        pSecond->Start(0);
        pThird->Start(400);
    });
    pFirst->Start(100);
    m_clock.Advance(499);
    EXPECT_EQ(m_log,
              (std::vector<SFiring>{{"first", 100, kWall0 + 100}, {"second", 100, kWall0 + 100}}));
    m_clock.Advance(1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"first", "second", "third"}));
}

TEST_F(CFakeClockTest, ZeroDelaysAreDueNowAndARepeatingIntervalIsAtLeastOneMs) {
    auto pNow = Timer("now");
    auto pNegative = Timer("negative");
    auto pTick = Timer("tick", ETimerMode::Repeating);
    pNow->Start(0);
    // A negative delay counts as zero: due now, not in the past, so it keeps its place after
    // "now", which was started first.
    pNegative->Start(-5);
    // With an interval of zero the timer would be due again at the same moment without end, and an
    // advance could not finish. Raised to 1 ms, it stays silent in Advance(0) and fires at 1, 2
    // and 3.
    pTick->Start(0);
    EXPECT_EQ(pNow->RemainingMs(), 0);
    // Moves no time but still fires what is due.
    m_clock.Advance(0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"now", "negative"}));
    m_clock.Advance(3);
    EXPECT_EQ(Names(), (std::vector<std::string>{"now", "negative", "tick", "tick", "tick"}));
}

// A machine that slept: its wall clock jumps while the monotonic one, and the timers that
// run on it, stand still; an idle limit kept in wall-clock time is then found passed at the
// first check after waking.
TEST_F(CFakeClockTest, ASleepMovesOnlyTheWallClockAndFiresNoTimer) {
    constexpr qint64 kHourMs = 60 * 60 * 1000;
    auto pTimer = Timer("t");
    pTimer->Start(1000);
    m_clock.Advance(400);
    m_clock.AdvanceWallClock(kHourMs);
    EXPECT_EQ(m_clock.MonotonicMs(), 400);
    EXPECT_EQ(m_clock.WallClockMs(), kWall0 + 400 + kHourMs);
    EXPECT_TRUE(m_log.empty());
    // The deadline stays at 1000 on the monotonic clock, which stands at 400, whatever the wall
    // clock did.
    EXPECT_EQ(pTimer->RemainingMs(), 600);
    m_clock.Advance(600);
    EXPECT_EQ(m_log, (std::vector<SFiring>{{"t", 1000, kWall0 + 1000 + kHourMs}}));

    const qint64 nLastInputMs = m_clock.WallClockMs();
    bool bIdle = false;
    auto pCheck = m_clock.CreateTimer(ETimerMode::Repeating, [&] {
        // The limit is five minutes, 300000 ms. The first two checks see 1000 and 2000 ms, well
        // below it.
        bIdle = m_clock.WallClockMs() - nLastInputMs >= 5 * 60 * 1000;
    });
    pCheck->Start(1000);
    m_clock.Advance(2000);
    EXPECT_FALSE(bIdle);
    m_clock.AdvanceWallClock(kHourMs);
    // Still false because no check has run since the jump: bIdle keeps the answer of the last one.
    // The next tick sees an hour and three seconds.
    EXPECT_FALSE(bIdle);
    m_clock.Advance(1000);
    EXPECT_TRUE(bIdle);
}

TEST_F(CFakeClockTest, WallClockSetBackOrMonotonicAloneMoveOneClock) {
    auto pTimer = Timer("t");
    pTimer->Start(1000);
    // The wall clock may be set back, as a user or a time service can do. The timer's deadline
    // does not move with it.
    m_clock.AdvanceWallClock(-30000);
    EXPECT_EQ(m_clock.WallClockMs(), kWall0 - 30000);
    EXPECT_EQ(m_clock.MonotonicMs(), 0);
    // Fires the timer on its way to 1500, with the wall clock standing still, so the callback sees
    // the monotonic 1000 beside an unchanged wall time.
    m_clock.AdvanceMonotonic(1500);
    EXPECT_EQ(m_log, (std::vector<SFiring>{{"t", 1000, kWall0 - 30000}}));
    EXPECT_EQ(m_clock.MonotonicMs(), 1500);
    EXPECT_EQ(m_clock.WallClockMs(), kWall0 - 30000);
    m_clock.Advance(-100); // time does not run back
    EXPECT_EQ(m_clock.MonotonicMs(), 1500);
}

TEST(FakeClock, TimersThatOutliveTheirClockStayInert) {
    int nFired = 0;
    // Declared outside the block so that it outlives the clock, which is destroyed while the timer
    // is still running.
    std::unique_ptr<ITimer> pTimer;
    {
        CFakeClock clock;
        pTimer = clock.CreateTimer(ETimerMode::Repeating, [&] { ++nFired; });
        pTimer->Start(10);
    }
    EXPECT_FALSE(pTimer->IsActive());
    // Without its clock a timer can't be started again. The call is allowed and leaves it
    // inactive.
    pTimer->Start(10);
    EXPECT_FALSE(pTimer->IsActive());
    EXPECT_EQ(pTimer->RemainingMs(), -1);
    pTimer.reset();
    EXPECT_EQ(nFired, 0);
}

TEST(FakeClock, FakeServicesInstallItAndTheGuardRestoresTheRealClock) {
    CTestHooksGuard guard;
    {
        CFakeServices fakes;
        EXPECT_EQ(&Clock(), &fakes.m_clock);
        EXPECT_EQ(Clock().WallClockMs(), CFakeClock::kDefaultWallClockMs);
    }
    // The cast gives null when the installed clock is not a fake one, which shows that the end of
    // the fakes' scope took their clock out.
    EXPECT_EQ(dynamic_cast<CFakeClock*>(&Clock()), nullptr);
    CFakeClock clock(42);
    SetClock(&clock);
    EXPECT_EQ(Clock().WallClockMs(), 42);
    // Takes the local clock out while it is still alive. It is declared after the guard and so
    // destroyed before it.
    ResetTestHooks();
    EXPECT_EQ(dynamic_cast<CFakeClock*>(&Clock()), nullptr);
}

TEST(RealClock, ReadsTheSystemClocks) {
    CTestHooksGuard guard;
    const qint64 nBefore = QDateTime::currentMSecsSinceEpoch();
    const qint64 nWall = Clock().WallClockMs();
    const qint64 nAfter = QDateTime::currentMSecsSinceEpoch();
    // The reading must lie between two direct ones; equal values are fine, as all three may fall
    // in one millisecond.
    EXPECT_LE(nBefore, nWall);
    EXPECT_LE(nWall, nAfter);
    const qint64 nFirst = Clock().MonotonicMs();
    EXPECT_GE(nFirst, 0);
    EXPECT_LE(nFirst, Clock().MonotonicMs());
}

// The real timers run on the event loop; the ones here are due at once, so the loop is
// only turned, never waited on for a duration.
TEST(RealClock, SingleShotFiresOnceFromTheEventLoop) {
    CTestHooksGuard guard;
    int nFired = 0;
    auto pTimer = Clock().CreateTimer(ETimerMode::SingleShot, [&] { ++nFired; });
    pTimer->Start(0);
    EXPECT_TRUE(pTimer->IsActive());
    EXPECT_EQ(nFired, 0); // not before the loop runs
    // The number of turns is bounded, so a timer that never fires fails the test instead of
    // hanging it.
    for (int i = 0; i < 100 && nFired == 0; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(nFired, 1);
    EXPECT_FALSE(pTimer->IsActive());
    // More turns after the firing, to show that a single shot does not come again.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(nFired, 1);
}

TEST(RealClock, StoppedOrDestroyedTimersDoNotFire) {
    CTestHooksGuard guard;
    int nFired = 0;
    auto pStopped = Clock().CreateTimer(ETimerMode::SingleShot, [&] { ++nFired; });
    auto pDestroyed = Clock().CreateTimer(ETimerMode::Repeating, [&] { ++nFired; });
    pStopped->Start(0);
    pDestroyed->Start(0);
    // Both timers are already due, but the loop has not run since they were started, so cancelling
    // them now must still keep them silent.
    pStopped->Stop();
    pDestroyed.reset();
    EXPECT_FALSE(pStopped->IsActive());
    EXPECT_EQ(pStopped->RemainingMs(), -1);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(nFired, 0);
}

TEST(RealClock, RepeatingTimerKeepsFiringAndTellsTheTimeLeft) {
    CTestHooksGuard guard;
    int nFired = 0;
    auto pTick = Clock().CreateTimer(ETimerMode::Repeating, [&] { ++nFired; });
    pTick->Start(60000);
    EXPECT_TRUE(pTick->IsActive());
    EXPECT_GT(pTick->RemainingMs(), 0);
    EXPECT_LE(pTick->RemainingMs(), 63000); // a coarse timer: up to 5% late
    // Its shortest interval, 1 ms: the loop is turned until three firings have come, for
    // five seconds at the most (a timer that stops after one firing fails here, not hangs).
    pTick->Start(0);
    QElapsedTimer elapsed;
    elapsed.start();
    // One turn may handle more than one firing, so the count can pass three and is checked as a
    // minimum. The 10 ms given to each turn lets the time limit be looked at often.
    while (nFired < 3 && elapsed.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_GE(nFired, 3);
    EXPECT_TRUE(pTick->IsActive());
    pTick->Stop();
    EXPECT_EQ(pTick->RemainingMs(), -1);
}

} // namespace
