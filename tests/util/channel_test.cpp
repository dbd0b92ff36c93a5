#include "util/channel.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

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

}  // namespace
