#pragma once

#include <string>

namespace lark {
class __Dictionary;
} // namespace lark

/// Where the sharing component delivers a share: the folder "share-outbox"
/// of the writable folder. Each share is two files, "<n>-<platform>.json",
/// the content dictionary's text entries as a JSON object in their order,
/// and "<n>-<platform>.jpg" (the picture's own extension), a copy of the
/// file the content's "image" names; n counts the shares from 1.
class ShareOutbox {
public:
    static constexpr const char* kFolder = "share-outbox";

    /// The outbox folder, ending in "/".
    static std::string folder();
    /// Writes one share; false, with a log line, when the content has no
    /// readable picture, a file cannot be written, or its name was taken
    /// since the number was chosen (nothing is left behind). A file in the
    /// outbox is never written over: each is made only where its name is free.
    static bool deliver(const lark::__Dictionary* content, int platform);
};
