// Tokenizer and parser tests: source in, token dump / tree dump / messages
// out, with every buffer freed (the engine teardown reports leaks).
#pragma once

#include <string>
#include <vector>

#include "test_engine.h"
#include "vezudozu/compiler/vez_syntax.h"
#include "vezudozu/compiler/vez_token.h"

class ParseTest : public EngineTest {
protected:
    static constexpr uint32_t kErrorFlags = VEZ_CTX_COMPILE_ERROR | VEZ_CTX_STOP_AT_ONCE;

    void SetUp() override
    {
        EngineTest::SetUp();
        C->msgFunc = [](void *user, vez_Context *, int level, const char *text) {
            auto *self = static_cast<ParseTest *>(user);
            self->messages.push_back(text);
            self->levels.push_back(level);
        };
        C->msgUser = this;
    }

    std::string take(vez_MemBuf *buf)
    {
        std::string text(buf->data ? buf->data : "", buf->size);
        vez_MemBufFree(buf, C);
        return text;
    }

    // Token dump of the source (what was produced, also after an error).
    std::string tokens(const std::string &source, bool withLines = false)
    {
        C->flags &= ~kErrorFlags;
        vez_TokenList list = vez_Tokenize(C, source.data(), source.size());
        vez_MemBuf out{};
        vez_DumpTokens(C, list, &out, withLines);
        vez_Free(C, list);
        return take(&out);
    }

    // Tree dump of the whole program, or "<tokenize error>" / "<parse error>".
    std::string parse(const std::string &source)
    {
        C->flags &= ~kErrorFlags;
        vez_TokenList list = vez_Tokenize(C, source.data(), source.size());
        if (C->flags & VEZ_CTX_COMPILE_ERROR) {
            vez_Free(C, list);
            return "<tokenize error>";
        }
        vez_NodeArena *tree = vez_ParseTokens(C, list);
        std::string text = "<parse error>";
        if (tree) {
            vez_MemBuf out{};
            vez_DumpSyntaxTree(C, tree->root, &out);
            text = take(&out);
            EXPECT_EQ(C->flags & kErrorFlags, 0u);
        } else {
            EXPECT_NE(C->flags & VEZ_CTX_COMPILE_ERROR, 0u);
        }
        vez_FreeSyntaxTree(C, tree);
        vez_Free(C, list);
        return text;
    }

    // The dump of one expression: the source is parsed as a statement and
    // the (block (exprs X)) around it removed.
    std::string expr(const std::string &source)
    {
        std::string text = parse(source + ";");
        const std::string head = "(block (exprs ";
        if (text.rfind(head, 0) != 0 || text.size() < head.size() + 2)
            return text;
        return text.substr(head.size(), text.size() - head.size() - 2);
    }

    // The messages of compiling the source, one per line.
    std::string errorsOf(const std::string &source)
    {
        messages.clear();
        parse(source);
        std::string all;
        for (const std::string &m : messages)
            all += (all.empty() ? "" : "\n") + m;
        return all;
    }

    std::vector<std::string> messages;
    std::vector<int> levels;
};
