/*
 * Exercises the boxed types __String, __Integer, __Double, __Array and __Dictionary: creation,
 * reference counts, cloning, dictionary keys and visitor dispatch. Objects made by create or clone
 * sit in the current autorelease pool with a count of 1, and each container holding one adds a
 * reference. The fixture clears the pool after every test, so no test sees another's objects.
 * RecordingVisitor turns each acceptVisitor call into a text entry, so a test can check which
 * overload each type reached.
 */
#include "core/AutoreleasePool.h"
#include "core/BoxedObjectVisitor.h"
#include "core/PoolManager.h"
#include "core/__Array.h"
#include "core/__Dictionary.h"
#include "core/__Double.h"
#include "core/__Integer.h"
#include "core/__String.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using lark::__Array;
using lark::__Dictionary;
using lark::__Double;
using lark::__Integer;
using lark::__String;

// Records which operation each object called.
class RecordingVisitor : public lark::BoxedObjectVisitor {
public:
    // std::to_string prints a double with six decimals, which is why 2.5 is recorded as "double
    // 2.500000".
    void visit(const lark::__Integer* v) override { seen.push_back("int " + std::to_string(v->getValue())); }
    void visit(const lark::__Double* v) override {
        seen.push_back("double " + std::to_string(v->getValue()));
    }
    void visit(const lark::__String* v) override { seen.push_back(std::string("string ") + v->cString()); }
    void visit(const lark::__Array*) override { seen.push_back("array"); }
    void visit(const lark::__Dictionary*) override { seen.push_back("dictionary"); }
    std::vector<std::string> seen;
};

// An object that cannot be cloned.
class Plain : public lark::Ref {
public:
    // Plain adds nothing to Ref, so it has no clone; the containers' clones are expected to leave
    // it out.
    Plain() = default;
};

// Gives string keys as their text and integer keys prefixed with "#"; a null array gives an empty
// list and other key types are skipped.
std::vector<std::string> keyTexts(const __Array* keys) {
    std::vector<std::string> texts;
    for (int64_t i = 0; keys && i < keys->count(); ++i) {
        if (auto* s = dynamic_cast<__String*>(keys->getObjectAtIndex(i))) {
            texts.push_back(s->getString());
        } else if (auto* n = dynamic_cast<__Integer*>(keys->getObjectAtIndex(i))) {
            texts.push_back("#" + std::to_string(n->getValue()));
        }
    }
    return texts;
}

class BoxedObjectTest : public testing::Test {
protected:
    // Releases what the test made with create, so reference counts seen in one test never depend
    // on another.
    void TearDown() override { lark::PoolManager::getInstance()->getCurrentPool()->clear(); }
};

