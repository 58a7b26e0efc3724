// An engine per test with files written under the test's temporary folder;
// every file written is removed again at the end.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "vezudozu/test_engine.h"

class TempFileEngineTest : public EngineTest {
protected:
    std::string write(const std::string &name, const std::string &bytes)
    {
        std::string path = ::testing::TempDir() + name;
        FILE *f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        paths.push_back(path);
        return path;
    }
    void TearDown() override
    {
        for (const std::string &p : paths)
            std::remove(p.c_str());
        EngineTest::TearDown();
    }
    std::vector<std::string> paths;
};
