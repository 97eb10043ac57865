#include "core/BoxedObjectVisitor.h"
#include "core/PoolManager.h"
#include "core/AutoreleasePool.h"
#include "core/__Double.h"
#include "core/__Integer.h"
#include "core/__String.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using lark::__Double;
using lark::__Integer;
using lark::__String;

// Records which operation each object called.
class RecordingVisitor : public lark::BoxedObjectVisitor {
public:
    void visit(const lark::__Integer* v) override { seen.push_back("int " + std::to_string(v->getValue())); }
    void visit(const lark::__Double* v) override { seen.push_back("double " + std::to_string(v->getValue())); }
    void visit(const lark::__String* v) override { seen.push_back(std::string("string ") + v->cString()); }
    void visit(const lark::__Array*) override { seen.push_back("array"); }
    void visit(const lark::__Dictionary*) override { seen.push_back("dictionary"); }
    std::vector<std::string> seen;
};

class BoxedObjectTest : public testing::Test {
protected:
    void TearDown() override { lark::PoolManager::getInstance()->getCurrentPool()->clear(); }
};

TEST_F(BoxedObjectTest, StringTextIntValueAndEquality) {
    struct Case {
        const char* text;
        int intValue;
    };
    const Case cases[] = {{"42abc", 42}, {"", 0}, {"  -17", -17}, {"abc", 0}, {"99999999999", 2147483647}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        __String* s = __String::create(c.text);
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(s->cString(), c.text);
        EXPECT_EQ(s->intValue(), c.intValue);
        EXPECT_EQ(s->getReferenceCount(), 1u);
    }

    __String* a = __String::create("same");
    __String same("same");
    __String shorter("sam");
    std::string withNul("same\0x", 6);
    __String longerWithNul(withNul);
    EXPECT_TRUE(a->isEqual(&same));
    EXPECT_FALSE(a->isEqual(&shorter));
    EXPECT_FALSE(a->isEqual(&longerWithNul));
    EXPECT_FALSE(a->isEqual(nullptr));
    EXPECT_FALSE(a->isEqual(__Integer::create(1)));
    __String fromNull(static_cast<const char*>(nullptr));
    EXPECT_STREQ(fromNull.cString(), "");
}

TEST_F(BoxedObjectTest, CreateWithFormatKeepsAtMost102399Characters) {
    EXPECT_STREQ(__String::createWithFormat("%d-%s", 7, "x")->cString(), "7-x");
    const std::string huge(102400, 'z');
    __String* cut = __String::createWithFormat("%s", huge.c_str());
    EXPECT_EQ(cut->getString().size(), 102399u);
    EXPECT_EQ(cut->getString(), huge.substr(0, 102399));
}

TEST_F(BoxedObjectTest, NumbersCloneAndVisit) {
    __Integer* i = __Integer::create(-5);
    __Double* d = __Double::create(2.5);
    __String* s = __String::create("t");
    __Integer* ic = i->clone();
    __Double* dc = d->clone();
    __String* sc = s->clone();
    EXPECT_NE(ic, i);
    EXPECT_EQ(ic->getValue(), -5);
    EXPECT_EQ(dc->getValue(), 2.5);
    EXPECT_TRUE(sc->isEqual(s));
    // Clones are autoreleased like every creation.
    EXPECT_TRUE(lark::PoolManager::getInstance()->getCurrentPool()->contains(ic));
    EXPECT_EQ(ic->getReferenceCount(), 1u);

    RecordingVisitor visitor;
    i->acceptVisitor(visitor);
    d->acceptVisitor(visitor);
    s->acceptVisitor(visitor);
    EXPECT_EQ(visitor.seen, (std::vector<std::string>{"int -5", "double 2.500000", "string t"}));
}

} // namespace
