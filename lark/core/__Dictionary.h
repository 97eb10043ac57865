#pragma once

#include "core/Clonable.h"
#include "core/Ref.h"

#include <cstdint>
#include <string>

namespace lark {

class BoxedObjectVisitor;
class __Array;
struct DictionaryEntry;

/// A reference-counted dictionary of retained objects under text keys or
/// integer keys (one kind per dictionary, fixed by the first insertion).
/// Entries keep their insertion order.
class __Dictionary : public Ref, public Clonable {
public:
    enum class KeyType : int32_t {
        UNDECIDED = 0,
        STRING = 1,
        INT = 2,
    };

    /// The longest text key stored; a longer key keeps its last characters.
    static constexpr size_t kMaxKeyLength = 256;

    __Dictionary() = default;
    ~__Dictionary() override;

    /// A new autoreleased, empty dictionary.
    static __Dictionary* create();

    /// Stores `object` under a text key (retaining it, and releasing an
    /// object it replaces). Refused with a log line on an integer-keyed
    /// dictionary or for a null object.
    void setObjectForStringKey(Ref* object, const std::string& key);
    /// The same under an integer key; refused on a text-keyed dictionary.
    void setObjectForIntKey(Ref* object, int64_t key);

    /// The object under the text key, or null. A key longer than
    /// kMaxKeyLength characters was stored cut, so it is never found.
    Ref* objectForKey(const std::string& key) const;

    /// A new autoreleased array of the keys in insertion order, each boxed as
    /// a __String or an __Integer (cut to 32 bits); null when empty.
    __Array* allKeys() const;
    unsigned int count() const;
    KeyType getKeyType() const { return _keyType; }

    /// Removes every entry in insertion order; the key kind stays.
    void removeAllObjects();

    virtual void acceptVisitor(BoxedObjectVisitor& visitor) const;
    /// A dictionary with clones of the objects that are Clonable, under the
    /// same keys; other objects are left out.
    __Dictionary* clone() const override;

private:
    DictionaryEntry* findStringKey(const std::string& key) const;
    DictionaryEntry* findIntKey(int64_t key) const;
    void insertEntry(Ref* object, const std::string* key, int64_t intKey);
    void replaceEntry(DictionaryEntry* entry, Ref* object, const std::string* key, int64_t intKey);
    void removeEntry(DictionaryEntry* entry);

    DictionaryEntry* _elements = nullptr;
    KeyType _keyType = KeyType::UNDECIDED;
};

} // namespace lark
