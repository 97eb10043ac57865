/*
 * Tests the IME dispatcher singleton through delegates that append each call they receive to a
 * shared string log, so each test compares that log with the exact sequence expected. Attaching
 * asks the attached delegate whether it can detach, then the newcomer whether it can attach, and
 * notifies both only if both agree. Text and backspaces reach only the attached delegate, while
 * keyboard notifications reach every registered delegate, newest first. The tests expect a
 * delegate to be registered when constructed and forgotten when destroyed, and several destroy or
 * replace a delegate in the middle of a callback to check that the dispatcher never calls it
 * again.
 */
#include "scene/IMEDispatcher.h"
#include "core/Ref.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <new>
#include <string>
#include <vector>

namespace {

using lark::IMEDelegate;
using lark::IMEDispatcher;
using lark::KeyboardNotificationInfo;

// A delegate that records, in one shared log, what reaches it.
class Recorder : public IMEDelegate {
public:
    // The log is not owned and must outlive the recorder; the two flags fix its answers to the
    // attach and detach questions.
    Recorder(std::string name, std::vector<std::string>* log, bool canAttach = true, bool canDetach = true)
        : _name(std::move(name)), _log(log), _canAttach(canAttach), _canDetach(canDetach) {}

    // The question is logged before answering, so a refusal still shows that it was asked.
    bool canAttachWithIME() override {
        _log->push_back(_name + " canAttach");
        return _canAttach;
    }
    void didAttachWithIME() override { _log->push_back(_name + " didAttach"); }
    bool canDetachWithIME() override {
        _log->push_back(_name + " canDetach");
        return _canDetach;
    }
    void didDetachWithIME() override { _log->push_back(_name + " didDetach"); }
    void insertText(const char* text, size_t length) override {
        // Exactly length bytes are copied, so the log holds only what was passed in.
        _log->push_back(_name + " insert " + std::string(text, length));
    }
    void deleteBackward() override { _log->push_back(_name + " delete"); }
    void keyboardWillShow(KeyboardNotificationInfo& info) override {
        // The height is cast to int so that a height of 216 logs as "216".
        _log->push_back(_name + " willShow " + std::to_string(int(info.end.size.height)));
    }
    void keyboardDidHide(KeyboardNotificationInfo&) override { _log->push_back(_name + " didHide"); }

private:
    std::string _name;
    std::vector<std::string>* _log;
    bool _canAttach;
    bool _canDetach;
};

TEST(IMEDispatcher, OnlyTheAttachedDelegateReceivesTextAndBackspaces) {
    std::vector<std::string> log;
    Recorder a("A", &log);
    Recorder b("B", &log);
    IMEDispatcher* dispatcher = IMEDispatcher::getInstance();

    // No delegate is attached yet, so this text must not appear anywhere in the log.
    dispatcher->dispatchInsertText("lost", 4); // nothing attached yet
    ASSERT_TRUE(b.attachWithIME());
    dispatcher->dispatchInsertText("hi", 2);
    // The expected log shows that empty text and a null pointer are dropped without calling
    // insertText.
    dispatcher->dispatchInsertText("", 0);
    dispatcher->dispatchInsertText(nullptr, 3);
    dispatcher->dispatchDeleteBackward();
    // Attaching B logs no canDetach because nothing was attached before it, and A never hears
    // anything.
    EXPECT_EQ(log, (std::vector<std::string>{"B canAttach", "B didAttach", "B insert hi", "B delete"}));
}

TEST(IMEDispatcher, AttachingAsksBothSidesAndLeavesTheAttachmentWhenEitherRefuses) {
    struct Case {
        const char* name;
        bool firstCanDetach;
        bool secondCanAttach;
        std::vector<std::string> expected;
        const char* receiver; // who gets the text afterwards
    };
    // A is asked first, so when A refuses, B is never asked at all.
    const Case cases[] = {
        {"both agree", true, true, {"A canDetach", "B canAttach", "A didDetach", "B didAttach"}, "B"},
        {"first will not detach", false, true, {"A canDetach"}, "A"},
        {"second will not attach", true, false, {"A canDetach", "B canAttach"}, "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        Recorder a("A", &log, true, c.firstCanDetach);
        Recorder b("B", &log, c.secondCanAttach, true);
        ASSERT_TRUE(a.attachWithIME());
        // This drops A's own attach entries, so only the entries of B's attempt are compared.
        log.clear();
        // Success is expected only in the case with four entries, which is the one where both
        // sides agree.
        EXPECT_EQ(b.attachWithIME(), c.expected.size() == 4);
        EXPECT_EQ(log, c.expected);
        log.clear();
        IMEDispatcher::getInstance()->dispatchInsertText("x", 1);
        // The receiver shows that a refusal by either side leaves A attached.
        EXPECT_EQ(log, (std::vector<std::string>{std::string(c.receiver) + " insert x"}));
    }
}

TEST(IMEDispatcher, ReattachingTheAttachedDelegateDetachesItFirst) {
    std::vector<std::string> log;
    Recorder a("A", &log);
    ASSERT_TRUE(a.attachWithIME());
    log.clear();
    EXPECT_TRUE(a.attachWithIME());
    // Re-attaching the attached delegate runs the whole detach and attach exchange on itself
    // rather than doing nothing.
    EXPECT_EQ(log, (std::vector<std::string>{"A canDetach", "A canAttach", "A didDetach", "A didAttach"}));
}

TEST(IMEDispatcher, DetachingAndDestroyingEndTheAttachment) {
    std::vector<std::string> log;
    Recorder a("A", &log);
    {
        Recorder b("B", &log);
        // B was never attached, so detaching it returns false.
        EXPECT_FALSE(b.detachWithIME()); // not attached
        ASSERT_TRUE(b.attachWithIME());
        log.clear();
    } // B goes while attached: forgotten without a notification
    // Destroying the attached B notifies no one, and the text that follows reaches no one either.
    EXPECT_TRUE(log.empty());
    IMEDispatcher::getInstance()->dispatchInsertText("x", 1);
    EXPECT_TRUE(log.empty());

    ASSERT_TRUE(a.attachWithIME());
    log.clear();
    EXPECT_TRUE(a.detachWithIME());
    IMEDispatcher::getInstance()->dispatchDeleteBackward();
    // The backspace is not logged, so after the detach nothing is attached.
    EXPECT_EQ(log, (std::vector<std::string>{"A canDetach", "A didDetach"}));
}

// A delegate that may be made to go while it answers: the hook runs last and
// nothing of the delegate is read after it.
class Going : public IMEDelegate {
public:
    Going(std::string name, std::vector<std::string>* log) : _name(std::move(name)), _log(log) {}
    bool canAttachWithIME() override { return answer("canAttach", onCanAttach); }
    bool canDetachWithIME() override { return answer("canDetach", onCanDetach); }
    void didAttachWithIME() override { _log->push_back(_name + " didAttach"); }
    void didDetachWithIME() override { _log->push_back(_name + " didDetach"); }
    void insertText(const char* text, size_t length) override {
        _log->push_back(_name + " insert " + std::string(text, length));
    }
    std::function<void()> onCanAttach;
    std::function<void()> onCanDetach;

private:
    // The hook is copied before it runs because it may destroy this delegate, and with it the hook
    // member that would otherwise still be running.
    bool answer(const char* question, const std::function<void()>& hook) {
        _log->push_back(_name + " " + question);
        if (hook) {
            const std::function<void()> run = hook;
            run();
        }
        return true;
    }
    std::string _name;
    std::vector<std::string>* _log;
};

// A delegate that runs a hook when told the keyboard will show.
class Notified : public IMEDelegate {
public:
    Notified(std::string name, std::vector<std::string>* log, std::function<void()> hook)
        : _name(std::move(name)), _log(log), _hook(std::move(hook)) {}
    void keyboardWillShow(KeyboardNotificationInfo&) override {
        _log->push_back(_name + " willShow");
        if (_hook) {
            // The copy keeps the hook alive even if running it destroys this delegate.
            const std::function<void()> hook = _hook;
            hook();
        }
    }

private:
    std::string _name;
    std::vector<std::string>* _log;
    std::function<void()> _hook;
};

// Each answer may take a delegate away; the dispatcher looks the delegates up
// again before it goes on, and a delegate that went is never called again.
TEST(IMEDispatcher, ADelegateThatGoesWhileItAnswersIsNeverCalledAgain) {
    struct Case {
        const char* name;
        bool aAttached;                                // A attached first
        // The pointers are taken by reference, so a hook that deletes a delegate also nulls the
        // test's own a or b.
        std::function<void(Going*&, Going*&)> arrange; // the hooks; each deletes through the pointers
        std::function<bool(IMEDispatcher*, Going*, Going*)> step;
        bool answer;
        std::vector<std::string> log;
        const char* typedReaches; // who the text typed next reaches
    };
    // Setting the pointer to null makes the cleanup at the end of each case skip a delegate that
    // is already gone, since deleting a null pointer does nothing.
    auto goes = [](Going*& delegate) {
        delete delegate;
        delegate = nullptr;
    };
    const Case cases[] = {
        {"the attached one lets go of the one attaching",
         true,
         [goes](Going*& a, Going*& b) { a->onCanDetach = [&b, goes] { goes(b); }; },
         [](IMEDispatcher* d, Going*, Going* b) { return d->attachDelegate(b); },
         false,
         {"A canDetach"},
         "A"},
        {"the one attaching goes when asked",
         true,
         [goes](Going*&, Going*& b) { b->onCanAttach = [&b, goes] { goes(b); }; },
         [](IMEDispatcher* d, Going*, Going* b) { return d->attachDelegate(b); },
         false,
         {"A canDetach", "B canAttach"},
         "A"},
        {"the attached one goes when asked to let go for another",
         true,
         [goes](Going*& a, Going*&) { a->onCanDetach = [&a, goes] { goes(a); }; },
         [](IMEDispatcher* d, Going*, Going* b) { return d->attachDelegate(b); },
         false,
         {"A canDetach"},
         ""},
        {"the attached one goes when asked to detach",
         true,
         [goes](Going*& a, Going*&) { a->onCanDetach = [&a, goes] { goes(a); }; },
         [](IMEDispatcher* d, Going* a, Going*) { return d->detachDelegate(a); },
         false,
         {"A canDetach"},
         ""},
        {"with nothing attached, the one attaching goes when asked",
         false,
         [goes](Going*&, Going*& b) { b->onCanAttach = [&b, goes] { goes(b); }; },
         [](IMEDispatcher* d, Going*, Going* b) { return d->attachDelegate(b); },
         false,
         {"B canAttach"},
         ""},
    };
    IMEDispatcher* dispatcher = IMEDispatcher::getInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        Going* a = new Going("A", &log);
        Going* b = new Going("B", &log);
        if (c.aAttached) {
            ASSERT_TRUE(dispatcher->attachDelegate(a));
        }
        log.clear();
        // These keep the original addresses for the step, while a and b track which delegates
        // still exist.
        Going* const first = a;
        Going* const second = b;
        // The hooks capture the loop's own a and b by reference, and these stay valid for the
        // whole case.
        c.arrange(a, b);
        // Each case expects false: the delegate being asked went, or took the other one away,
        // before the exchange could finish.
        EXPECT_EQ(c.step(dispatcher, first, second), c.answer);
        EXPECT_EQ(log, c.log);
        log.clear();
        dispatcher->dispatchInsertText("x", 1);
        EXPECT_EQ(log, c.typedReaches[0] ? std::vector<std::string>{std::string(c.typedReaches) + " insert x"}
                                         : std::vector<std::string>{});
        // Only delegates that no hook deleted are still non-null here.
        delete a;
        delete b;
    }
}

// A delegate that goes while it answers, and another made in its place, at
// its very address: the dispatcher knows a delegate by its registration, so
// the new one is never taken for the one that went. It is neither asked nor
// told anything meant for the old one, and it is attached only when it asks.
TEST(IMEDispatcher, ADelegateMadeWhereOneWentIsAnotherDelegate) {
    // Room for one delegate, made and destroyed in place.
    alignas(Going) unsigned char room[sizeof(Going)];
    struct Case {
        const char* name;
        bool aAttached;
        // Arranges the hooks; `replace` destroys the delegate in the room
        // and makes "C" there.
        std::function<void(Going* a, Going* inRoom, const std::function<void()>& replace)> arrange;
        std::function<bool(IMEDispatcher*, Going* a, Going* inRoom)> step;
        bool answer;
        std::vector<std::string> log;
        const char* typedReaches;
    };
    const Case cases[] = {
        {"the one attaching is replaced when asked",
         false,
         [](Going*, Going* b, const std::function<void()>& replace) { b->onCanAttach = replace; },
         [](IMEDispatcher* d, Going*, Going* b) { return d->attachDelegate(b); },
         false,
         {"B canAttach"},
         ""},
        {"the one attaching is replaced while the attached one lets go",
         true,
         [](Going* a, Going*, const std::function<void()>& replace) { a->onCanDetach = replace; },
         [](IMEDispatcher* d, Going*, Going* b) { return d->attachDelegate(b); },
         false,
         {"A canDetach"},
         "A"},
        {"the attached one is replaced when asked to detach, and its successor attaches",
         false,
         [](Going*, Going* b, const std::function<void()>& replace) {
             // The lambda is read after replace destroyed the hook it is stored in; this works
             // only because answer runs a copy of the hook.
             b->onCanDetach = [replace, b] {
                 replace();
                 // B is captured by value, so after the replacement this address holds C, and C
                 // attaches itself.
                 b->attachWithIME(); // the new delegate, at the same address
             };
         },
         [](IMEDispatcher* d, Going*, Going* b) {
             EXPECT_TRUE(d->attachDelegate(b));
             // B went during canDetach, so this returns false, and C stays attached without
             // getting a didDetach meant for B.
             return d->detachDelegate(b);
         },
         false,
         {"B canAttach", "B didAttach", "B canDetach", "C canAttach", "C didAttach"},
         "C"},
    };
    IMEDispatcher* dispatcher = IMEDispatcher::getInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        Going a("A", &log);
        // B is built in the room so that replace can build C at exactly the same address.
        Going* inRoom = new (room) Going("B", &log);
        if (c.aAttached) {
            ASSERT_TRUE(dispatcher->attachDelegate(&a));
        }
        log.clear();
        // Capturing the address rather than a Going* reference lets replace keep working after the
        // object there has changed.
        const auto replace = [inRoom, &log] {
            inRoom->~Going();
            new (inRoom) Going("C", &log);
        };
        c.arrange(&a, inRoom, replace);
        EXPECT_EQ(c.step(dispatcher, &a, inRoom), c.answer);
        EXPECT_EQ(log, c.log);
        log.clear();
        dispatcher->dispatchInsertText("x", 1);
        EXPECT_EQ(log, c.typedReaches[0] ? std::vector<std::string>{std::string(c.typedReaches) + " insert x"}
                                         : std::vector<std::string>{});
        // Whatever delegate now sits in the room is destroyed, so it is forgotten before the next
        // case builds there again.
        inRoom->~Going();
    }

