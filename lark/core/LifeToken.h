#pragma once

#include <memory>

namespace lark {

/// The life of an object, or of one job of it (a load, a request), as seen
/// by the callbacks that may outlive it. The owner keeps the token; a
/// callback carries a Watch taken from it and asks the watch before it
/// touches the owner. The life ends with the token (the owner's destructor)
/// or when the owner ends it (a job given up); a life begun after that is
/// not the one the earlier watches see.
///     queue([this, life = _life.watch()] {
///         if (life.isAlive()) { appear(); }
///     });
///
/// The token is its owner's alone: it is neither copied nor moved. A watch
/// may be copied, asked and dropped on any thread.
class LifeToken {
public:
    class Watch {
    public:
        /// A watch of no life: never alive.
        Watch() = default;
        /// Whether the life watched goes on.
        bool isAlive() const { return !_life.expired(); }
        /// The life as a waiter that others (the texture cache) look at
        /// without keeping it.
        const std::weak_ptr<const void>& waiter() const { return _life; }

    private:
        friend class LifeToken;
        explicit Watch(std::weak_ptr<const void> life) : _life(std::move(life)) {}
        std::weak_ptr<const void> _life;
    };

    /// For a token whose first life begins later (a job not started yet).
    enum EndedTag { Ended };

    /// A token alive from the start: its owner's own life.
    LifeToken();
    /// A token with no life yet.
    explicit LifeToken(EndedTag) {}
    LifeToken(const LifeToken&) = delete;
    LifeToken& operator=(const LifeToken&) = delete;

    bool isAlive() const { return _life != nullptr; }
    /// A watch of the life now; of a token with no life, a watch that is
    /// never alive.
    Watch watch() const;
    /// Ends the life: every watch taken so far sees it over.
    void end();
    /// Ends the life watched so far, if any, and begins another.
    void renew();

private:
    std::shared_ptr<const void> _life;
};

} // namespace lark
