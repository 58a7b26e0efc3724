// The one application object of the process.
#include "client/app/orvik_client.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace OrvikOnline;

namespace {

TEST(OrvikClientInstance, EveryCallerGetsTheOneObject)
{
    std::vector<OrvikClient *> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = OrvikClient::instance(); });
    for (std::thread &thread : threads)
        thread.join();
    ASSERT_NE(seen[0], nullptr);
    for (OrvikClient *client : seen)
        EXPECT_EQ(client, seen[0]);
    EXPECT_EQ(OrvikClient::instance(), seen[0]);
    // It is the engine and the client engine of the process, in its state
    // before start-up.
    EXPECT_EQ(OrvikEngine::current(), seen[0]);
    EXPECT_EQ(ClientEngine::current(), seen[0]);
    EXPECT_EQ(seen[0]->gameSessionID, 1);
    EXPECT_EQ(seen[0]->step(), 1.0);
    EXPECT_TRUE(seen[0]->running());
    EXPECT_EQ(seen[0]->currentScreen(), nullptr);
    EXPECT_EQ(seen[0]->localPlayer, nullptr);
}

} // namespace