    // A notification under way skips a delegate that went before its turn,
    // and the one made in its place, registered meanwhile.
    std::vector<std::string> log;
    alignas(Notified) unsigned char notifiedRoom[sizeof(Notified)];
    Notified* older = new (notifiedRoom) Notified("older", &log, nullptr);
    // Newer is made after older, so it is notified first, and its hook replaces older before
    // older's turn comes.
    Notified newer("newer", &log, [older, &log] {
        older->~Notified();
        new (older) Notified("replacement", &log, nullptr);
    });
    KeyboardNotificationInfo info;
    dispatcher->dispatchKeyboardWillShow(info);
    // Neither the destroyed older nor the replacement registered during the notification is told
    // anything.
    EXPECT_EQ(log, std::vector<std::string>{"newer willShow"});
    // The replacement is destroyed so the dispatcher forgets it before notifiedRoom goes out of
    // scope.
    older->~Notified();
}

// A delegate that is an engine object too (as a text field is) and lets go
// of its last reference in each call, then still uses itself: the dispatcher
// holds it through the call, as every call out holds its object.
class LetsGoOfItself : public lark::Ref, public IMEDelegate {
public:
    explicit LetsGoOfItself(std::vector<std::string>* log) : _log(log) {}
    // The destructor logs "gone", so the log shows whether the object outlived the call.
    ~LetsGoOfItself() override { _log->push_back("gone"); }
    bool canAttachWithIME() override { return true; }
    void insertText(const char* text, size_t length) override { finish("insert"); }
    void deleteBackward() override { finish("delete"); }
    void keyboardWillShow(KeyboardNotificationInfo&) override { finish("willShow"); }

private:
    void finish(const char* what) {
        // This drops the reference taken at creation; because the dispatcher holds its own
        // reference through the call, the push that follows still finds the object alive.
        release();
        _log->push_back(what);
    }
    std::vector<std::string>* _log;
};