TEST_F(BoxedObjectTest, StringTextIntValueAndEquality) {
    struct Case {
        const char* text;
        int intValue;
    };
    // Expected intValue parsing: leading blanks and a sign are accepted, parsing stops at the
    // first non-digit, no digits give 0, and 99999999999 saturates at 2147483647.
    const Case cases[] = {{"42abc", 42}, {"", 0}, {"  -17", -17}, {"abc", 0}, {"99999999999", 2147483647}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        __String* s = __String::create(c.text);
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(s->cString(), c.text);
        EXPECT_EQ(s->intValue(), c.intValue);
        // The pool holds the only reference until it is cleared.
        EXPECT_EQ(s->getReferenceCount(), 1u);
    }

    __String* a = __String::create("same");
    // Built on the stack rather than through create, so these are not in the pool.
    __String same("same");
    __String shorter("sam");
    // The length 6 keeps the embedded zero byte and the "x", so equality has to compare the full
    // length and not stop at the first zero.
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
    // One byte more than the 102399 characters createWithFormat is expected to keep.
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

TEST_F(BoxedObjectTest, DictionaryStoresReplacesAndKeepsInsertionOrder) {
    __Dictionary* dict = __Dictionary::create();
    // An empty dictionary has no key kind yet and gives a null key array rather than an empty one.
    EXPECT_EQ(dict->getKeyType(), __Dictionary::KeyType::UNDECIDED);
    EXPECT_EQ(dict->allKeys(), nullptr);
    EXPECT_EQ(dict->objectForKey("b"), nullptr);

    __String* b = __String::create("B");
    __Integer* a = __Integer::create(1);
    __Double* c = __Double::create(3.0);
    dict->setObjectForStringKey(b, "b");
    dict->setObjectForStringKey(a, "a");
    dict->setObjectForStringKey(c, "c");
    // The first string key fixes the kind; later integer keys are refused.
    EXPECT_EQ(dict->getKeyType(), __Dictionary::KeyType::STRING);
    EXPECT_EQ(keyTexts(dict->allKeys()), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(dict->objectForKey("a"), a);
    // One reference from the pool, one from the dictionary.
    EXPECT_EQ(a->getReferenceCount(), 2u);

    // The same object under the same key: nothing changes.
    dict->setObjectForStringKey(a, "a");
    EXPECT_EQ(a->getReferenceCount(), 2u);
    EXPECT_EQ(dict->count(), 3u);

    // A new object under a present key: the old one loses the dictionary's
    // reference, the new one gains one, the entry moves to the end.
    __String* a2 = __String::create("A2");
    dict->setObjectForStringKey(a2, "a");
    EXPECT_EQ(a->getReferenceCount(), 1u);
    EXPECT_EQ(a2->getReferenceCount(), 2u);
    EXPECT_EQ(dict->count(), 3u);
    EXPECT_EQ(dict->objectForKey("a"), a2);
    EXPECT_EQ(keyTexts(dict->allKeys()), (std::vector<std::string>{"b", "c", "a"}));

    // The other kind of key is refused.
    dict->setObjectForIntKey(a, 5);
    EXPECT_EQ(dict->count(), 3u);
    EXPECT_EQ(a->getReferenceCount(), 1u);
    // A null object is not stored, so the count stays at 3.
    dict->setObjectForStringKey(nullptr, "n");
    EXPECT_EQ(dict->count(), 3u);

    // Emptying keeps the key kind; the objects lose their references.
    dict->removeAllObjects();
    EXPECT_EQ(dict->count(), 0u);
    EXPECT_EQ(dict->getKeyType(), __Dictionary::KeyType::STRING);
    EXPECT_EQ(a2->getReferenceCount(), 1u);
    EXPECT_EQ(b->getReferenceCount(), 1u);
    EXPECT_EQ(dict->objectForKey("a"), nullptr);
}

TEST_F(BoxedObjectTest, DictionaryLongKeysKeepTheirLastCharacters) {
    __Dictionary* dict = __Dictionary::create();
    std::string longKey;
    for (int i = 0; i < 300; ++i) {
        longKey.push_back(static_cast<char>('a' + i % 26));
    }
    __String* first = __String::create("first");
    dict->setObjectForStringKey(first, longKey);
    EXPECT_EQ(dict->count(), 1u);
    EXPECT_EQ(dict->objectForKey(longKey), nullptr);
    // 300 - 256 = 44, so the stored key is characters 44 to 299; a lookup by the full 300
    // characters is expected to find nothing.
    const std::string stored = longKey.substr(300 - 256);
    EXPECT_EQ(dict->objectForKey(stored), first);
    EXPECT_EQ(keyTexts(dict->allKeys()), std::vector<std::string>{stored});

    // Storing again under the same long key replaces the entry rather than
    // adding a second one under the same stored key.
    __String* second = __String::create("second");
    dict->setObjectForStringKey(second, longKey);
    EXPECT_EQ(dict->count(), 1u);
    EXPECT_EQ(dict->objectForKey(stored), second);
    // Replacing the entry dropped the dictionary's reference, leaving only the pool's.
    EXPECT_EQ(first->getReferenceCount(), 1u);

    // Exactly 256 characters are kept whole and found by the same text.
    const std::string exact(256, 'k');
    dict->setObjectForStringKey(first, exact);
    EXPECT_EQ(dict->objectForKey(exact), first);
}

TEST_F(BoxedObjectTest, DictionaryIntegerKeys) {
    __Dictionary* dict = __Dictionary::create();
    __String* x = __String::create("x");
    __String* y = __String::create("y");
    dict->setObjectForIntKey(x, 9);
    // 2^32 + 5 = 4294967301; as a 32-bit boxed key it comes back as 5.
    dict->setObjectForIntKey(y, (int64_t{1} << 32) + 5);
    dict->setObjectForIntKey(x, -3);
    EXPECT_EQ(dict->getKeyType(), __Dictionary::KeyType::INT);
    // Pool plus two dictionary entries, under keys 9 and -3.
    EXPECT_EQ(x->getReferenceCount(), 3u);
    // Keys come back boxed as 32-bit integers, in insertion order.
    EXPECT_EQ(keyTexts(dict->allKeys()), (std::vector<std::string>{"#9", "#5", "#-3"}));
    // Text lookups and text keys find nothing and store nothing here.
    EXPECT_EQ(dict->objectForKey("9"), nullptr);
    // The dictionary's kind is INT, so the string key "9" stores nothing.
    dict->setObjectForStringKey(y, "9");
    EXPECT_EQ(dict->count(), 3u);

    __Dictionary* copy = dict->clone();
    EXPECT_EQ(copy->getKeyType(), __Dictionary::KeyType::INT);
    EXPECT_EQ(keyTexts(copy->allKeys()), (std::vector<std::string>{"#9", "#5", "#-3"}));
    // The copy holds clones of x, so x keeps its 3 references.
    EXPECT_EQ(x->getReferenceCount(), 3u); // clones are new objects
}

TEST_F(BoxedObjectTest, ClonesSkipObjectsThatCannotBeCloned) {
    // Made with new, not create: count 1 and not in the pool, so the test releases it itself at
    // the end.
    auto* plain = new Plain();
    __Dictionary* dict = __Dictionary::create();
    dict->setObjectForStringKey(__String::create("one"), "s");
    dict->setObjectForStringKey(plain, "plain");
    dict->setObjectForStringKey(__Integer::create(2), "i");
    __Dictionary* copy = dict->clone();
    // Entries whose object cannot be cloned are dropped; the remaining keys keep their order.
    EXPECT_EQ(keyTexts(copy->allKeys()), (std::vector<std::string>{"s", "i"}));
    auto* clonedText = dynamic_cast<__String*>(copy->objectForKey("s"));
    ASSERT_NE(clonedText, nullptr);
    EXPECT_NE(clonedText, dict->objectForKey("s"));
    EXPECT_STREQ(clonedText->cString(), "one");
    EXPECT_EQ(dynamic_cast<__Integer*>(copy->objectForKey("i"))->getValue(), 2);

    __Array* array = __Array::create();
    // create with no argument starts at capacity 7.
    EXPECT_EQ(array->capacity(), 7);
    array->addObject(__Double::create(1.5));
    array->addObject(plain);
    array->addObject(__String::create("z"));
    // A null object is not added, leaving 3 entries.
    array->addObject(nullptr);
    EXPECT_EQ(array->count(), 3);
    __Array* arrayCopy = array->clone();
    ASSERT_EQ(arrayCopy->count(), 2);
    // The copy is sized for the source's 3 objects although only 2 could be cloned.
    EXPECT_EQ(arrayCopy->capacity(), 3);
    EXPECT_EQ(dynamic_cast<__Double*>(arrayCopy->getObjectAtIndex(0))->getValue(), 1.5);
    EXPECT_STREQ(dynamic_cast<__String*>(arrayCopy->getObjectAtIndex(1))->cString(), "z");
    EXPECT_EQ(arrayCopy->getObjectAtIndex(2), nullptr);
    EXPECT_EQ(arrayCopy->getObjectAtIndex(-1), nullptr);
    // Cloning an empty array still yields capacity 1, and a requested capacity of 0 falls back to
    // 7.
    EXPECT_EQ(__Array::create()->clone()->capacity(), 1);
    EXPECT_EQ(__Array::createWithCapacity(0)->capacity(), 7);

    // Its own reference from new, plus one each from the dictionary and the array.
    EXPECT_EQ(plain->getReferenceCount(), 3u);
    lark::PoolManager::getInstance()->getCurrentPool()->clear();
    // Destroying the dictionary and the array released their references.
    EXPECT_EQ(plain->getReferenceCount(), 1u);
    plain->release();
}

TEST_F(BoxedObjectTest, ArrayGrowsByDoublingAndContainersVisit) {
    __Array* array = __Array::createWithCapacity(2);
    for (int i = 0; i < 5; ++i) {
        array->addObject(__Integer::create(i));
    }
    EXPECT_EQ(array->count(), 5);
    // Starting at 2, the fifth add doubles the capacity twice: 2 to 4 to 8.
    EXPECT_EQ(array->capacity(), 8);
    EXPECT_EQ(dynamic_cast<__Integer*>(array->getObjectAtIndex(4))->getValue(), 4);

    RecordingVisitor visitor;
    array->acceptVisitor(visitor);
    // An empty dictionary still reports itself to the visitor.
    __Dictionary::create()->acceptVisitor(visitor);
    EXPECT_EQ(visitor.seen, (std::vector<std::string>{"array", "dictionary"}));
}

} // namespace
