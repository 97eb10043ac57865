/*
 * Implements a dictionary from text or integer keys to retained Ref objects, kept in calloc'd
 * uthash entries. The first set that succeeds fixes the key type, and any later key of the other
 * kind is logged and refused. Each set looks up an existing entry and either replaces it or
 * inserts a new one. Every entry holds one retain, which removeEntry gives back. A text key longer
 * than kMaxKeyLength is kept as its trailing characters, and the setter applies the same trimming
 * before it looks the key up.
 */
#include "core/__Dictionary.h"

#include "core/BoxedObjectVisitor.h"
#include "core/Log.h"
#include "core/__Array.h"
#include "core/__Integer.h"
#include "core/__String.h"

#include <uthash.h>

#include <cstring>
#include <new>

namespace lark {

/// One stored key: the key text (or an empty text for an integer key), the
/// integer key (0 for a text key), the retained object and the hash links.
struct DictionaryEntry {
    // One extra byte holds the terminating NUL.
    char key[__Dictionary::kMaxKeyLength + 1];
    int64_t intKey;
    Ref* object;
    UT_hash_handle hh;
};

__Dictionary::~__Dictionary() {
    removeAllObjects();
}

__Dictionary* __Dictionary::create() {
    return makeRef<__Dictionary>([](__Dictionary*) { return true; });
}

DictionaryEntry* __Dictionary::findStringKey(const std::string& key) const {
    // A dictionary of integer keys, or an empty one, gives null without hashing.
    if (_keyType != KeyType::STRING || _elements == nullptr) {
        return nullptr;
    }
    DictionaryEntry* found = nullptr;
    const char* bytes = key.c_str();
    // Hashes the bytes up to the first NUL, the same length insertEntry hashes.
    const unsigned length = static_cast<unsigned>(strlen(bytes));
    HASH_FIND(hh, _elements, bytes, length, found);
    return found;
}

DictionaryEntry* __Dictionary::findIntKey(int64_t key) const {
    if (_keyType != KeyType::INT || _elements == nullptr) {
        return nullptr;
    }
    DictionaryEntry* found = nullptr;
    // Hashes the 8 bytes of the int64 key, matching HASH_ADD over sizeof(entry->intKey).
    HASH_FIND(hh, _elements, &key, sizeof(key), found);
    return found;
}

void __Dictionary::insertEntry(Ref* object, const std::string* key, int64_t intKey) {
    // calloc zeroes the entry, so a text entry has intKey 0 and an integer entry has an empty key.
    // On failure the object is neither retained nor stored.
    auto* entry = static_cast<DictionaryEntry*>(calloc(1, sizeof(DictionaryEntry)));
    if (!entry) {
        log("__Dictionary: no memory for an entry");
        return;
    }
    // This is the one reference the entry owns; removeEntry releases it.
    object->retain();
    entry->object = object;
    if (key) {
        // A key longer than the room keeps its last characters.
        const char* text = key->c_str();
        size_t length = strlen(text);
        if (length > kMaxKeyLength) {
            // A key 3 characters over the limit loses its first 3 characters.
            text += length - kMaxKeyLength;
            length = kMaxKeyLength;
        }
        memcpy(entry->key, text, length);
        entry->key[length] = '\0';
        // The hashed bytes live inside the entry, so the caller's string may go away afterwards.
        HASH_ADD_KEYPTR(hh, _elements, entry->key, static_cast<unsigned>(length), entry);
    } else {
        entry->intKey = intKey;
        HASH_ADD(hh, _elements, intKey, sizeof(entry->intKey), entry);
    }
}

void __Dictionary::removeEntry(DictionaryEntry* entry) {
    // The entry is unlinked before the release, which may destroy the object; then the entry's
    // memory is freed.
    HASH_DEL(_elements, entry);
    entry->object->release();
    free(entry);
}

void __Dictionary::replaceEntry(DictionaryEntry* entry, Ref* object, const std::string* key, int64_t intKey) {
    // Storing the same object again changes nothing, and it avoids a release that could destroy an
    // object still in use.
    if (entry->object == object) {
        return;
    }
    // The old object survives its own removal until the new entry is in.
    Ref* old = entry->object;
    old->retain();
    removeEntry(entry);
    // `key` is already in stored form, so insertEntry's trimming changes nothing here.
    insertEntry(object, key, intKey);
    old->release();
}

void __Dictionary::setObjectForStringKey(Ref* object, const std::string& key) {
    if (!object) {
        log("__Dictionary: refusing a null object for the key %s", shownInLog(key).c_str());
        return;
    }
    // A null object returns before this point, so it never fixes the key type.
    if (_keyType == KeyType::UNDECIDED) {
        _keyType = KeyType::STRING;
    }
    if (_keyType != KeyType::STRING) {
        log("__Dictionary: refusing a text key in a dictionary of integer keys");
        return;
    }
    // Look up what is stored: the key as it would be kept.
    const char* text = key.c_str();
    size_t length = strlen(text);
    // The trimmed form is used both for the lookup and the insert, so keys that share their last
    // kMaxKeyLength characters map to one entry.
    const std::string stored = length > kMaxKeyLength ? std::string(text + length - kMaxKeyLength) : text;
    if (DictionaryEntry* entry = findStringKey(stored)) {
        replaceEntry(entry, object, &stored, 0);
    } else {
        insertEntry(object, &stored, 0);
    }
}

void __Dictionary::setObjectForIntKey(Ref* object, int64_t key) {
    if (!object) {
        log("__Dictionary: refusing a null object for the key %lld", static_cast<long long>(key));
        return;
    }
    if (_keyType == KeyType::UNDECIDED) {
        _keyType = KeyType::INT;
    }
    if (_keyType != KeyType::INT) {
        log("__Dictionary: refusing an integer key in a dictionary of text keys");
        return;
    }
    if (DictionaryEntry* entry = findIntKey(key)) {
        replaceEntry(entry, object, nullptr, key);
    } else {
        insertEntry(object, nullptr, key);
    }
}

Ref* __Dictionary::objectForKey(const std::string& key) const {
    DictionaryEntry* entry = findStringKey(key);
    return entry ? entry->object : nullptr;
}

unsigned int __Dictionary::count() const {
    // Gives 0 when the dictionary has no entries.
    return HASH_COUNT(_elements);
}

__Array* __Dictionary::allKeys() const {
    const unsigned int entries = count();
    // An empty dictionary gives null, not an empty array.
    if (entries == 0) {
        return nullptr;
    }
    __Array* keys = __Array::createWithCapacity(static_cast<int64_t>(entries));
    if (!keys) {
        return nullptr;
    }
    // Walks the entries in insertion order through the hash handle's next links.
    for (DictionaryEntry* entry = _elements; entry != nullptr;
         entry = static_cast<DictionaryEntry*>(entry->hh.next)) {
        Ref* key = nullptr;
        if (_keyType == KeyType::STRING) {
            key = new (std::nothrow) __String(entry->key);
        } else {
            key = new (std::nothrow) __Integer(static_cast<int>(entry->intKey));
        }
        if (key) {
            keys->addObject(key);
            // addObject has retained the key, so this release gives up this function's own
            // reference from construction.
            key->release();
        }
    }
    return keys;
}

void __Dictionary::removeAllObjects() {
    // Each removal unlinks the head, so _elements moves to the next entry until none are left.
    while (_elements != nullptr) {
        removeEntry(_elements);
    }
}

void __Dictionary::acceptVisitor(BoxedObjectVisitor& visitor) const {
    visitor.visit(this);
}

__Dictionary* __Dictionary::clone() const {
    __Dictionary* copy = create();
    if (!copy) {
        return nullptr;
    }
    for (DictionaryEntry* entry = _elements; entry != nullptr;
         entry = static_cast<DictionaryEntry*>(entry->hh.next)) {
        // Values that are not Clonable, or whose clone is not a Ref, are skipped. Keys go through
        // the public setters, so the first copied entry fixes the copy's key type, and text keys
        // arrive already trimmed.
        auto* clonable = dynamic_cast<Clonable*>(entry->object);
        if (!clonable) {
            continue;
        }
        auto* cloned = dynamic_cast<Ref*>(clonable->clone());
        if (!cloned) {
            continue;
        }
        if (_keyType == KeyType::STRING) {
            copy->setObjectForStringKey(cloned, entry->key);
        } else {
            copy->setObjectForIntKey(cloned, entry->intKey);
        }
    }
    return copy;
}

} // namespace lark