TEST(IMEDispatcher, ADelegateThatIsAnEngineObjectIsHeldThroughItsCall) {
    IMEDispatcher* ime = IMEDispatcher::getInstance();
    const std::function<void()> calls[] = {
        [ime] { ime->dispatchInsertText("x", 1); },
        [ime] { ime->dispatchDeleteBackward(); },
        [ime] {
            KeyboardNotificationInfo info{};
            ime->dispatchKeyboardWillShow(info);
        },
    };
    const std::vector<std::string> expected[] = {
        {"insert", "gone"}, {"delete", "gone"}, {"willShow", "gone"}};
    for (size_t i = 0; i < std::size(calls); ++i) {
        std::vector<std::string> log;
        // Nothing else retains the delegate, so the release inside the call is what destroys it,
        // once the dispatcher drops its hold.
        auto* delegate = new LetsGoOfItself(&log);
        ASSERT_TRUE(delegate->attachWithIME());
        calls[i]();
        // The call's entry comes before "gone", which shows that destruction waited until the
        // dispatcher let go after the call.
        EXPECT_EQ(log, expected[i]) << "call " << i;
    }
}

TEST(IMEDispatcher, KeyboardNotificationsReachEveryDelegateNewestFirst) {
    std::vector<std::string> log;
    Recorder older("older", &log);
    Recorder newer("newer", &log);
    // Adding an already registered delegate does not move it, so newer is still notified first.
    IMEDispatcher::getInstance()->addDelegate(&older); // registered already: stays where it is
    KeyboardNotificationInfo info;
    // This height is set so that the log shows the info passed to each delegate.
    info.end.size.height = 216;
    IMEDispatcher::getInstance()->dispatchKeyboardWillShow(info);
    IMEDispatcher::getInstance()->dispatchKeyboardDidHide(info);
    EXPECT_EQ(log, (std::vector<std::string>{"newer willShow 216", "older willShow 216", "newer didHide",
                                             "older didHide"}));
}

} // namespace
