#pragma once

#include "core/Map.h"
#include "core/Ref.h"
#include "core/Value.h"

#include <memory>
#include <set>
#include <string>
#include <unordered_map>

namespace lark {

class SpriteFrame;

/// Process-wide lookup of sprite frames by name, with a table of alias
/// names; created on first use and torn down by the director's purge.
///
/// Frame files are property lists:
///   "frames": a dictionary of frame name -> dictionary with
///       "frame" "{{x,y},{w,h}}" (the region in the texture, pixels, top-left origin),
///       "offset" "{x,y}" (the region's centre from the untrimmed centre, pixels),
///       "rotated" bool (stored turned by 90 degrees: the region is h wide and w high),
///       "sourceSize" "{w,h}" (the untrimmed size, pixels),
///       and optionally "aliases", an array of further names of the frame;
///   "metadata" (optional): a dictionary whose "textureFileName" names the
///       texture beside the file; without it the texture is the file's name
///       with ".png" in place of its extension.
/// A file with anything missing, of the wrong kind, or a region outside the
/// texture loads nothing and logs why.
class SpriteFrameCache : public Ref {
public:
    static SpriteFrameCache* getInstance();
    /// Releases the singleton and clears its pointer.
    static void destroyInstance();

    ~SpriteFrameCache() override;

    /// Loads every frame of a frame file; true when it was loaded now or before.
    bool addSpriteFramesWithFile(const std::string& plist);
    bool isSpriteFramesWithFileLoaded(const std::string& plist) const;
    /// Stores the frame (retained) under the name, replacing any other.
    void addSpriteFrame(SpriteFrame* frame, const std::string& name);
    void removeSpriteFrameByName(const std::string& name);
    /// Forgets every frame, alias and loaded file.
    void removeSpriteFrames();

    /// The frame stored under the name, else the frame its alias names,
    /// else null. Looking up an unknown name records it in the alias table
    /// with an empty value.
    SpriteFrame* getSpriteFrameByName(const std::string& name);

    size_t getFrameCount() const { return _spriteFrames.size(); }
    const std::unordered_map<std::string, Value>& getAliases() const { return _aliases; }

private:
    SpriteFrameCache();
    bool init();

    Map<std::string, SpriteFrame*> _spriteFrames;
    std::unordered_map<std::string, Value> _aliases;
    std::unique_ptr<std::set<std::string>> _loadedFileNames;
};

} // namespace lark
