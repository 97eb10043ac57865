#pragma once

#include "map/MapCanvas.h"

#include <cmath>
#include <string>
#include <vector>

/// What the map's picture shows, each thing placed in the map's pixels
/// (origin top left): the ground, the grid's lines and labels, the pins in
/// drawing order, the callout, the frame's top and bottom edges and the dim
/// of a dialog lying over the map. The map paints any part of its picture
/// from it, and compares the picture it shows with the next to find the
/// parts to paint again.
struct MapPicture {
    /// Pin geometry in points: the head's radius and its centre's height
    /// above the coordinate.
    static constexpr float kPinHeadRadius = 8.0f;
    static constexpr float kPinHeight = 24.0f;
    /// Places are kept in steps of a 64th of a pixel.
    static constexpr float kPlaceSteps = 64;
    /// A place in pixels as a picture keeps it, rounded to the nearest step:
    /// things placed again a hair away (the east-west scale follows the
    /// centre's latitude as the map pans) mostly land where they were
    /// painted, and need no paint.
    static float place(float pixels) { return std::round(pixels * kPlaceSteps) / kPlaceSteps; }

    /// A grid line: rows (a latitude) or columns (a longitude) from `from`,
    /// `width` of them, across the whole map.
    struct Line {
        int from = 0;
        int width = 0;
        bool major = false;
    };
    /// A grid label: the text's bitmap with its top-left corner at (x, y), on
    /// a soft patch of ground.
    struct Label {
        std::string text;
        const MapCanvas::Bitmap* bitmap = nullptr;
        int x = 0;
        int y = 0;
    };
    /// A pin standing at (x, ground), its foot at (x, y) while it drops
    /// (`y` above `ground`); `id` tells one pin from another. Places as
    /// place() keeps them, as are the callout's.
    struct Pin {
        const void* id = nullptr;
        float x = 0;
        float ground = 0;
        float y = 0;
        int colour = 0; ///< MapPinAnnotationView's colours
        bool selected = false;
    };
    /// The selected pin's callout: a box with its arrow pointing down at
    /// tipX, the title and subtitle in it. Shown when it has a width.
    struct Callout {
        float x = 0;
        float y = 0;
        float width = 0;
        float height = 0;
        float tipX = 0;
        const MapCanvas::Bitmap* title = nullptr;
        const MapCanvas::Bitmap* subtitle = nullptr;
        bool shown() const { return width > 0 && height > 0; }
    };

    int width = 0;
    int height = 0;
    /// Pixels per point.
    float scale = 1;
    bool covered = false;
    std::vector<Line> latitudes;
    std::vector<Line> longitudes;
    std::vector<Label> labels;
    std::vector<Pin> pins;
    Callout callout;

    /// The whole map.
    MapCanvas::Area bounds() const { return {0, 0, width, height}; }
    /// The pixels each thing may touch.
    MapCanvas::Area labelBounds(const Label& label) const;
    MapCanvas::Area pinBounds(const Pin& pin) const;
    MapCanvas::Area calloutBounds() const;

    /// Paints the part of the picture that the canvas holds.
    void paint(MapCanvas& canvas) const;

    /// The parts of this picture (inside it) that differ from `before`
    /// moved by (dx, dy) pixels: where things came, went, changed or moved
    /// otherwise, and the frame's edges when the move was vertical. What
    /// moved by (dx, dy) exactly is the same.
    std::vector<MapCanvas::Area> changesFrom(const MapPicture& before, int dx, int dy) const;
};
