#include "util/channel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "support/deadline.hpp"
#include "util/background_job.hpp"
#include "util/picture_repaint.hpp"

namespace {

using namespace std::chrono_literals;

TEST(Channel, EmptyWhileASenderLivesClosedWhenAllAreGoneAndDrained) {
    auto [tx, rx] = util::make_channel<int>();
    EXPECT_TRUE(rx.try_recv().is_empty());

    auto copy = tx;
    ASSERT_TRUE(tx.send(1));
    { auto dropped = std::move(tx); }  // the original sender is gone, the copy lives
    auto first = rx.try_recv();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, 1);
    EXPECT_TRUE(rx.try_recv().is_empty()) << "a live copy keeps the channel open";

    ASSERT_TRUE(copy.send(2));
    { auto last = std::move(copy); }
    // Values queued before the last sender went are still delivered, then "closed" for good.
    auto second = rx.try_recv();
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(*second, 2);
    EXPECT_TRUE(rx.try_recv().is_closed());
    EXPECT_TRUE(rx.try_recv().is_closed());
}

TEST(Channel, SendFailsWithoutReceiverOrAfterMove) {
    auto [tx, rx] = util::make_channel<std::string>();
    auto moved_to = std::move(tx);
    EXPECT_FALSE(tx.send("x")) << "a moved-from sender sends nothing";  // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(moved_to.receiver_alive());
    { auto gone = std::move(rx); }
    EXPECT_FALSE(moved_to.receiver_alive());
    EXPECT_FALSE(moved_to.send("y"));
}

TEST(Channel, KeepsOrderOfOneProducer) {
    auto [tx, rx] = util::Channel<int>::create();
    std::thread producer([tx = std::move(tx)] {
        for (int i = 0; i < 10000; ++i) tx.send(i);
    });
    int expected = 0;
    for (;;) {
        auto r = rx.recv_for(5s);
        if (r.is_closed()) break;
        ASSERT_TRUE(r.has_value()) << "timed out";
        ASSERT_EQ(*r, expected);
        ++expected;
    }
    producer.join();
    EXPECT_EQ(expected, 10000);
}

TEST(Channel, ManyProducersDeliverEverythingEachInItsOrder) {
    constexpr int kProducers = 8;
    constexpr int kEach = 5000;
    auto [tx, rx] = util::make_channel<std::pair<int, int>>();
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([p, tx] {
            for (int i = 0; i < kEach; ++i) tx.send({p, i});
        });
    }
    { auto drop = std::move(tx); }  // only the producers' copies keep the channel open

    std::vector<int> next(kProducers, 0);
    int total = 0;
    for (;;) {
        auto r = rx.recv_for(5s);
        if (r.is_closed()) break;
        ASSERT_TRUE(r.has_value()) << "timed out";
        auto [p, i] = *r;
        ASSERT_EQ(i, next[p]) << "producer " << p << " out of order";
        ++next[p];
        ++total;
    }
    for (auto& t : producers) t.join();
    EXPECT_EQ(total, kProducers * kEach);
}

TEST(Channel, BlockingReceiveWakesWhenTheLastSenderGoes) {
    auto [tx, rx] = util::make_channel<int>();
    std::thread t([tx = std::move(tx)]() mutable {
        std::this_thread::sleep_for(20ms);
        auto drop = std::move(tx);
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(rx.recv_for(10s).is_closed());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    t.join();
    // A receive that times out on an open channel reports empty.
    auto [tx2, rx2] = util::make_channel<int>();
    EXPECT_TRUE(rx2.recv_for(1ms).is_empty());
}

// The frame loop is woken whenever its channel has something new for it: the first value
// after it took everything, and the close when no value is left to bring it.
TEST(Channel, WakesTheFrameLoopForWhatIsNewToIt) {
    // Counts the wake-ups this thread asks for (other tests' workers may still be ending).
    std::atomic<int> wakes{0};
    const auto me = std::this_thread::get_id();
    util::set_repaint_callback([&] {
        if (std::this_thread::get_id() == me) ++wakes;
    });
    const auto woke = [&] { return wakes.exchange(0); };
    const auto drain = [](util::Receiver<int>& rx) {
        while (rx.try_recv().has_value()) {
        }
    };
    {
        auto [tx, rx] = util::make_channel<int>();
        EXPECT_EQ(woke(), 0);
        ASSERT_TRUE(tx.send(1));
        EXPECT_EQ(woke(), 1) << "a send into an empty queue";
        ASSERT_TRUE(tx.send(2));
        EXPECT_EQ(woke(), 0) << "the frame the first one brings takes this one too";
        drain(rx);
        ASSERT_TRUE(tx.send(3));
        EXPECT_EQ(woke(), 1) << "a send after the frame took everything";
        {
            auto copy = tx;
        }
        EXPECT_EQ(woke(), 0) << "a copy's end closes nothing";
        { auto last = std::move(tx); }
        EXPECT_EQ(woke(), 0) << "the queued value brings the frame that finds the close";
        drain(rx);
        EXPECT_TRUE(rx.try_recv().is_closed());
    }
    {
        auto [tx, rx] = util::make_channel<int>();
        { auto last = std::move(tx); }
        EXPECT_EQ(woke(), 1) << "a worker that ended without a result";
    }
    {
        auto [tx, rx] = util::make_channel<int>();
        { auto gone = std::move(rx); }
        EXPECT_FALSE(tx.send(1));
        { auto last = std::move(tx); }
        EXPECT_EQ(woke(), 0) << "nobody is left to take anything";
    }
    util::set_repaint_callback(nullptr);
}

// A value is noted for the frame loop before it can be taken: a frame that takes it always finds
// the note, so the loop runs the frame that shows it and never reports itself idle before then.
TEST(Channel, AValueIsNotedForTheFrameLoopBeforeItCanBeTaken) {
    auto [tx, rx] = util::make_channel<int>();
    constexpr int kValues = 2000;
    std::atomic<int> sent{-1};  // the value the sender may send: one at a time
    std::thread sender([&, tx = std::move(tx)] {
        for (int i = 0; i < kValues; ++i) {
            while (sent.load() < i) std::this_thread::yield();
            (void)tx.send(i);
        }
    });
    int unnoted = 0;
    for (int i = 0; i < kValues; ++i) {
        (void)util::take_repaint_for_result();
        sent.store(i);
        test_support::Deadline time;
        auto r = rx.try_recv();
        while (!r.has_value() && !time.passed()) r = rx.try_recv();
        if (!r.has_value()) {
            ADD_FAILURE() << "value " << i << " never came";
            break;
        }
        if (!util::take_repaint_for_result()) ++unnoted;
    }
    sent.store(kValues);  // a sender left behind by a failure sends the rest and ends
    sender.join();
    EXPECT_EQ(unnoted, 0) << "values taken before the frame loop was told of them";
}

}  // namespace
