#pragma once

#include "core/Ref.h"
#include "core/Vec2.h"

namespace lark {

/// One finger on the surface, tracked by the GL view in one of its slots.
/// Its points are in view coordinates: design points with the origin at the
/// top left and y pointing down. The GL view owns the touch; events and
/// listeners only point at it.
class Touch : public Ref {
public:
    Touch();
    ~Touch() override;

    /// The GL view's tracking slot (0 to 14).
    int getId() const { return _id; }

    /// Records a new point for the touch: the previous point takes the old
    /// point; the first update also sets the start and previous points.
    void setTouchInfo(int id, float x, float y);

    /// The current and start points in GL coordinates (origin at
    /// the bottom left), through the director's current projection; not
    /// cached.
    Vec2 getLocation() const;
    Vec2 getStartLocation() const;

    /// Whether the touch has ended or been cancelled. The GL view sets it as
    /// it lets the touch go, before its last phase is dispatched; an earlier
    /// phase still being dispatched then offers the touch to nobody else.
    bool isFinished() const { return _finished; }
    void setFinished() { _finished = true; }

    /// The same points in view coordinates, as stored.
    Vec2 getLocationInView() const { return _point; }
    Vec2 getPreviousLocationInView() const { return _previousPoint; }
    Vec2 getStartLocationInView() const { return _startPoint; }

private:
    int _id = 0;
    bool _startCaptured = false;
    bool _finished = false;
    Vec2 _startPoint;
    Vec2 _point;
    Vec2 _previousPoint;
};

} // namespace lark
