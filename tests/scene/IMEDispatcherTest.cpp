#include "scene/IMEDispatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using lark::IMEDelegate;
using lark::IMEDispatcher;
using lark::KeyboardNotificationInfo;

// A delegate that records, in one shared log, what reaches it.
class Recorder : public IMEDelegate {
public:
    Recorder(std::string name, std::vector<std::string>* log, bool canAttach = true, bool canDetach = true)
        : _name(std::move(name)), _log(log), _canAttach(canAttach), _canDetach(canDetach) {}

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
        _log->push_back(_name + " insert " + std::string(text, length));
    }
    void deleteBackward() override { _log->push_back(_name + " delete"); }
    void keyboardWillShow(KeyboardNotificationInfo& info) override {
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

    dispatcher->dispatchInsertText("lost", 4); // nothing attached yet
    ASSERT_TRUE(b.attachWithIME());
    dispatcher->dispatchInsertText("hi", 2);
    dispatcher->dispatchInsertText("", 0);
    dispatcher->dispatchInsertText(nullptr, 3);
    dispatcher->dispatchDeleteBackward();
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
        log.clear();
        EXPECT_EQ(b.attachWithIME(), c.expected.size() == 4);
        EXPECT_EQ(log, c.expected);
        log.clear();
        IMEDispatcher::getInstance()->dispatchInsertText("x", 1);
        EXPECT_EQ(log, (std::vector<std::string>{std::string(c.receiver) + " insert x"}));
    }
}

TEST(IMEDispatcher, ReattachingTheAttachedDelegateDetachesItFirst) {
    std::vector<std::string> log;
    Recorder a("A", &log);
    ASSERT_TRUE(a.attachWithIME());
    log.clear();
    EXPECT_TRUE(a.attachWithIME());
    EXPECT_EQ(log, (std::vector<std::string>{"A canDetach", "A canAttach", "A didDetach", "A didAttach"}));
}

TEST(IMEDispatcher, DetachingAndDestroyingEndTheAttachment) {
    std::vector<std::string> log;
    Recorder a("A", &log);
    {
        Recorder b("B", &log);
        EXPECT_FALSE(b.detachWithIME()); // not attached
        ASSERT_TRUE(b.attachWithIME());
        log.clear();
    } // B goes while attached: forgotten without a notification
    EXPECT_TRUE(log.empty());
    IMEDispatcher::getInstance()->dispatchInsertText("x", 1);
    EXPECT_TRUE(log.empty());

    ASSERT_TRUE(a.attachWithIME());
    log.clear();
    EXPECT_TRUE(a.detachWithIME());
    IMEDispatcher::getInstance()->dispatchDeleteBackward();
    EXPECT_EQ(log, (std::vector<std::string>{"A canDetach", "A didDetach"}));
}

TEST(IMEDispatcher, KeyboardNotificationsReachEveryDelegateNewestFirst) {
    std::vector<std::string> log;
    Recorder older("older", &log);
    Recorder newer("newer", &log);
    IMEDispatcher::getInstance()->addDelegate(&older); // registered already: stays where it is
    KeyboardNotificationInfo info;
    info.end.size.height = 216;
    IMEDispatcher::getInstance()->dispatchKeyboardWillShow(info);
    IMEDispatcher::getInstance()->dispatchKeyboardDidHide(info);
    EXPECT_EQ(log, (std::vector<std::string>{"newer willShow 216", "older willShow 216", "newer didHide",
                                             "older didHide"}));
}

} // namespace
