// Timed threads and sub-threads: what is listed, when process_threads
// resumes a thread and with what, end events, and where threads started
// inside threads are listed.
#include "vezudozu/coro_fixture.h"

namespace {

// Adds a count of a context's listed threads, following its firstSub then nextSibling links.
class ThreadTest : public CoroScriptTest {
protected:
    int subthreadCount(vez_Context *P)
    {
        int n = 0;
        for (vez_Context *T = P->firstSub; T; T = T->nextSibling)
            ++n;
        return n;
    }
};

TEST_F(ThreadTest, AThreadThatNeverYieldsIsNotListed)
{
    // this is "me" and a, b are 1, 2. The thread finishes in its first run, so it is not
    // resumable, nothing gets listed, and process_threads returns 0.
    EXPECT_EQ(run("t = thread_create(function(a, b) { println(\"ran \", this, a, b); }, \"me\", 1, 2);\n"
                  "println(t.running, t.can_resume);\n"
                  "println(process_threads());\n"),
              "ran me12\nfalsefalse\n0\n");
    EXPECT_EQ(subthreadCount(C), 0);
    EXPECT_EQ(msgs(), "");
}

TEST_F(ThreadTest, AThreadWaitsForTheTimeItYields)
{
    // Resumed on every fourth step of 0.25, its yield returning the 1.0
    // that passed.
    EXPECT_EQ(run("function ticker(log) { while (true) { got = yield(1.0); log.push(got); } }\n"
                  "log = [];\n"
                  "t = thread_create(ticker, null, log);\n"
                  "counts = \"\";\n"
                  "for (i = 0; i < 8; i++) { counts $= process_threads(0.25); counts $= log.size; }\n"
                  "println(counts);\n"
                  "println(log[0] == 1.0, log[1] == 1.0, t.running);\n"),
              "1010101111111112\ntruetruetrue\n");
    EXPECT_EQ(subthreadCount(C), 1);
    EXPECT_EQ(msgs(), "");
}

TEST_F(ThreadTest, SyncOnATimeWaitsForTheStepsOfProcessThreads)
{
    // Passes one to three give 1 and 0. On pass four the 1.0 has passed, the thread pushes "done"
    // and finishes, so that pass and the next give 0 and 1.
    EXPECT_EQ(run("function waiter(log) { sync(1.0); log.push(\"done\"); }\n"
                  "log = [];\n"
                  "thread waiter(log);\n"
                  "s = \"\";\n"
                  "for (i = 0; i < 5; i++) { s $= process_threads(0.25); s $= log.size; }\n"
                  "println(s);\n"),
              "1010100101\n");
    EXPECT_EQ(msgs(), "");
}

TEST_F(ThreadTest, TheThreadStatementStartsAThread)
{
    // "start w" prints as the statement runs; the first pass resumes after yield(0) and the thread
    // ends, so both passes return 0.
    EXPECT_EQ(run("function worker(name) { println(\"start \", name); yield(0); println(\"again \", name); }\n"
                  "thread worker(\"w\");\n"
                  "println(process_threads(1));\n"
                  "println(process_threads(1));\n"),
              "start w\nagain w\n0\n0\n");
    EXPECT_EQ(subthreadCount(C), 0);
    EXPECT_EQ(msgs(), "");
}

TEST_F(ThreadTest, ASignaledEndEventAbortsAndDropsTheThread)
{
    // The first pass still lists the thread; after the event is signaled the next pass aborts and
    // drops it.
    EXPECT_EQ(run("ev = event();\n"
                  "t = thread_create(function() { while (true) yield(0); }, null);\n"
                  "t.end_on(ev);\n"
                  "println(process_threads(1));\n"
                  "ev.signaled = true;\n"
                  "println(process_threads(1));\n"
                  "println(t.was_aborted, t.running);\n"),
              "1\n0\ntruefalse\n");
    EXPECT_EQ(subthreadCount(C), 0);
    EXPECT_EQ(msgs(), "");
}

TEST_F(ThreadTest, AThreadCanEndOnItsOwnEvent)
{
    // With false, the event is taken off again, so the first pass keeps the thread. end_on called
    // by the root script on its own gives no message.
    EXPECT_EQ(run("ev = event();\n"
                  "t = thread_create(function(ev) { end_on(ev); while (true) yield(0); }, null, ev);\n"
                  "end_on(ev, false);\n"
                  "t.end_on(ev, false);\n"
                  "println(process_threads(1));\n"
                  "t.end_on(ev);\n"
                  "ev.signaled = true;\n"
                  "println(process_threads(1));\n"),
              "1\n0\n");
    EXPECT_EQ(msgs(), "");
    // Called through a dict, 'this' is the dict and end_on refuses it.
    run("d = { f = end_on };\nd.f(event());\n");
    EXPECT_EQ(msgs(), "200: end_on(): 'this' - expected thread, got dict");
}

TEST_F(ThreadTest, SubthreadsAreProcessedWithTheirOwner)
{
    // Creating t runs parent at once; it starts child, which logs c, then parent logs p. Each pass
    // adds c before p, so the size goes 2, 4, 6, and only t is listed at the root.
    EXPECT_EQ(run("function child(log) { while (true) { log.push(\"c\"); yield(0); } }\n"
                  "function parent(log) {\n"
                  "  subthread_create(child, null, log);\n"
                  "  while (true) { log.push(\"p\"); yield(0); }\n"
                  "}\n"
                  "log = [];\n"
                  "t = thread_create(parent, null, log);\n"
                  "println(process_threads(1), log.size);\n"
                  "println(process_threads(1), log.size);\n"
                  "println(log);\n"),
              "14\n16\n[c,p,c,p,c,p]\n");
    EXPECT_EQ(subthreadCount(C), 1);
    ASSERT_NE(C->firstSub, nullptr);
    EXPECT_EQ(subthreadCount(C->firstSub), 1);
    EXPECT_EQ(msgs(), "");
}

TEST_F(ThreadTest, ThreadsStartedInsideListedThreadsBelongToTheOutermostContext)
{
    // A thread started during its creator's first run (not listed yet)
    // belongs to that creator; once listed, the creator's threads go to
    // the outermost context.
    EXPECT_EQ(run("function leaf() { while (true) yield(0); }\n"
                  "function starter() { yield(0); thread_create(leaf, null); while (true) yield(0); }\n"
                  "t = thread_create(starter, null);\n"
                  "println(process_threads(1), process_threads(1));\n"),
              "12\n");
    EXPECT_EQ(subthreadCount(C), 2);
    EXPECT_EQ(msgs(), "");
}

TEST_F(ThreadTest, AThreadThatReturnsIsDroppedAndFreed)
{
    const int before = C->shared->contextCount;
    // The first pass resumes once, which returns, so the thread is dropped and freed and both
    // passes print 0.
    EXPECT_EQ(run("function once(v) { yield(0); return v; }\n"
                  "thread_create(once, null, { held = [1, 2] });\n"
                  "println(process_threads(1), process_threads(1));\n"),
              "00\n");
    // The count is back, so the context and the dict it was given were released.
    EXPECT_EQ(C->shared->contextCount, before);
    EXPECT_EQ(msgs(), "");
}

TEST_F(ThreadTest, AbortingAListedThreadDropsItAtTheNextPass)
{
    // abort() returns 1 at once, but the thread stays listed until the next pass drops it and
    // returns 0.
    EXPECT_EQ(run("t = thread_create(function() { while (true) yield(5); }, null);\n"
                  "println(t.abort(), t.was_aborted);\n"
                  "println(process_threads(1));\n"),
              "1true\n0\n");
    EXPECT_EQ(subthreadCount(C), 0);
    EXPECT_EQ(msgs(), "");
}

TEST_F(ThreadTest, WaitingThreadsDieWithTheEngine)
{
    // Left listed and waiting: the engine's teardown releases them (the
    // fixture checks that nothing leaks).
    run("t = thread_create(function(v) { while (true) yield(1); }, null, [1, 2, 3]);\n"
        "s = thread_create(function() { subthread_create(function() { while (true) yield(1); }, null);\n"
        "  while (true) yield(1); }, null);\n");
    EXPECT_EQ(subthreadCount(C), 2);
    EXPECT_EQ(msgs(), "");
}

} // namespace
